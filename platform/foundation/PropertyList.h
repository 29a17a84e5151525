#pragma once
// Property lists (XML or binary) through libplist.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

std::optional<Value> readPropertyList(const std::filesystem::path& path);
std::optional<Value> parsePropertyList(std::string_view bytes);
// XML form of a value.
std::string propertyListXml(const Value& value);

}  // namespace platform
