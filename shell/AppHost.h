#pragma once
// The host of the application inside the tesmora program: it plays the operating system on a
// simulated phone or tablet (the data folder, the launch, the life cycle, URLs from other
// programs, the camera and the photo album) and the user's hands (platform::ui::Driver), and
// gives the text of what is on screen.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Application.h"
#include "platform/foundation/Expected.h"
#include "platform/ui/Driver.h"
#include "scanning/ScanViewController.h"
#include "shell/Options.h"

namespace platform::ui {
class ViewController;
class AlertView;
}  // namespace platform::ui

namespace tesmora {
class HistoryViewController;
class TesmoraAppDelegate;
}  // namespace tesmora

namespace tesmora::shell {

struct CreateField;
struct CreateRequest;
struct GeneratorChoices;

// What became of one photo given to the Scan screen's album path.
struct PhotoOutcome {
    enum Kind {
        Decoded,
        NoCode,
        // Nothing was looked for in the photo: its file could not be read (or put in the
        // library), or the code reader could not be loaded.
        NotRead,
        Failed,
        // Neither the photo nor a code in it could be kept: the history's store cannot be used
        // (it could not be opened, or the database error is up), or the data folder's disk is
        // full. Nothing was decoded.
        NotKept,
    };
    Kind kind = Failed;
    // NoCode: the application's own message ("Decoding Failed: The image could not be ...");
    // NotRead: why (the application's message, or the one-line reason of the library's copy);
    // Failed, NotKept: a one-line reason (the photo could not be picked, the history could not
    // be opened ...); Decoded: empty, or the warning of a card the parser repaired.
    std::string message;
    // The screen that shows the result (Decoded), or the screen with the failure alert.
    std::string screen;
    // Decoded: the code's text exactly as the reader gave it, the symbology ("QR Code", "Data
    // Matrix", "Aztec"), the content kind's label ("URL", "Contact Card" ...) and the fields the
    // result screen shows, label and text of each, in its order.
    std::string text;
    std::string format;
    std::string kindLabel;
    std::vector<std::pair<std::string, std::string>> fields;
    // What the host did besides (the application's own questions it answered); one line each.
    std::vector<std::string> notes;
};

// What became of a command's walk through the History or the Create tab.
struct WalkOutcome {
    enum Kind {
        Done,
        BadValue,  // the form refused a value the command line gave (a date, a choice)
        Failed,    // the application did not do it; `message` says why
        // The history's store cannot be used (it could not be opened, or the database error is
        // up): nothing was done; `message` says why.
        StoreFailed,
    };
    Kind kind = Failed;
    std::string message;              // one line (BadValue, Failed)
    std::string screen;               // what the walk ended on
    std::vector<std::string> notes;   // what the host answered or saw on the way; one line each
    std::vector<std::uint8_t> bytes;  // the history export's attachment; the created code's PNG
    std::string svg;                  // the created code's SVG
};

// Where the steps of a long photo decode are shown: `show` is given each new step once the
// decode has taken afterSeconds (real time).
struct DecodeProgress {
    std::function<void(const std::string& step)> show;
    double afterSeconds = 1.0;
};

class AppHost {
public:
    // Takes the data folder of the options (created when missing) or the XDG folders, and the
    // device family. A one-line error when the folder cannot be used or written.
    static std::optional<std::string> useDataFolder(const Options& options);
    // The cloud folder of the options: the simulated device gets a cloud account whose
    // container it is (created when missing); data folders that share it share their history
    // once the cloud switch is on. A one-line error when it cannot be used.
    std::optional<std::string> useCloudFolder(const Options& options);
    // A one-line error when no file can be made in the folder.
    static std::optional<std::string> checkWritable(const std::filesystem::path& dir);
    // The title and message of an alert on one line ("Title: message").
    static std::string alertText(const platform::ui::AlertView& alert);
    // Whether the alert is the warning of a contact or event card the parser repaired.
    static bool isRepairWarning(const platform::ui::AlertView& alert);

