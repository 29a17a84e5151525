#pragma once
// The code-reading library (zxing-cpp), opened on first use: whether it can be used.
#include <optional>
#include <string>

namespace platform {

// Opens the library when it is not yet and finds every function of it the program calls; the
// reason, fit to show, when the library cannot be loaded or lacks one of them (a reader given
// no library reads nothing, which would pass for a picture without a code).
std::optional<std::string> codeReaderUnavailable();

}  // namespace platform
