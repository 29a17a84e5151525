#pragma once
// The base of the Scan screens (the phone's Scan tab and the tablet's main screen): the camera
// and album controls, the busy overlay shown while a photo or a scanned code is processed, the
// move-and-scale setting of the photo picker, decoding of a picked photo, and the scan result
// road that both devices share: the camera scanner's results and the end of its runs, the album
// decoder's answers, the one parse operation (repeat test, scan request, storing) and the road
// of a decrypted text. What differs by device is left to three operations of the device screen:
// showResult (the phone pushes the result on its tab's stack, the tablet sets up its panes),
// handOverSingleScan and endCameraRun.
//
// Decoding a photo is a ladder: the photo is scaled so that its shorter side is 600, 500, 400,
// 300, 250, 200, 150 and finally 100 pixels, and at each size the scaled picture, its inverted
// copy, its sharpened copy and the inverted sharpened copy are decoded in turn (the two oldest
// phone models skip the sharpened pair). Each pass is made by a new decoder; the next pass starts
// from the decoder's notice, on a later pass of the main run loop, so the screen stays responsive.
// The decoder's answers (below) continue the ladder with continueAlbumDecodeAfterFailure; a code
// found goes to the parse operation, and a ladder that found nothing ends in albumDecodeFailed.
// The device screens start it (beginAlbumDecode, then decodeNormalImage) once the photo is picked.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/Keys.h"
#include "core/Navigator.h"
#include "core/ScanRequest.h"
#include "parsing/CodeParser.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/LargePages.h"
#include "platform/media/Image.h"
#include "platform/media/Sound.h"
#include "platform/people/Event.h"
#include "platform/people/EventStore.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "scanning/Decoder.h"
#include "scanning/LadderPictures.h"
#include "scanning/TesmoraScannerController.h"

namespace platform::people {
class EventViewController;
}
namespace platform::ui {
struct ImagePickerMediaInfo;
}

