#pragma once
// Diagnostic log to standard error; quiet when TESMORA_LOG=quiet. Never log a secret or a
// code's contents.
#include <string_view>

namespace platform {

void log(std::string_view message);
bool logEnabled();

}  // namespace platform
