#include "shell/Commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/TesmoraAppDelegateLaunch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LargePages.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/ImagePicker.h"
#include "shell/AppHost.h"
#include "shell/CreateKinds.h"
#include "shell/DecodeReport.h"
#include "shell/OutputFile.h"
#include "shell/ShellSession.h"
#include "shell/StandardOutput.h"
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
        // Named after the process, so that a later run sweeps it when this one is killed.
        if (auto made = platform::createRunFolder(platform::Paths::tempDir(), "photo-library")) {
            dir_ = *made;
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

    // A copy of a picture that came through a stream, named after it with the extension of its
    // format, in a folder of the run that the library does not list; the copy's path, or why it
    // cannot be made (a full disk as Error::Kind::DiskFull).
    platform::Expected<fs::path> keepStreamedPicture(const std::string& name, std::string_view bytes) const {
        const std::string what = "cannot keep a copy of the picture for the photo library";
        if (dir_.empty()) return platform::Error(platform::Error::Kind::Unavailable, what);
        std::string stem = name == "-" ? "standard-input" : fs::path(name).stem().string();
        if (stem.empty() || stem == "." || stem == "..") stem = "picture";
        const bool png = bytes.starts_with("\x89PNG");
        const fs::path copy = dir_ / "streamed" / (stem + (png ? ".png" : ".jpg"));
        if (auto written = platform::writeFileAtomically(copy, bytes, 0600); !written)
            return platform::Error(written.error().kind, what + ": " + written.error().message);
        return copy;
    }

private:
    fs::path dir_;
};

// The status of a run whose history or settings could not be saved (a full disk, say).
constexpr int kNotSaved = 3;
// The unsaved changes a shell names one by one as it ends; the rest are counted.
constexpr std::size_t kMostUnsavedChangesNamed = 10;

// What every command that starts the application needs: its resources, and the texts of its
// screens read (not the wording they are looked up by). A one-line error.
std::optional<std::string> checkResources() {
    if (auto checked = platform::Paths::checkResources(); !checked) return checked.error().message;
    if (auto texts = platform::Localization::shared().loadResourceTable(); !texts) return texts.error().message;
    return std::nullopt;
}

// Reports a history that could not be opened, and a save of the history or of the settings that
// failed; true when there was one.
bool reportSaveFailure(const AppHost& host, std::ostream& err) {
    bool failed = false;
    for (const auto& failure : {host.storeFailure(), host.saveFailure(), host.settingsFailure()}) {
        if (!failure) continue;
        err << "tesmora: " << displayText(*failure) << "\n";
        failed = true;
    }
    return failed;
}

// Whether the walk stopped at the history that could not be opened, which the end of the command
// reports (reportSaveFailure).
bool saysStoreFailure(const AppHost& host, const WalkOutcome& walk) {
    return walk.kind == WalkOutcome::StoreFailed && host.storeFailure() == walk.message;
}

// The largest picture read from a stream (a pipe, standard input): more is refused, so that a
// device that never ends cannot fill the memory.
constexpr std::size_t kMostStreamedPictureBytes = std::size_t(256) << 20;

bool startsLikeAPicture(std::string_view bytes) {
    static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
    static constexpr std::string_view kJpeg("\xff\xd8\xff", 3);
    return bytes.starts_with(kPng) || bytes.starts_with(kJpeg);
}

// Reads a stream (standard input for "-", a pipe, a device) to its end, or until `enough` says
// that the bytes read so far are enough. A one-line error starting with `what`.
platform::Expected<std::string> readStream(const std::string& name, const std::string& what,
                                           const std::function<bool(const std::string& read)>& enough) {
    const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return platform::systemError(errno, what);
    std::string bytes;
    char buffer[65536];
    std::optional<platform::Error> failure;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = platform::systemError(errno, what);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (enough(bytes)) break;
    }
    if (fd != STDIN_FILENO) ::close(fd);
    if (failure) return *failure;
    return bytes;
}

