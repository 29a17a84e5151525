#include "scanning/ScanViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

#include "core/Code.h"
#include "core/CodeHistory.h"
#include "core/CodeStore.h"
#include "core/RepairWarning.h"
#include "parsing/SBPunyCode.h"
#include "parsing/TesmoraCommons.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageFile.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImagePicker.h"
#include "scanning/Filter.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::Image;
using platform::L;
using platform::UserDefaults;

namespace {

// Whether the text forms a URL: a scheme, then a well-formed URL text.
bool formsURL(const std::string& s) {
    return !platform::urlScheme(s).empty() && platform::isWellFormedUrl(s);
}

// The border and corner of the scan buttons.
void decorateScanButton(ui::Button& button) {
    button.layer().cornerRadius = 8;
    button.layer().masksToBounds = true;
    button.layer().borderWidth = 1;
    button.layer().borderColor = platform::Color{0.1137, 0.1137, 0.1137, 1.0};
}

}  // namespace

ScanViewController::ScanViewController(std::shared_ptr<Navigator> navigator) : navigator_(std::move(navigator)) {}

ScanViewController::~ScanViewController() {
    if (observing_) platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (soundFileObject_ != 0) {
        platform::media::SystemSounds::disposeSystemSound(soundFileObject_);
        soundFileURLRef_.reset();
    }
}

std::string ScanViewController::scanSoundPath() {
    return (platform::Paths::resourcesDir() / "sound.aiff").string();
}

// ---------------------------------------------------------------------------------------------
// Screen life

void ScanViewController::loadView() {
    auto root = std::make_shared<ui::View>(platform::Rect{0, 0, 320, 411});
    root->setBackgroundColor(platform::Color{0.85, 0.87, 0.9, 1.0});
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);

    scanWithCameraButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, platform::Rect{20, 20, 280, 135});
    scanWithCameraButton_->setAccessibilityLabel("Scan with Camera");
    scanWithCameraLabel_ = std::make_shared<ui::Label>(platform::Rect{40, 126, 240, 21});
    scanWithCameraLabel_->setTextAlignment(ui::TextAlignment::Center);
    scanFromPhotoAlbumsButton_ =
        std::make_shared<ui::Button>(ui::ButtonType::Custom, platform::Rect{20, 165, 280, 135});
    scanFromPhotoAlbumsButton_->setAccessibilityLabel("Scan from Photo Albums");
    scanFromPhotoAlbumsLabel_ = std::make_shared<ui::Label>(platform::Rect{40, 271, 240, 21});
    scanFromPhotoAlbumsLabel_->setTextAlignment(ui::TextAlignment::Center);
    moveAndScaleLabel_ = std::make_shared<ui::Label>(platform::Rect{20, 320, 180, 21});
    moveAndScaleSwitch_ = std::make_shared<ui::Switch>(platform::Rect{206, 317, 94, 27});
    moveAndScaleSwitch_->setAccessibilityLabel("Move and Scale");

    std::weak_ptr<ViewController> weak = weak_from_this();
    moveAndScaleSwitch_->addTarget(
        [weak](ui::Control& sender) {
            auto self = std::dynamic_pointer_cast<ScanViewController>(weak.lock());
            if (auto sw = dynamic_cast<ui::Switch*>(&sender); self && sw) self->moveAndScaleSwitchAction(*sw);
        },
        ui::ControlEvent::ValueChanged);

    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             scanWithCameraButton_, scanWithCameraLabel_, scanFromPhotoAlbumsButton_, scanFromPhotoAlbumsLabel_,
             moveAndScaleLabel_, moveAndScaleSwitch_})
        root->addSubview(v);
    decorateScanButton(*scanWithCameraButton_);
    decorateScanButton(*scanFromPhotoAlbumsButton_);

    // The busy overlay over the whole screen.
    decodeOverlayView_ = std::make_shared<ui::View>(platform::Rect{0, 0, 320, 411});
    decodeOverlayView_->setBackgroundColor(platform::Color{0, 0, 0, 0.7});
    decodeOverlayView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    decodeOverlayView_->setHidden(true);
    decodeIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
    decodeIndicator_->setFrame({141, 170, 37, 37});
    decodeIndicator_->setHidesWhenStopped(true);
    decodeOverlayView_->addSubview(decodeIndicator_);
    root->addSubview(decodeOverlayView_);
    decodeLabel_ = std::make_shared<ui::Label>(platform::Rect{20, 215, 280, 42});
    decodeLabel_->setTextAlignment(ui::TextAlignment::Center);
    decodeLabel_->setTextColor(platform::Color::white());
    decodeLabel_->setNumberOfLines(2);
    decodeLabel_->setHidden(true);
    root->addSubview(decodeLabel_);

    setView(root);
}

