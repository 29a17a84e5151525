#pragma once
// Whole-file reading, atomic writing (a temporary file in the same folder, then a rename),
// files under fresh names that never replace another, private folders, and the sweep of the
// temporaries that interrupted writes left behind.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Expected.h"

namespace platform {

// The error of a failed system call on `what` (a file name or an action): ENOSPC and EDQUOT
// are Kind::DiskFull with "disk full" in the message, EACCES, EPERM and EROFS Permission,
// ENOENT NotFound, EISDIR and ENOTDIR Invalid, anything else Io.
Error systemError(int err, const std::string& what);

// Writes every byte to the open file (again after an interruption or a short write).
Expected<void> writeAll(int fd, std::string_view bytes, const std::string& what);

// The bytes of a regular file. A folder or another kind of file is Invalid.
Expected<std::string> readFile(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside path with the given mode, flushes it and renames it
// over path; the old content stays whole when anything fails. Missing folders are made 0700.
Expected<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// A file written piece by piece that appears at its path whole, or not at all: the pieces go to a
// temporary file beside it (mode as given), which commit() flushes and renames over the path. A
// replacement dropped before commit() removes its temporary and leaves the path as it was.
// Errors name `what` ("cannot write <path>" by default): "<what>: disk full".
class FileReplacement {
public:
    static Expected<FileReplacement> begin(const std::filesystem::path& path, mode_t mode, std::string what = {});
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&& other) noexcept;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    Expected<void> write(std::string_view bytes);
    Expected<void> commit();
    // The temporary file's descriptor (-1 once committed or dropped).
    int descriptor() const { return fd_; }

private:
    FileReplacement() = default;
    void drop();

    std::filesystem::path path_, temporary_;
    std::string what_;
    int fd_ = -1;
};

// Writes the bytes whole under a name in dir that no file had: "<stem><ext>", else
// "<stem>-2<ext>", "-3" ... (two writers at once never get the same name, and no file is ever
// replaced). Returns the path written.
Expected<std::filesystem::path> writeNewFile(const std::filesystem::path& dir, const std::string& stem,
                                             const std::string& ext, std::string_view bytes, mode_t mode = 0600);

// Renames a damaged file (or whatever stands in its place) to "<name>.corrupt-<time>[-n]" beside
// it, keeping it for inspection; returns the new path.
Expected<std::filesystem::path> moveAside(const std::filesystem::path& file);

// Makes the folder and its missing parents with mode 0700 (existing folders keep their mode).
Expected<void> createPrivateFolder(const std::filesystem::path& dir);

// What tells a file or folder apart from its earlier states without reading it: whether it
// exists, its device and inode, size and modification time. A change made within the same tick
// of the file system's clock as the one before it may leave the stamp as it was, so a stamp that
// is recent() (modified in the last seconds) does not show that nothing changed since.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSeconds = 0;
    long long modifiedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
    bool recent() const;
};
// The stamp of the path (links followed); one that does not exist when it cannot be read.
FileStamp fileStamp(const std::filesystem::path& path);

// Changes to files and folders, told by the kernel (inotify) instead of asking for each path's
// stamp again: the notice of a change is queued before the call that made it returns, so the
// next changed() sees it. A folder's notices cover what is made, removed, renamed or written in
// it (a file replaced by renaming another over it, too); a path that does not exist is watched
// through the nearest folder above it that does, for its making.
class PathWatch {
public:
    PathWatch() = default;
    PathWatch(const PathWatch&) = delete;
    PathWatch& operator=(const PathWatch&) = delete;
    ~PathWatch() { stop(); }

    // Watches the paths from now on (what was watched before no longer); false, and nothing
    // watched, when the kernel refuses (no instance or watch left): ask the stamps instead.
    bool watch(const std::vector<std::filesystem::path>& paths);
    bool watching() const { return fd_ >= 0; }
    // Whether anything happened to the watched paths since watch() or the last call that
    // answered true (an overflowed queue counts).
    bool changed() const;
    void stop();

private:
    int fd_ = -1;
};

// Whether a file name is one of the temporaries the writers above use, and the file is stale:
// its writer process is gone, or it is older than this process and was written by an earlier
// process with this process's id (or with an older naming).
bool isStaleTemporary(const std::filesystem::path& file);
// Removes the stale temporaries under folder (its subfolders included, links not followed);
// returns how many.
std::size_t sweepStaleTemporaries(const std::filesystem::path& folder);

}  // namespace platform