    // virtualClock: the run loop's timers jump over waits (one-shot commands; the times stored
    // and shown stay on the wall clock); otherwise the loop follows the wall clock (the shell).
    AppHost(bool tablet, bool virtualClock);
    // Terminates a launched application (saving its store). Work still running on the worker
    // queue (a page being read) is waited for a moment, then abandoned.
    ~AppHost();
    static constexpr double kWorkerStopWait = 2;
    AppHost(const AppHost&) = delete;
    AppHost& operator=(const AppHost&) = delete;

    bool isTablet() const { return tablet_; }

    // Starts the application (with a URL when the options carry one) and lets the screen
    // settle. The camera follows TESMORA_CAMERA when it is set; a one-line error when it names
    // a source that cannot be opened (the camera then shows plain frames).
    std::optional<std::string> launch(const platform::LaunchOptions& options = {});
    bool isRunning() const;
    // A one-line reason when the history does not hold everything it was given: the first
    // save that failed since the store last wrote everything ("... disk full ...").
    std::optional<std::string> saveFailure() const;
    // A one-line reason when the settings file does not hold every change made: the first write
    // that failed since the file last held everything ("... disk full ...").
    std::optional<std::string> settingsFailure() const;
    // A one-line reason when the history's store could not be opened (another program held it
    // beyond the time-out, a full disk ...): nothing can be read from it or kept in it.
    std::optional<std::string> storeFailure() const;
    // The application's delegate (null before the launch).
    std::shared_ptr<TesmoraAppDelegate> delegate() const { return delegate_; }

    platform::ui::Driver& driver() { return driver_; }
    // Runs posted work and running animations to their end, waits for the work on the worker
    // queue (the cloud store being added, a long deletion) and for the requests under way (the
    // shell: only those a screen waits for, not uploads), each bounded.
    void settle();
    // How long a settle waits for the worker queue (seconds; 30 unless set). A command whose
    // cloud store is not there by then fails with a message saying so.
    void setStoreWait(double seconds) { storeWait_ = seconds; }
    // Runs the loop until every upload under way has ended, at most `seconds` (or until a stop is
    // asked for); whether they all ended. A request a screen waits for (a page) is not waited for.
    bool waitForTransfers(double seconds);
    // The uploads under way (the requests whose outcome no screen waits for).
    int transfersUnderWay() const;
    // A stop asked for from outside (an interrupt): the waits of settle() and waitForTransfers()
    // end as soon as it says so.
    void setStopRequested(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }
    // The text rendering of the screen.
    std::string screen() const;

    // --- what the system does for the user
    // A URL from another program (the application is brought to the foreground first).
    bool deliverUrl(const std::string& url);
    platform::ui::Result enterBackground();
    platform::ui::Result enterForeground();
    // Terminates the application (once): its last save, then what it posted as it ended; its
    // timers (a save tried again every second) fire no more.
    void terminate();
    // The changes the history holds that its store does not (the last save failed), one line each
    // as the History list names the code (as stored, not yet printable): "Wi-Fi Network \"Harbour
    // Guest\" starred".
    std::vector<std::string> unsavedChanges() const;
    // The cameras see these pictures (PNG or JPEG files) in turn, each for a second or until a
    // code was read in it.
    platform::ui::Result feedCamera(const std::vector<std::string>& files);
    // Copies a file into the photo library; the name it has there, or a one-line reason (a full
    // disk as Error::Kind::DiskFull).
    platform::Expected<std::string> addPhotoToLibrary(const std::filesystem::path& file);

    // --- the album path of the Scan screen, as the user takes it
    // Puts the photo in the library, opens the Scan screen's album picker, picks the photo and
    // waits for the application to decode it.
    PhotoOutcome decodePhoto(const std::filesystem::path& photo, const DecodeProgress& progress = {});

    // --- the History tab, as the user takes it
    // Opens the History list (the tablet is turned so that it shows beside the main screen)
    // and, with a search text, types it into the search field. `screen`: the list, whole; with
    // `print`, the list is handed to it line by line instead (thousands of rows, one at a time).
    WalkOutcome showHistory(const std::optional<std::string>& search,
                            const std::function<void(const std::string& line)>& print = {});
    // The export button and "Export All": `bytes` is the CSV text the History tab made of every
    // code (its destination sheet is closed again).
    WalkOutcome exportHistoryCsv();

