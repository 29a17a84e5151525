#pragma once
// Libraries that only some commands need (the HTTP client, the HTML parser, the camera, property
// lists, zip, ciphers, drawing, the QR encoder and the code reader) are opened when first used
// instead of by the loader at start, so a run that never needs them does not pay for mapping them
// and everything they pull in.
//
// Each such library has one file of entry points that carry the library's own names and
// signatures and forward to the real functions, found on first call. When the library or one of
// its functions cannot be found, the reason is logged once and the entry point answers the
// library's own failure value (a null object, an error code), which the platform's wrappers
// already report as a failed operation.
#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>

namespace platform {

class SharedLibrary {
public:
    // `soname` is the file the dynamic loader looks for ("libcurl.so.4").
    explicit constexpr SharedLibrary(const char* soname) : soname_(soname) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library on the first call; true when it is loaded.
    bool load();
    // A function or object of the library; null when the library or the name is missing.
    void* symbol(const char* name);
    // Why the library or a name of it could not be had ("" when nothing failed).
    std::string error() const;
    const char* soname() const { return soname_; }

    // Whether the library is loaded in this process (opened here or by anything else).
    bool isLoaded() const;

private:
    void fail(std::string why);

    const char* soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    mutable std::mutex mutex_;
    std::string error_;
};

// The libraries opened on first use.
enum class Library { Curl, Gumbo, V4L2, Plist, Minizip, Nettle, Cairo, Qrencode, ZXing };
SharedLibrary& sharedLibrary(Library which);
// Opens the library when it is not yet; the reason, fit to show, when it cannot be loaded. A
// wrapper whose library answers nothing useful on failure (a cipher writes no output) asks this
// before its first call.
std::optional<std::string> libraryUnavailable(Library which);

// The function `name` of the library with the type F, found once per call site.
template <typename F>
F* libraryFunction(SharedLibrary& library, const char* name) {
    return reinterpret_cast<F*>(library.symbol(name));
}

}  // namespace platform

// The symbol name of an entry point, after the library's own header has renamed it (Nettle's
// headers turn base64_encode_raw into nettle_base64_encode_raw, say).
#define TESMORA_LIBRARY_NAME_(name) #name
#define TESMORA_LIBRARY_NAME(name) TESMORA_LIBRARY_NAME_(name)

// Defines the entry point `name` with the given return type, parameters and arguments that calls
// the library's function of that name, or answers `fallback` when it cannot be had. The function
// is looked up once.
#define TESMORA_LIBRARY_FUNCTION(library, ret, name, params, args, fallback)                                      \
    extern "C" ret name params {                                                                                  \
        using Function = ret params;                                                                              \
        static Function* const real = ::platform::libraryFunction<Function>(library, TESMORA_LIBRARY_NAME(name)); \
        if (!real) return fallback;                                                                               \
        return real args;                                                                                         \
    }
// The same for a function without a result.
#define TESMORA_LIBRARY_PROCEDURE(library, name, params, args)                                                    \
    extern "C" void name params {                                                                                 \
        using Function = void params;                                                                             \
        static Function* const real = ::platform::libraryFunction<Function>(library, TESMORA_LIBRARY_NAME(name)); \
        if (real) real args;                                                                                      \
    }
