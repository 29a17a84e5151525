/*
 * Runs an image picker as a navigation controller. Its stack shows either a list of the
 * photo-library folder or a camera screen. Both paths lead to picked(), which records the file in
 * pending_. picked() either calls finish() at once or pushes a Move and Scale screen, whose Choose
 * then calls finish() to report to the delegate. Cancel pops that screen back to the list or
 * reports cancellation. The library folder override and the camera picture are process-wide, and
 * every picker must come from create(), because build() needs shared_from_this.
 */
#include "platform/ui/ImagePicker.h"

#include <algorithm>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"

namespace platform::ui {

namespace fs = std::filesystem;

namespace {
// These are shared by every picker in the process. An empty path means the default folder, or no
// camera picture.
fs::path gLibraryDir;
fs::path gCameraImage;

// The extension is compared in lower case, so "IMG.JPG" matches; a file without an extension never
// does.
bool isImageFile(const fs::path& p) {
    std::string e = toLower(p.extension().string());
    return e == ".png" || e == ".jpg" || e == ".jpeg" || e == ".gif" || e == ".bmp" || e == ".tif" || e == ".tiff";
}

class PhotoListScreen : public TableViewController {
public:
    // The reference is weak because the picker owns this screen through list_; a strong one would
    // make a cycle.
    std::weak_ptr<ImagePickerController> picker;
    std::vector<fs::path> photos;

    // The library is listed again on every appearance, so files added since the last visit show
    // up; reloadData then rebuilds the rows from the new list.
    void viewWillAppear(bool animated) override {
        auto p = picker.lock();
        photos = p ? p->listLibrary() : std::vector<fs::path>{};
        TableViewController::viewWillAppear(animated);
        tableView()->reloadData();
    }
    int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(photos.size()); }
    // The footer shows the error of the last listing, or nothing once a listing succeeds.
    std::optional<std::string> titleForFooterInSection(TableView&, int) override {
        auto p = picker.lock();
        if (!p || !p->libraryError()) return std::nullopt;
        return p->libraryError()->message;
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Photo");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Photo");
        // The row indexes photos as loaded at the last reloadData.
        cell->textLabel()->setText(photos[static_cast<std::size_t>(ip.row)].filename().string());
        return cell;
    }
    void didSelectRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        t.deselectRowAtIndexPath(ip, true);
        // Selection passes only the file name. userSelectPhoto lists again and looks the name up,
        // so a photo removed since the list was shown gives a failure.
        if (auto p = picker.lock()) p->userSelectPhoto(photos[static_cast<std::size_t>(ip.row)].filename().string());
    }
    std::string className() const override { return "PhotoListScreen"; }
};

// This screen shows only a label with the file name and crop. The crop itself changes only through
// userMoveAndScale.
class MoveAndScaleScreen : public ViewController {
public:
    std::shared_ptr<Label> label;
    void loadView() override {
        ViewController::loadView();
        view()->setBackgroundColor(Color::black());
        label = std::make_shared<Label>(Rect{10, 10, 300, 44});
        label->setNumberOfLines(0);
        view()->addSubview(label);
    }
    std::string className() const override { return "MoveAndScaleScreen"; }
};
}  // namespace

ImagePickerController::ImagePickerController() = default;

// build() calls shared_from_this, which needs an owning shared_ptr. A picker made with the plain
// constructor therefore never gets its list screen.
std::shared_ptr<ImagePickerController> ImagePickerController::create() {
    auto p = std::make_shared<ImagePickerController>();
    p->build();
    return p;
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType t) {
    // Only the camera depends on the device; the photo library and the saved album are always
    // available.
    if (t == ImagePickerSourceType::Camera) return DeviceProfile::current().hasCamera;
    return true;
}

fs::path ImagePickerController::photoLibraryDir() {
    return gLibraryDir.empty() ? Paths::photoLibraryDir() : gLibraryDir;
}
void ImagePickerController::setPhotoLibraryDir(const fs::path& dir) {
    gLibraryDir = dir;
}
void ImagePickerController::setCameraImage(const fs::path& file) {
    gCameraImage = file;
}