    // --- the Create tab, as the user takes it
    // The kind's row, its form filled with the request's values, Preview Content, Create; then
    // the generator's PNG (`bytes`) and SVG exports when asked for. `screen`: the generator.
    WalkOutcome createCode(const CreateRequest& request, bool wantPng, bool wantSvg);

    // The Scan screen of the device (null when the device's Scan screen cannot decode photos).
    std::shared_ptr<ScanViewController> scanScreen() const;

private:
    // Why the user cannot go on: a one-line reason, and whether it is the history's store that
    // cannot be used.
    struct NotReady {
        std::string reason;
        bool store = false;
    };
    // What every command does first once the application runs: the application's own questions
    // answered (a note each), the camera scanner of "Scan on Launch" closed. Why the user cannot
    // go on (the store could not be opened, an alert such as the database error is up).
    std::optional<NotReady> readyForUser(std::vector<std::string>& notes);
    // Ends a walk as failed for `why`, with the screen as it stands.
    void failWalk(WalkOutcome& out, const std::string& why, WalkOutcome::Kind kind = WalkOutcome::Failed);
    // The History list on screen (the History tab, or the tablet turned to show it); null, with
    // `out` saying why, when it cannot be.
    std::shared_ptr<HistoryViewController> openHistoryList(WalkOutcome& out);
    // Answers the review prompt and the old-system warning with their "not now" buttons.
    void answerOwnQuestions(std::vector<std::string>& notes);
    platform::ui::Result showScanScreen();
    platform::ui::Result tapAlbumControl(ScanViewController& scan);
    platform::ui::Result pickFromLibrary(const std::string& name);
    // The screen of that type among those on screen, top first (null when none shows).
    template <typename Screen>
    std::shared_ptr<Screen> visibleScreen() const;
    // Types the value over what the entry with the label holds.
    platform::ui::Result fillEntry(const std::string& label, const std::string& value);
    // Drags the location form's map until the point under its crosshair is the place.
    platform::ui::Result aimMap(double latitude, double longitude);
    // The generator's QR Code Settings and Colors screens, set to the choices; what the screens
    // said on the way goes to the notes.
    WalkOutcome setGeneratorChoices(const GeneratorChoices& choices, std::vector<std::string>& notes);
    // The event form's date screen: the all-day switch, then each date row and its picker.
    WalkOutcome setEventDates(const std::vector<std::pair<const CreateField*, std::string>>& values);

    // Whether a screen shows a code read (the detail screen, the contact card, the event, or the
    // browser with the code's address), on top or in a pane.
    bool showsCodeScreen() const;
    // The content kind and the fields of the result screen on top (the detail screen, the contact
    // card or the event); false when none shows.
    bool readResultScreen(PhotoOutcome& out) const;
    // Whether the browser or map that Scan & Go opened is on screen (perhaps under what its page
    // gave).
    bool showsScanAndGo() const;
    // Closes what Scan & Go opened as the user does (an alert's button, the card's Close, the
    // event editor's Cancel, the browser's Close); the reason when it stays.
    platform::ui::Result closeScanAndGo();
    // Shows a step of the photo decode (see DecodeProgress) once the decode has taken a while.
    void showProgress(const ScanViewController::AlbumDecodeStep& step);

    bool tablet_;
    bool virtualClock_;
    double storeWait_ = 30;
    std::function<bool()> stopRequested_ = [] { return false; };
    DecodeProgress progress_;
    std::chrono::steady_clock::time_point progressStart_;
    bool terminated_ = false;
    std::filesystem::path cloudFolder_;
    std::shared_ptr<TesmoraAppDelegate> delegate_;
    platform::ui::Driver driver_;
};

// Outside text (file names, URLs, codes' texts in messages) as the program prints it.
std::string displayText(const std::string& text);

// Reads the picture's header to check that it is an image file (PNG or JPEG); a one-line error
// when it is not.
std::optional<std::string> checkImageFile(const std::filesystem::path& file);

}  // namespace tesmora::shell