void ScanViewController::viewDidLoad() {
    observeApplication();
    moveAndScale_ = UserDefaults::standard().boolForKey(kPhotoAlbumsScanMoveAndScaleKey);
    if (moveAndScaleSwitch_) moveAndScaleSwitch_->setOn(moveAndScale_, false);
    pickerDecodeSizes_ = {600, 500, 400, 300, 250, 200, 150, 100};
    pickerDecodeCurrentSize_ = 0;
    pickerDecodeCurrentProgress_ = 0;
    batchScanCount_ = 0;
}

void ScanViewController::observeApplication() {
    if (observing_) return;
    observing_ = true;
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto handler = [weak](const platform::Notification&) {
        if (auto self = std::dynamic_pointer_cast<ScanViewController>(weak.lock())) self->enteredBackground();
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification, nullptr, handler);
    center.addObserver(this, platform::kApplicationWillEnterForegroundNotification, nullptr, handler);
}

void ScanViewController::viewDidAppear(bool /*animated*/) {
    if (!screenName_.empty()) platform::AnalyticsTracker::shared().trackPageview(screenName_);
}

void ScanViewController::moveAndScaleSwitchAction(ui::Switch& sender) {
    moveAndScale_ = sender.isOn();
    auto& defaults = UserDefaults::standard();
    defaults.setBool(kPhotoAlbumsScanMoveAndScaleKey, moveAndScale_);
    defaults.synchronize();
}

void ScanViewController::showDecodeOverlay() {
    if (decodeOverlayView_) decodeOverlayView_->setHidden(false);
    if (decodeLabel_) decodeLabel_->setHidden(false);
    if (decodeIndicator_) decodeIndicator_->startAnimating();
}

void ScanViewController::hideDecodeOverlay() {
    if (decodeOverlayView_) decodeOverlayView_->setHidden(true);
    if (decodeLabel_) decodeLabel_->setHidden(true);
    if (decodeIndicator_) decodeIndicator_->stopAnimating();
}

// ---------------------------------------------------------------------------------------------
// The album ladder

void ScanViewController::beginAlbumDecode(std::shared_ptr<Image> photo) {
    resetAlbumDecode();
    albumDecodeTrace_.clear();
    pickerImage_ = std::move(photo);
}

void ScanViewController::reserveAlbumDecodeHeap(const std::filesystem::path& photoFile) {
    if (ladderHeap_) return;
    // The photo's pixels, then the ladder's pictures and the reader's bitmaps, are all fresh heap:
    // a large page faulted in ahead costs about what one small page does on first touch.
    if (auto file = platform::readImageInfo(photoFile))
        ladderHeap_ = platform::reserveHeapInLargePages(LadderPictures::heapNeeded(*file, pickerDecodeSizes_[0]));
}

std::shared_ptr<Image> ScanViewController::loadPickedPhoto(const platform::ui::ImagePickerMediaInfo& info) {
    albumFailure_.reset();
    reserveAlbumDecodeHeap(info.imagePath);
    auto loaded = platform::loadImage(info.imagePath.string());
    if (!loaded) {
        platform::log("album: the picked photo could not be read: " + loaded.error().message);
        // The file itself could not be read (not a damaged picture): the system's reason, without
        // the library's copy it names.
        const auto kind = loaded.error().kind;
        if (kind == platform::Error::Kind::Io || kind == platform::Error::Kind::Permission ||
            kind == platform::Error::Kind::NotFound) {
            std::string why = loaded.error().message;
            if (const std::string named = ": " + info.imagePath.string(); why.ends_with(named))
                why.resize(why.size() - named.size());
            albumFailure_ = platform::Error(kind, why);
        }
        return nullptr;
    }
    std::shared_ptr<Image> photo = std::move(loaded).value();
    if (!moveAndScale() || !info.cropRect) return photo;
    const auto& crop = *info.cropRect;
    auto square = photo->cropped(static_cast<int>(crop.x()), static_cast<int>(crop.y()), static_cast<int>(crop.width()),
                                 static_cast<int>(crop.height()));
    if (!square) platform::log("album: the chosen square lies outside the picked photo");
    return square;
}

