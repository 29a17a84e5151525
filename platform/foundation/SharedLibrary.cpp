/*
 * Opens each optional library lazily and resolves its functions, keeping the first failure. load
 * runs dlopen once per instance through call_once; symbol calls load before dlsym. fail stores
 * only the first reason under the mutex and logs it, and error returns it. sharedLibrary holds one
 * static instance per Library value, so all callers share one handle and one failure record.
 */
#include "platform/foundation/SharedLibrary.h"

#include "platform/foundation/Log.h"

namespace platform {

void SharedLibrary::fail(std::string why) {
    {
        std::lock_guard lock(mutex_);
        // Later failures, such as a second missing name, are neither stored nor logged, so error()
        // reports the earliest.
        if (!error_.empty()) return;  // said once
        error_ = why;
    }
    log(why);
}

bool SharedLibrary::load() {
    std::call_once(opened_, [this] {
        // RTLD_NOW resolves every symbol at open, so a missing dependency fails here rather than
        // at a later call.
        handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = ::dlerror();
            fail(std::string("cannot load the library ") + soname_ + ": " + (why ? why : "not found"));
        }
    });
    return handle_ != nullptr;
}

void* SharedLibrary::symbol(const char* name) {
    if (!load()) return nullptr;
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address) fail(std::string("the library ") + soname_ + " has no " + name);
    return address;
}

std::string SharedLibrary::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

SharedLibrary& sharedLibrary(Library which) {
    // The file names the loader looks for come from the build, which reads them from the
    // libraries it was configured with.
    static SharedLibrary curl(TESMORA_SONAME_CURL), gumbo(TESMORA_SONAME_GUMBO), v4l2(TESMORA_SONAME_V4L2),
        plist(TESMORA_SONAME_PLIST), minizip(TESMORA_SONAME_MINIZIP), nettle(TESMORA_SONAME_NETTLE),
        cairo(TESMORA_SONAME_CAIRO), qrencode(TESMORA_SONAME_QRENCODE), zxing(TESMORA_SONAME_ZXING);
    switch (which) {
    case Library::Curl: return curl;
    case Library::Gumbo: return gumbo;
    case Library::V4L2: return v4l2;
    case Library::Plist: return plist;
    case Library::Minizip: return minizip;
    case Library::Nettle: return nettle;
    case Library::Cairo: return cairo;
    case Library::Qrencode: return qrencode;
    case Library::ZXing: return zxing;
    }
    // Reached only for a value outside the enum's named ones.
    return curl;
}

std::optional<std::string> libraryUnavailable(Library which) {
    SharedLibrary& library = sharedLibrary(which);
    if (library.load()) return std::nullopt;
    return library.error();
}

bool SharedLibrary::isLoaded() const {
    // RTLD_NOLOAD gives a handle only when the library is already mapped and loads nothing; that
    // handle adds a reference, which dlclose takes back.
    void* handle = ::dlopen(soname_, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

}  // namespace platform