namespace tesmora {

class Code;

// What the one parse operation is given: a text (decoded, decrypted or created), or a stored code
// chosen in the tablet's history list.
using ParseInput = std::variant<std::string, std::shared_ptr<Code>>;

class ScanViewController : public platform::ui::ViewController,
                           public PresentingScreen,
                           public DecoderDelegate,
                           public TesmoraScannerDelegate {
public:
    static constexpr int kPickerDecodeSizeCount = 8;
    // The most memory an album decode holds, the program's own included, for any photo the album
    // takes (platform::Image::kMaxPixels at most): the photo itself, 4 bytes a pixel, and 2 bytes
    // a pixel for the readers at its own size (their black and white and their bitmap), 572 MiB
    // at the pixel limit; and 68 MiB for the program, its libraries, the last pictures and the
    // heap it keeps for reuse. The ladder's pictures of one size with their readers' bitmaps take
    // less than those 2 bytes a pixel at the limit (about 170 MiB for the longest photo whose
    // pictures are made: see LadderPictures::kHeapCeiling), and a photo file is read a little at
    // a time as the picture is decoded (see platform::kReadingBytesPerPixel).
    static constexpr std::size_t kAlbumDecodeMemoryCeiling = std::size_t{640} << 20;
    // The passes at one size.
    enum AlbumPass {
        kPassResized = 0,
        kPassInverted = 1,
        kPassSharpened = 2,
        kPassSharpenedInverted = 3,
        // After the whole ladder failed: the photo at its own size, then its inverted copy.
        kPassFullSize = 4,
        kPassFullSizeInverted = 5,
        // Then the further ways of reading it (albumExtraPassCount of them): kPassExtra + i.
        kPassExtra = 6,
    };
    // The passes after the ladder and the photo's own size: other binarizations and pictures
    // evened out for glare, low contrast and grain, each read only when everything before failed.
    static int albumExtraPassCount();
    static const char* albumExtraPassName(int index);

    // One decode of the album ladder (for diagnostics and tests).
    struct AlbumDecodeStep {
        int sizeIndex = 0;  // index of the size in pickerDecodeSizes (kPickerDecodeSizeCount: own size;
                            // kPickerDecodeSizeCount + 1: the passes after it)
        int pass = 0;       // AlbumPass
        int width = 0;      // size of the decoded picture as scaled (pixels)
        int height = 0;
        bool operator==(const AlbumDecodeStep&) const = default;
    };

    explicit ScanViewController(std::shared_ptr<Navigator> navigator);
    ~ScanViewController() override;

    const std::shared_ptr<Navigator>& navigator() const { return navigator_; }

    // --- screen life
    // Builds the controls, the move-and-scale switch and the busy overlay.
    void loadView() override;
    // Observes the background and foreground notifications, reads the move-and-scale setting,
    // sets the decode sizes and resets the counters. Device screens run it after their own set-up.
    void viewDidLoad() override;
    // Sends the screen view of the tracked screen.
    void viewDidAppear(bool animated) override;

    // The tracked screen name ("Scan - iPhone" ...), set by the device screens.
    const std::string& screenName() const { return screenName_; }
    void setScreenName(std::string name) { screenName_ = std::move(name); }

    // --- actions
    void moveAndScaleSwitchAction(platform::ui::Switch& sender);
    // Entering the background and about to enter the foreground; nothing in the base.
    virtual void enteredBackground() {}

    // --- the album ladder
    // The next size of the ladder (the first, when the device screen starts the decode). A step
    // of the decode that fails with an exception, here or after a decoder's answer, ends the
    // decode in albumDecodeFailed.
    void decodeNormalImage();
    void decodeImageWithType(int pass);
    void decodeInvertedImage(const std::shared_ptr<platform::Image>& picture);
    void decodeSharpenedImage();
    // The last pass over a photo the ladder could not read: the photo at its own size (the
    // decoder does not reduce it), normal or inverted.
    void decodeFullSizeImage(bool inverted);
    // The extra pass `index` (0 … albumExtraPassCount − 1), after the passes at the photo's size.
    void decodeExtraPass(int index);
    // The next step after a failed pass: `picture` is the decoded picture (null once the ladder
    // is exhausted); `oldDevice` skips the sharpened passes. Ends in albumDecodeFailed.
    void continueAlbumDecodeAfterFailure(const std::shared_ptr<platform::Image>& picture, bool oldDevice);
    // Starts a new album decode of a picked photo (the pictures dropped, the counters at 0).
    void beginAlbumDecode(std::shared_ptr<platform::Image> photo);
    // Before a picked photo's file is read: the heap of its first album decode, its pixels
    // included, faulted in at once from what the file's header tells (nothing when the header
    // cannot be read, or once this screen has its heap).
    void reserveAlbumDecodeHeap(const std::filesystem::path& photoFile);
    // The photo the album picker handed over, as both devices take it: the heap reserved first
    // (reserveAlbumDecodeHeap), the file read, and with move and scale the square the user chose
    // cut out. Null when there is nothing to decode (the reason goes to the log); the device
    // screen then closes its picker and says so (showUnreadablePhotoAlert).
    std::shared_ptr<platform::Image> loadPickedPhoto(const platform::ui::ImagePickerMediaInfo& info);
    // The alert of a picked photo that could not be read: a file the system could not read says
    // why (albumFailure); one that is no picture it can open, that it may be damaged.
    void showUnreadablePhotoAlert();
    // Why the photo picked last was not looked at for a code at all: its file could not be read
    // (the system's reason), or the code reader could not be loaded (Unavailable). None when
    // the photo was decoded, held no code, or is damaged or no picture.
    const std::optional<platform::Error>& albumFailure() const { return albumFailure_; }
    // The decode state back to its start (no pictures, size index and pass 0).
    void resetAlbumDecode();
    // The end of a ladder that found nothing: the state reset, then the "Decoding Failed" alert;
    // the overlay goes at the end of the step that ended the decode.
    void albumDecodeFailed();
    // The end of a decode that cannot look for a code, the code reader not being there: the same,
    // with the reason in the alert.
    void albumReaderUnavailable(const std::string& why);
    // An album decode is under way (a photo waits or is being decoded).
    bool albumDecodeInProgress() const { return pickerImage_ != nullptr; }
    const std::vector<AlbumDecodeStep>& albumDecodeTrace() const { return albumDecodeTrace_; }
    // Told of each step as it starts (a host shows the steps of a long decode as they come).
    void setAlbumDecodeStepObserver(std::function<void(const AlbumDecodeStep&)> observer) {
        albumDecodeStepObserver_ = std::move(observer);
    }
    // Told what an album decode read (the text exactly as the reader gave it, and the reader),
    // before the screen handles it.
    void setAlbumReadingObserver(std::function<void(const DecodeResult&)> observer) {
        albumReadingObserver_ = std::move(observer);
    }

    // --- DecoderDelegate: the album ladder goes on. A code found is parsed as a scanned code, not
    // in batch mode; a failed pass starts the next one (the tablet never skips the sharpened
    // pictures), and the overlay goes when the ladder has ended.
    void decoderDidDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>& image,
                               const std::shared_ptr<platform::Image>& subset, const DecodeResult& result) override;
    void decoderFailedToDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>& image,
                                    const std::shared_ptr<platform::Image>& subset, const std::string& reason) override;

    // --- TesmoraScannerDelegate
    // A decoded text: the scan feedback; in batch mode the count goes up and the text is parsed at
    // once (the scanner stays open); a single scan is handed over to the device screen.
    void tesmoraScannerControllerDidScanResult(TesmoraScannerController& scanner, const std::string& text,
                                               bool batchMode) override;
    // The user closed the scanner: a pending request is dropped (with outside opening and a
    // return address of another scheme, that application is opened again afterwards), and the
    // device screen ends the run.
    void tesmoraScannerControllerDidCancel(TesmoraScannerController& scanner, bool batchMode) override;

    // --- the one parse operation of both devices, in this order: prepareForParse (the busy
    // overlay goes, not in batch mode); the text (a stored code's own) is parsed, for the tablet's preview on the
    // tablet; the repair warning; the repeat test; a pending scan request is answered, and then
    // nothing is stored or shown; otherwise the result is stored (a text with the `scanned`
    // origin; a stored code only gets its kind label and summary brought up to date) and shown
    // (the phone stores even a batch repeat, which the store then skips, and shows nothing in
    // batch mode; the tablet stores and shows every result but a batch repeat); the waiting
    // single scan is cleared.
    void parseCode(const ParseInput& input, bool scanned, bool batchMode);
    // A decrypted text is parsed and shown as a single scan's result, but it is a secret: it is
    // not kept in the history in the clear (the stored "ENC:" code stays), and it never answers
    // another program's scan request.
    void parseDecryptedText(const std::string& text) override;

    // --- the busy overlay (the tablet's main screen animates its own)
    virtual void showDecodeOverlay();
    virtual void hideDecodeOverlay();

    // --- outlets
    const std::shared_ptr<platform::ui::Button>& scanWithCameraButton() const { return scanWithCameraButton_; }
    const std::shared_ptr<platform::ui::Label>& scanWithCameraLabel() const { return scanWithCameraLabel_; }
    const std::shared_ptr<platform::ui::Button>& scanFromPhotoAlbumsButton() const {
        return scanFromPhotoAlbumsButton_;
    }
    const std::shared_ptr<platform::ui::Label>& scanFromPhotoAlbumsLabel() const { return scanFromPhotoAlbumsLabel_; }
    const std::shared_ptr<platform::ui::Label>& moveAndScaleLabel() const { return moveAndScaleLabel_; }
    const std::shared_ptr<platform::ui::Switch>& moveAndScaleSwitch() const { return moveAndScaleSwitch_; }
    const std::shared_ptr<platform::ui::View>& decodeOverlayView() const { return decodeOverlayView_; }
    const std::shared_ptr<platform::ui::Label>& decodeLabel() const { return decodeLabel_; }
    const std::shared_ptr<platform::ui::ActivityIndicatorView>& decodeIndicator() const { return decodeIndicator_; }

    // --- state
    // The tablet's main screen (set by it): results are parsed for its preview, there is no
    // vibration, and batch results are shown as they come.
    bool isIPad() const { return isIPad_; }
    void setIsIPad(bool v) { isIPad_ = v; }
    bool moveAndScale() const { return moveAndScale_; }
    void setMoveAndScale(bool v) { moveAndScale_ = v; }
    const std::shared_ptr<platform::Image>& pickerImage() const { return pickerImage_; }
    const std::shared_ptr<platform::Image>& pickerImageResized() const { return pickerImageResized_; }
    const std::shared_ptr<platform::Image>& pickerImageInverted() const { return pickerImageInverted_; }
    const std::shared_ptr<platform::Image>& pickerImageResizedSharpened() const { return pickerImageResizedSharpened_; }
    const std::array<float, kPickerDecodeSizeCount>& pickerDecodeSizes() const { return pickerDecodeSizes_; }
    int32_t pickerDecodeCurrentSize() const { return pickerDecodeCurrentSize_; }
    int32_t pickerDecodeCurrentProgress() const { return pickerDecodeCurrentProgress_; }
    const std::optional<std::string>& zxingResult() const { return zxingResult_; }
    void setZxingResult(std::optional<std::string> v) { zxingResult_ = std::move(v); }
    const std::optional<std::string>& rawCode() const { return rawCode_; }
    virtual void setRawCode(std::optional<std::string> v) { rawCode_ = std::move(v); }
    int32_t batchScanCount() const { return batchScanCount_; }
    void setBatchScanCount(int32_t n) { batchScanCount_ = n; }
    const std::shared_ptr<platform::people::Event>& theEventCard() const { return theEventCard_; }
    const std::shared_ptr<platform::people::EventStore>& theEventStore() const { return theEventStore_; }
    const std::optional<platform::people::Calendar>& defaultCalendar() const { return defaultCalendar_; }
    const std::shared_ptr<platform::people::EventViewController>& eventController() const { return eventController_; }
    const std::optional<std::string>& soundFileURLRef() const { return soundFileURLRef_; }
    platform::media::SystemSoundID soundFileObject() const { return soundFileObject_; }
    bool displayingModalView() const { return displayingModalView_; }

    // --- PresentingScreen
    std::shared_ptr<platform::ui::ViewController> presentingViewController() override { return shared_from_this(); }
    void setDisplayingModalView(bool v) override { displayingModalView_ = v; }
    std::string codeForGenerator() const override { return rawCode_.value_or(""); }

    // The scan sound resource.
    static std::string scanSoundPath();