void ScanViewController::showUnreadablePhotoAlert() {
    ui::AlertView::make(
        L("Cannot Read Photo"),
        albumFailure_ ? platform::formatString(L("The photo could not be read: %@."), {albumFailure_->message})
                      : L("The photo could not be opened. It may be damaged or in a format that is not supported."),
        nullptr, L("OK"))
        ->show();
}

void ScanViewController::resetAlbumDecode() {
    ladderPictures_.reset();
    ladderPhoto_.reset();
    albumFirstSizePicture_.reset();
    albumExtraPicture_.reset();
    pickerImage_.reset();
    pickerImageInverted_.reset();
    pickerImageResized_.reset();
    pickerImageResizedSharpened_.reset();
    pickerDecodeCurrentProgress_ = 0;
    pickerDecodeCurrentSize_ = 0;
}

void ScanViewController::decodeNormalImage() {
    runAlbumDecodeStep([this] {
        // Without the code reader no pass reads anything: the decode ends at once, saying why,
        // instead of blaming the photo after every pass.
        if (auto missing = BarcodeReader::unavailable()) {
            albumReaderUnavailable(*missing);
            return;
        }
        decodeNextSize();
    });
}

void ScanViewController::runAlbumDecodeStep(const std::function<void()>& step) {
    const bool underWay = albumDecodeInProgress();
    // A step that throws (a picture that cannot be made, memory that runs out) ends the decode
    // it belongs to, as a photo without a code: left to the run loop, the exception would be
    // dropped there and the decode would never end.
    try {
        step();
    } catch (const std::exception& e) {
        platform::log(std::string("album: decoding the photo failed: ") + e.what());
        if (albumDecodeInProgress()) albumDecodeFailed();
    } catch (...) {
        platform::log("album: decoding the photo failed");
        if (albumDecodeInProgress()) albumDecodeFailed();
    }
    if (underWay && !albumDecodeInProgress()) hideDecodeOverlay();
}

void ScanViewController::decodeNextSize() {
    if (!pickerImage_) return;
    if (pickerDecodeCurrentSize_ >= kPickerDecodeSizeCount) {
        // Every size of the ladder failed: one last look at the photo as it is, for a code that
        // is small in a large photo and lost in the reduced copies.
        decodeFullSizeImage(false);
        return;
    }
    const double size = pickerDecodeSizes_[static_cast<std::size_t>(pickerDecodeCurrentSize_)];
    pickerDecodeCurrentSize_ += 1;

    // Aspect fill into a square of size × size (the shorter side becomes `size`, the longer one
    // keeps the proportion), nearest-pixel sampling; the pictures of this size are made at the
    // resolution the decoder reads them (LadderPictures).
    if (!ladderPhoto_) {
        // The ladder's pictures and the reader's bitmaps are fresh heap: faulted in at once, for
        // the first photo (later ones find the heap it left).
        if (!ladderHeap_)
            ladderHeap_ = platform::reserveHeapInLargePages(LadderPictures::heapNeeded(*pickerImage_, size));
        ladderPhoto_ = LadderPictures::prepare(pickerImage_);
    }
    ladderPictures_ = std::make_unique<LadderPictures>(ladderPhoto_, size);
    pickerImageResized_ = ladderPictures_->picture(LadderPictures::Kind::Resized);
    decodeImageWithType(kPassResized);
}

