#include "shell/AppHost.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>
#include <thread>

#include "app/TesmoraAppDelegate.h"
#include "app/TesmoraAppDelegateLaunch.h"
#include "app/UrlDelivery.h"
#include "core/Code.h"
#include "core/CodeStore.h"
#include "core/Keys.h"
#include "detail/CodeDetailViewController.h"
#include "detail/TesmoraWebViewController.h"
#include "parsing/CardRepairAlert.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Camera.h"
#include "platform/media/FrameSource.h"
#include "platform/media/ImageFile.h"
#include "platform/net/Http.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/Render.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "scanning/ScanViewController.h"
#include "shell/CameraFeed.h"

namespace tesmora::shell {

namespace fs = std::filesystem;
using platform::ui::Result;

namespace {

// Longest wait for one photo's decode ladder (loop time).
constexpr double kDecodeTimeout = 120;
// Longest wait of one settle for the requests under way (real time): enough for the safety
// check's two requests of 8 seconds each.
constexpr double kTransferWait = 20;
// Steps of the jumping clock while an outcome is still to show (a safety check's, a file the
// browser downloaded), and how far it may jump in all (the close of the browser after a
// dangerous outcome comes 0.6 s later, a downloaded card 0.5 s after its file).
constexpr double kSafetyStep = 0.1;
constexpr double kSafetyClockWait = 5;
// Longest wait of one settle for animations and transitions (loop time).
constexpr double kAnimationWait = 10;
// Screens Scan & Go may leave over the code's screen: an alert, a card or an event, the browser.
constexpr int kMostScanAndGoScreens = 4;

// An outcome the user sees a moment later: a safety check's warning (and the close of the page
// it warns of), the card or event of a file the browser downloaded.
bool outcomeToShow() {
    return CodeDetailViewController::safetyChecksUnderWay() > 0 || TesmoraWebViewController::filesUnderWay() > 0;
}

}  // namespace

std::optional<std::string> AppHost::useDataFolder(const Options& options) {
    if (options.dataDir.empty()) {
        platform::Paths::setDataFolder({});
        // Without HOME (nor the XDG variables) there is no private place for the data.
        if (auto checked = platform::Paths::check(); !checked) return checked.error().message;
        if (auto own = platform::Paths::checkOwnership(); !own) return own.error().message;
        platform::Paths::narrowModes();
        return std::nullopt;
    }
    const fs::path dir = options.dataDir;
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
        return "the data folder " + dir.string() + " is not a folder";
    // A new data folder is the user's alone (it holds Wi-Fi passwords and the like).
    if (auto made = platform::createPrivateFolder(dir); !made || !fs::is_directory(dir, ec))
        return "cannot create the data folder " + dir.string() + (made ? "" : ": " + made.error().message);
    // One that another user can change is not used, nor one whose folders of the program's
    // files another user can change: settings planted there would be taken.
    if (auto own = platform::Paths::checkOwnership(dir); !own) return own.error().message;
    if (auto e = checkWritable(dir)) return e;
    platform::Paths::setDataFolder(fs::absolute(dir, ec));
    platform::Paths::narrowModes();
    return std::nullopt;
}

std::optional<std::string> AppHost::useCloudFolder(const Options& options) {
    cloudFolder_.clear();
    if (options.cloudDir.empty()) return std::nullopt;
    const fs::path dir = options.cloudDir;
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
        return "the cloud folder " + dir.string() + " is not a folder";
    if (auto made = platform::createPrivateFolder(dir); !made || !fs::is_directory(dir, ec))
        return "cannot create the cloud folder " + dir.string() + (made ? "" : ": " + made.error().message);
    // Its logs are imported into the history: nobody else may write them.
    if (auto own = platform::checkOwnFolder(dir); !own)
        return "refusing the cloud folder " + dir.string() + ": " + own.error().message +
               "; use a folder only you can write (chmod go-w)";
    if (auto e = checkWritable(dir)) return "the cloud folder " + dir.string() + " cannot be written";
    cloudFolder_ = fs::absolute(dir, ec);
    return std::nullopt;
}

std::optional<std::string> AppHost::checkWritable(const fs::path& dir) {
    // Only a file really made there tells (a read-only file system grants the mode bits).
    std::string probe = (dir / ".tesmora-write-check-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd < 0) return "the data folder " + dir.string() + " cannot be written: " + std::strerror(errno);
    close(fd);
    unlink(probe.c_str());
    return std::nullopt;
}

std::string displayText(const std::string& text) {
    return platform::ui::printable(text);
}

std::optional<std::string> checkImageFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return "cannot read " + file.string() + ": no such file";
    if (!fs::is_regular_file(file, ec)) return "cannot read " + file.string() + ": not a file";
    // The header tells a picture from anything else without decoding it.
    auto info = platform::readImageInfo(file);
    if (!info) return "cannot read " + file.string() + ": " + info.error().message;
    return std::nullopt;
}

AppHost::AppHost(bool tablet, bool virtualClock) : tablet_(tablet), virtualClock_(virtualClock) {
    // Timers may jump, but every time stored or shown is the wall clock's.
    platform::RunLoop::main().useVirtualClock(virtualClock, false);
    // A one-shot command writes the settings once, as the application ends, rather than at every
    // change; an interactive session writes them as they change.
    platform::UserDefaults::setWritesDeferred(virtualClock);
}

AppHost::~AppHost() {
    terminate();
    // The application's objects go while the platform's services they leave are still there
    // (the process's static objects end in no fixed order).
    if (delegate_) {
        auto& app = platform::Application::shared();
        if (app.delegate() == delegate_) app.setDelegate(nullptr);
        delegate_.reset();
    }
    // A page still being read is not waited for: its reading goes on alone and what it gives is
    // dropped (the program then ends without taking down what that work may still use).
    platform::RunLoop::main().finishWorker(kWorkerStopWait);
    platform::RunLoop::main().resetForTesting();
    if (platform::UserDefaults::writesDeferred()) {
        platform::UserDefaults::standard().flush();
        platform::UserDefaults::setWritesDeferred(false);
    }
}

std::optional<std::string> AppHost::launch(const platform::LaunchOptions& options) {
    // The simulated device: a phone or a tablet, with a cloud account when a cloud folder is
    // given (the folder is its container).
    platform::DeviceProfile profile = tablet_ ? platform::DeviceProfile::tablet() : platform::DeviceProfile::phone();
    profile.hasCloudAccount = !cloudFolder_.empty();
    platform::DeviceProfile::setCurrent(profile);
    if (!cloudFolder_.empty()) {
        auto& defaults = platform::UserDefaults::standard();
        defaults.setString(kCloudContainerPathKey, cloudFolder_.string());
        defaults.synchronize();
    }
    std::string cameraError;
    const bool cameraOk = platform::media::configureCameraFromEnvironment(&cameraError);
    if (const char* choice = std::getenv("TESMORA_CAMERA"); cameraOk && choice && *choice) {
        // The source chosen for the back camera feeds the front one too.
        if (auto back = platform::media::CaptureDevice::defaultDevice())
            for (const auto& device : platform::media::CaptureDevice::devices())
                device->setFrameSource(back->frameSource());
    }
    delegate_ = launchApplication(tablet_, options);
    settle();
    if (!cameraOk) return "camera: " + cameraError;
    return std::nullopt;
}

bool AppHost::isRunning() const {
    return delegate_ && !terminated_ &&
           platform::Application::shared().applicationState() != platform::ApplicationState::NotRunning;
}

std::optional<std::string> AppHost::saveFailure() const {
    if (!delegate_ || !delegate_->saveFailure()) return std::nullopt;
    return "the history could not be saved: " + delegate_->saveFailure()->message;
}

std::optional<std::string> AppHost::storeFailure() const {
    if (!delegate_) return std::nullopt;
    const auto& failure = delegate_->codeStore().openFailure();
    if (!failure) return std::nullopt;
    return "the history could not be opened: " + failure->message;
}

std::optional<std::string> AppHost::settingsFailure() const {
    auto failure = platform::UserDefaults::standard().writeFailure();
    if (!failure) return std::nullopt;
    return "the settings could not be saved: " + failure->message;
}

void AppHost::settle() {
    auto& loop = platform::RunLoop::main();
    const auto animating = [] {
        return platform::ui::View::runningAnimationCount() > 0 || platform::ui::pendingTransitionCount() > 0;
    };
    const auto now = [] { return std::chrono::steady_clock::now(); };
    const auto transferDeadline = now() + std::chrono::duration<double>(kTransferWait);
    const auto workerDeadline = now() + std::chrono::duration<double>(storeWait_);
    const double animationDeadline = loop.now() + kAnimationWait;
    double clockMoved = 0;
    // The requests waited for: the shell waits only for those a screen waits for; an upload goes
    // on while the next steps run (quit waits for it).
    const auto waiting = [this] {
        return virtualClock_ ? platform::net::Http::activeTransfers() > 0
                             : platform::net::Http::activeForegroundTransfers() > 0;
    };
    for (;;) {
        loop.runUntilIdle(stopRequested_);
        // A stop asked for: what is still under way is not waited for.
        if (stopRequested_()) return;
        // Every animation and transition to its end.
        loop.runUntil([&] { return !animating() || stopRequested_(); }, kAnimationWait);
        loop.runUntilIdle(stopRequested_);
        // What those blocks started (a screen pushed as a result arrived, whose navigation stack
        // reports it shown at the end of the push) runs to its end too.
        if (animating() && loop.now() < animationDeadline) continue;
        // Work on the worker queue is waited for (real time, bounded): the cloud store being added
        // (and the first fetch after it), a long deletion, a page being read. What the
        // application then shows is what it holds.
        if (loop.workerBusy() && now() < workerDeadline) {
            loop.runUntil([&] { return !loop.workerBusy() || now() >= workerDeadline || stopRequested_(); },
                          storeWait_);
            continue;
        }
        if (now() >= transferDeadline) return;
        // A request under way is waited for (real time, bounded), so that its answer shows and a
        // command does not end with it half done. The loop's clock stays where it is meanwhile:
        // on the jumping clock a wait of the loop would fire the request's own timeouts early.
        if (waiting()) {
            if (virtualClock_)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            else
                loop.runUntil([&] { return !waiting(); }, 0.05);
            continue;
        }
        // An outcome still to show: the user would see it a moment later, so the program shows
        // it too.
        if (!outcomeToShow()) return;
        if (virtualClock_) {
            if (clockMoved >= kSafetyClockWait) return;
            loop.advance(kSafetyStep);
            clockMoved += kSafetyStep;
        } else {
            loop.runUntil([] { return !outcomeToShow(); }, 0.05);
        }
    }
}

bool AppHost::waitForTransfers(double seconds) {
    auto& loop = platform::RunLoop::main();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto done = [] { return platform::net::Http::activeBackgroundTransfers() <= 0; };
    while (!done() && std::chrono::steady_clock::now() < deadline && !stopRequested_()) {
        if (virtualClock_) {
            loop.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            loop.runUntil(done, 0.05);
        }
    }
    loop.runUntilIdle();
    return done();
}

int AppHost::transfersUnderWay() const {
    return platform::net::Http::activeBackgroundTransfers();
}

std::string AppHost::screen() const {
    return driver_.render();
}

bool AppHost::deliverUrl(const std::string& url) {
    bool handled = tesmora::deliverURL(url);
    settle();
    return handled;
}

Result AppHost::enterBackground() {
    auto r = driver_.enterBackground();
    settle();
    return r;
}

Result AppHost::enterForeground() {
    auto r = driver_.enterForeground();
    settle();
    return r;
}

void AppHost::terminate() {
    if (terminated_ || !delegate_) return;
    terminated_ = true;
    auto& app = platform::Application::shared();
    if (app.applicationState() != platform::ApplicationState::NotRunning) app.terminate();
    // What it posted as it ended runs; its timers, such as a save tried again every second while
    // another program holds the store, do not: an application that has ended runs nothing.
    platform::RunLoop::main().runPostedBlocks();
}

std::vector<std::string> AppHost::unsavedChanges() const {
    std::vector<std::string> lines;
    auto context = delegate_ ? delegate_->codeStore().builtContext() : nullptr;
    if (!context) return lines;
    for (const auto& object : context->unsavedObjects()) {
        auto code = Code::from(object);
        if (!code) continue;
        std::string line = code->codeType().value_or("Code") + " \"" + code->summary().value_or("") + "\"";
        std::vector<std::string> what;
        if (code->isInserted()) {
            what.push_back("added");
        } else if (code->isDeleted()) {
            what.push_back("deleted");
        } else {
            if (code->hasChangedValue(Code::Starred))
                what.push_back(code->starred().value_or(false) ? "starred" : "no longer starred");
            if (code->hasChangedValue(Code::UserSummary)) {
                const std::string title = code->userSummary().value_or("");
                what.push_back(title.empty() ? "title removed" : "renamed \"" + title + "\"");
            }
            if (what.empty()) what.push_back("changed");
        }
        for (std::size_t i = 0; i < what.size(); ++i) line += (i == 0 ? " " : ", ") + what[i];
        lines.push_back(line);
    }
    return lines;
}

Result AppHost::feedCamera(const std::vector<std::string>& files) {
    if (files.empty()) return Result::failure("camera needs at least one picture file");
    const auto devices = platform::media::CaptureDevice::devices();
    if (devices.empty()) return Result::failure("this device has no camera");
    std::string error;
    // Each picture is held up for a second, or until a code was read in it (a save that
    // stored something).
    std::weak_ptr<TesmoraAppDelegate> weak = delegate_;
    auto source = TimedPictureSource::fromFiles(
        files, [] { return platform::RunLoop::main().now(); },
        [weak]() -> std::uint64_t {
            auto delegate = weak.lock();
            return delegate ? delegate->successfulSaves() : 0;
        },
        &error);
    if (!source) return Result::failure(error.empty() ? "cannot read the pictures" : error);
    // Whichever camera the scanner uses (the front one may be the user's choice) sees them.
    for (const auto& device : devices) device->setFrameSource(source);
    return Result::success();
}

platform::Expected<std::string> AppHost::addPhotoToLibrary(const fs::path& file) {
    if (auto e = checkImageFile(file)) return platform::Error(platform::Error::Kind::Invalid, *e);
    auto added = platform::ui::ImagePickerController::addPhotoToLibrary(file);
    if (!added) return added.error();
    return added->filename().string();
}

std::shared_ptr<ScanViewController> AppHost::scanScreen() const {
    return delegate_ ? delegate_->scanScreen() : nullptr;
}

Result AppHost::showScanScreen() {
    // The phone: the Scan tab, back at its first screen (a tap on the selected tab pops it).
    if (!tablet_) {
        auto r = driver_.tap("Scan");
        settle();
        return r;
    }
    // The tablet: the main screen's Scan view, when another view is shown, and without the panes
    // of a code read before, as the phone's tab starts from its first screen: a flip to the
    // Create view and back clears them.
    if (showsCodeScreen() && driver_.tap("Create")) settle();
    if (driver_.tap("Scan")) settle();
    return Result::success();
}

Result AppHost::tapAlbumControl(ScanViewController& scan) {
    auto r = driver_.tap("Scan from Photo Albums");
    if (!r) {
        // A picture button with the text in a label beside it: tap the button itself.
        if (auto button = scan.scanFromPhotoAlbumsButton(); button && !button->isHidden() && button->window()) {
            auto f = button->frameInWindow();
            r = driver_.tapAt({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
        }
    }
    settle();
    return r;
}

Result AppHost::pickFromLibrary(const std::string& name) {
    std::shared_ptr<platform::ui::ImagePickerController> picker;
    if (auto window = driver_.window())
        for (const auto& screen : window->visibleViewControllers())
            if ((picker = std::dynamic_pointer_cast<platform::ui::ImagePickerController>(screen))) break;
    auto r = driver_.selectRow(name);
    settle();
    // A library the picker could not list shows no photo: its reason, rather than the row missing.
    if (picker && picker->libraryError()) return Result::failure(picker->libraryError()->message);
    if (!r) return r;
    // Move and scale: the user keeps the suggested square.
    if (driver_.isShowing("[Choose]")) {
        r = driver_.tap("Choose");
        settle();
    }
    return r;
}

std::string AppHost::alertText(const platform::ui::AlertView& alert) {
    auto trim = [](std::string text) {
        const auto first = text.find_first_not_of(" \n\r\t");
        if (first == std::string::npos) return std::string();
        const auto last = text.find_last_not_of(" \n\r\t");
        return text.substr(first, last - first + 1);
    };
    const std::string title = trim(alert.title());
    const std::string message = trim(alert.message());
    if (title.empty()) return message;
    return message.empty() ? title : title + ": " + message;
}

bool AppHost::isRepairWarning(const platform::ui::AlertView& alert) {
    for (bool event : {false, true}) {
        const CardRepairWarning warning = cardRepairWarning(event);
        if (alert.title() == warning.title && alert.message() == warning.message) return true;
    }
    return false;
}

void AppHost::answerOwnQuestions(std::vector<std::string>& notes) {
    if (!delegate_) return;
    // The review prompt and the old-system warning are not about the photo: they get their
    // "not now" answer, and the caller is told.
    for (int round = 0; round < 2; ++round) {
        std::shared_ptr<platform::ui::AlertView> question;
        int notNow = -1;
        if (auto review = delegate_->reviewAlert(); review && review->isVisible()) {
            question = review;
            notNow = 2;  // "Not Now"
        } else if (auto warning = delegate_->oldSystemWarningAlert(); warning && warning->isVisible()) {
            question = warning;
            notNow = warning->cancelButtonIndex();  // "OK"
        }
        if (!question || notNow < 0) return;
        notes.push_back("answered the application's question \"" + alertText(*question) + "\" with \"" +
                        question->buttonTitleAtIndex(notNow) + "\"");
        question->dismissWithClickedButtonIndex(notNow, false);
        settle();
    }
}

std::optional<AppHost::NotReady> AppHost::readyForUser(std::vector<std::string>& notes) {
    if (!isRunning()) return NotReady{"the application is not running"};
    // The cloud store, added on the worker queue, never came: the history would be empty.
    if (delegate_->codeStore().isAddingStore()) {
        settle();
        if (delegate_->codeStore().isAddingStore()) {
            std::ostringstream text;
            text << "the history's store could not be opened within " << storeWait_ << " s";
            return NotReady{text.str(), true};
        }
    }
    // A store that could not be opened: its reason, rather than the words of the database error
    // it put up.
    if (auto failure = storeFailure()) return NotReady{*failure, true};
    answerOwnQuestions(notes);
    auto window = driver_.window();
    if (auto alert = window ? window->visibleAlert() : nullptr) {
        // The database error that a failed save put up: the history cannot be used.
        if (alert->message() == CodeStore::databaseErrorMessage())
            return NotReady{saveFailure().value_or(alertText(*alert)), true};
        // Any other alert stops the command and says why.
        return NotReady{alertText(*alert)};
    }
    // The camera scanner opened at launch ("Scan on Launch"): the user closes it first.
    if (auto top = window ? window->topViewController() : nullptr;
        top && top->className() == "TesmoraScannerController") {
        if (auto r = driver_.tap("Cancel"); !r) return NotReady{"cannot close the camera scanner: " + r.message};
        settle();
    }
    return std::nullopt;
}

void AppHost::showProgress(const ScanViewController::AlbumDecodeStep& step) {
    if (!progress_.show) return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - progressStart_;
    if (elapsed.count() < progress_.afterSeconds) return;
    const std::string picture = "(" + std::to_string(step.width) + "x" + std::to_string(step.height) + ")";
    if (step.pass >= ScanViewController::kPassExtra) {
        const int index = step.pass - ScanViewController::kPassExtra;
        progress_.show("decoding: another way, " + std::string(ScanViewController::albumExtraPassName(index)) + " (" +
                       std::to_string(index + 1) + " of " + std::to_string(ScanViewController::albumExtraPassCount()) +
                       ")");
        return;
    }
    if (step.sizeIndex >= ScanViewController::kPickerDecodeSizeCount) {
        // The last passes read the photo at its own size, as it is and inverted.
        progress_.show("decoding: full size " + picture +
                       (step.pass == ScanViewController::kPassFullSizeInverted ? ", inverted" : ""));
        return;
    }
    progress_.show("decoding: size " + std::to_string(step.sizeIndex + 1) + " of " +
                   std::to_string(ScanViewController::kPickerDecodeSizeCount) + " " + picture + ", pass " +
                   std::to_string(step.pass + 1) + " of 4");
}

PhotoOutcome AppHost::decodePhoto(const fs::path& photo, const DecodeProgress& progress) {
    PhotoOutcome out;
    progress_ = progress;
    progressStart_ = std::chrono::steady_clock::now();
    auto failed = [&](const std::string& why, PhotoOutcome::Kind kind = PhotoOutcome::Failed) {
        out.kind = kind;
        out.message = why;
        out.screen = screen();
        return out;
    };
    if (auto e = readyForUser(out.notes))
        return failed(e->reason, e->store ? PhotoOutcome::NotKept : PhotoOutcome::Failed);

    if (auto r = showScanScreen(); !r) return failed(r.message);
    auto scan = scanScreen();
    if (!scan || !scan->scanFromPhotoAlbumsButton())
        return failed("the Scan screen of this device cannot decode photos");
    auto added = addPhotoToLibrary(photo);
    if (!added)
        return failed(added.error().message, added.error().kind == platform::Error::Kind::DiskFull
                                                 ? PhotoOutcome::NotKept
                                                 : PhotoOutcome::NotRead);
    const std::string name = *added;
    if (auto r = tapAlbumControl(*scan); !r) return failed("cannot open the photo albums: " + r.message);
    // The decode starts as the picker goes; its steps are shown as they start, and what it read
    // is kept as the reader gave it.
    scan->setAlbumDecodeStepObserver([this](const ScanViewController::AlbumDecodeStep& step) { showProgress(step); });
    std::optional<DecodeResult> reading;
    scan->setAlbumReadingObserver([&reading](const DecodeResult& result) { reading = result; });
    struct StopObserving {
        ScanViewController& scan;
        ~StopObserving() {
            scan.setAlbumDecodeStepObserver(nullptr);
            scan.setAlbumReadingObserver(nullptr);
        }
    } stopObserving{*scan};
    if (auto r = pickFromLibrary(name); !r) return failed("cannot pick the photo: " + r.message);

    auto& loop = platform::RunLoop::main();
    std::weak_ptr<ScanViewController> weak = scan;
    const auto done = [&] {
        auto s = weak.lock();
        return !s || !s->albumDecodeInProgress();
    };
    loop.runUntil(done, kDecodeTimeout);
    settle();
    if (scan->albumDecodeInProgress())
        return failed("the photo was still being decoded after " + std::to_string(static_cast<int>(kDecodeTimeout)) +
                      " seconds");

    // A printout cannot be scrolled: lists are shown whole.
    out.screen = driver_.render({.wholeContent = true});
    if (reading) {
        out.text = reading->text;
        out.format = formatReaderName(reading->format);
    }
    auto window = driver_.window();
    auto alert = window ? window->visibleAlert() : nullptr;
    // A code counts as read only when the reader read one and a screen shows it: a photo the
    // picker could not hand over (its library could not be listed, say) starts no decode and
    // shows nothing new.
    const bool shown = reading && showsCodeScreen();
    if (alert && isRepairWarning(*alert)) {
        // A card the parser had to repair is still a code read: the warning goes with it.
        out.message = alertText(*alert);
        driver_.dismissAlert(alert->buttonTitleAtIndex(alert->cancelButtonIndex()));
        settle();
        out.screen = driver_.render({.wholeContent = true});
    } else if (alert && shown) {
        // What followed the code read said something (the page Scan & Go opened cannot be
        // reached, say): the code is read and kept all the same, and the alert is the message.
        // The user reads it and closes it.
        out.message = alertText(*alert);
        if (alert->cancelButtonIndex() >= 0) {
            driver_.dismissAlert(alert->buttonTitleAtIndex(alert->cancelButtonIndex()));
            settle();
        }
    } else if (alert) {
        // The photo's file could not be read, or the reader could not run: nothing was looked for.
        out.kind = scan->albumFailure() ? PhotoOutcome::NotRead : PhotoOutcome::NoCode;
        out.message = alert->title();
        if (!alert->message().empty()) out.message += ": " + alert->message();
        // The user reads the alert and closes it.
        if (alert->cancelButtonIndex() >= 0) {
            driver_.dismissAlert(alert->buttonTitleAtIndex(alert->cancelButtonIndex()));
            settle();
        }
        return out;
    } else if (!shown) {
        out.kind = PhotoOutcome::Failed;
        out.message = "the application showed no code for the photo";
        return out;
    }
    out.kind = PhotoOutcome::Decoded;
    // What Scan & Go opened for the code is printed (above); the user then closes it and finds
    // the code's own screen beneath, which the report reads, and the next photo starts from the
    // Scan screen.
    if (auto r = closeScanAndGo(); !r) out.notes.push_back("cannot close what Scan & Go opened: " + r.message);
    readResultScreen(out);
    return out;
}

bool AppHost::showsScanAndGo() const {
    auto window = driver_.window();
    // The browser or map, perhaps under the card or event of a file its page gave, or an alert.
    for (auto screen = window ? window->topViewController() : nullptr; screen;
         screen = screen->presentingViewController())
        if (std::dynamic_pointer_cast<TesmoraWebViewController>(screen)) return true;
    return false;
}

Result AppHost::closeScanAndGo() {
    for (int round = 0; round < kMostScanAndGoScreens && showsScanAndGo(); ++round) {
        auto window = driver_.window();
        Result r;
        if (auto alert = window->visibleAlert()) {
            const int button = alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0;
            r = driver_.dismissAlert(alert->buttonTitleAtIndex(button));
        } else {
            // An event editor's Cancel, which adds nothing to the calendar; else Close.
            auto top = window->topViewController();
            const bool editor = top && top->className() == "EventEditViewController";
            r = driver_.tap(platform::L(editor ? "Cancel" : "Close"));
        }
        settle();
        if (!r) return r;
    }
    if (showsScanAndGo()) return Result::failure("it is still on screen");
    return Result::success();
}

bool AppHost::showsCodeScreen() const {
    auto window = driver_.window();
    if (!window) return false;
    // The detail screen, the contact card, the event, or the browser a scan-and-go opens (also
    // under a screen of its page's, such as an event editor): on top on the phone, in a pane of
    // the tablet's main screen.
    for (const auto& screen : window->visibleViewControllers()) {
        const std::string name = screen->className();
        if (name == "CodeDetailViewController" || name == "UnknownPersonViewController" ||
            name == "EventViewController" || name.starts_with("TesmoraWebViewController"))
            return true;
    }
    return showsScanAndGo();
}

}  // namespace tesmora::shell
