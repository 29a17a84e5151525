/*
 * Builds the scan information page in code and fills it in two steps that must run in order.
 * loadView places fourteen labels and five sample pictures in a scroll view at fixed positions.
 * viewDidLoad then reads them back through label() and image(), sets the translated texts, and
 * measures the device paragraph and the can-scan sentence. Everything below those is shifted and
 * the scroll content is resized to match. When the page is on top and its tab is left, it takes
 * itself off the navigation stack.
 */
#include "scanning/ScanWarningViewController.h"

#include "parsing/TesmoraCommons.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Localization.h"
#include "platform/media/Image.h"
#include "platform/ui/Containers.h"
#include "platform/ui/ImagePicker.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

// Each device paragraph keeps %@ where the device family goes. The English text is passed through
// L() before formatting, so it serves as the translation key.
constexpr const char* kNoCameraParagraph =
    "You are using an %@ that does not have a camera. This means you'll only be able to scan codes from photo albums.";
constexpr const char* kOldCameraParagraph =
    "You are using an older %@ which does not have an autofocus camera. Its resolution is lower than newer devices. "
    "Tesmora may not be able to scan small codes (smaller than 7-8 cm or 2.5-3.0 inches per side) or very complicated "
    "large ones.";
constexpr const char* kAutofocusParagraph =
    "You are using an %@ with an autofocus camera. With this type of camera you can scan smaller codes that older "
    "devices cannot scan. Newer devices with autofocus cameras have better resolution and thus can also read larger, "
    "more complex codes.";
constexpr const char* kCanScan = "Tesmora can scan this without problems in most instances.";
constexpr const char* kCannotScan = "Tesmora cannot scan this yet.";
constexpr const char* kClosingLine = "For scanning tips and more information, see the \"Info\" section.";

// The five kinds: heading and sample picture.
struct Kind {
    const char* heading;
    const char* picture;
};
// Order matters: viewDidLoad gives the first three kinds the can-scan sentence and the last two
// (indexes 3 and 4) the cannot-scan sentence.
constexpr Kind kKinds[5] = {
    {"QR Code", "sample_qrcode.png"},         {"Data Matrix", "sample_datamatrix.png"},
    {"Aztec Code", "sample_aztec.png"},       {"Micro QR Code", "sample_microqr.png"},
    {"Microsoft Tag", "sample_colortag.png"},
};

// Where each kind's block starts, and its parts' offsets from there.
constexpr double kFirstBlockY = 286;
// Block k starts at 286 + 123·k, with its picture 26 points and its sentence 92 points lower. For
// example, k = 2 starts at 532 and has its sentence at 624.
constexpr double kBlockStep = 123;
constexpr double kPictureOffset = 26;
constexpr double kSentenceOffset = 92;

// Null views are skipped, so callers can pass whatever label() or image() return without checking.
void moveBy(const std::shared_ptr<ui::View>& v, double dy) {
    if (!v) return;
    auto f = v->frame();
    f.origin.y += dy;
    v->setFrame(f);
}

void setHeight(const std::shared_ptr<ui::View>& v, double h) {
    if (!v) return;
    auto f = v->frame();
    f.size.height = h;
    v->setFrame(f);
}

}  // namespace

ScanWarningViewController::ScanWarningViewController() {
    setTitle(L("Scan Info"));
    setContentSizeForViewInPopover({320, 613});  // the tablet's pop-over
}

// Numbers 1 to 14 map to labels_[0] to labels_[13]. Any other number gives null instead of
// indexing outside the array.
std::shared_ptr<ui::Label> ScanWarningViewController::label(int number) const {
    return number >= 1 && number <= 14 ? labels_[number - 1] : nullptr;
}

std::shared_ptr<ui::ImageView> ScanWarningViewController::image(int number) const {
    return number >= 1 && number <= 5 ? images_[number - 1] : nullptr;
}

std::shared_ptr<platform::Image> ScanWarningViewController::samplePicture(const std::string& fileName) {
    return platform::Image::named("ScanInfo/" + fileName);
}

// No camera is checked first, so an old device without a camera still gets the no-camera
// paragraph.
std::string ScanWarningViewController::deviceParagraphFormat() {
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)) return kNoCameraParagraph;
    if (TesmoraCommons::oldDevice()) return kOldCameraParagraph;
    return kAutofocusParagraph;
}

// Uses the same font size and width as the body labels, so the measured height matches how those
// labels wrap.
double ScanWarningViewController::measuredHeight(const std::string& text) {
    return ui::measureText(text, ui::Font::systemFont(kMeasureFontSize), kMeasureWidth, ui::LineBreakMode::WordWrap)
        .height;
}

