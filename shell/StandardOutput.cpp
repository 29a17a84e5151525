#include "shell/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>

namespace tesmora::shell {

namespace {

std::mutex gMutex;
std::optional<std::string> gFailure;
bool gReported = false;

void noteFailure(int reason) {
    std::lock_guard lock(gMutex);
    if (!gFailure)
        gFailure = std::string("cannot write standard output") +
                   (reason != 0 ? std::string(": ") + std::strerror(reason) : "");
}

// Hands every character to the C library's standard output (which buffers as it does for a
// terminal or a file) and notes the first write that fails, with its reason.
class CheckedStandardOutput : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        errno = 0;
        if (std::fputc(traits_type::to_char_type(c), stdout) == EOF) return failed();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        errno = 0;
        const std::size_t written = std::fwrite(s, 1, static_cast<std::size_t>(n), stdout);
        if (written < static_cast<std::size_t>(n)) failed();
        return static_cast<std::streamsize>(written);
    }
    int sync() override {
        errno = 0;
        if (std::fflush(stdout) != 0) {
            failed();
            return -1;
        }
        return 0;
    }

private:
    int_type failed() {
        noteFailure(errno);
        return traits_type::eof();
    }
};

}  // namespace

void keepOutputFailures() {
    static CheckedStandardOutput buffer;
    std::cout.rdbuf(&buffer);
}

bool outputWritten(std::ostream& out) {
    errno = 0;
    // A stream already failed does not flush again: the C library's standard output is.
    out.flush();
    bool written = static_cast<bool>(out);
    if (&out == &std::cout) {
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            written = false;
            if (errno != 0) noteFailure(errno);
        }
    }
    if (!written) noteFailure(0);  // the reason was kept when it happened, where it could be
    return written;
}

std::optional<std::string> outputFailure() {
    std::lock_guard lock(gMutex);
    return gFailure;
}

void outputFailureReported() {
    std::lock_guard lock(gMutex);
    gReported = true;
}

std::optional<std::string> unreportedOutputFailure() {
    std::lock_guard lock(gMutex);
    if (gReported) return std::nullopt;
    return gFailure;
}

}  // namespace tesmora::shell
