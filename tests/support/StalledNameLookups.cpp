#include "tests/support/StalledNameLookups.h"

#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kStalledDomain = ".stalled.test";

std::mutex gMutex;
std::condition_variable gChanged;
bool gArmed = false;
int gRunning = 0;
int gBegun = 0;

bool isStalled(const char* node) {
    if (!node) return false;
    const std::size_t length = std::strlen(node);
    const std::size_t suffix = std::strlen(kStalledDomain);
    return length > suffix && ::strcasecmp(node + length - suffix, kStalledDomain) == 0;
}

}  // namespace

// The C library's lookup, in the test programs that use StalledNameLookups: those of the network
// library's resolver threads, of the program and of the test alike come here.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    // A lookup of numbers only asks no name server either.
    if (!isStalled(node) || (hints && (hints->ai_flags & AI_NUMERICHOST))) return real(node, service, hints, res);
    // Never asked of a real name server.
    std::unique_lock lock(gMutex);
    if (!gArmed) return EAI_NONAME;
    ++gRunning;
    ++gBegun;
    gChanged.wait_for(lock, std::chrono::duration<double>(tesmora::test::StalledNameLookups::kGiveUpSeconds),
                      [] { return !gArmed; });
    --gRunning;
    gChanged.notify_all();
    return EAI_AGAIN;
}

namespace tesmora::test {

StalledNameLookups::StalledNameLookups() {
    std::lock_guard lock(gMutex);
    gArmed = true;
    gBegun = 0;
}

StalledNameLookups::~StalledNameLookups() {
    std::unique_lock lock(gMutex);
    gArmed = false;
    gChanged.notify_all();
    gChanged.wait(lock, [] { return gRunning == 0; });
}

int StalledNameLookups::running() const {
    std::lock_guard lock(gMutex);
    return gRunning;
}

int StalledNameLookups::begun() const {
    std::lock_guard lock(gMutex);
    return gBegun;
}

}  // namespace tesmora::test