// Copies into the library without replacing anything. If "a.png" exists it tries "a-2.png", then
// "a-3.png", and so on, using the first free name. The result of creating the folder is ignored; a
// missing folder surfaces as the copy's error.
Expected<fs::path> ImagePickerController::addPhotoToLibrary(const fs::path& file) {
    std::error_code ec;
    fs::path dir = photoLibraryDir();
    (void)createPrivateFolder(dir);
    fs::path target = dir / file.filename();
    // If exists fails with an error it returns false, which ends the loop; the copy is then
    // attempted and reports any problem.
    for (int n = 2; fs::exists(target, ec); ++n)
        target = dir / (file.stem().string() + "-" + std::to_string(n) + file.extension().string());
    // copy_file without overwrite options fails when the target appeared meanwhile, and that is
    // returned as an error.
    fs::copy_file(file, target, ec);
    if (ec) return systemError(ec.value(), "cannot copy " + file.string() + " into the photo library");
    // The library is the user's alone, whatever the mode of the file it came from.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, ec);
    return target;
}

Expected<std::vector<fs::path>> ImagePickerController::libraryPhotos() {
    const fs::path dir = photoLibraryDir();
    std::vector<fs::path> out;
    std::error_code ec;
    // A folder that does not exist leaves ec as no_such_file_or_directory, which the check below
    // turns into an empty list, not an error.
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;  // an entry that went meanwhile is no photo
        if (it->is_regular_file(typeError) && isImageFile(it->path())) out.push_back(it->path());
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
        return systemError(ec.value(), "cannot list the photo library " + dir.string());
    // The paths share one folder, so this sorts by file name, byte by byte: "b10.png" comes before
    // "b2.png".
    std::sort(out.begin(), out.end());
    return out;
}

// Remembers the outcome for the list footer and for userSelectPhoto. A failure gives an empty list
// and keeps the error; a success clears any earlier error.
std::vector<fs::path> ImagePickerController::listLibrary() {
    auto photos = libraryPhotos();
    if (!photos) {
        libraryError_ = photos.error();
        return {};
    }
    libraryError_.reset();
    return std::move(photos).value();
}

void ImagePickerController::build() {
    auto list = std::make_shared<PhotoListScreen>();
    // shared_from_this returns a base-class pointer; the cast restores the picker type for the
    // weak reference.
    list->picker = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    list->setTitle(L("Photos"));
    list->navigationItem()->setRightBarButtonItem(
        BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, bindWeak(this, &ImagePickerController::userCancel)));
    list_ = list;
    setViewControllers({list_});
}

// Camera replaces the stack with a toolbar-only capture screen. Any other source, SavedPhotosAlbum
// included, puts back the same library list with its navigation bar.
Result ImagePickerController::setSourceType(ImagePickerSourceType t) {
    if (!isSourceTypeAvailable(t)) return Result::failure("the source is not available on this device");
    source_ = t;
    if (t == ImagePickerSourceType::Camera) {
        auto cam = std::make_shared<ViewController>();
        cam->setTitle(L("Camera"));
        cam->setToolbarItems({BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel,
                                                            bindWeak(this, &ImagePickerController::userCancel)),
                              BarButtonItem::flexibleSpace(),
                              BarButtonItem::withTitle(L("Take Picture"), BarButtonItemStyle::Bordered,
                                                       bindWeak(this, &ImagePickerController::userTakePicture))});
        setViewControllers({cam});
        setNavigationBarHidden(true);
        setToolbarHidden(false);
    } else {
        setViewControllers({list_});
        setNavigationBarHidden(false);
        setToolbarHidden(true);
    }
    return Result::success();
}

void ImagePickerController::setDelegate(const std::shared_ptr<ImagePickerControllerDelegate>& d) {
    delegate_ = d;
    // If the delegate is not a NavigationControllerDelegate the cast yields null, which clears the
    // navigation delegate.
    NavigationController::setDelegate(std::dynamic_pointer_cast<NavigationControllerDelegate>(d));
}

