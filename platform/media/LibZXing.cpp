// zxing-cpp, opened on first use (see platform/foundation/SharedLibrary.h): only reading a code
// needs it, so making a code or `--version` neither maps it nor resolves its symbols nor runs its
// start-up tables. Its interface is C++: each entry point below has the signature its header
// declares and forwards to the library's function of the same mangled name, a member function
// taking its object as the first argument (the Itanium C++ ABI's convention). Everything else the
// application uses of the library (ImageView, DecodeHints, the Result's fields) is inline in the
// headers. A function of zxing-cpp that the program calls out of line needs its line here: the
// build of the program fails on the undefined symbol until it has one.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>

#include <stdexcept>

#include "platform/media/LibZXing.h"

#include "platform/foundation/SharedLibrary.h"

namespace {

template <typename F>
F* zxingFunction(const char* mangledName) {
    return ::platform::libraryFunction<F>(::platform::sharedLibrary(::platform::Library::ZXing), mangledName);
}

// The functions below, by their mangled names.
constexpr const char* kReadBarcode = "_ZN5ZXing11ReadBarcodeERKNS_9ImageViewERKNS_11DecodeHintsE";
constexpr const char* kReadBarcodes = "_ZN5ZXing12ReadBarcodesERKNS_9ImageViewERKNS_11DecodeHintsE";
constexpr const char* kUtf8 = "_ZNK5ZXing6Result4utf8B5cxx11Ev";
constexpr const char* kBytes = "_ZNK5ZXing6Result5bytesEv";
constexpr const char* kHasECI = "_ZNK5ZXing6Result6hasECIEv";
constexpr const char* kBytesECI = "_ZNK5ZXing6Result8bytesECIEv";

}  // namespace

namespace platform {

std::optional<std::string> codeReaderUnavailable() {
    SharedLibrary& library = sharedLibrary(Library::ZXing);
    if (!library.load()) return library.error();
    for (const char* name : {kReadBarcode, kReadBarcodes, kUtf8, kBytes, kHasECI, kBytesECI})
        if (!library.symbol(name)) return std::string("the library ") + library.soname() + " has no " + name;
    return std::nullopt;
}

}  // namespace platform

namespace ZXing {

Result ReadBarcode(const ImageView& buffer, const DecodeHints& hints) {
    static auto* const real = zxingFunction<Result(const ImageView&, const DecodeHints&)>(kReadBarcode);
    // Not even an empty Result can be made without the library (its parts' constructors are the
    // library's): the failure is thrown, as the library's own failures are.
    if (!real) throw std::runtime_error(::platform::sharedLibrary(::platform::Library::ZXing).error());
    return real(buffer, hints);
}

Results ReadBarcodes(const ImageView& buffer, const DecodeHints& hints) {
    static auto* const real = zxingFunction<Results(const ImageView&, const DecodeHints&)>(kReadBarcodes);
    if (!real) return {};
    return real(buffer, hints);
}

std::string Result::utf8() const {
    static auto* const real = zxingFunction<std::string(const Result*)>(kUtf8);
    if (!real) return {};
    return real(this);
}

const ByteArray& Result::bytes() const {
    static auto* const real = zxingFunction<const ByteArray&(const Result*)>(kBytes);
    if (!real) {
        static const ByteArray none;
        return none;
    }
    return real(this);
}

bool Result::hasECI() const {
    static auto* const real = zxingFunction<bool(const Result*)>(kHasECI);
    if (!real) return false;
    return real(this);
}

ByteArray Result::bytesECI() const {
    static auto* const real = zxingFunction<ByteArray(const Result*)>(kBytesECI);
    if (!real) return {};
    return real(this);
}

}  // namespace ZXing