// The bytes of a picture that comes through a stream: standard input ("-"), a pipe, a device.
// Reading stops early when the first bytes are those of no picture. A one-line error when it
// cannot be read or holds no picture.
platform::Expected<std::string> readStreamedPicture(const std::string& name) {
    const std::string what = "cannot read " + name;
    auto bytes = readStream(name, what, [](const std::string& read) {
        return (read.size() >= 8 && !startsLikeAPicture(read)) || read.size() > kMostStreamedPictureBytes;
    });
    if (!bytes) return bytes.error();
    if (bytes->size() > kMostStreamedPictureBytes)
        return platform::Error(platform::Error::Kind::TooLarge,
                               what + ": more than " + std::to_string(kMostStreamedPictureBytes >> 20) + " MB");
    if (bytes->empty()) return platform::Error(platform::Error::Kind::Invalid, what + ": it is empty");
    auto info = platform::imageInfoFromData(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    if (!info) return platform::Error(info.error().kind, what + ": " + info.error().message);
    return bytes;
}

// A photo named on the command line.
struct PhotoInput {
    std::string name;  // as given
    // The file the application is given: the photo itself, or for a picture that came through a
    // stream, a copy of its bytes (`streamed`) made in the run's folder.
    fs::path file;
    std::string streamed;
    bool isStreamed = false;
    std::optional<std::string> error;  // why it is not decoded (a bad argument)
};

// Whether the photo library takes the file under its own name (it lists pictures by their ending).
bool hasPictureName(const fs::path& file) {
    const std::string ending = platform::toLower(file.extension().string());
    return ending == ".png" || ending == ".jpg" || ending == ".jpeg";
}

// Checks each photo: a regular file with a picture's name by its header; anything else that can
// be read ("-" for standard input, /dev/stdin, a pipe, a file under another name) is read whole
// and given to the application as a copy under its format's name.
std::vector<PhotoInput> takePhotos(const std::vector<std::string>& names) {
    std::vector<PhotoInput> photos;
    bool standardInputTaken = false;
    for (const auto& name : names) {
        PhotoInput photo;
        photo.name = name;
        photo.file = name;
        struct stat st {};
        if (name != "-" && ::stat(name.c_str(), &st) != 0) {
            photo.error = errno == ENOENT ? "cannot read " + name + ": no such file"
                                          : platform::systemError(errno, "cannot read " + name).message;
        } else if (name != "-" && S_ISDIR(st.st_mode)) {
            photo.error = "cannot read " + name + ": it is a folder";
        } else if (name != "-" && S_ISREG(st.st_mode) && hasPictureName(name)) {
            photo.error = checkImageFile(name);
        } else if (name == "-" && standardInputTaken) {
            photo.error = "cannot read -: standard input is read once, for the first -";
        } else {
            standardInputTaken = standardInputTaken || name == "-";
            auto bytes = readStreamedPicture(name);
            if (bytes) {
                photo.streamed = std::move(*bytes);
                photo.isStreamed = true;
            } else {
                photo.error = bytes.error().message;
            }
        }
        photos.push_back(std::move(photo));
    }
    return photos;
}

// How decode writes what it read on standard output.
enum class DecodeOutput {
    Screens,  // the screen that shows each result, under the photo's name
    Raw,      // each code's text as read, then a line feed
    Json,     // one JSON object per photo, one per line
};

int decodeCommand(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<std::string> names;
    DecodeOutput output = DecodeOutput::Screens;
    for (std::size_t i = 0; i < o.arguments.size(); ++i) {
        const std::string& a = o.arguments[i];
        if (o.isOptionArgument(i) && (a == "--raw" || a == "--json")) {
            const DecodeOutput chosen = a == "--raw" ? DecodeOutput::Raw : DecodeOutput::Json;
            if (output != DecodeOutput::Screens && output != chosen) {
                err << "tesmora: decode: --raw and --json cannot go together\n";
                return 2;
            }
            output = chosen;
        } else if (o.isOptionArgument(i)) {
            err << "tesmora: decode: unknown option '" << displayText(a) << "' (see tesmora --help)\n";
            return 2;
        } else {
            names.push_back(a);
        }
    }
    if (names.empty()) {
        err << "tesmora: decode needs at least one photo (see tesmora --help)\n";
        return 2;
    }
    if (auto e = checkResources()) {
        err << "tesmora: " << displayText(*e) << "\n";
        return 2;
    }
    // Each file that is no picture is reported on its own line; the others are decoded.
    std::vector<PhotoInput> photos = takePhotos(names);
    std::vector<PhotoReport> reports(photos.size());
    bool badArgument = false, notSaved = false;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        reports[i].file = photos[i].name;
        if (!photos[i].error) continue;
        err << "tesmora: " << displayText(*photos[i].error) << "\n";
        reports[i].status = 2;
        reports[i].message = photos[i].error;
        badArgument = true;
    }
    auto readable = [&](const PhotoInput& p) { return !p.error; };
    if (std::any_of(photos.begin(), photos.end(), readable)) {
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
        // A photo's line says whether its code is in the history. A code whose save failed stays
        // in the application, and the next save that succeeds (the store's retry, the next
        // photo's, the one as the application ends) writes it along: its line, and the lines
        // after it, wait until one does (0) or the run ends without (3).
        std::vector<bool> waitsForSave(photos.size(), false);
        std::size_t handled = 0, printed = 0;
        auto printDecided = [&](bool runEnded) {
            const auto failure = host.saveFailure();
            for (std::size_t i = printed; i < handled; ++i) {
                if (!waitsForSave[i] || (failure && !runEnded)) continue;
                waitsForSave[i] = false;
                if (!failure) continue;
                const std::string why = "the code is not in the history: " + *failure;
                err << "tesmora: " << displayText(photos[i].name) << ": " << displayText(why) << "\n";
                reports[i].status = kNotSaved;
                reports[i].message = why;
            }
            for (; printed < handled && !waitsForSave[printed]; ++printed)
                if (output == DecodeOutput::Json) out << jsonLine(reports[printed]) << std::flush;
        };
        for (std::size_t i = 0; i < photos.size(); ++i) {
            PhotoInput& photo = photos[i];
            PhotoReport& report = reports[i];
            handled = i + 1;
            if (photo.error) {
                printDecided(false);
                continue;
            }
            if (output == DecodeOutput::Screens && photos.size() > 1) out << "── " << displayText(photo.name) << "\n";
            PhotoOutcome r;
            if (photo.isStreamed) {
                if (auto kept = library.keepStreamedPicture(photo.name, photo.streamed)) {
                    photo.file = *kept;
                } else {
                    r.message = kept.error().message;
                    if (kept.error().kind == platform::Error::Kind::DiskFull) r.kind = PhotoOutcome::NotKept;
                }
            }
            if (r.message.empty()) {
                // A photo that takes a while shows the decode's steps on a terminal, on one line.
                DecodeProgress progress;
                bool progressShown = false;
                if (showProgress)
                    progress.show = [&](const std::string& step) {
                        err << "\r\033[Ktesmora: " << displayText(photo.name) << ": " << step;
                        err.flush();
                        progressShown = true;
                    };
                r = host.decodePhoto(photo.file, progress);
                if (progressShown) err << "\r\033[K";
            }
            for (const auto& note : r.notes) err << "tesmora: " << note << "\n";
            if (output == DecodeOutput::Screens) printScreen(out, r.screen);
            if (!r.message.empty())
                err << "tesmora: " << displayText(photo.name) << ": " << displayText(r.message) << "\n";
            if (!r.message.empty()) report.message = r.message;
            if (r.kind == PhotoOutcome::NotKept) {
                report.status = kNotSaved;
            } else if (r.kind == PhotoOutcome::NotRead) {
                badArgument = true;
                report.status = 2;
            } else if (r.kind != PhotoOutcome::Decoded) {
                report.status = 1;
            } else {
                report.text = r.text;
                report.format = r.format;
                if (!r.kindLabel.empty()) report.kind = r.kindLabel;
                report.fields = r.fields;
                waitsForSave[i] = host.saveFailure().has_value();
            }
            if (output == DecodeOutput::Raw && r.kind == PhotoOutcome::Decoded) out << r.text << "\n";
            printDecided(false);
            // Nobody sees what the next photos would show: the batch ends (main says why).
            if (!outputWritten(out)) break;
        }
        // The application saves once more as it ends: what it still could not write is reported.
        host.terminate();
        printDecided(true);
        notSaved = reportSaveFailure(host, err);
    } else if (output == DecodeOutput::Json) {
        for (const auto& report : reports) out << jsonLine(report);
    }
    const auto anyStatus = [&](int status) {
        return std::any_of(reports.begin(), reports.end(),
                           [status](const PhotoReport& r) { return r.status == status; });
    };
    if (badArgument) return 2;
    if (notSaved || anyStatus(kNotSaved)) return kNotSaved;
    return anyStatus(1) ? 1 : 0;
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
        if (auto e = OutputFile::check(*file)) {
            err << "tesmora: " << displayText(*e) << "\n";
            return 2;
        }
    }
    // An export to standard output (by "-" or by its file's name) leaves it to the CSV text alone:
    // the screen and the notes go to standard error.
    const bool toStandardOutput = file && OutputFile::namesStandardOutput(*file);
    auto host = startApplication(o, err);
    if (!host) return 2;
    // The list is printed as it is made (a history of thousands of codes, a row at a time).
    WalkOutcome r =
        file ? host->exportHistoryCsv() : host->showHistory(search, [&out](const std::string& line) { out << line; });
    for (const auto& note : r.notes) err << "tesmora: " << displayText(note) << "\n";
    bool failed = r.kind != WalkOutcome::Done;
    if (failed) {
        printScreen(toStandardOutput ? err : out, r.screen);
        if (!saysStoreFailure(*host, r)) err << "tesmora: history: " << displayText(r.message) << "\n";
    } else if (file) {
        // The history holds passwords and the like: the file is the user's alone.
        const std::string_view bytes(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
        if (auto e = writeOutputFile(*file, bytes, 0600, out)) {
            err << "tesmora: " << displayText(*e) << "\n";
            failed = true;
        } else {
            (toStandardOutput ? err : out) << "wrote the history's CSV export to " << displayText(*file) << "\n";
        }
    }
    host->terminate();
    if (reportSaveFailure(*host, err) || r.kind == WalkOutcome::StoreFailed) return kNotSaved;
    return failed ? 1 : 0;
}

