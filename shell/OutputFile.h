#pragma once
// A file a command writes (the history's CSV export, a code's PNG or SVG), named on the command
// line:
// - "-" is standard output, and so is a path to the file standard output is (/dev/stdout,
//   /proc/self/fd/1, the file it is redirected to): written through it, as "-" is;
// - a path that is there and is no regular file (a pipe, a terminal or another device, or a link
//   to one) is opened and written in place;
// - a regular file, or a link to one, is replaced whole: the bytes go to a temporary file in the
//   folder of the file itself, which is renamed over it at the end, so a link stays a link; the
//   file keeps its mode, but never more open than the mode the command gives a new file.
// Nothing is changed at the path until finish(); a file dropped before it leaves the path as it
// was (what a pipe or a device was given stays given). Errors are one line, "cannot write
// <destination>: <reason>".
#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/foundation/Files.h"

namespace tesmora::shell {

class OutputFile {
public:
    // `standardOutput` is where "-" writes; `newFileMode` the mode of a file made anew.
    OutputFile(std::string destination, mode_t newFileMode, std::ostream& standardOutput);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Whether the destination can be written, told before any work is done: it is not a folder,
    // its folder is there, a link leads to something. A one-line error when not.
    static std::optional<std::string> check(const std::string& destination);

    // Whether the destination is standard output: "-", or a path to the very file (the same
    // device and inode) standard output is. Nothing else should then be written there.
    static bool namesStandardOutput(const std::string& destination);

    const std::string& destination() const { return destination_; }
    bool isStandardOutput() const { return toStandardOutput_; }

    // Opens the destination (a pipe waits here for its reader). A one-line error when it cannot.
    std::optional<std::string> open();
    std::optional<std::string> write(std::string_view bytes);
    // Everything written reaches the destination (a replaced file appears whole).
    std::optional<std::string> finish();

private:
    std::string failure(int err) const;
    // The error of a failed write to standard output (errno tells why).
    std::string standardOutputFailure() const;

    std::string destination_;
    bool toStandardOutput_;
    mode_t newFileMode_;
    std::ostream& standardOutput_;
    enum class Mode { Closed, StandardOutput, InPlace, Replacement } mode_ = Mode::Closed;
    int fd_ = -1;  // InPlace
    std::optional<platform::FileReplacement> replacement_;
};

// Writes the bytes to the destination whole (open, write, finish); a one-line error when it cannot.
std::optional<std::string> writeOutputFile(const std::string& destination, std::string_view bytes, mode_t newFileMode,
                                           std::ostream& standardOutput);

}  // namespace tesmora::shell