void ScanWarningViewController::loadView() {
    auto root = std::make_shared<ui::View>(platform::Rect{0, 0, kPageWidth, kPageHeight});
    root->setBackgroundColor(platform::Color::white());
    scrollView_ = std::make_shared<ui::ScrollView>(platform::Rect{0, 0, kPageWidth, kPageHeight});
    scrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->addSubview(scrollView_);

    // One-line labels truncate at the tail and zero-line labels wrap. Each label is stored at
    // number − 1, which is the slot label() reads.
    auto makeLabel = [&](int number, platform::Rect frame, ui::Font font, int lines) {
        auto l = std::make_shared<ui::Label>(frame);
        l->setFont(font);
        l->setNumberOfLines(lines);
        l->setLineBreakMode(lines == 1 ? ui::LineBreakMode::TailTruncation : ui::LineBreakMode::WordWrap);
        labels_[number - 1] = l;
        scrollView_->addSubview(l);
    };
    const auto heading = ui::Font::boldSystemFont(17);
    const auto body = ui::Font::systemFont(kMeasureFontSize);
    makeLabel(1, {20, 20, 280, kLineHeight}, heading, 1);
    makeLabel(2, {20, 45, 280, kParagraphHeight}, body, 0);
    makeLabel(3, {20, 255, 280, kLineHeight}, heading, 1);
    // Block k uses heading label 4 + 2k, sentence label 5 + 2k and picture k + 1. For example, k =
    // 4 gives labels 12 and 13 and picture 5.
    for (int k = 0; k < 5; ++k) {
        const double y = kFirstBlockY + kBlockStep * k;
        makeLabel(4 + 2 * k, {20, y, 280, kLineHeight}, ui::Font::boldSystemFont(15), 1);
        auto picture = std::make_shared<ui::ImageView>(platform::Rect{20, y + kPictureOffset, 60, 60});
        picture->setImage(samplePicture(kKinds[k].picture));
        picture->setAccessibilityLabel(kKinds[k].heading);
        images_[k] = picture;
        scrollView_->addSubview(picture);
        makeLabel(5 + 2 * k, {20, y + kSentenceOffset, 280, kLineHeight}, body, 0);
    }
    // The closing label sits at 286 + 615 − 10 = 891 and is two lines (42 points) high.
    makeLabel(14, {20, kFirstBlockY + kBlockStep * 5 - 10, 280, 2 * kLineHeight}, body, 0);
    setView(root);
}

void ScanWarningViewController::viewDidLoad() {
    // 1-2. Headline and the device paragraph.
    screenName_ = "Scan Warning";
    label(1)->setText(L("Know Your Device"));
    label(2)->setText(platform::formatString(L(deviceParagraphFormat()), {TesmoraCommons::deviceFamily()}));

    // Everything below a label, in label and picture numbers.
    auto moveBelow = [this](int firstLabel, int firstImage, double dy) {
        // Moves every label from firstLabel through 14 and every picture from firstImage through
        // 5. The caller must pass the first picture that lies below the label.
        for (int n = firstLabel; n <= 14; ++n) moveBy(label(n), dy);
        for (int n = firstImage; n <= 5; ++n) moveBy(image(n), dy);
    };

    // 3. The paragraph's box shrinks to whole lines of 21 points; the page moves up by the rest.
    double saved = 0;
    const double h = measuredHeight(label(2)->text());
    // If the text needs 200 points or more, the box keeps its height and saved stays 0.
    if (h < kParagraphHeight) {
        // Example: a measured height of 50 gives 50 / 21 = 2, plus 1, so 3 lines of 63 points.
        // saved is then 137, and label 3 onward and every picture move up 137.
        const int lines = static_cast<int>(h) / static_cast<int>(kLineHeight) + 1;
        setHeight(label(2), lines * kLineHeight);
        saved = kParagraphHeight - lines * kLineHeight;
        moveBelow(3, 1, -saved);
    }

    // 4-7. Headings and the can-scan sentences; a sentence of two lines gets a box of 42 points.
    label(3)->setText(L("Learn 2D Codes"));
    const std::string canScan = L(kCanScan);
    // Measured once, because all three sentences share the same text.
    const bool twoLines = measuredHeight(canScan) > kLineHeight;
    for (int k = 0; k < 3; ++k) {
        label(4 + 2 * k)->setText(L(kKinds[k].heading));
        label(5 + 2 * k)->setText(canScan);
        if (twoLines) {
            setHeight(label(5 + 2 * k), 2 * kLineHeight);
            // For sentence k, labels from 6 + 2k and pictures from 2 + k move down 21. For
            // example, k = 0 moves labels 6 to 14 and pictures 2 to 5. saved drops by 21 each time
            // and can go negative.
            moveBelow(6 + 2 * k, 2 + k, kLineHeight);
            saved -= kLineHeight;
        }
    }

    // 8. The kinds it cannot read and the closing line (not measured).
    const std::string cannotScan = L(kCannotScan);
    label(10)->setText(L(kKinds[3].heading));
    label(11)->setText(cannotScan);
    label(12)->setText(L(kKinds[4].heading));
    label(13)->setText(cannotScan);
    label(14)->setText(L(kClosingLine));

    // 9. The content shrinks by what the paragraph saved and grows for each two-line sentence.
    const auto frame = scrollView_->frame();
    // The height starts from the frame built in loadView (963). Example: saved 137 less three
    // two-line sentences (63) leaves 74, giving a content height of 889.
    scrollView_->setContentSize({frame.width(), frame.height() - saved});
}

void ScanWarningViewController::viewDidAppear(bool /*animated*/) {
    // Increments the flash count read by scrollIndicatorFlashCount().
    flashScrollIndicators();
    platform::AnalyticsTracker::shared().trackPageview(screenName_);
}

void ScanWarningViewController::viewDidDisappear(bool /*animated*/) {
    auto nav = navigationController();
    // Pops only when this page is on top of its stack and the tab bar has since selected another
    // controller.
    if (!nav || nav->topViewController().get() != this) return;
    auto tabs = nav->tabBarController();
    if (!tabs || tabs->selectedViewController() == nav) return;
    // The pop releases the stack's reference to this controller, so keep holds it alive until the
    // method returns.
    auto keep = shared_from_this();
    nav->popViewControllerAnimated(false);
}

}  // namespace tesmora
