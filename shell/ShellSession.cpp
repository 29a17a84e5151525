#include "shell/ShellSession.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/media/Sound.h"
#include "platform/ui/Types.h"
#include "platform/ui/View.h"
#include "shell/AppHost.h"
#include "shell/StandardOutput.h"

namespace tesmora::shell {

using platform::ui::Result;

namespace {

// The longest single wait a step may ask for (seconds).
constexpr double kMaxWait = 3600;

// Set by an interrupt or termination signal: the session ends as by quit, so that the
// application saves what it holds.
std::atomic<bool> gStopRequested{false};

extern "C" void requestStop(int number) {
    if (gStopRequested.exchange(true)) {
        // An interrupt while the stop asked for runs ends the program at once, by the interrupt
        // (what was not saved by then is not).
        if (number == SIGINT) {
            ::signal(SIGINT, SIG_DFL);
            ::raise(SIGINT);
        }
        return;
    }
    if (number == SIGINT) {
        static constexpr char kNote[] = "tesmora: stopping (interrupt again to end at once, without saving)\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
    }
}

void installStopHandlers() {
    struct sigaction sa {};
    sa.sa_handler = requestStop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

std::optional<platform::ui::InterfaceOrientation> orientationNamed(const std::string& name) {
    using O = platform::ui::InterfaceOrientation;
    if (name == "portrait") return O::Portrait;
    if (name == "upside-down" || name == "portrait-upside-down") return O::PortraitUpsideDown;
    if (name == "landscape" || name == "landscape-left" || name == "left") return O::LandscapeLeft;
    if (name == "landscape-right" || name == "right") return O::LandscapeRight;
    return std::nullopt;
}

std::optional<double> secondsFrom(const std::string& text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !(v >= 0) || v > kMaxWait) return std::nullopt;
    return v;
}

// A line of the steps as read: a step, or why it is none.
struct InputLine {
    enum Kind {
        Step,
        TooLong,     // longer than kMostStepBytes: not kept, not run
        NotText,     // a NUL byte, or bytes that are not UTF-8: the input ends there
        ReadFailed,  // the input could not be read (errno in `error`): it ends there
    };
    Kind kind = Step;
    std::string text;
    bool nul = false;  // NotText: the line holds a NUL byte
    int error = 0;     // ReadFailed: why
};

// The bytes of the steps, read from a file descriptor a buffer at a time.
class InputBytes {
public:
    explicit InputBytes(int fd) : fd_(fd), buffer_(kBufferBytes) {}
    // The next byte; EOF at the end of the input, or where it could not be read (failure() then
    // says why).
    int next() {
        if (at_ == size_ && !fill()) return std::char_traits<char>::eof();
        return static_cast<unsigned char>(buffer_[at_++]);
    }
    int failure() const { return failure_; }

private:
    static constexpr std::size_t kBufferBytes = 65536;
    bool fill() {
        while (!ended_) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended_ = true;
                if (n < 0) failure_ = errno;
                break;
            }
            at_ = 0;
            size_ = static_cast<std::size_t>(n);
            return true;
        }
        return false;
    }
    int fd_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, size_ = 0;
    bool ended_ = false;
    int failure_ = 0;
};

// Reads one line of steps (without its line end); nullopt at the end of the input. Only the
// first kMostStepBytes of a line are kept, so that input without line ends (a device, a
// binary file) takes no more memory than that; a NUL byte ends the reading at once, and so
// does a failed read (the part of a line read before it is not run).
std::optional<InputLine> readInputLine(InputBytes& in) {
    InputLine line;
    bool any = false;
    for (int c = in.next(); c != std::char_traits<char>::eof(); c = in.next()) {
        any = true;
        if (c == '\n') break;
        if (c == '\0') {
            line = {InputLine::NotText, {}, true};
            return line;
        }
        if (line.text.size() < ShellSession::kMostStepBytes)
            line.text += static_cast<char>(c);
        else
            line.kind = InputLine::TooLong;
    }
    if (in.failure() != 0) return InputLine{InputLine::ReadFailed, {}, false, in.failure()};
    if (!any) return std::nullopt;
    if (line.kind == InputLine::TooLong)
        line.text.clear();
    else if (!platform::isValidUtf8(line.text))
        line.kind = InputLine::NotText;
    return line;
}

std::optional<int> countFrom(const std::string& text) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1) return std::nullopt;
    return v;
}

}  // namespace

