#pragma once
// The system's image picker (a stand-in): a navigation controller that lists the photos of the
// photo library — a folder of image files, Paths::photoLibraryDir() unless set — or takes a
// picture with the simulated camera. The result is the picked file's path (the caller loads it
// into an image), its pixel size and, when editing is allowed, the crop rectangle the user chose
// on the "Move and Scale" screen (by default the largest centred square). Cancel reports
// imagePickerControllerDidCancel. The picker does not dismiss itself.
//
// Driving it: selectRow("photo.png") picks a photo; with editing, tap("Choose") (or "Cancel" to
// go back to the list); tap("Cancel") on the list cancels.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Expected.h"
#include "platform/ui/Containers.h"

namespace platform::ui {

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

struct ImagePickerMediaInfo {
    std::string mediaType = "public.image";
    std::filesystem::path imagePath;  // the original file
    Size originalSize;                // its size in pixels (0 × 0 when it cannot be read)
    std::optional<Rect> cropRect;     // the edited crop, in pixels of the original
    std::string referenceURL;         // "file://" + path
};

class ImagePickerController;
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                    const ImagePickerMediaInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public NavigationController {
public:
    ImagePickerController();
    static std::shared_ptr<ImagePickerController> create();

    // Photo library: always; camera: when DeviceProfile::current().hasCamera.
    static bool isSourceTypeAvailable(ImagePickerSourceType t);
    // The photo library folder (Paths::photoLibraryDir() unless set; empty path = back to it).
    static std::filesystem::path photoLibraryDir();
    static void setPhotoLibraryDir(const std::filesystem::path& dir);
    // Copies a file into the library; the new path, or why it cannot be copied.
    static Expected<std::filesystem::path> addPhotoToLibrary(const std::filesystem::path& file);
    // The library's image files (.png, .jpg, .jpeg, .gif, .bmp, .tif, .tiff), sorted by name; none
    // when the library folder does not exist, the error when it cannot be listed.
    static Expected<std::vector<std::filesystem::path>> libraryPhotos();
    // The picture the simulated camera takes (a file).
    static void setCameraImage(const std::filesystem::path& file);

    ImagePickerSourceType sourceType() const { return source_; }
    // Fails for a source that is not available.
    Result setSourceType(ImagePickerSourceType t);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool v) { allowsEditing_ = v; }
    // The delegate; when it also is a NavigationControllerDelegate it hears the navigation too.
    void setDelegate(const std::shared_ptr<ImagePickerControllerDelegate>& d);
    std::shared_ptr<ImagePickerControllerDelegate> pickerDelegate() const { return delegate_.lock(); }

    // The user (the driver's taps reach the same operations).
    Result userSelectPhoto(const std::string& fileName);
    Result userTakePicture();
    // On the Move and Scale screen: the crop to report (pixels of the original).
    Result userMoveAndScale(const Rect& crop);
    Result userChoose();
    Result userCancel();
    // The library's photos as the list shows them: none, with libraryError() saying why, when the
    // library cannot be listed.
    std::vector<std::filesystem::path> listLibrary();
    // The error of the last listing of the library (nullopt when it was listed).
    const std::optional<Error>& libraryError() const { return libraryError_; }
    std::string className() const override { return "ImagePickerController"; }

private:
    void build();
    void picked(const std::filesystem::path& file);
    void finish();
    ImagePickerSourceType source_ = ImagePickerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::shared_ptr<ViewController> list_;
    std::shared_ptr<ViewController> editor_;
    ImagePickerMediaInfo pending_;
    bool editing_ = false;
    std::optional<Error> libraryError_;
};

}  // namespace platform::ui