protected:
    // --- the device screen's part of the road
    // Shows a result of the parse operation or of a decrypted text: the phone pushes it on its
    // tab's stack, the tablet sets up its panes.
    virtual void showResult(const ParseResult& result) = 0;
    // The first step of the parse operation: outside batch mode the busy overlay goes (the tablet
    // also closes the history list's pop-over).
    virtual void prepareForParse(bool batchMode) {
        if (!batchMode) hideDecodeOverlay();
    }
    // A single camera scan's text (after the feedback): the scanner closes and the text waits for
    // its parse. Nothing in the base.
    virtual void handOverSingleScan(const std::string& /*text*/) {}
    // The end of a camera run the user closed (the request already dropped): the device's rule
    // for the batch's end, the count back to 0, the scanner closed. Nothing in the base.
    virtual void endCameraRun(bool /*batchMode*/) {}

    // The scan feedback: the sound when "sound_on_scan" is set (created on first use); with
    // `allowVibration`, played as an alert sound when "vibrate_on_scan" is also set, and the
    // vibration alone when only that is set.
    void playScanFeedback(bool allowVibration);
    // The repeat test of a parse: in batch mode an immediate repeat of rawCode takes one off the
    // batch count and answers true; otherwise rawCode becomes the canonical text.
    bool applyRepeatTest(const std::string& canonicalText, bool batchMode);
    // Answers a pending scan request with rawCode (the external flag is cleared in any case);
    // true when a request was pending, which also means nothing is stored or shown.
    bool answerPendingScanRequest();
    // The user closed the scanner: the request is dropped; returns the "scheme://" address to
    // open afterwards for a request with outside opening whose return address is not a web one.
    std::optional<std::string> dropScanRequestOnCancel();
    // Tells the reading observer what the album decode read; the decoder's answer calls it as the
    // ladder ends with a text.
    void albumDecodeRead(const DecodeResult& result) {
        if (albumReadingObserver_) albumReadingObserver_(result);
    }
    // The event hand-off of an event result.
    void takeEventResult(const EventParseResult& result);
    // The storing step of the parse operation: a text becomes a new code (unless the newest
    // stored code has the same text and origin); a stored code gets its kind label and summary
    // from the new parse, saved when they changed.
    void storeResult(const std::shared_ptr<Code>& stored, const ParseResult& result, bool scanned);
    void setEventController(std::shared_ptr<platform::people::EventViewController> c) {
        eventController_ = std::move(c);
    }

    std::shared_ptr<platform::ui::Button> scanWithCameraButton_;
    std::shared_ptr<platform::ui::Label> scanWithCameraLabel_;
    std::shared_ptr<platform::ui::Button> scanFromPhotoAlbumsButton_;
    std::shared_ptr<platform::ui::Label> scanFromPhotoAlbumsLabel_;
    std::shared_ptr<platform::ui::Label> moveAndScaleLabel_;
    std::shared_ptr<platform::ui::Switch> moveAndScaleSwitch_;
    std::shared_ptr<platform::ui::View> decodeOverlayView_;
    std::shared_ptr<platform::ui::Label> decodeLabel_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> decodeIndicator_;

