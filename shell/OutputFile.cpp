#include "shell/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

#include "shell/StandardOutput.h"

namespace tesmora::shell {

namespace fs = std::filesystem;

namespace {

std::string cannotWrite(const std::string& destination, const std::string& reason) {
    return "cannot write " + destination + ": " + reason;
}

// What stands at a destination that is there, links followed: a folder, a regular file, or
// something else (a pipe, a device); a one-line error when the destination cannot be looked at.
struct Target {
    bool missing = false;  // nothing is at the path (not even a link)
    struct stat st {};
};

std::optional<std::string> lookAt(const std::string& destination, Target& target) {
    struct stat link {};
    if (::lstat(destination.c_str(), &link) != 0) {
        if (errno != ENOENT) return platform::systemError(errno, "cannot write " + destination).message;
        target.missing = true;
        const fs::path folder =
            fs::path(destination).parent_path().empty() ? fs::path(".") : fs::path(destination).parent_path();
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return cannotWrite(destination, "no folder " + folder.string());
        return std::nullopt;
    }
    if (::stat(destination.c_str(), &target.st) != 0) {
        // A link that leads nowhere is not followed: a new file would appear wherever it points.
        if (errno == ENOENT) return cannotWrite(destination, "it is a link to a file that is not there");
        return platform::systemError(errno, "cannot write " + destination).message;
    }
    if (S_ISDIR(target.st.st_mode)) return cannotWrite(destination, "it is a folder");
    return std::nullopt;
}

}  // namespace

OutputFile::OutputFile(std::string destination, mode_t newFileMode, std::ostream& standardOutput)
    : destination_(std::move(destination)),
      toStandardOutput_(namesStandardOutput(destination_)),
      newFileMode_(newFileMode),
      standardOutput_(standardOutput) {}

bool OutputFile::namesStandardOutput(const std::string& destination) {
    if (destination == "-") return true;
    struct stat output {};
    struct stat named {};
    if (::fstat(STDOUT_FILENO, &output) != 0 || ::stat(destination.c_str(), &named) != 0) return false;
    return output.st_dev == named.st_dev && output.st_ino == named.st_ino;
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> OutputFile::check(const std::string& destination) {
    if (namesStandardOutput(destination)) return std::nullopt;
    Target target;
    return lookAt(destination, target);
}

std::string OutputFile::failure(int err) const {
    return platform::systemError(err, "cannot write " + destination_).message;
}

std::optional<std::string> OutputFile::open() {
    if (mode_ != Mode::Closed) return std::nullopt;
    if (isStandardOutput()) {
        mode_ = Mode::StandardOutput;
        return std::nullopt;
    }
    // What is at the path may change while it is opened: it is looked at again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Target target;
        if (auto e = lookAt(destination_, target)) return e;
        const std::string what = "cannot write " + destination_;
        if (target.missing || S_ISREG(target.st.st_mode)) {
            // A file of its own, written beside the file the path leads to and renamed over it.
            fs::path file = destination_;
            mode_t mode = newFileMode_;
            if (!target.missing) {
                char resolved[PATH_MAX];
                if (!::realpath(destination_.c_str(), resolved)) {
                    if (errno == ENOENT) continue;
                    return failure(errno);
                }
                file = resolved;
                mode = target.st.st_mode & newFileMode_ & 0777;
            }
            auto begun = platform::FileReplacement::begin(file, mode, what);
            if (!begun) return begun.error().message;
            // The replacement keeps the owner of the file it replaces when the system lets it
            // (a run as root over a user's file).
            if (!target.missing && (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid()))
                (void)::fchown(begun->descriptor(), target.st.st_uid, target.st.st_gid);
            replacement_.emplace(std::move(*begun));
            mode_ = Mode::Replacement;
            return std::nullopt;
        }
        // A pipe, a terminal, another device: written in place, never made or replaced.
        const int fd = ::open(destination_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            return failure(errno);
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        mode_ = Mode::InPlace;
        return std::nullopt;
    }
    return cannotWrite(destination_, "it changed while it was being opened");
}

std::string OutputFile::standardOutputFailure() const {
    const std::string reason = errno ? std::strerror(errno) : "the output failed";
    // The command says it; the program does not again as it ends.
    if (&standardOutput_ == &std::cout) outputFailureReported();
    return cannotWrite("standard output", reason);
}

std::optional<std::string> OutputFile::write(std::string_view bytes) {
    switch (mode_) {
    case Mode::Closed: return cannotWrite(destination_, "it is not open");
    case Mode::StandardOutput:
        errno = 0;
        standardOutput_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!standardOutput_) return standardOutputFailure();
        return std::nullopt;
    case Mode::InPlace:
        if (auto written = platform::writeAll(fd_, bytes, "cannot write " + destination_); !written)
            return written.error().message;
        return std::nullopt;
    case Mode::Replacement:
        if (auto written = replacement_->write(bytes); !written) return written.error().message;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> OutputFile::finish() {
    const Mode mode = std::exchange(mode_, Mode::Closed);
    switch (mode) {
    case Mode::Closed: return cannotWrite(destination_, "it is not open");
    case Mode::StandardOutput:
        errno = 0;
        standardOutput_.flush();
        if (!standardOutput_) return standardOutputFailure();
        return std::nullopt;
    case Mode::InPlace:
        if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return failure(errno);
        return std::nullopt;
    case Mode::Replacement: {
        auto committed = replacement_->commit();
        replacement_.reset();
        if (!committed) return committed.error().message;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<std::string> writeOutputFile(const std::string& destination, std::string_view bytes, mode_t newFileMode,
                                           std::ostream& standardOutput) {
    OutputFile file(destination, newFileMode, standardOutput);
    if (auto e = file.open()) return e;
    if (auto e = file.write(bytes)) return e;
    return file.finish();
}

}  // namespace tesmora::shell
