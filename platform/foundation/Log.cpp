#include "platform/foundation/Log.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

#include "platform/foundation/Text.h"

namespace platform {

bool logEnabled() {
    const char* v = std::getenv("TESMORA_LOG");
    return !(v && std::strcmp(v, "quiet") == 0);
}

void log(std::string_view message) {
    if (!logEnabled()) return;
    static std::mutex m;
    std::lock_guard lock(m);
    // Messages carry outside text (a service's error, an address): shown as the screens show it.
    std::cerr << "tesmora: " << printableText(message) << '\n';
}

}  // namespace platform
