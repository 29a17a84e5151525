#include "shell/Commands.h"

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "app/TesmoraAppDelegateLaunch.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ImagePicker.h"
#include "shell/AppHost.h"
#include "shell/ShellSession.h"
#include "shell/UrlChannel.h"

namespace tesmora::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNobodyListens = "no running tesmora listens for this data folder";

void printScreen(std::ostream& out, std::string screen) {
    if (!screen.empty() && screen.back() != '\n') screen += '\n';
    out << screen;
}

std::filesystem::path socketPathForDataFolder() {
    return urlSocketPath(platform::Paths::dataFolder());
}

// A photo library that lives for one run of a command: the photos it is given are copied there
// and the folder goes with the run, so the user's own library is left as it was.
class RunPhotoLibrary {
public:
    RunPhotoLibrary() {
        std::error_code ec;
        const fs::path base = platform::Paths::tempDir();
        fs::create_directories(base, ec);
        std::string pattern = (base / "photo-library-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            dir_ = pattern;
            platform::ui::ImagePickerController::setPhotoLibraryDir(dir_);
        }
    }
    ~RunPhotoLibrary() {
        platform::ui::ImagePickerController::setPhotoLibraryDir({});
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    RunPhotoLibrary(const RunPhotoLibrary&) = delete;
    RunPhotoLibrary& operator=(const RunPhotoLibrary&) = delete;

private:
    fs::path dir_;
};

// The status of a run whose history could not be saved (a full disk, say).
constexpr int kNotSaved = 3;

// What every command that starts the application needs: its resources. A one-line error.
std::optional<std::string> checkResources() {
    if (auto checked = platform::Paths::checkResources(); !checked) return checked.error().message;
    return std::nullopt;
}

// Reports a save that failed; true when there was one.
bool reportSaveFailure(const AppHost& host, std::ostream& err) {
    auto failure = host.saveFailure();
    if (!failure) return false;
    err << "tesmora: " << displayText(*failure) << "\n";
    return true;
}

int decodeCommand(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<std::string> photos;
    for (std::size_t i = 0; i < o.arguments.size(); ++i) {
        if (o.isOptionArgument(i)) {
            err << "tesmora: decode: unknown option '" << displayText(o.arguments[i]) << "' (see tesmora --help)\n";
            return 2;
        }
        photos.push_back(o.arguments[i]);
    }
    if (photos.empty()) {
        err << "tesmora: decode needs at least one photo (see tesmora --help)\n";
        return 2;
    }
    if (auto e = checkResources()) {
        err << "tesmora: " << displayText(*e) << "\n";
        return 2;
    }
    // Each file that is no picture is reported on its own line; the others are decoded.
    bool badArgument = false;
    std::vector<std::string> readable;
    for (const auto& photo : photos) {
        if (auto e = checkImageFile(photo)) {
            err << "tesmora: " << displayText(*e) << "\n";
            badArgument = true;
        } else {
            readable.push_back(photo);
        }
    }
    bool noCode = false;
    bool notSaved = false;
    if (!readable.empty()) {
        if (auto e = AppHost::useDataFolder(o)) {
            err << "tesmora: " << displayText(*e) << "\n";
            return 2;
        }
        RunPhotoLibrary library;
        const bool showProgress = ::isatty(STDERR_FILENO);
        AppHost host(o.device == "tablet", true);
        if (auto e = host.useCloudFolder(o)) {
            err << "tesmora: " << displayText(*e) << "\n";
            return 2;
        }
        if (auto e = host.launch()) err << "tesmora: " << displayText(*e) << "\n";
        for (const auto& photo : readable) {
            if (photos.size() > 1) out << "── " << displayText(photo) << "\n";
            // A photo that takes a while shows the decode's steps on a terminal, on one line.
            DecodeProgress progress;
            bool progressShown = false;
            if (showProgress)
                progress.show = [&](const std::string& step) {
                    err << "\r\033[Ktesmora: " << displayText(photo) << ": " << step;
                    err.flush();
                    progressShown = true;
                };
            PhotoOutcome r = host.decodePhoto(photo, progress);
            if (progressShown) err << "\r\033[K";
            for (const auto& note : r.notes) err << "tesmora: " << note << "\n";
            printScreen(out, r.screen);
            out.flush();
            if (r.kind != PhotoOutcome::Decoded) {
                err << "tesmora: " << displayText(photo) << ": " << displayText(r.message) << "\n";
                noCode = true;
            } else if (!r.message.empty()) {
                err << "tesmora: " << displayText(photo) << ": " << displayText(r.message) << "\n";
            }
            if (r.kind == PhotoOutcome::Decoded) {
                if (auto failure = host.saveFailure())
                    err << "tesmora: " << displayText(photo)
                        << ": the code is not in the history: " << displayText(*failure) << "\n";
            }
        }
        // The application saves once more as it ends: what it still could not write is reported.
        host.terminate();
        notSaved = reportSaveFailure(host, err);
    }
    if (badArgument) return 2;
    if (notSaved) return kNotSaved;
    return noCode ? 1 : 0;
}

int openCommand(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.arguments.size() != 1 || o.arguments[0].empty()) {
        err << "tesmora: open needs one URL (see tesmora --help)\n";
        return 2;
    }
    const std::string& url = o.arguments[0];
    if (url.find('\n') != std::string::npos || url.find('\r') != std::string::npos) {
        err << "tesmora: a URL cannot hold a line break\n";
        return 2;
    }
    if (auto e = checkResources()) {
        err << "tesmora: " << displayText(*e) << "\n";
        return 2;
    }
    if (auto e = AppHost::useDataFolder(o)) {
        err << "tesmora: " << displayText(*e) << "\n";
        return 2;
    }
    std::string error;
    if (sendUrl(socketPathForDataFolder(), url, &error)) {
        out << "sent the URL to the running tesmora\n";
        return 0;
    }
    if (error != kNobodyListens) {
        err << "tesmora: " << displayText(error) << "\n";
        return 1;
    }
    AppHost host(o.device == "tablet", true);
    if (auto e = host.useCloudFolder(o)) {
        err << "tesmora: " << displayText(*e) << "\n";
        return 2;
    }
    if (auto e = host.launch(launchOptionsForURL(url))) err << "tesmora: " << displayText(*e) << "\n";
    printScreen(out, host.screen());
    host.terminate();
    return reportSaveFailure(host, err) ? kNotSaved : 0;
}