private:
    void observeApplication();
    // Runs one step of the album decode: an exception from it ends the decode in
    // albumDecodeFailed; the overlay goes when the step ended the decode.
    void runAlbumDecodeStep(const std::function<void()>& step);
    // decodeNormalImage's step.
    void decodeNextSize();

    std::shared_ptr<Navigator> navigator_;
    std::string screenName_;
    bool isIPad_ = false;
    bool moveAndScale_ = false;
    std::shared_ptr<platform::Image> pickerImage_;
    std::shared_ptr<platform::Image> pickerImageResized_;
    std::shared_ptr<platform::Image> pickerImageInverted_;
    std::shared_ptr<platform::Image> pickerImageResizedSharpened_;
    // What every size reads of the photo, worked out once; the pictures of the current size, made
    // at the decoder's resolution.
    std::shared_ptr<const LadderPictures::Photo> ladderPhoto_;
    // The heap the first album decode takes, faulted in ahead (held as long as the screen lives).
    platform::LargePageReserve ladderHeap_{nullptr, std::free};
    std::unique_ptr<LadderPictures> ladderPictures_;
    // The passes after the ladder: the photo at the ladder's first size that they start from, and
    // the picture of the last one (the next pass may read it another way).
    std::shared_ptr<platform::Image> albumFirstSizePicture_;
    std::shared_ptr<platform::Image> albumExtraPicture_;
    std::array<float, kPickerDecodeSizeCount> pickerDecodeSizes_{600, 500, 400, 300, 250, 200, 150, 100};
    int32_t pickerDecodeCurrentSize_ = 0;
    int32_t pickerDecodeCurrentProgress_ = 0;
    std::vector<AlbumDecodeStep> albumDecodeTrace_;
    std::function<void(const AlbumDecodeStep&)> albumDecodeStepObserver_;
    std::function<void(const DecodeResult&)> albumReadingObserver_;
    std::optional<platform::Error> albumFailure_;
    std::optional<std::string> zxingResult_;
    std::optional<std::string> rawCode_;
    int32_t batchScanCount_ = 0;
    std::shared_ptr<platform::people::Event> theEventCard_;
    std::shared_ptr<platform::people::EventStore> theEventStore_;
    std::optional<platform::people::Calendar> defaultCalendar_;
    std::shared_ptr<platform::people::EventViewController> eventController_;
    std::optional<std::string> soundFileURLRef_;
    platform::media::SystemSoundID soundFileObject_ = 0;
    bool displayingModalView_ = false;
    bool observing_ = false;
};

}  // namespace tesmora