void ScanViewController::decodeImageWithType(int pass) {
    pickerDecodeCurrentProgress_ = pass;
    std::shared_ptr<Image> picture;
    switch (pass) {
    case kPassResized: picture = pickerImageResized_; break;
    case kPassInverted: picture = pickerImageInverted_; break;
    case kPassSharpened: picture = pickerImageResizedSharpened_; break;
    case kPassSharpenedInverted: picture = pickerImageInverted_; break;
    default: break;
    }
    if (!picture) {
        // A pass without its picture (a photo too large to redraw, say) would leave the ladder
        // hanging with the overlay shown: it ends as a failed decode instead.
        if (pickerImage_) continueAlbumDecodeAfterFailure(nullptr, false);
        return;
    }
    // The size of the picture as scaled (the picture itself is held at the decoder's resolution).
    const int width = ladderPictures_ ? ladderPictures_->width() : picture->width();
    const int height = ladderPictures_ ? ladderPictures_->height() : picture->height();
    albumDecodeTrace_.push_back({pickerDecodeCurrentSize_ - 1, pass, width, height});
    if (albumDecodeStepObserver_) albumDecodeStepObserver_(albumDecodeTrace_.back());
    auto decoder = Decoder::create(FormatReaderSet::standard(), sharedAs<DecoderDelegate>());
    decoder->setPictureIsSubset(ladderPictures_ != nullptr);
    decoder->decodeImage(picture, FloatRect{0, 0, static_cast<float>(picture->pointWidth()),
                                            static_cast<float>(picture->pointHeight())});
}

void ScanViewController::decodeInvertedImage(const std::shared_ptr<Image>& picture) {
    if (!picture) {
        pickerImageInverted_ = nullptr;
    } else if (ladderPictures_ && picture == pickerImageResized_) {
        pickerImageInverted_ = ladderPictures_->picture(LadderPictures::Kind::Inverted);
    } else if (ladderPictures_ && picture == pickerImageResizedSharpened_) {
        pickerImageInverted_ = ladderPictures_->picture(LadderPictures::Kind::SharpenedInverted);
    } else {
        pickerImageInverted_ = Filter::invertedImage(picture);
    }
    decodeImageWithType(pickerDecodeCurrentProgress_ + 1);
}

void ScanViewController::decodeSharpenedImage() {
    if (ladderPictures_ && pickerImageResized_)
        pickerImageResizedSharpened_ = ladderPictures_->picture(LadderPictures::Kind::Sharpened);
    else
        pickerImageResizedSharpened_ = pickerImageResized_ ? Filter::sharpenedImage(pickerImageResized_) : nullptr;
    decodeImageWithType(kPassSharpened);
}

void ScanViewController::decodeFullSizeImage(bool inverted) {
    if (!pickerImage_) return;
    pickerDecodeCurrentProgress_ = inverted ? kPassFullSizeInverted : kPassFullSize;
    // The inverted pass reads the grey values of the photo's inverted copy; neither makes a copy
    // of the photo (the decoder turns its rows grey as the readers go).
    ladderPictures_.reset();
    const auto picture = pickerImage_;
    // Their black and white and the readers' bitmap take a byte a pixel each: for a large photo
    // those are blocks too large for the heap, and the heap the ladder's pictures left goes back
    // first instead of adding to them.
    if (!inverted && static_cast<std::size_t>(picture->width()) * static_cast<std::size_t>(picture->height()) >=
                         platform::kLargestHeapBlock)
        platform::releaseFreeHeap();
    albumDecodeTrace_.push_back(
        {kPickerDecodeSizeCount, pickerDecodeCurrentProgress_, picture->width(), picture->height()});
    if (albumDecodeStepObserver_) albumDecodeStepObserver_(albumDecodeTrace_.back());
    auto decoder = Decoder::create(FormatReaderSet::standard(), sharedAs<DecoderDelegate>());
    decoder->setFullSize(true);
    decoder->setInverted(inverted);
    decoder->decodeImage(picture, FloatRect{0, 0, static_cast<float>(picture->pointWidth()),
                                            static_cast<float>(picture->pointHeight())});
}