int shellCommand(const Options& o, std::ostream& out, std::ostream& err) {
    std::string script;
    for (std::size_t i = 0; i < o.arguments.size(); ++i) {
        const std::string& a = o.arguments[i];
        if (a == "--script" && i + 1 < o.arguments.size() && script.empty()) {
            script = o.arguments[++i];
        } else if (a.rfind("--script=", 0) == 0 && a.size() > 9 && script.empty()) {
            script = a.substr(9);
        } else if (a == "--script") {
            err << "tesmora: option --script needs a file\n";
            return 2;
        } else {
            err << "tesmora: shell: unexpected argument '" << displayText(a) << "' (see tesmora --help)\n";
            return 2;
        }
    }
    std::ifstream file;
    if (!script.empty()) {
        file.open(script);
        if (!file) {
            err << "tesmora: cannot read the script " << displayText(script) << "\n";
            return 2;
        }
    }
    if (auto e = checkResources()) {
        err << "tesmora: " << displayText(*e) << "\n";
        return 2;
    }
    if (auto e = AppHost::useDataFolder(o)) {
        err << "tesmora: " << displayText(*e) << "\n";
        return 2;
    }
    const bool interactive = script.empty() && ::isatty(STDIN_FILENO);

    AppHost host(o.device == "tablet", false);
    if (auto e = host.useCloudFolder(o)) {
        err << "tesmora: " << displayText(*e) << "\n";
        return 2;
    }
    ShellSession session(host, out, err, !interactive);
    UrlChannelServer server([&session](const std::string& url) { session.urlArrived(url); });
    std::string error;
    if (!server.listen(socketPathForDataFolder(), &error)) {
        err << "tesmora: " << displayText(error) << "\n";
        return 1;
    }
    if (auto e = host.launch()) err << "tesmora: " << displayText(*e) << "\n";
    if (interactive) out << "tesmora shell: type help for the steps, quit to end.\n";
    printScreen(out, host.screen());
    out.flush();
    if (script.empty()) {
        session.run(std::cin, interactive ? "tesmora> " : "");
    } else {
        session.setScriptName(script);
        session.run(file, "");
    }
    server.stop();
    // Quitting saved the history once more: a save that still failed is the caller's to know.
    if (reportSaveFailure(host, err)) return kNotSaved;
    if (interactive) return 0;
    return session.failedSteps() > 0 ? 1 : 0;
}

}  // namespace

std::string commandsHelp() {
    return "\ncommands:\n"
           "  decode PHOTO...     read the code in each photo through the Scan screen's photo albums,\n"
           "                      keep it in the history and print the screen that shows it\n"
           "                      (exit 1 when a photo holds no code, 2 for a file that is no picture,\n"
           "                      3 when a code could not be kept in the history)\n"
           "  open URL            hand a URL to the tesmora running with the same data folder, or\n"
           "                      start with it and print the screen\n"
           "  shell [--script FILE]\n"
           "                      use the application step by step, from the terminal, a script or\n"
           "                      standard input; URLs sent by `tesmora open` arrive meanwhile\n"
           "                      (a script exits 1 when one of its steps failed; 3 when the history\n"
           "                      could not be saved)\n"
           "\n" +
           shellStepsHelp();
}

int runCommand(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.command == "decode") return decodeCommand(o, out, err);
    if (o.command == "open") return openCommand(o, out, err);
    if (o.command == "shell") return shellCommand(o, out, err);
    err << "tesmora: unknown command '" << displayText(o.command) << "' (see tesmora --help)\n";
    return 2;
}

}  // namespace tesmora::shell