// The value of a field given by --field-file: a file's bytes, or what a pipe gives (standard
// input for "-", a FIFO, the pipe of a shell's <(...)) to its end.
platform::Expected<std::string> readFieldFile(const std::string& file) {
    // Far more than a code holds: a value that large is a mistake (a wrong file).
    constexpr std::size_t kMostBytes = 1 << 20;
    const std::string name = file == "-" ? "standard input" : file;
    const auto tooLarge = [&] {
        return platform::Error(platform::Error::Kind::Invalid, name + " holds more than 1 MiB");
    };
    struct stat st {};
    if (file != "-") {
        if (::stat(file.c_str(), &st) != 0) return platform::systemError(errno, "cannot read " + file);
        if (S_ISREG(st.st_mode)) {
            if (static_cast<std::uintmax_t>(st.st_size) > kMostBytes) return tooLarge();
            return platform::readFile(file);
        }
        if (!S_ISFIFO(st.st_mode))
            return platform::Error(platform::Error::Kind::Invalid, "cannot read " + file + ": not a file or a pipe");
    }
    auto bytes =
        readStream(file, "cannot read " + name, [](const std::string& read) { return read.size() > kMostBytes; });
    if (bytes && bytes->size() > kMostBytes) return tooLarge();
    return bytes;
}