namespace {

// The passes after the ladder, in the order they are tried. Each was kept because it reads
// photos that every pass before it misses (blurred, glare, low contrast, turned Aztec and Data
// Matrix photos drawn by the tests) and reads nothing from photos without a code.
struct ExtraPass {
    const char* name;
    // The grey picture of the pass, from the photo at the ladder's first size as the decoder
    // reads it.
    std::shared_ptr<Image> (*picture)(const Image& firstSize);
    ReadingOptions reading;
};

constexpr double kExtraPassSize = 600;
constexpr ReadingOptions kGlobalHistogram{ReadingOptions::Binarizer::GlobalHistogram, false};
constexpr ReadingOptions kFixedThreshold{ReadingOptions::Binarizer::FixedThreshold, false};

std::shared_ptr<Image> evenedLight(const Image& grey) {
    return LadderPictures::locallyNormalised(grey, std::max(4, std::min(grey.width(), grey.height()) / 16));
}

std::shared_ptr<Image> stretchedContrast(const Image& grey) {
    return LadderPictures::contrastStretched(grey);
}

std::shared_ptr<Image> smoothedGrain(const Image& grey) {
    return LadderPictures::smoothed(grey);
}

// In the order of what they add (bench/album_passes_bench chooses them greedily): light evened
// out across the print, for glare and shadows; the contrast stretched, for a faint print, read
// against a fixed threshold and then locally; the grain smoothed, read locally and then against
// the whole picture's histogram.
const ExtraPass kExtraPasses[] = {
    {"evened light", evenedLight, kGlobalHistogram},
    {"stretched contrast, fixed threshold", stretchedContrast, kFixedThreshold},
    {"stretched contrast", stretchedContrast, {}},
    {"smoothed grain", smoothedGrain, {}},
    {"smoothed grain, global histogram", smoothedGrain, kGlobalHistogram},
};

}  // namespace

int ScanViewController::albumExtraPassCount() {
    return static_cast<int>(std::size(kExtraPasses));
}

const char* ScanViewController::albumExtraPassName(int index) {
    return index >= 0 && index < albumExtraPassCount() ? kExtraPasses[index].name : "";
}

void ScanViewController::decodeExtraPass(int index) {
    if (!pickerImage_) return;
    if (index >= albumExtraPassCount()) {
        albumDecodeFailed();
        return;
    }
    pickerDecodeCurrentProgress_ = kPassExtra + index;
    const ExtraPass& pass = kExtraPasses[index];
    if (!ladderPhoto_) ladderPhoto_ = LadderPictures::prepare(pickerImage_);
    if (!albumFirstSizePicture_)
        albumFirstSizePicture_ = LadderPictures(ladderPhoto_, kExtraPassSize).picture(LadderPictures::Kind::Resized);
    if (!albumFirstSizePicture_) {
        albumDecodeFailed();
        return;
    }
    // A pass that reads the picture of the one before it in another way takes it as it is.
    if (index == 0 || !albumExtraPicture_ || pass.picture != kExtraPasses[index - 1].picture)
        albumExtraPicture_ = pass.picture(*albumFirstSizePicture_);
    auto picture = albumExtraPicture_;
    albumDecodeTrace_.push_back(
        {kPickerDecodeSizeCount + 1, pickerDecodeCurrentProgress_, picture->width(), picture->height()});
    if (albumDecodeStepObserver_) albumDecodeStepObserver_(albumDecodeTrace_.back());
    auto decoder = Decoder::create(FormatReaderSet::standard(), sharedAs<DecoderDelegate>());
    decoder->setReadingOptions(pass.reading);
    decoder->setPictureIsSubset(true);
    decoder->decodeImage(picture, FloatRect{0, 0, static_cast<float>(picture->pointWidth()),
                                            static_cast<float>(picture->pointHeight())});
}

