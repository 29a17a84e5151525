#include "tests/support/FailingReads.h"

#include <dlfcn.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>

namespace {

std::mutex gMutex;
std::function<bool(const std::string&)> gChosen;  // empty: no read fails
off_t gFrom = 0;
int gError = EIO;

// Whether the read of `count` bytes at `offset` of the open file is to fail.
bool fails(int fd, off_t offset, size_t count) {
    std::lock_guard lock(gMutex);
    if (!gChosen || offset + static_cast<off_t>(count) <= gFrom) return false;
    return gChosen(tesmora::test::pathOfOpenFile(fd));
}

template <typename Function>
Function* cLibrary(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// What the C library's function answers, unless the read is to fail: then -1 and the error.
template <typename Function, typename... Args>
ssize_t readOrFail(Function* real, int fd, off_t offset, size_t count, Args... args) {
    if (fails(fd, offset, count)) {
        errno = gError;
        return -1;
    }
    return real(args...);
}

}  // namespace

// The C library's reads at an offset, and its copies from one file to another, in the test
// programs that use FailingReads.
extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static auto* const real = cLibrary<ssize_t(int, void*, size_t, off_t)>("pread");
    return readOrFail(real, fd, offset, count, fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    static auto* const real = cLibrary<ssize_t(int, void*, size_t, off64_t)>("pread64");
    return readOrFail(real, fd, offset, count, fd, buffer, count, offset);
}

// A plain read counts from where the file's offset stands.
extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    static auto* const real = cLibrary<ssize_t(int, void*, size_t)>("read");
    return readOrFail(real, fd, ::lseek(fd, 0, SEEK_CUR), count, fd, buffer, count);
}

extern "C" ssize_t sendfile(int out, int in, off_t* offset, size_t count) noexcept {
    static auto* const real = cLibrary<ssize_t(int, int, off_t*, size_t)>("sendfile");
    return readOrFail(real, in, offset ? *offset : ::lseek(in, 0, SEEK_CUR), count, out, in, offset, count);
}

extern "C" ssize_t sendfile64(int out, int in, off64_t* offset, size_t count) noexcept {
    static auto* const real = cLibrary<ssize_t(int, int, off64_t*, size_t)>("sendfile64");
    return readOrFail(real, in, offset ? *offset : ::lseek(in, 0, SEEK_CUR), count, out, in, offset, count);
}

namespace tesmora::test {

FailingReads::FailingReads(std::function<bool(const std::string& path)> chosen, off_t from, int error) {
    std::lock_guard lock(gMutex);
    gChosen = std::move(chosen);
    gFrom = from;
    gError = error;
}

FailingReads::~FailingReads() {
    std::lock_guard lock(gMutex);
    gChosen = nullptr;
}

std::string pathOfOpenFile(int fd) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return {};
    target[n] = '\0';
    return target;
}

}  // namespace tesmora::test
