#pragma once
// Property lists (XML or binary) through libplist.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

std::optional<Value> readPropertyList(const std::filesystem::path& path);
// The plain XML form is read by hand (see parsePlainXmlPropertyList), everything else by
// libplist, which is then opened: the settings schemas a launch reads cost no library.
std::optional<Value> parsePropertyList(std::string_view bytes);
// The plain XML form alone, as libplist reads it: a <plist> holding dictionaries, arrays,
// strings, decimal integers, reals and booleans, with the five named entities, after an XML
// declaration. None when the text holds anything else (data, dates, comments, CDATA, character
// references, carriage returns, text that is not UTF-8 ...), for libplist to read.
std::optional<Value> parsePlainXmlPropertyList(std::string_view bytes);
// What libplist reads of the bytes (every form).
std::optional<Value> parsePropertyListWithLibplist(std::string_view bytes);
// XML form of a value.
std::string propertyListXml(const Value& value);

}  // namespace platform
