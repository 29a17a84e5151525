// libv4l2, opened on first use (see SharedLibrary.h): the calls of the webcam frame source. A
// function of libv4l2 used anywhere in the application needs its line here.
#include <libv4l2.h>

#include <cerrno>
#include <cstdarg>

#include "platform/foundation/SharedLibrary.h"

#define v4l2 ::platform::sharedLibrary(::platform::Library::V4L2)

namespace {

// The failure answer of the file-descriptor calls.
int unavailable() {
    errno = ENOSYS;
    return -1;
}

}  // namespace

TESMORA_LIBRARY_FUNCTION(v4l2, int, v4l2_fd_open, (int fd, int flags), (fd, flags), unavailable())
TESMORA_LIBRARY_FUNCTION(v4l2, int, v4l2_close, (int fd), (fd), unavailable())
TESMORA_LIBRARY_FUNCTION(v4l2, ssize_t, v4l2_read, (int fd, void* buffer, size_t n), (fd, buffer, n), unavailable())

// The request's argument is always a pointer to the request's structure.
extern "C" int v4l2_ioctl(int fd, unsigned long int request, ...) {
    using Function = int(int, unsigned long int, ...);
    static Function* const real = platform::libraryFunction<Function>(v4l2, "v4l2_ioctl");
    if (!real) return unavailable();
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    return real(fd, request, argument);
}
