#pragma once
// JSON text read from files and peers: parsed with a limit on how deeply values may nest, so a
// damaged or hostile file cannot exhaust the stack of whoever walks the result.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Expected.h"

namespace platform {

inline constexpr int kMaxJsonDepth = 64;

// The parsed value; Error::Kind::Corrupt for text that is not JSON or nests deeper than maxDepth
// arrays and objects.
Expected<nlohmann::json> parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// The value of a key of a JSON object as text: a string as it is, an integer in decimal; nothing
// for a value of another kind, a missing key or a JSON value that is not an object.
std::optional<std::string> jsonText(const nlohmann::json& object, const char* key);

}  // namespace platform