int createCommand(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<bool> literal(o.arguments.size());
    for (std::size_t i = 0; i < literal.size(); ++i) literal[i] = o.literalArguments.count(i) > 0;
    const CreateArguments parsed = parseCreateArguments(o.arguments, literal, readFieldFile);
    if (!parsed.request) {
        err << "tesmora: " << displayText(parsed.error) << "\n";
        return 2;
    }
    const CreateRequest& request = *parsed.request;
    for (const auto& file : {request.pngFile, request.svgFile}) {
        if (file.empty()) continue;
        if (auto e = OutputFile::check(file)) {
            err << "tesmora: " << displayText(*e) << "\n";
            return 2;
        }
    }
    // A picture written to standard output (by "-" or by its file's name) has it to itself: the
    // screen goes to standard error then.
    auto onStandardOutput = [](const std::string& file) {
        return !file.empty() && OutputFile::namesStandardOutput(file);
    };
    const bool toStandardOutput = onStandardOutput(request.pngFile) || onStandardOutput(request.svgFile);
    if (onStandardOutput(request.pngFile) && onStandardOutput(request.svgFile)) {
        err << "tesmora: create: --png and --svg name the same file (standard output)\n";
        return 2;
    }
    // The application's screens, its store and the code's picture take well over a megabyte of
    // heap in every create: faulted in ahead, in large pages where the kernel gives them.
    const platform::LargePageReserve heap = platform::reserveHeapInLargePages(1 << 20);
    auto host = startApplication(o, err);
    if (!host) return 2;
    WalkOutcome r = host->createCode(request, !request.pngFile.empty(), !request.svgFile.empty());
    for (const auto& note : r.notes) err << "tesmora: " << displayText(note) << "\n";
    printScreen(toStandardOutput ? err : out, r.screen);
    int status = 0;
    if (r.kind != WalkOutcome::Done) {
        if (!saysStoreFailure(*host, r)) err << "tesmora: create: " << displayText(r.message) << "\n";
        status = r.kind == WalkOutcome::BadValue ? 2 : r.kind == WalkOutcome::StoreFailed ? kNotSaved : 1;
    } else {
        const std::string_view png(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
        for (const auto& [file, bytes] : {std::pair<std::string, std::string_view>{request.pngFile, png},
                                          std::pair<std::string, std::string_view>{request.svgFile, r.svg}}) {
            if (file.empty()) continue;
            if (auto e = writeOutputFile(file, bytes, 0644, out)) {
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
    // The steps' input: the script, or standard input. A folder is refused before anything starts;
    // a read that fails later ends the session with its reason (status 2 both).
    struct Input {
        int fd = STDIN_FILENO;
        ~Input() {
            if (fd >= 0 && fd != STDIN_FILENO) ::close(fd);
        }
    } input;
    const std::string inputName = script.empty() ? "standard input" : "the script " + script;
    if (!script.empty()) input.fd = ::open(script.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    struct stat inputStat {};
    int unreadable = 0;
    if (input.fd < 0 || ::fstat(input.fd, &inputStat) != 0)
        unreadable = errno;
    else if (S_ISDIR(inputStat.st_mode))
        unreadable = EISDIR;
    if (unreadable != 0) {
        err << "tesmora: " << displayText(platform::systemError(unreadable, "cannot read " + inputName).message)
            << "\n";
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
    if (!script.empty()) session.setScriptName(script);
    session.run(input.fd, interactive ? "tesmora> " : "");
    server.stop();
    // Quitting saved the history once more: a save that still failed is the caller's to know,
    // and so is each change it did not write.
    if (reportSaveFailure(host, err)) {
        const auto unsaved = host.unsavedChanges();
        for (std::size_t i = 0; i < unsaved.size() && i < kMostUnsavedChangesNamed; ++i)
            err << "tesmora: not saved: " << displayText(unsaved[i]) << "\n";
        if (unsaved.size() > kMostUnsavedChangesNamed)
            err << "tesmora: not saved: " << unsaved.size() - kMostUnsavedChangesNamed << " more changes\n";
        return kNotSaved;
    }
    if (session.inputFailed()) return 2;
    if (interactive) return 0;
    return session.failedSteps() > 0 ? 1 : 0;
}

}  // namespace

std::string commandsHelp() {
    return "\ncommands:\n"
           "  decode [--raw|--json] PHOTO...\n"
           "                      read the code in each photo through the Scan screen's photo albums,\n"
           "                      keep it in the history and print the screen that shows it; a PHOTO\n"
           "                      of - is read from standard input\n"
           "      --raw           print only the text of each code read, as read, then a line feed\n"
           "      --json          print one JSON object per photo, one per line: file, status, format,\n"
           "                      kind, text, fields (label and value), message; a photo's line\n"
           "                      comes once it is known whether its code is in the history\n"
           "  open URL            hand a URL to the tesmora running with the same data folder, or\n"
           "                      start with it and print the screen\n"
           "  history [TEXT]      open the History tab, search it for TEXT when given, and print\n"
           "                      the whole list\n"
           "  history --export csv FILE\n"
           "                      export every code through the History tab's Export All and write\n"
           "                      the CSV text it made to FILE (mode 0600; - for standard output)\n"
           "  create KIND [FIELD=VALUE...] [--field-file FIELD=FILE...] [--png FILE] [--svg FILE]\n"
           "                      make a code through the Create tab (the kind, its form, Preview\n"
           "                      Content, Create), keep it in the history as created, print the\n"
           "                      generator and write its PNG or SVG export; --field-file reads a\n"
           "                      field's value from a file (- for standard input); --level,\n"
           "                      --margin, --size, --foreground and --background set the\n"
           "                      generator's settings and colours; `tesmora create --help` lists\n"
           "                      the kinds, their fields and the options\n"
           "  shell [--script FILE]\n"
           "                      use the application step by step, from the terminal, a script or\n"
           "                      standard input; URLs sent by `tesmora open` arrive meanwhile\n"
           "                      (a script exits 1 when one of its steps failed; 2 when its steps\n"
           "                      cannot be read; 3 when the history or the settings could not be\n"
           "                      saved, each change not saved named); an interrupt or termination\n"
           "                      signal ends it as quit does, a second interrupt at once\n"
           "\n"
           "An output FILE of - (or /dev/stdout, or the file standard output goes to) is standard\n"
           "output, which then carries it alone; a pipe or a device is written in place; a file is\n"
           "replaced whole (through a link: the file it leads to). A FILE whose folder is missing,\n"
           "that is a folder or a link that leads nowhere is refused before anything is done.\n"
           "\n"
           "exit status:\n"
           "  0   done: every photo held a code and it is in the history, the list was printed,\n"
           "      the export or the code was made and written, every step of a script was done\n"
           "  1   decode: a photo held no code, or the application showed none for it; history:\n"
           "      nothing to export, or the application did not show the list or make the export;\n"
           "      create: the application did not make the code (the form refused it, say); open:\n"
           "      the running tesmora could not be handed the URL; shell: a step of a script or of\n"
           "      piped steps failed, or it cannot listen for tesmora open; any command: an output\n"
           "      FILE or standard output could not be written\n"
           "  2   bad arguments: an unknown command or option, a PHOTO that is missing, no\n"
           "      picture or cannot be read, or a code reader library that cannot be loaded\n"
           "      (decode), an unknown kind or field, a field file that cannot be read or a value\n"
           "      the form or the settings do not have (create), a script or standard input that\n"
           "      cannot be read or steps that are not text (shell), an output FILE whose folder is\n"
           "      missing, that is a folder or a link that leads nowhere (nothing is done then);\n"
           "      resources that cannot be read, a data or cloud folder that cannot be used (one\n"
           "      that other users can write, say)\n"
           "  3   the history could not be opened (another program held it beyond the time-out, a\n"
           "      full disk ...) or saved, or the settings could not be saved; decode: a photo\n"
           "      could not be kept on a full disk; the reason is printed, and shell names each\n"
           "      change not saved\n"
           "  Where several apply, the largest is the exit status, but decode exits 2 when a PHOTO\n"
           "  is missing, no picture or cannot be read. decode --json gives each photo the status\n"
           "  it adds.\n"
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
