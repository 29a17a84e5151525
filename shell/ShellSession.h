#pragma once
// The interactive or scripted session of `tesmora shell`: one step per line, the screen printed
// after each step. A step that cannot be done (an unknown verb, a target that is not on screen)
// prints a one-line error and the session goes on.
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tesmora::shell {

class AppHost;

// Splits a step into words: blanks separate words; "double" or 'single' quotes keep blanks
// inside a word; a backslash takes the next character as it is (outside single quotes).
// A '#' at the start of a word begins a comment. False (with `error`) for an unclosed quote.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string* error);

// The list of steps for the help text and `help`.
std::string shellStepsHelp();

class ShellSession {
public:
    // echo: each step is printed before its result ("> tap Edit"), as a script's steps are.
    // While the session lives, each notification the application posts is printed as it is
    // shown, one line, as a phone shows its banner ("Notification: ...").
    ShellSession(AppHost& host, std::ostream& out, std::ostream& err, bool echo);
    ~ShellSession();
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    // Runs one step; false when it failed (its one-line error is printed).
    bool step(const std::string& line);
    // The script the steps come from: each error then names it and the step's line
    // ("steps.txt:7: error: ...").
    void setScriptName(const std::string& name) { scriptName_ = name; }
    bool quitRequested() const { return quit_; }
    int failedSteps() const { return failed_; }

    // Ends the application and the session (the step quit); uploads still running are waited for
    // first, at most kQuitTransferWait seconds.
    void requestQuit();
    static constexpr double kQuitTransferWait = 60;
    // The notifications the application scheduled for later, one line each ("Notification
    // pending at ...: ...").
    void printPendingNotifications();

    // A URL that another `tesmora open` sent: delivered to the application, then the screen.
    void urlArrived(const std::string& url);

    // Reads steps from the file descriptor (on a thread of its own, so that the run loop and the
    // URLs from other programs go on while it waits) until quit or the end of the input. prompt:
    // shown before each step (empty for none). A line longer than kMostStepBytes is refused (an
    // error naming it) and the session goes on; a line that is not text (a NUL byte, bytes that
    // are not UTF-8) ends the session with an error, and so does input that cannot be read (a
    // folder, an I/O error), with the reason.
    void run(int input, const std::string& prompt);
    static constexpr std::size_t kMostStepBytes = std::size_t(1) << 20;
    // Whether run() ended at input that is not text or could not be read.
    bool inputFailed() const { return inputFailed_; }

private:
    void printScreen();
    bool fail(const std::string& message);
    void reportSettingsFailure();
    // Waits (bounded) for the requests under way before the application ends.
    void finishTransfers();

    AppHost& host_;
    std::ostream& out_;
    std::ostream& err_;
    bool echo_;
    bool quit_ = false;
    bool inputFailed_ = false;
    int failed_ = 0;
    std::string scriptName_;
    int lineNumber_ = 0;           // of the step being run, counted from 1
    std::string settingsFailure_;  // the one last said
};

}  // namespace tesmora::shell
