#include "shell/ShellSession.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Types.h"
#include "platform/ui/View.h"
#include "shell/AppHost.h"

namespace tesmora::shell {

using platform::ui::Result;

namespace {

// The longest single wait a step may ask for (seconds).
constexpr double kMaxWait = 3600;

// Set by an interrupt or termination signal: the session ends as by quit, so that the
// application saves what it holds.
std::atomic<bool> gStopRequested{false};

extern "C" void requestStop(int) {
    gStopRequested = true;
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

std::string shellStepsHelp() {
    return "steps of `tesmora shell` (one per line; quote texts with blanks):\n"
           "  show                     print the screen\n"
           "  tap TEXT [N]             tap what shows TEXT: button, bar button, tab, segment, switch,\n"
           "                           table row, field, alert or sheet button (N: the N-th match)\n"
           "  select ROW               select a table row by its text\n"
           "  swipe ROW [left|right]   swipe across a table row\n"
           "  type [FIELD] TEXT        type into a field (by placeholder, text or label), or into\n"
           "                           the field being edited\n"
           "  return                   the keyboard's return key\n"
           "  alert BUTTON             answer the alert on screen\n"
           "  sheet BUTTON             pick a button of the action sheet on screen\n"
           "  back                     the back button of the navigation bar\n"
           "  rotate portrait|landscape|landscape-right|upside-down\n"
           "  background, foreground   the application leaves / comes back to the foreground\n"
           "  open URL                 another program sends the application a URL\n"
           "  camera FILE...           the back camera sees these pictures in turn\n"
           "  photo FILE...            add photos to the photo library\n"
           "  wait SECONDS             let time pass\n"
           "  clipboard                print the text on the clipboard\n"
           "  help                     this list\n"
           "  quit                     end the application and the session\n";
}

ShellSession::ShellSession(AppHost& host, std::ostream& out, std::ostream& err, bool echo)
    : host_(host), out_(out), err_(err), echo_(echo) {}

void ShellSession::printScreen() {
    std::string s = host_.screen();
    if (!s.empty() && s.back() != '\n') s += '\n';
    out_ << s;
    out_.flush();
}

bool ShellSession::fail(const std::string& message) {
    ++failed_;
    out_.flush();
    err_ << "error: " << message << "\n";
    err_.flush();
    return false;
}

void ShellSession::urlArrived(const std::string& url) {
    if (quit_ || !host_.isRunning()) return;
    out_ << "> (URL from another program) " << url << "\n";
    host_.deliverUrl(url);
    printScreen();
}

bool ShellSession::step(const std::string& line) {
    std::vector<std::string> w;
    std::string error;
    if (!splitWords(line, w, &error)) return fail(error);
    if (w.empty()) return true;
    if (echo_) {
        out_ << "> " << line << "\n";
    }
    const std::string verb = w[0];
    const std::size_t n = w.size() - 1;
    auto& d = host_.driver();
    auto usage = [&](const std::string& form) { return fail("usage: " + form); };
    auto done = [&](const Result& r) {
        if (!r) return fail(r.message);
        host_.settle();
        printScreen();
        return true;
    };

    if (verb == "quit" || verb == "exit") {
        if (n != 0) return usage("quit");
        quit_ = true;
        host_.terminate();
        return true;
    }
    if (verb == "help") {
        out_ << shellStepsHelp();
        return true;
    }
    if (!host_.isRunning()) return fail("the application is not running");
    if (verb == "show") {
        if (n != 0) return usage("show");
        printScreen();
        return true;
    }
    if (verb == "tap") {
        if (n == 1) return done(d.tap(w[1]));
        if (n == 2) {
            auto k = countFrom(w[2]);
            if (!k) return usage("tap TEXT [N] (N counts from 1)");
            return done(d.tap(w[1], *k - 1));
        }
        return usage("tap TEXT [N]");
    }
    if (verb == "select") {
        if (n != 1) return usage("select ROW");
        return done(d.selectRow(w[1]));
    }
    if (verb == "swipe") {
        if (n < 1 || n > 2) return usage("swipe ROW [left|right]");
        auto dir = platform::ui::SwipeDirection::Left;
        if (n == 2) {
            if (w[2] == "right")
                dir = platform::ui::SwipeDirection::Right;
            else if (w[2] != "left")
                return usage("swipe ROW [left|right]");
        }
        return done(d.swipeRow(w[1], dir));
    }
    if (verb == "type") {
        if (n == 1) return done(d.typeText(w[1]));
        if (n == 2) return done(d.typeText(w[1], w[2]));
        return usage("type [FIELD] TEXT (quote texts with blanks)");
    }
    if (verb == "return") {
        if (n != 0) return usage("return");
        return done(d.pressReturn());
    }
    if (verb == "alert") {
        if (n != 1) return usage("alert BUTTON");
        return done(d.dismissAlert(w[1]));
    }
    if (verb == "sheet") {
        if (n != 1) return usage("sheet BUTTON");
        return done(d.dismissSheet(w[1]));
    }
    if (verb == "back") {
        if (n != 0) return usage("back");
        return done(d.goBack());
    }
    if (verb == "rotate") {
        auto o = n == 1 ? orientationNamed(w[1]) : std::nullopt;
        if (!o) return usage("rotate portrait|landscape|landscape-right|upside-down");
        return done(d.rotate(*o));
    }
    if (verb == "background") {
        if (n != 0) return usage("background");
        return done(host_.enterBackground());
    }
    if (verb == "foreground") {
        if (n != 0) return usage("foreground");
        return done(host_.enterForeground());
    }
    if (verb == "open") {
        if (n != 1) return usage("open URL");
        host_.deliverUrl(w[1]);
        printScreen();
        return true;
    }
    if (verb == "camera") {
        if (n == 0) return usage("camera FILE...");
        for (std::size_t i = 1; i < w.size(); ++i)
            if (auto e = checkImageFile(w[i])) return fail(*e);
        return done(host_.feedCamera({w.begin() + 1, w.end()}));
    }
    if (verb == "photo") {
        if (n == 0) return usage("photo FILE...");
        for (std::size_t i = 1; i < w.size(); ++i) {
            std::string name;
            if (auto r = host_.addPhotoToLibrary(w[i], &name); !r) return fail(r.message);
            out_ << "added " << name << " to the photo library\n";
        }
        return true;
    }
    if (verb == "wait") {
        auto s = n == 1 ? secondsFrom(w[1]) : std::nullopt;
        if (!s) return usage("wait SECONDS (0 to 3600)");
        // An interrupt ends the wait early.
        platform::RunLoop::main().runUntil([] { return gStopRequested.load(); }, *s);
        host_.settle();
        printScreen();
        return true;
    }
    if (verb == "clipboard") {
        if (n != 0) return usage("clipboard");
        auto text = platform::Pasteboard::general().string();
        out_ << "Clipboard: " << (text ? *text : std::string("(no text)")) << "\n";
        return true;
    }
    return fail("unknown step '" + verb + "' (see help)");
}

void ShellSession::run(std::istream& in, const std::string& prompt) {
    // Lines come from a reader thread, so that the run loop goes on while it waits for one.
    struct Input {
        std::mutex mutex;
        std::deque<std::string> lines;
        bool ended = false;
    };
    auto input = std::make_shared<Input>();
    std::istream* stream = &in;
    installStopHandlers();
    std::thread reader([input, stream] {
        std::string line;
        for (;;) {
            bool got = static_cast<bool>(std::getline(*stream, line));
            {
                std::lock_guard<std::mutex> lock(input->mutex);
                if (got)
                    input->lines.push_back(line);
                else
                    input->ended = true;
            }
            platform::RunLoop::main().post([] {});
            if (!got) return;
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
        std::string line;
        {
            std::lock_guard<std::mutex> lock(input->mutex);
            if (input->lines.empty()) break;  // the input ended
            line = std::move(input->lines.front());
            input->lines.pop_front();
        }
        step(line);
    }
    if (!prompt.empty() && !quit_) out_ << "\n";
    // A reader still waiting on a terminal is left behind; the process ends after the session.
    bool ended;
    {
        std::lock_guard<std::mutex> lock(input->mutex);
        ended = input->ended;
    }
    if (ended)
        reader.join();
    else
        reader.detach();
    host_.terminate();
}

}  // namespace tesmora::shell