// pending_ is reset first, so no crop or size from an earlier pick carries over.
void ImagePickerController::picked(const fs::path& file) {
    pending_ = ImagePickerMediaInfo{};
    pending_.imagePath = file;
    pending_.referenceURL = "file://" + file.string();
    // If the file's header cannot be read, originalSize stays 0 × 0.
    if (auto img = readImageInfo(file))
        pending_.originalSize = {static_cast<double>(img->width), static_cast<double>(img->height)};
    if (!allowsEditing_) {
        finish();
        return;
    }
    // The default crop is the largest centred square: a 400 × 300 image gives side 300 and rect
    // (50, 0, 300, 300). A 0 × 0 image gives (0, 0, 0, 0).
    double w = pending_.originalSize.width, h = pending_.originalSize.height, side = std::min(w, h);
    pending_.cropRect = Rect{(w - side) / 2, (h - side) / 2, side, side};
    auto editor = std::make_shared<MoveAndScaleScreen>();
    editor->setTitle(L("Move and Scale"));
    editor->setToolbarItems(
        {BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, bindWeak(this, &ImagePickerController::userCancel)),
         BarButtonItem::flexibleSpace(),
         BarButtonItem::withTitle(L("Choose"), BarButtonItemStyle::Done,
                                  bindWeak(this, &ImagePickerController::userChoose))});
    editor_ = editor;
    editing_ = true;
    pushViewController(editor, false);
    setToolbarHidden(false);
    // Touching view() loads the screen, which creates its label before the text is set.
    editor->view();
    editor->label->setText(file.filename().string() + " " + toString(*pending_.cropRect));
}

void ImagePickerController::finish() {
    // The delegate may drop the last reference to the picker; keep holds it alive until this
    // method returns.
    auto keep = shared_from_this();
    // The editor is popped only from the library path. In camera mode it stays above the camera
    // screen.
    if (editing_ && topViewController() == editor_ && source_ != ImagePickerSourceType::Camera) {
        // The list shows again behind the result (the presenter normally dismisses the picker).
        popViewControllerAnimated(false);
        setToolbarHidden(true);
    }
    editing_ = false;
    if (auto d = pickerDelegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, pending_);
}

// The library is listed again and the first exact file-name match is picked; a listing error is
// returned as the failure.
Result ImagePickerController::userSelectPhoto(const std::string& fileName) {
    const auto photos = listLibrary();
    if (libraryError_) return Result::failure(libraryError_->message);
    for (auto& p : photos)
        if (p.filename().string() == fileName) {
            picked(p);
            return Result::success();
        }
    return Result::failure("no photo \"" + fileName + "\" in the library");
}

Result ImagePickerController::userTakePicture() {
    if (source_ != ImagePickerSourceType::Camera) return Result::failure("the picker does not show the camera");
    // This fails when no camera picture is set, or when its file no longer exists.
    if (gCameraImage.empty() || !fs::exists(gCameraImage)) return Result::failure("the camera has no picture to take");
    picked(gCameraImage);
    return Result::success();
}

// The crop is stored without checking it against originalSize.
Result ImagePickerController::userMoveAndScale(const Rect& crop) {
    if (!editing_) return Result::failure("the picker is not on its Move and Scale screen");
    pending_.cropRect = crop;
    return Result::success();
}

Result ImagePickerController::userChoose() {
    if (!editing_) return Result::failure("the picker is not on its Move and Scale screen");
    finish();
    return Result::success();
}

Result ImagePickerController::userCancel() {
    auto keep = shared_from_this();
    // While editing a library photo, Cancel only returns to the list and the delegate hears
    // nothing. In camera mode, or on the list itself, the delegate gets
    // imagePickerControllerDidCancel.
    if (editing_ && source_ != ImagePickerSourceType::Camera) {
        // Back to the list.
        editing_ = false;
        popViewControllerAnimated(false);
        setToolbarHidden(true);
        return Result::success();
    }
    editing_ = false;
    if (auto d = pickerDelegate()) d->imagePickerControllerDidCancel(*this);
    return Result::success();
}

}  // namespace platform::ui