void ScanViewController::continueAlbumDecodeAfterFailure(const std::shared_ptr<Image>& picture, bool oldDevice) {
    if (!pickerImage_) return;  // no album decode under way
    if (pickerDecodeCurrentProgress_ == kPassFullSize) {
        decodeFullSizeImage(true);
        return;
    }
    if (pickerDecodeCurrentProgress_ >= kPassFullSizeInverted) {
        // The ladder and the photo's own size have failed: the further passes, one by one.
        decodeExtraPass(pickerDecodeCurrentProgress_ - kPassExtra + 1);
        return;
    }
    if (!picture) {
        albumDecodeFailed();
        return;
    }
    switch (pickerDecodeCurrentProgress_) {
    case kPassResized: decodeInvertedImage(picture); break;
    case kPassInverted:
        if (oldDevice)
            decodeNextSize();
        else
            decodeSharpenedImage();
        break;
    case kPassSharpened:
        if (oldDevice)
            decodeNextSize();
        else
            decodeInvertedImage(picture);
        break;
    default: decodeNextSize(); break;
    }
}

void ScanViewController::albumDecodeFailed() {
    resetAlbumDecode();
    ui::AlertView::make(L("Decoding Failed"),
                        L("The image could not be decoded. Please check that it is a valid QR Code image."), nullptr,
                        L("OK"))
        ->show();
}

void ScanViewController::albumReaderUnavailable(const std::string& why) {
    resetAlbumDecode();
    albumFailure_ = platform::Error(platform::Error::Kind::Unavailable, why);
    ui::AlertView::make(L("Decoding Failed"),
                        platform::formatString(L("The code reader could not be loaded: %@."), {why}), nullptr, L("OK"))
        ->show();
}

// ---------------------------------------------------------------------------------------------
// The album decoder's answers

void ScanViewController::decoderDidDecodeImage(Decoder& /*decoder*/, const std::shared_ptr<Image>& /*image*/,
                                               const std::shared_ptr<Image>& /*subset*/, const DecodeResult& result) {
    if (!albumDecodeInProgress()) return;
    resetAlbumDecode();
    albumDecodeRead(result);
    parseCode(result.text, true, false);
}

void ScanViewController::decoderFailedToDecodeImage(Decoder& /*decoder*/, const std::shared_ptr<Image>& image,
                                                    const std::shared_ptr<Image>& /*subset*/,
                                                    const std::string& /*reason*/) {
    if (!albumDecodeInProgress()) return;
    runAlbumDecodeStep([&] { continueAlbumDecodeAfterFailure(image, !isIPad_ && TesmoraCommons::oldDevice()); });
}

// ---------------------------------------------------------------------------------------------
// The camera scanner's reports

void ScanViewController::tesmoraScannerControllerDidScanResult(TesmoraScannerController& /*scanner*/,
                                                               const std::string& text, bool batchMode) {
    auto keep = shared_from_this();
    // The tablet plays the sound only; the phone also vibrates when that is set.
    playScanFeedback(!isIPad_);
    if (batchMode) {
        batchScanCount_ += 1;
        parseCode(text, true, true);
        return;
    }
    handOverSingleScan(text);
}

void ScanViewController::tesmoraScannerControllerDidCancel(TesmoraScannerController& /*scanner*/, bool batchMode) {
    auto keep = shared_from_this();
    const auto reopen = dropScanRequestOnCancel();
    endCameraRun(batchMode);
    if (reopen) platform::Application::shared().openURL(*reopen);
}

// ---------------------------------------------------------------------------------------------
// The one parse operation

void ScanViewController::parseCode(const ParseInput& input, bool scanned, bool batchMode) {
    auto keep = shared_from_this();
    prepareForParse(batchMode);

    const auto* stored = std::get_if<std::shared_ptr<Code>>(&input);
    const std::string text =
        stored ? (*stored ? (*stored)->rawData().value_or("") : std::string()) : std::get<std::string>(input);
    ParseResult result = CodeParser().initParseCode(text, isIPad_);
    showRepairWarning(result);
    const bool repeat = applyRepeatTest(rawTextOf(result), batchMode);

    if (!answerPendingScanRequest()) {
        if (!(isIPad_ && repeat)) storeResult(stored ? *stored : nullptr, result, scanned);
        if (isIPad_ ? !repeat : !batchMode) showResult(result);
    }

    setZxingResult(std::nullopt);
    if (!batchMode && !isIPad_) hideDecodeOverlay();
}

