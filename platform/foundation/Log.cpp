#include "platform/foundation/Log.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

namespace platform {

bool logEnabled() {
    const char* v = std::getenv("TESMORA_LOG");
    return !(v && std::strcmp(v, "quiet") == 0);
}

void log(std::string_view message) {
    if (!logEnabled()) return;
    static std::mutex m;
    std::lock_guard lock(m);
    std::cerr << "tesmora: " << message << '\n';
}

}  // namespace platform
