#include "shell/Commands.h"

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/TesmoraAppDelegateLaunch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ImagePicker.h"
#include "shell/AppHost.h"
#include "shell/CreateKinds.h"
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

// Starts the application for a one-shot command (timers jump, times stay on the wall clock):
// resources, data folder, cloud folder, launch. Null (after a one-line error) when the command
// cannot start; status 2 then.
std::unique_ptr<AppHost> startApplication(const Options& o, std::ostream& err) {
    auto say = [&](const std::string& e) {
        err << "tesmora: " << displayText(e) << "\n";
        return nullptr;
    };
    if (auto e = checkResources()) return say(*e);
    if (auto e = AppHost::useDataFolder(o)) return say(*e);
    auto host = std::make_unique<AppHost>(o.device == "tablet", true);
    if (auto e = host->useCloudFolder(o)) return say(*e);
    if (auto e = host->launch()) err << "tesmora: " << displayText(*e) << "\n";
    return host;
}

// A file the command is to write: its folder must be there (a one-line error when not).
std::optional<std::string> checkOutputFile(const fs::path& file) {
    std::error_code ec;
    if (fs::is_directory(file, ec)) return "cannot write " + file.string() + ": it is a folder";
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (!fs::is_directory(folder, ec)) return "cannot write " + file.string() + ": no folder " + folder.string();
    return std::nullopt;
}

// Writes a command's output file whole; a one-line error when it cannot.
std::optional<std::string> writeOutput(const fs::path& file, std::string_view bytes, mode_t mode) {
    if (auto written = platform::writeFileAtomically(file, bytes, mode); !written)
        return "cannot write " + file.string() + ": " + written.error().message;
    return std::nullopt;
}

int historyCommand(const Options& o, std::ostream& out, std::ostream& err) {
    std::optional<std::string> search, format, file;
    for (std::size_t i = 0; i < o.arguments.size(); ++i) {
        const std::string& a = o.arguments[i];
        if (!o.isOptionArgument(i)) {
            if (search) {
                err << "tesmora: history takes one search text (quote a text with blanks)\n";
                return 2;
            }
            search = a;
            continue;
        }
        // --export FORMAT FILE, or --export=FORMAT FILE
        const bool inlineFormat = a.rfind("--export=", 0) == 0;
        if (a != "--export" && !inlineFormat) {
            err << "tesmora: history: unknown option '" << displayText(a) << "' (see tesmora --help)\n";
            return 2;
        }
        const std::size_t needed = inlineFormat ? 1 : 2;  // the words the option takes after it
        if (format || i + needed >= o.arguments.size()) {
            err << "tesmora: history: option --export needs a format and a file (--export csv FILE)\n";
            return 2;
        }
        format = inlineFormat ? a.substr(9) : o.arguments[++i];
        file = o.arguments[++i];
    }
    if (format && *format != "csv") {
        err << "tesmora: history: unknown export format '" << displayText(*format) << "' (csv)\n";
        return 2;
    }
    if (format && search) {
        err << "tesmora: history: the export takes every code; it has no search text\n";
        return 2;
    }
    if (file) {
        if (auto e = checkOutputFile(*file)) {
            err << "tesmora: " << displayText(*e) << "\n";
            return 2;
        }
    }
    auto host = startApplication(o, err);
    if (!host) return 2;
    // The list is printed as it is made (a history of thousands of codes, a row at a time).
    WalkOutcome r =
        file ? host->exportHistoryCsv() : host->showHistory(search, [&out](const std::string& line) { out << line; });
    for (const auto& note : r.notes) err << "tesmora: " << displayText(note) << "\n";
    bool failed = r.kind != WalkOutcome::Done;
    if (failed) {
        printScreen(out, r.screen);
        err << "tesmora: history: " << displayText(r.message) << "\n";
    } else if (file) {
        // The history holds passwords and the like: the file is the user's alone.
        const std::string_view bytes(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
        if (auto e = writeOutput(*file, bytes, 0600)) {
            err << "tesmora: " << displayText(*e) << "\n";
            failed = true;
        } else {
            out << "wrote the history's CSV export to " << displayText(*file) << "\n";
        }
    }
    host->terminate();
    if (reportSaveFailure(*host, err)) return kNotSaved;
    return failed ? 1 : 0;
}

int createCommand(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<bool> literal(o.arguments.size());
    for (std::size_t i = 0; i < literal.size(); ++i) literal[i] = o.literalArguments.count(i) > 0;
    const CreateArguments parsed = parseCreateArguments(o.arguments, literal);
    if (!parsed.request) {
        err << "tesmora: " << displayText(parsed.error) << "\n";
        return 2;
    }
    const CreateRequest& request = *parsed.request;
    for (const auto& file : {request.pngFile, request.svgFile}) {
        if (file.empty()) continue;
        if (auto e = checkOutputFile(file)) {
            err << "tesmora: " << displayText(*e) << "\n";
            return 2;
        }
    }
    auto host = startApplication(o, err);
    if (!host) return 2;
    WalkOutcome r = host->createCode(request, !request.pngFile.empty(), !request.svgFile.empty());
    for (const auto& note : r.notes) err << "tesmora: " << displayText(note) << "\n";
    printScreen(out, r.screen);
    int status = 0;
    if (r.kind != WalkOutcome::Done) {
        err << "tesmora: create: " << displayText(r.message) << "\n";
        status = r.kind == WalkOutcome::BadValue ? 2 : 1;
    } else {
        const std::string_view png(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
        for (const auto& [file, bytes] : {std::pair<std::string, std::string_view>{request.pngFile, png},
                                          std::pair<std::string, std::string_view>{request.svgFile, r.svg}}) {
            if (file.empty()) continue;
            if (auto e = writeOutput(file, bytes, 0644)) {
                err << "tesmora: " << displayText(*e) << "\n";
                status = 1;
            }
        }
    }
    host->terminate();
    if (reportSaveFailure(*host, err)) return kNotSaved;
    return status;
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
    session.printPendingNotifications();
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
           "  history [TEXT]      open the History tab, search it for TEXT when given, and print\n"
           "                      the whole list\n"
           "  history --export csv FILE\n"
           "                      export every code through the History tab's Export All and write\n"
           "                      the CSV text it made to FILE (mode 0600)\n"
           "  create KIND [FIELD=VALUE...] [--png FILE] [--svg FILE]\n"
           "                      make a code through the Create tab (the kind, its form, Preview\n"
           "                      Content, Create), keep it in the history as created, print the\n"
           "                      generator and write its PNG or SVG export; `tesmora create --help`\n"
           "                      lists the kinds and their fields (exit 1 when the application\n"
           "                      does not make the code, 2 for a bad kind, field or value)\n"
           "  shell [--script FILE]\n"
           "                      use the application step by step, from the terminal, a script or\n"
           "                      standard input; URLs sent by `tesmora open` arrive meanwhile\n"
           "                      (a script exits 1 when one of its steps failed; 3 when the history\n"
           "                      could not be saved)\n"
           "\n" +
           shellStepsHelp();
}

std::string helpText(const Options& o) {
    if (o.command == "create") return createHelp();
    return usageText() + commandsHelp();
}

int runCommand(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.command == "decode") return decodeCommand(o, out, err);
    if (o.command == "history") return historyCommand(o, out, err);
    if (o.command == "create") return createCommand(o, out, err);
    if (o.command == "open") return openCommand(o, out, err);
    if (o.command == "shell") return shellCommand(o, out, err);
    err << "tesmora: unknown command '" << displayText(o.command) << "' (see tesmora --help)\n";
    return 2;
}

}  // namespace tesmora::shell
