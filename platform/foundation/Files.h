#pragma once
// Whole-file reading, atomic writing (a temporary file in the same folder, then a rename),
// files under fresh names that never replace another, private folders, folders for one run's
// scratch files, and the sweep of what interrupted writes and killed runs left behind.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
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

// Whether only this process's user can change what the folder holds: it is a folder owned by
// the user that neither its group nor others may write (a symbolic link to it counts when the
// link is the user's own). A Permission error that says why not, or the error of the lookup.
Expected<void> checkOwnFolder(const std::filesystem::path& dir);

// Takes the group's and others' permissions off a file or folder (not through a link); nothing
// when it has none.
void makeOwnerOnly(const std::filesystem::path& path);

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
//
// Where the kernel offers it, whether anything is queued is read from memory the kernel shares
// with the process (a poll of the queue through io_uring, whose readiness the kernel marks there
// before the call that queued the notice returns), so that changed() makes no system call while
// nothing happened; elsewhere each changed() reads the queue.
class PathWatch {
public:
    PathWatch();
    PathWatch(const PathWatch&) = delete;
    PathWatch& operator=(const PathWatch&) = delete;
    ~PathWatch();

    // Watches the paths from now on (what was watched before no longer); false, and nothing
    // watched, when the kernel refuses (no instance or watch left): ask the stamps instead.
    bool watch(const std::vector<std::filesystem::path>& paths);
    bool watching() const { return fd_ >= 0; }
    // Whether anything happened to the watched paths since watch() or the last call that
    // answered true (an overflowed queue counts).
    bool changed() const;
    void stop();
    // Whether changed() reads the shared readiness mark (false: it asks the kernel each time).
    bool answersFromMemory() const { return ready_ != nullptr; }
    // Makes later watches ask the kernel at every changed(), as where io_uring is refused (for
    // tests of that path).
    void refuseSharedReadiness() { refuseReady_ = true; }

private:
    class Readiness;
    // Empties the notice queue; whether it held anything (or could not be read).
    bool drain() const;

    int fd_ = -1;
    mutable std::unique_ptr<Readiness> ready_;  // dropped when the ring fails
    bool refuseReady_ = false;
};

// Whether the file is a temporary that an interrupted write of this program left: its name is
// exactly ".<name>.tmp-<pid>-XXXXXX" (the one naming the writers above use) and its writer is
// gone, or it is older than this process and was written by an earlier process with this
// process's id. No other name is ever taken for one.
bool isStaleTemporary(const std::filesystem::path& file);
// Removes the stale temporaries directly in folder (not in its subfolders; links are not
// followed); returns how many.
std::size_t sweepStaleTemporaries(const std::filesystem::path& folder);

// An exclusive lock (flock) on a folder, held while the object lives: processes that read,
// merge and replace a file of the folder take it, so that none writes over another's changes.
// (A replaced file cannot carry the lock; the folder stays, and no lock file is left beside the
// settings.) Without a lock (the folder cannot be opened) the caller goes on unlocked.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A private folder (0700) for one run's scratch files under parent: "<prefix>-<pid>-XXXXXX".
// Returns its path.
Expected<std::filesystem::path> createRunFolder(const std::filesystem::path& parent, const std::string& prefix);
// The prefixes of the run folders this program makes (the run photo library, the upload
// archives): only folders named with one of them are ever swept.
inline constexpr const char* kRunFolderPrefixes[] = {"photo-library", "history-upload", "qrcode-upload"};
// Removes, directly in parent, the run folders (createRunFolder, with one of kRunFolderPrefixes)
// whose process is gone, with what they hold; returns how many.
std::size_t sweepStaleRunFolders(const std::filesystem::path& parent);

}  // namespace platform
