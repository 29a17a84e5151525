#pragma once
// Reads that fail as they do on a failing disk, in the test programs that use this: while the
// object lives, a read of a file that the test chooses by its path (through the C library's read,
// pread and sendfile, which this stands in for) that reaches byte `from` or beyond fails with `error`.
// Other reads, and every read once the object has gone, are made as usual.
//
//   FailingReads failing([&](const std::string& path) { return path == photo; }, 4096);
//   auto image = platform::loadImage(photo);  // its header reads, its pixels do not
#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <string>

namespace tesmora::test {

class FailingReads {
public:
    FailingReads(std::function<bool(const std::string& path)> chosen, off_t from, int error = EIO);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
};

// The path of an open file, as the system tells it ("" when it does not).
std::string pathOfOpenFile(int fd);

}  // namespace tesmora::test