bool splitWords(const std::string& line, std::vector<std::string>& words, std::string* error) {
    words.clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
                word += line[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            break;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote) {
        if (error) *error = std::string("unclosed ") + quote + " quote";
        words.clear();
        return false;
    }
    if (inWord) words.push_back(word);
    return true;
}

// ---- the steps ----------------------------------------------------------------------------------

namespace {

using Words = std::vector<std::string>;

// What a step's handler may do: its arguments, the host and its driver, and the session's ways
// to end a step.
struct StepContext {
    ShellSession& session;
    AppHost& host;
    const Words& args;  // the words after the verb
    std::ostream& out;
    std::function<bool(const std::string& form)> usage;
    std::function<bool(const Result& r)> done;  // settles and prints the screen on success
    std::function<bool(const std::string& message)> fail;
    std::function<void()> printScreen;
};

struct Step {
    const char* verb;
    const char* form;         // as the help shows it
    const char* description;  // one line or more, each continued under the first
    bool needsRunning;        // refused when the application does not run
    std::function<bool(StepContext&)> run;
};

bool tapStep(StepContext& c) {
    auto& d = c.host.driver();
    Result r;
    if (c.args.size() == 1) {
        r = d.tap(c.args[0]);
    } else if (c.args.size() == 2) {
        auto k = countFrom(c.args[1]);
        if (!k) return c.usage("tap TEXT [N] (N counts from 1)");
        r = d.tap(c.args[0], *k - 1);
    } else {
        return c.usage("tap TEXT [N]");
    }
    // A tap that something else took (the full-screen code over the control, the surround of a
    // pop-over) says where it went.
    if (r && !r.message.empty()) c.out << displayText(r.message) << "\n";
    return c.done(r);
}

bool swipeStep(StepContext& c) {
    const std::size_t n = c.args.size();
    if (n < 1 || n > 2) return c.usage("swipe ROW [left|right]");
    auto dir = platform::ui::SwipeDirection::Left;
    if (n == 2) {
        if (c.args[1] == "right")
            dir = platform::ui::SwipeDirection::Right;
        else if (c.args[1] != "left")
            return c.usage("swipe ROW [left|right]");
    }
    return c.done(c.host.driver().swipeRow(c.args[0], dir));
}

bool cameraStep(StepContext& c) {
    if (c.args.empty()) return c.usage("camera FILE...");
    for (const auto& file : c.args)
        if (auto e = checkImageFile(file)) return c.fail(*e);
    return c.done(c.host.feedCamera(c.args));
}

bool photoStep(StepContext& c) {
    if (c.args.empty()) return c.usage("photo FILE...");
    for (const auto& file : c.args) {
        auto name = c.host.addPhotoToLibrary(file);
        if (!name) return c.fail(name.error().message);
        c.out << "added " << displayText(*name) << " to the photo library\n";
    }
    return true;
}

std::optional<double> numberFrom(const std::string& text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool scrollStep(StepContext& c) {
    using D = platform::ui::ScrollDirection;
    const char* form = "scroll up|down|top|bottom [LIST]";
    if (c.args.empty() || c.args.size() > 2) return c.usage(form);
    std::optional<D> d;
    if (c.args[0] == "up") d = D::Up;
    if (c.args[0] == "down") d = D::Down;
    if (c.args[0] == "top") d = D::Top;
    if (c.args[0] == "bottom") d = D::Bottom;
    if (!d) return c.usage(form);
    return c.done(c.host.driver().scroll(*d, c.args.size() == 2 ? c.args[1] : ""));
}

bool slideStep(StepContext& c) {
    auto v = c.args.size() == 2 ? numberFrom(c.args[1]) : std::nullopt;
    if (!v) return c.usage("slide SLIDER VALUE");
    return c.done(c.host.driver().setSlider(c.args[0], *v));
}

bool pickStep(StepContext& c) {
    if (c.args.size() < 2 || c.args.size() > 3) return c.usage("pick WHEEL ROW [COLUMN]");
    int column = 0;
    if (c.args.size() == 3) {
        auto k = countFrom(c.args[2]);
        if (!k) return c.usage("pick WHEEL ROW [COLUMN] (COLUMN counts from 1)");
        column = *k - 1;
    }
    return c.done(c.host.driver().pickRow(c.args[0], c.args[1], column));
}

bool dragStep(StepContext& c) {
    const char* form = "drag VIEW X1 Y1 X2 Y2 (points in the view)";
    if (c.args.size() != 5) return c.usage(form);
    double p[4];
    for (int i = 0; i < 4; ++i) {
        auto v = numberFrom(c.args[static_cast<std::size_t>(i) + 1]);
        if (!v) return c.usage(form);
        p[i] = *v;
    }
    return c.done(c.host.driver().drag(c.args[0], {p[0], p[1]}, {p[2], p[3]}));
}

bool switchStep(StepContext& c) {
    if (c.args.size() != 2 || (c.args[1] != "on" && c.args[1] != "off")) return c.usage("switch SWITCH on|off");
    return c.done(c.host.driver().setSwitch(c.args[0], c.args[1] == "on"));
}

bool rowStep(StepContext& c) {
    if (c.args.empty() || c.args.size() > 2) return c.usage("row N [SECTION] (both count from 1)");
    auto row = countFrom(c.args[0]);
    auto section = c.args.size() == 2 ? countFrom(c.args[1]) : std::optional<int>(1);
    if (!row || !section) return c.usage("row N [SECTION] (both count from 1)");
    return c.done(c.host.driver().selectRowAtIndex(*row - 1, *section - 1));
}

bool backspaceStep(StepContext& c) {
    auto n = c.args.empty() ? std::optional<int>(1) : c.args.size() == 1 ? countFrom(c.args[0]) : std::nullopt;
    if (!n) return c.usage("backspace [N]");
    return c.done(c.host.driver().deleteBackward(*n));
}

bool waitStep(StepContext& c) {
    auto s = c.args.size() == 1 ? secondsFrom(c.args[0]) : std::nullopt;
    if (!s) return c.usage("wait SECONDS (0 to 3600)");
    // An interrupt ends the wait early.
    platform::RunLoop::main().runUntil([] { return gStopRequested.load(); }, *s);
    c.host.settle();
    c.printScreen();
    return true;
}

// What the user heard and felt since the last look: one line for each sound played.
bool soundsStep(StepContext& c) {
    static std::size_t seen = 0;
    if (!c.args.empty()) return c.usage("sounds");
    const auto played = platform::media::SystemSounds::played();
    if (seen > played.size()) seen = 0;  // the record was reset
    if (seen == played.size()) c.out << "Sounds: none\n";
    for (std::size_t i = seen; i < played.size(); ++i) {
        const auto& p = played[i];
        std::string line = p.audible ? "Sound: " + displayText(std::filesystem::path(p.path).filename().string()) : "";
        if (p.vibrated) line += line.empty() ? "Vibration" : " with vibration";
        c.out << line << "\n";
    }
    seen = played.size();
    return true;
}

// A step of a fixed number of words that hands them to one driver or host action.
template <typename Action>
std::function<bool(StepContext&)> exactly(std::size_t count, const char* form, Action action) {
    return [count, form, action](StepContext& c) {
        if (c.args.size() != count) return c.usage(form);
        return c.done(action(c));
    };
}

const std::vector<Step>& steps() {
    static const std::vector<Step> table = {
        {"show", "show", "print the screen (and the notifications scheduled for later)", true,
         [](StepContext& c) {
             if (!c.args.empty()) return c.usage("show");
             c.printScreen();
             c.session.printPendingNotifications();
             return true;
         }},
        {"tap", "tap TEXT [N]",
         "tap what shows TEXT: button, bar button, tab, segment, switch,\n"
         "table row, field, search bar or its Cancel, alert or sheet button\n"
         "(N: the N-th match); while the tablet's code is shown full screen\n"
         "it takes every tap and goes back: tap \"Full-screen code\", or tap\n"
         "a control under it (which the tap does not reach)",
         true, tapStep},
        {"select", "select ROW", "select a table row by its text", true,
         exactly(1, "select ROW", [](StepContext& c) { return c.host.driver().selectRow(c.args[0]); })},
        {"swipe", "swipe ROW [left|right]", "swipe across a table row", true, swipeStep},
        {"type", "type [FIELD] TEXT",
         "type into a field (by placeholder, text or label), or into\nthe field being edited", true,
         [](StepContext& c) {
             auto& d = c.host.driver();
             if (c.args.size() == 1) return c.done(d.typeText(c.args[0]));
             if (c.args.size() == 2) return c.done(d.typeText(c.args[0], c.args[1]));
             return c.usage("type [FIELD] TEXT (quote texts with blanks)");
         }},
        {"return", "return", "the keyboard's return key", true,
         exactly(0, "return", [](StepContext& c) { return c.host.driver().pressReturn(); })},
        {"backspace", "backspace [N]", "delete the character before the caret (or the selection)", true, backspaceStep},
        {"switch", "switch SWITCH on|off", "turn a switch on or off", true, switchStep},
        {"segment", "segment TITLE", "pick a segment of a segmented control", true,
         exactly(1, "segment TITLE", [](StepContext& c) { return c.host.driver().selectSegment(c.args[0]); })},
        {"slide", "slide SLIDER VALUE", "move a slider to a value", true, slideStep},
        {"date", "date PICKER TEXT", "set a date picker, as it writes dates (\"2027-01-05 18:00\")", true,
         exactly(2, "date PICKER TEXT", [](StepContext& c) { return c.host.driver().setDate(c.args[0], c.args[1]); })},
        {"pick", "pick WHEEL ROW [COLUMN]", "turn a picker wheel to a row", true, pickStep},
        {"drag", "drag VIEW X1 Y1 X2 Y2", "drag a finger across a view (points in the view)", true, dragStep},
        {"scroll", "scroll up|down|top|bottom [LIST]", "scroll the list or page on screen", true, scrollStep},
        {"row", "row N [SECTION]", "select the N-th row of a table (counting from 1)", true, rowStep},
        {"delete", "delete ROW", "delete a table row (its swipe, then Delete)", true,
         exactly(1, "delete ROW", [](StepContext& c) { return c.host.driver().swipeToDeleteRow(c.args[0]); })},
        {"outside", "outside", "tap outside the pop-over on screen", true,
         exactly(0, "outside", [](StepContext& c) { return c.host.driver().tapOutsidePopover(); })},
        {"alert-type", "alert-type TEXT [N]", "type into the N-th text field of the alert on screen", true,
         [](StepContext& c) {
             if (c.args.empty() || c.args.size() > 2) return c.usage("alert-type TEXT [N]");
             int field = 0;
             if (c.args.size() == 2) {
                 auto k = countFrom(c.args[1]);
                 if (!k) return c.usage("alert-type TEXT [N] (N counts from 1)");
                 field = *k - 1;
             }
             return c.done(c.host.driver().typeIntoAlert(c.args[0], field));
         }},
        {"alert", "alert BUTTON", "answer the alert on screen", true,
         exactly(1, "alert BUTTON", [](StepContext& c) { return c.host.driver().dismissAlert(c.args[0]); })},
        {"sheet", "sheet BUTTON", "pick a button of the action sheet on screen", true,
         exactly(1, "sheet BUTTON", [](StepContext& c) { return c.host.driver().dismissSheet(c.args[0]); })},
        {"back", "back", "the back button of the navigation bar", true,
         exactly(0, "back", [](StepContext& c) { return c.host.driver().goBack(); })},
        {"rotate", "rotate portrait|landscape|landscape-right|upside-down", "turn the device", true,
         [](StepContext& c) {
             auto o = c.args.size() == 1 ? orientationNamed(c.args[0]) : std::nullopt;
             if (!o) return c.usage("rotate portrait|landscape|landscape-right|upside-down");
             return c.done(c.host.driver().rotate(*o));
         }},
        {"background", "background", "the application leaves the foreground", true,
         exactly(0, "background", [](StepContext& c) { return c.host.enterBackground(); })},
        {"foreground", "foreground", "the application comes back to the foreground", true,
         exactly(0, "foreground", [](StepContext& c) { return c.host.enterForeground(); })},
        {"open", "open URL", "another program sends the application a URL", true,
         [](StepContext& c) {
             if (c.args.size() != 1) return c.usage("open URL");
             c.host.deliverUrl(c.args[0]);
             c.printScreen();
             return true;
         }},
        {"camera", "camera FILE...",
         "the camera sees each picture for a second in turn\n(or until a code is read in it)", true, cameraStep},
        {"photo", "photo FILE...", "add photos to the photo library", true, photoStep},
        {"wait", "wait SECONDS", "let time pass", true, waitStep},
        {"sounds", "sounds", "print the sounds played (and vibrations) since the last look", true, soundsStep},
        {"clipboard", "clipboard", "print the text on the clipboard", true,
         [](StepContext& c) {
             if (!c.args.empty()) return c.usage("clipboard");
             auto text = platform::Pasteboard::general().string();
             c.out << "Clipboard: " << (text ? displayText(*text) : std::string("(no text)")) << "\n";
             return true;
         }},
        {"help", "help", "this list", false,
         [](StepContext& c) {
             c.out << shellStepsHelp();
             return true;
         }},
        {"quit", "quit", "end the application and the session", false,
         [](StepContext& c) {
             if (!c.args.empty()) return c.usage("quit");
             c.session.requestQuit();
             return true;
         }},
    };
    return table;
}

const Step* stepNamed(const std::string& verb) {
    const std::string name = verb == "exit" ? "quit" : verb;
    for (const auto& s : steps())
        if (name == s.verb) return &s;
    return nullptr;
}

}  // namespace

std::string shellStepsHelp() {
    constexpr std::size_t kColumn = 27;
    std::string text = "steps of `tesmora shell` (one per line; quote texts with blanks):\n";
    for (const auto& s : steps()) {
        std::string line = std::string("  ") + s.form;
        const std::string description = s.description;
        std::size_t start = 0;
        bool first = true;
        while (start <= description.size()) {
            const std::size_t end = description.find('\n', start);
            const std::string part =
                description.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!first) line = "";
            if (line.size() + 1 > kColumn) {
                text += line + "\n";
                line = "";
            }
            line.resize(kColumn, ' ');
            text += line + part + "\n";
            first = false;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return text;
}

ShellSession::ShellSession(AppHost& host, std::ostream& out, std::ostream& err, bool echo)
    : host_(host), out_(out), err_(err), echo_(echo) {
    // What a step waits for (a page, an animation) is not waited for once a signal asked to stop.
    host_.setStopRequested([] { return gStopRequested.load(); });
    platform::Application::shared().setNotificationPresenter([this](const platform::LocalNotification& n) {
        out_ << "Notification: " << displayText(n.alertBody) << "\n";
        out_.flush();
    });
}

ShellSession::~ShellSession() {
    host_.setStopRequested([] { return false; });
    platform::Application::shared().setNotificationPresenter(nullptr);
}

void ShellSession::printPendingNotifications() {
    for (const auto& n : platform::Application::shared().scheduledLocalNotifications())
        out_ << "Notification pending at " << platform::formatDate(n.fireDate, "yyyy-MM-dd HH:mm:ss", "") << ": "
             << displayText(n.alertBody) << "\n";
    out_.flush();
}

void ShellSession::finishTransfers() {
    // An interrupt ends the session without waiting.
    if (gStopRequested || !host_.isRunning() || host_.transfersUnderWay() <= 0) return;
    out_ << "(waiting for " << host_.transfersUnderWay() << " transfer(s) still running, at most "
         << static_cast<int>(kQuitTransferWait) << " seconds)\n";
    out_.flush();
    if (!host_.waitForTransfers(kQuitTransferWait))
        err_ << "tesmora: " << host_.transfersUnderWay() << " transfer(s) did not end in time\n";
}

void ShellSession::printScreen() {
    std::string s = host_.screen();
    if (!s.empty() && s.back() != '\n') s += '\n';
    out_ << s;
    // Steps whose screens nobody can see are not run: the session ends (the program says why).
    if (!outputWritten(out_)) requestQuit();
}

bool ShellSession::fail(const std::string& message) {
    ++failed_;
    out_.flush();
    if (!scriptName_.empty()) err_ << displayText(scriptName_) << ":" << lineNumber_ << ": ";
    err_ << "error: " << displayText(message) << "\n";
    err_.flush();
    return false;
}

void ShellSession::requestQuit() {
    quit_ = true;
    finishTransfers();
    host_.terminate();
}

void ShellSession::urlArrived(const std::string& url) {
    if (quit_ || !host_.isRunning()) return;
    out_ << "> (URL from another program) " << displayText(url) << "\n";
    host_.deliverUrl(url);
    printScreen();
}

bool ShellSession::step(const std::string& line) {
    Words words;
    std::string error;
    if (!splitWords(line, words, &error)) return fail(error);
    if (words.empty()) return true;
    if (echo_) out_ << "> " << displayText(line) << "\n";
    const Step* s = stepNamed(words[0]);
    if (!s) return fail("unknown step '" + words[0] + "' (see help)");
    if (s->needsRunning && !host_.isRunning()) return fail("the application is not running");
    const Words args(words.begin() + 1, words.end());
    StepContext context{*this,
                        host_,
                        args,
                        out_,
                        [this](const std::string& form) { return fail("usage: " + form); },
                        [this](const Result& r) {
                            if (!r) return fail(r.message);
                            host_.settle();
                            printScreen();
                            return true;
                        },
                        [this](const std::string& message) { return fail(message); },
                        [this] { printScreen(); }};
    const bool done = s->run(context);
    reportSettingsFailure();
    return done;
}

void ShellSession::reportSettingsFailure() {
    // A change the screen shows but the settings file does not hold is said once, as it
    // happens; the exit status tells it again at the end.
    const auto failure = host_.settingsFailure();
    if (failure && *failure != settingsFailure_) {
        out_.flush();
        err_ << "tesmora: " << displayText(*failure) << "\n";
        err_.flush();
    }
    settingsFailure_ = failure.value_or("");
}

void ShellSession::run(int inputFd, const std::string& prompt) {
    // Lines come from a reader thread, so that the run loop goes on while it waits for one. It
    // reads at most a few lines ahead of the steps being run.
    constexpr std::size_t kLinesAhead = 8;
    struct Input {
        std::mutex mutex;
        std::condition_variable room;
        std::deque<InputLine> lines;
        bool ended = false;
        bool reading = false;  // the reader waits for the input (not for room)
        bool stopped = false;  // the session ended: the reader reads no more
    };
    auto input = std::make_shared<Input>();
    installStopHandlers();
    std::thread reader([input, bytes = std::make_shared<InputBytes>(inputFd)] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(input->mutex);
                input->room.wait(lock, [&] { return input->stopped || input->lines.size() < kLinesAhead; });
                if (input->stopped) return;
                input->reading = true;
            }
            std::optional<InputLine> line = readInputLine(*bytes);
            // What is not text, or cannot be read, ends the input: nothing after it is read.
            const bool last = !line || line->kind == InputLine::NotText || line->kind == InputLine::ReadFailed;
            std::lock_guard<std::mutex> lock(input->mutex);
            input->reading = false;
            if (line) input->lines.push_back(std::move(*line));
            if (last) input->ended = true;
            // The loop is woken while the session still runs (a reader left behind on a terminal
            // does not touch it once the session has ended).
            if (!input->stopped) platform::RunLoop::main().post([] {});
            if (last) return;
        }
    });

    auto& loop = platform::RunLoop::main();
    auto ready = [&] {
        if (gStopRequested) return true;
        std::lock_guard<std::mutex> lock(input->mutex);
        return !input->lines.empty() || input->ended;
    };
    while (!quit_) {
        if (!prompt.empty()) {
            out_ << prompt;
            out_.flush();
        }
        while (!ready()) loop.runUntil(ready, 1.0);
        if (gStopRequested) break;
        InputLine line;
        {
            std::lock_guard<std::mutex> lock(input->mutex);
            if (input->lines.empty()) break;  // the input ended
            line = std::move(input->lines.front());
            input->lines.pop_front();
        }
        input->room.notify_one();
        ++lineNumber_;
        // A script's errors name the line already.
        const std::string lineName = scriptName_.empty() ? "line " + std::to_string(lineNumber_) : "the line";
        if (line.kind == InputLine::TooLong) {
            fail(lineName + " is longer than " + std::to_string(kMostStepBytes >> 20) + " MB: it is not run");
        } else if (line.kind == InputLine::NotText) {
            fail(lineName + " is not text (" + (line.nul ? "a NUL byte" : "not UTF-8") + "): the session ends");
            inputFailed_ = true;
            break;
        } else if (line.kind == InputLine::ReadFailed) {
            const std::string what = scriptName_.empty() ? "standard input" : "the script " + scriptName_;
            out_.flush();
            err_ << "tesmora: " << displayText(platform::systemError(line.error, "cannot read " + what).message)
                 << "\n";
            err_.flush();
            inputFailed_ = true;
            break;
        } else {
            step(line.text);
        }
    }
    if (!prompt.empty() && !quit_) out_ << "\n";
    // A reader still waiting on a terminal is left behind; the process ends after the session.
    bool join;
    {
        std::lock_guard<std::mutex> lock(input->mutex);
        input->stopped = true;
        join = input->ended || !input->reading;
    }
    input->room.notify_one();
    if (join)
        reader.join();
    else
        reader.detach();
    finishTransfers();
    host_.terminate();
}

}  // namespace tesmora::shell