void ScanViewController::storeResult(const std::shared_ptr<Code>& stored, const ParseResult& result, bool scanned) {
    auto& store = navigator_->codeStore();
    if (!stored) {
        // A record that could not be saved stays in the store's context; the next save (the
        // application's on leaving the foreground) tries again and shows the database error.
        (void)store.saveCodeToHistoryWithRawData(rawTextOf(result), kindLabelOf(result), codeSummaryOf(result),
                                                 scanned);
        return;
    }
    // A code opened again from the history: nothing new is stored, its kind label and summary
    // follow the new parse. A failed save is not reported here.
    if (!CodeHistory::refreshStoredCode(*stored, result)) return;
    auto context = store.managedObjectContext();
    if (context && context->hasChanges()) {
        auto saved = context->save();
        if (!saved) platform::log("scan: the refreshed code was not saved: " + saved.error().message);
    }
}

void ScanViewController::parseDecryptedText(const std::string& text) {
    auto keep = shared_from_this();
    hideDecodeOverlay();
    ParseResult result = CodeParser().initParseCode(text, isIPad_);
    showRepairWarning(result);
    setRawCode(rawTextOf(result));
    showResult(result);
}

// ---------------------------------------------------------------------------------------------
// The scan result road's shared steps

void ScanViewController::playScanFeedback(bool allowVibration) {
    const auto& defaults = UserDefaults::standard();
    const bool sound = defaults.boolForKey(kSoundOnScanKey);
    const bool vibrate = allowVibration && defaults.boolForKey(kVibrateOnScanKey);
    if (sound && soundFileObject_ == 0) {
        soundFileURLRef_ = scanSoundPath();
        if (auto id = platform::media::SystemSounds::createSystemSound(*soundFileURLRef_)) soundFileObject_ = *id;
    }
    if (sound && soundFileObject_ != 0) {
        if (vibrate)
            platform::media::SystemSounds::playAlertSound(soundFileObject_);
        else
            platform::media::SystemSounds::playSystemSound(soundFileObject_);
    } else if (vibrate) {
        platform::media::SystemSounds::playSystemSound(platform::media::kSystemSoundVibrate);
    }
}

bool ScanViewController::applyRepeatTest(const std::string& canonicalText, bool batchMode) {
    if (batchMode && rawCode_ && *rawCode_ == canonicalText) {
        batchScanCount_ -= 1;
        return true;
    }
    setRawCode(canonicalText);
    return false;
}

bool ScanViewController::answerPendingScanRequest() {
    auto& request = navigator_->scanRequest();
    const bool external = request.returnUrlShouldLaunchInExternalApp;
    request.returnUrlShouldLaunchInExternalApp = false;
    auto returnUrl = request.returnUrlString;
    if (!returnUrl) return false;

    const std::string address =
        platform::replaceAll(*returnUrl, "{CODE}", urlEncodeForQueryString(rawCode_.value_or("")));
    request.returnUrlString.reset();  // the request is used up, whatever follows
    if (!formsURL(address)) return true;
    const std::string scheme = platform::urlScheme(address);
    if (!external && (scheme == "http" || scheme == "https")) {
        navigator_->showBrowser(*this,
                                {CodeContentType::URL, {address}, std::vector<std::string>{L("Open in Safari")}});
    } else if (platform::Application::shared().canOpenURL(address)) {
        platform::Application::shared().openURL(address);
    }
    return true;
}

std::optional<std::string> ScanViewController::dropScanRequestOnCancel() {
    auto& request = navigator_->scanRequest();
    std::optional<std::string> reopen;
    if (request.returnUrlShouldLaunchInExternalApp) {
        if (const auto& returnUrl = request.returnUrlString) {
            const std::string url = platform::replaceAll(*returnUrl, "{CODE}", "test");
            const std::string scheme = platform::urlScheme(url);
            if (!scheme.empty() && scheme != "http" && scheme != "https") reopen = url.substr(0, scheme.size()) + "://";
        }
    }
    request.clear();
    return reopen;
}

void ScanViewController::takeEventResult(const EventParseResult& result) {
    theEventCard_ = result.event;
    theEventStore_ = result.eventStore;
    if (theEventStore_)
        defaultCalendar_ = theEventStore_->defaultCalendarForNewEvents();
    else
        defaultCalendar_.reset();
}

}  // namespace tesmora
