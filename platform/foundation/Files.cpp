#include "platform/foundation/Files.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/foundation/Date.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// When this process started (near enough: when the library was loaded). Temporaries of an
// earlier process with the same id are older than this.
const auto kProcessStart = std::chrono::system_clock::now();

constexpr const char* kTempMarker = ".tmp-";

// ".<name>.tmp-<pid>-XXXXXX" beside the file, as mkstemp wants it.
std::string temporaryTemplate(const fs::path& dir, const std::string& name) {
    return (dir / ("." + name + kTempMarker + std::to_string(::getpid()) + "-XXXXXX")).string();
}

void syncFolder(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the bytes into a new temporary file in dir, flushed to disk; the path, or the error
// (nothing left behind).
Expected<fs::path> writeTemporary(const fs::path& dir, const std::string& name, std::string_view bytes, mode_t mode) {
    std::string tmpl = temporaryTemplate(dir, name);
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return systemError(errno, "cannot write " + (dir / name).string());
    const std::string what = "cannot write " + (dir / name).string();
    Expected<void> done = ::fchmod(fd, mode) == 0 ? Expected<void>() : Expected<void>(systemError(errno, what));
    if (done) done = writeAll(fd, bytes, what);
    if (done && ::fsync(fd) != 0) done = systemError(errno, what);
    if (::close(fd) != 0 && done) done = systemError(errno, what);
    if (!done) {
        ::unlink(tmpl.c_str());
        return done.error();
    }
    return fs::path(tmpl);
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isTemplateSuffix(std::string_view s) {
    if (s.size() != 6) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

Error systemError(int err, const std::string& what) {
    switch (err) {
    case ENOSPC:
    case EDQUOT: return Error(Error::Kind::DiskFull, what + ": disk full");
    case EACCES:
    case EPERM:
    case EROFS: return Error(Error::Kind::Permission, what + ": " + std::strerror(err));
    case ENOENT: return Error(Error::Kind::NotFound, what + ": " + std::strerror(err));
    case EISDIR:
    case ENOTDIR: return Error(Error::Kind::Invalid, what + ": " + std::strerror(err));
    default: return Error(Error::Kind::Io, what + ": " + std::strerror(err));
    }
}

Expected<void> writeAll(int fd, std::string_view bytes, const std::string& what) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return systemError(errno, what);
        if (n == 0) return systemError(EIO, what);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

Expected<std::string> readFile(const fs::path& path) {
    const std::string what = "cannot read " + path.string();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return systemError(errno, what);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return systemError(err, what);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error(Error::Kind::Invalid, what + ": not a file");
    }
    // Read straight into the string: room for the whole file and one byte more, so that the read
    // that finds the end needs no more room; a file that grows while read gets more. (A buffer on
    // the stack would cost a fresh stack page a few kilobytes read, each one a page fault.)
    std::string bytes(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1, '\0');
    std::size_t used = 0;
    while (true) {
        if (used == bytes.size()) bytes.resize(used + std::max<std::size_t>(used, 4096));
        ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return systemError(err, what);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

Expected<void> createPrivateFolder(const fs::path& dir) {
    if (dir.empty()) return {};
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        auto parent = createPrivateFolder(dir.parent_path());
        if (!parent) return parent;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return systemError(errno, "cannot create " + dir.string());
    if (!fs::is_directory(dir, ec))
        return Error(Error::Kind::Invalid, "cannot create " + dir.string() + ": not a folder");
    return {};
}

Expected<void> checkOwnFolder(const fs::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return systemError(errno, "cannot use " + dir.string());
    if (S_ISLNK(st.st_mode)) {
        // A link someone else made could be pointed elsewhere at any time.
        if (st.st_uid != ::getuid())
            return Error(Error::Kind::Permission, "it is a symbolic link that belongs to another user");
        if (::stat(dir.c_str(), &st) != 0) return systemError(errno, "cannot use " + dir.string());
    }
    if (!S_ISDIR(st.st_mode)) return Error(Error::Kind::Invalid, "it is not a folder");
    if (st.st_uid != ::getuid()) return Error(Error::Kind::Permission, "it belongs to another user");
    if (st.st_mode & 022) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return Error(Error::Kind::Permission, std::string("other users may write in it (mode ") + mode + ")");
    }
    return {};
}

void makeOwnerOnly(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || (st.st_mode & 077) == 0) return;
    ::chmod(path.c_str(), st.st_mode & 07700);
}

Expected<FileReplacement> FileReplacement::begin(const fs::path& path, mode_t mode, std::string what) {
    FileReplacement r;
    r.path_ = path;
    r.what_ = what.empty() ? "cannot write " + path.string() : std::move(what);
    std::string tmpl = temporaryTemplate(path.parent_path(), path.filename().string());
    r.fd_ = ::mkstemp(tmpl.data());
    if (r.fd_ < 0) return systemError(errno, r.what_);
    r.temporary_ = tmpl;
    if (::fchmod(r.fd_, mode) != 0) return systemError(errno, r.what_);
    return r;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      what_(std::move(other.what_)),
      fd_(std::exchange(other.fd_, -1)) {
    other.temporary_.clear();
}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
    if (this != &other) {
        drop();
        path_ = std::move(other.path_);
        temporary_ = std::exchange(other.temporary_, {});
        what_ = std::move(other.what_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileReplacement::~FileReplacement() {
    drop();
}

void FileReplacement::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

Expected<void> FileReplacement::write(std::string_view bytes) {
    if (fd_ < 0) return Error(Error::Kind::Io, what_ + ": the file is closed");
    return writeAll(fd_, bytes, what_);
}

Expected<void> FileReplacement::commit() {
    if (fd_ < 0) return Error(Error::Kind::Io, what_ + ": the file is closed");
    Expected<void> done = ::fsync(fd_) == 0 ? Expected<void>() : Expected<void>(systemError(errno, what_));
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && done) done = systemError(errno, what_);
    if (done && std::rename(temporary_.c_str(), path_.c_str()) != 0) done = systemError(errno, what_);
    if (!done) {
        drop();
        return done;
    }
    temporary_.clear();
    syncFolder(path_.parent_path());
    return {};
}

Expected<void> writeFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
    if (auto made = createPrivateFolder(path.parent_path()); !made) return made;
    auto file = FileReplacement::begin(path, mode);
    if (!file) return file.error();
    if (auto written = file->write(bytes); !written) return written;
    return file->commit();
}

Expected<fs::path> writeNewFile(const fs::path& dir, const std::string& stem, const std::string& ext,
                                std::string_view bytes, mode_t mode) {
    if (auto made = createPrivateFolder(dir); !made) return made.error();
    auto nameFor = [&](int n) { return dir / (n == 1 ? stem + ext : stem + "-" + std::to_string(n) + ext); };
    auto tmp = writeTemporary(dir, stem + ext, bytes, mode);
    if (!tmp) return tmp.error();
    // A hard link is made only where no file has the name: the whole file appears at once
    // under a name nobody else holds.
    for (int n = 1; n < 100000; ++n) {
        const fs::path target = nameFor(n);
        if (::link(tmp->c_str(), target.c_str()) == 0) {
            ::unlink(tmp->c_str());
            syncFolder(dir);
            return target;
        }
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV) {
            int err = errno;
            ::unlink(tmp->c_str());
            return systemError(err, "cannot write into " + dir.string());
        }
        break;  // no hard links on this file system: exclusive creation instead
    }
    ::unlink(tmp->c_str());
    for (int n = 1; n < 100000; ++n) {
        const fs::path target = nameFor(n);
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return systemError(errno, "cannot write into " + dir.string());
        const std::string what = "cannot write " + target.string();
        auto done = writeAll(fd, bytes, what);
        if (done && ::fsync(fd) != 0) done = systemError(errno, what);
        if (::close(fd) != 0 && done) done = systemError(errno, what);
        if (!done) {
            ::unlink(target.c_str());
            return done.error();
        }
        return target;
    }
    return Error(Error::Kind::Io, "cannot write into " + dir.string() + ": no free name");
}

Expected<fs::path> moveAside(const fs::path& file) {
    const std::string stamp = formatDate(nowSeconds(), "yyyyMMdd'T'HHmmss");
    std::error_code ec;
    fs::path aside = file;
    aside += ".corrupt-" + stamp;
    for (int n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n) {
        aside = file;
        aside += ".corrupt-" + stamp + "-" + std::to_string(n);
    }
    if (std::rename(file.c_str(), aside.c_str()) != 0)
        return systemError(errno, "cannot move " + file.string() + " aside");
    return aside;
}

namespace {

// Whether the file (or folder) at path was last changed before this process started.
bool olderThanThisProcess(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    auto modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return modified + std::chrono::seconds(1) < kProcessStart;
}

// Whether the process whose id the name of path carries is gone: no such process, or this one
// when path is older than it (an earlier process had the same id).
bool makerGone(std::string_view digits, const fs::path& path) {
    if (!allDigits(digits) || digits.size() > 10) return false;
    const long long pid = std::atoll(std::string(digits).c_str());
    if (pid <= 0 || pid > INT32_MAX) return false;
    if (pid == ::getpid()) return olderThanThisProcess(path);
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// "<pid>-XXXXXX": the process id and mkstemp's six characters; the pid's digits.
std::optional<std::string_view> pidOfSuffix(std::string_view rest) {
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) || !isTemplateSuffix(rest.substr(dash + 1)))
        return std::nullopt;
    return rest.substr(0, dash);
}

}  // namespace

bool isStaleTemporary(const fs::path& file) {
    // ".<name>.tmp-<pid>-XXXXXX", with a name of at least one character.
    const std::string name = file.filename().string();
    const auto marker = name.rfind(kTempMarker);
    if (name.size() < 2 || name[0] != '.' || marker == std::string::npos || marker < 2) return false;
    const auto pid = pidOfSuffix(std::string_view(name).substr(marker + std::strlen(kTempMarker)));
    if (!pid) return false;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return makerGone(*pid, file);
}

std::size_t sweepStaleTemporaries(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (isStaleTemporary(it->path()) && ::unlink(it->path().c_str()) == 0) ++removed;
    return removed;
}

FolderLock::FolderLock(const fs::path& folder) {
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

Expected<fs::path> createRunFolder(const fs::path& parent, const std::string& prefix) {
    if (auto made = createPrivateFolder(parent); !made) return made.error();
    std::string tmpl = (parent / (prefix + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return systemError(errno, "cannot make a folder in " + parent.string());
    return fs::path(tmpl);
}

std::size_t sweepStaleRunFolders(const fs::path& parent) {
    std::size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator it(parent, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        for (const std::string_view prefix : kRunFolderPrefixes) {
            if (name.size() <= prefix.size() + 1 || !name.starts_with(prefix) || name[prefix.size()] != '-') continue;
            const auto pid = pidOfSuffix(std::string_view(name).substr(prefix.size() + 1));
            struct stat st {};
            if (!pid || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !makerGone(*pid, path)) break;
            std::error_code removeError;
            if (fs::remove_all(path, removeError) != static_cast<std::uintmax_t>(-1) && !removeError) ++removed;
            break;
        }
    }
    return removed;
}

}  // namespace platform

namespace platform {

FileStamp fileStamp(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return FileStamp{true,
                     st.st_dev,
                     st.st_ino,
                     st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec),
                     static_cast<long long>(st.st_mtim.tv_nsec)};
}

bool FileStamp::recent() const {
    // File times come from a clock that moves in ticks of a few milliseconds: two seconds is
    // far beyond any tick.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return exists && modifiedSeconds + 2 >= static_cast<long long>(now.tv_sec);
}

}  // namespace platform

namespace platform {

// The readiness of an inotify queue as the kernel marks it in memory shared with the process:
// one io_uring poll (POLLIN) of the queue, set up to mark pending completions in the ring's flags
// (IORING_SETUP_TASKRUN_FLAG). The kernel runs the poll's wake-up inside the call that queues a
// notice, and there either posts the completion or marks it pending, so reading the ring's tail
// and flags after that call has returned tells that something was queued.
//
// The ring keeps its pending work to itself (IORING_SETUP_DEFER_TASKRUN), so the mark is set by
// the first wake-up of this ring. With work queued on the thread's shared list instead, a ring
// is marked only when that list was empty: a second watch of the same thread, woken while the
// first one's work still waits, would stay unmarked until the thread's next system call. Such a
// ring takes and polls only on the thread that made it; on another thread the watch reads its
// queue at every question from the first change it is told of.
class PathWatch::Readiness {
public:
    // The readiness of the queue `fd`, polled from now on; nullptr where the kernel refuses it
    // (io_uring missing or disabled, or too old to keep a ring's work to itself).
    static std::unique_ptr<Readiness> open(int fd) {
        io_uring_params params{};
        params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_TASKRUN_FLAG;
        const long ring = ::syscall(__NR_io_uring_setup, 2, &params);
        if (ring < 0) return nullptr;
        std::unique_ptr<Readiness> ready(new Readiness(static_cast<int>(ring)));
        if (!ready->map(params) || !ready->arm(fd)) return nullptr;
        return ready;
    }
    ~Readiness() {
        // The poll is cancelled and its completion taken before the ring is closed: it holds the
        // queue, which the kernel would otherwise give back only when it has torn the ring down
        // later, so that watches made in turn could run out of queues.
        if (armed_ && onOwner()) {
            io_uring_sqe entry{};
            entry.opcode = IORING_OP_POLL_REMOVE;
            entry.addr = kPollTag;
            entry.user_data = kPollTag + 1;
            submit(entry, IORING_ENTER_GETEVENTS, 1);
        }
        if (sqes_ != MAP_FAILED) ::munmap(sqes_, sqesSize_);
        if (cqRing_ != MAP_FAILED && cqRing_ != sqRing_) ::munmap(cqRing_, cqSize_);
        if (sqRing_ != MAP_FAILED) ::munmap(sqRing_, sqSize_);
        ::close(ring_);
    }
    Readiness(const Readiness&) = delete;
    Readiness& operator=(const Readiness&) = delete;

    // Whether the poll completed (or its completion waits to be posted): read from memory only.
    bool marked() const {
        return (__atomic_load_n(sqFlags_, __ATOMIC_ACQUIRE) & IORING_SQ_TASKRUN) != 0 ||
               __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE) != *cqHead_;
    }
    // Takes the completion (running the kernel's pending work first); false when the ring fails.
    bool take() {
        armed_ = false;
        if (!onOwner() || enter(0, IORING_ENTER_GETEVENTS) < 0) return false;
        __atomic_store_n(cqHead_, __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE), __ATOMIC_RELEASE);
        return true;
    }
    // Polls the queue again (a notice queued meanwhile completes the poll at once).
    bool arm(int fd) {
        if (!onOwner()) return false;
        io_uring_sqe entry{};
        entry.opcode = IORING_OP_POLL_ADD;
        entry.fd = fd;
        entry.poll32_events = POLLIN;
        entry.user_data = kPollTag;
        armed_ = submit(entry, 0, 0) == 1;
        return armed_;
    }

private:
    static constexpr std::uint64_t kPollTag = 1;

    explicit Readiness(int ring) : ring_(ring), owner_(::pthread_self()) {}

    // Whether the calling thread made the ring (the only one the kernel lets take and poll).
    bool onOwner() const { return ::pthread_equal(owner_, ::pthread_self()) != 0; }

    long enter(unsigned submit, unsigned flags, unsigned wait = 0) const {
        long n;
        do n = ::syscall(__NR_io_uring_enter, ring_, submit, wait, flags, nullptr, 0);
        while (n < 0 && errno == EINTR);
        return n;
    }
    // Queues `entry` and hands it to the kernel (waiting for `wait` completions).
    long submit(const io_uring_sqe& entry, unsigned flags, unsigned wait) {
        const unsigned tail = *sqTail_;
        const unsigned slot = tail & sqMask_;
        sqes_[slot] = entry;
        sqArray_[slot] = slot;
        __atomic_store_n(sqTail_, tail + 1, __ATOMIC_RELEASE);
        return enter(1, flags, wait);
    }

    bool map(const io_uring_params& p) {
        sqSize_ = p.sq_off.array + p.sq_entries * sizeof(unsigned);
        cqSize_ = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
        const bool single = (p.features & IORING_FEAT_SINGLE_MMAP) != 0;
        if (single) sqSize_ = cqSize_ = std::max(sqSize_, cqSize_);
        sqRing_ =
            ::mmap(nullptr, sqSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_, IORING_OFF_SQ_RING);
        if (sqRing_ == MAP_FAILED) return false;
        cqRing_ = single ? sqRing_
                         : ::mmap(nullptr, cqSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_,
                                  IORING_OFF_CQ_RING);
        if (cqRing_ == MAP_FAILED) return false;
        sqesSize_ = p.sq_entries * sizeof(io_uring_sqe);
        void* sqes =
            ::mmap(nullptr, sqesSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_, IORING_OFF_SQES);
        if (sqes == MAP_FAILED) return false;
        sqes_ = static_cast<io_uring_sqe*>(sqes);
        auto* sq = static_cast<char*>(sqRing_);
        auto* cq = static_cast<char*>(cqRing_);
        sqTail_ = reinterpret_cast<unsigned*>(sq + p.sq_off.tail);
        sqMask_ = *reinterpret_cast<unsigned*>(sq + p.sq_off.ring_mask);
        sqArray_ = reinterpret_cast<unsigned*>(sq + p.sq_off.array);
        sqFlags_ = reinterpret_cast<unsigned*>(sq + p.sq_off.flags);
        cqHead_ = reinterpret_cast<unsigned*>(cq + p.cq_off.head);
        cqTail_ = reinterpret_cast<unsigned*>(cq + p.cq_off.tail);
        return true;
    }

    int ring_;
    pthread_t owner_;
    bool armed_ = false;  // a poll submitted whose completion has not been taken
    void* sqRing_ = MAP_FAILED;
    void* cqRing_ = MAP_FAILED;
    io_uring_sqe* sqes_ = static_cast<io_uring_sqe*>(MAP_FAILED);
    std::size_t sqSize_ = 0, cqSize_ = 0, sqesSize_ = 0;
    unsigned* sqTail_ = nullptr;
    unsigned sqMask_ = 0;
    unsigned* sqArray_ = nullptr;
    unsigned* sqFlags_ = nullptr;
    unsigned* cqHead_ = nullptr;
    unsigned* cqTail_ = nullptr;
};

PathWatch::PathWatch() = default;

PathWatch::~PathWatch() {
    stop();
}

bool PathWatch::watch(const std::vector<std::filesystem::path>& paths) {
    stop();
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    constexpr uint32_t kSelf = IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB;
    constexpr uint32_t kContents =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | kSelf;
    for (const auto& path : paths) {
        std::filesystem::path watched = path;
        uint32_t mask = kContents;
        std::error_code ec;
        while (!std::filesystem::exists(watched, ec) && watched.has_relative_path()) {
            watched = watched.parent_path();
            mask = IN_CREATE | IN_MOVED_TO | kSelf;
        }
        if (::inotify_add_watch(fd_, watched.c_str(), mask) < 0) {
            stop();
            return false;
        }
    }
    // Polled once the watches are in place: a notice queued from then on marks the readiness.
    if (!refuseReady_) ready_ = Readiness::open(fd_);
    return true;
}

bool PathWatch::drain() const {
    alignas(inotify_event) char events[4096];
    const ssize_t n = ::read(fd_, events, sizeof events);
    if (n > 0) {
        // The rest of the queue is of no further interest.
        while (::read(fd_, events, sizeof events) > 0) {}
        return true;
    }
    return n < 0 && errno != EAGAIN && errno != EINTR;
}

bool PathWatch::changed() const {
    if (fd_ < 0) return true;
    if (!ready_) return drain();
    if (!ready_->marked()) return false;
    // The queue is emptied before the poll is set again, so that a notice queued after the
    // emptying completes the new poll.
    drain();
    if (!ready_->take() || !ready_->arm(fd_)) ready_.reset();  // from now on the queue is read each time
    return true;
}

void PathWatch::stop() {
    ready_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
