#pragma once
// Values of a managed object's attributes and their ordering, which follows SQLite's
// (null < numbers < text; text compared byte-wise).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace platform::data {

using AttributeValue = std::variant<std::monostate, std::string, double, int64_t, bool>;

inline bool isNull(const AttributeValue& v) {
    return std::holds_alternative<std::monostate>(v);
}
inline bool isNumber(const AttributeValue& v) {
    return std::holds_alternative<double>(v) || std::holds_alternative<int64_t>(v) || std::holds_alternative<bool>(v);
}
double numberOf(const AttributeValue& v);  // 0 for null and text

// -1, 0, 1 in the store's sort order.
int compareValues(const AttributeValue& a, const AttributeValue& b);
// Equality as the store's "=" sees it (numbers compared numerically; null equals only null).
bool valuesEqual(const AttributeValue& a, const AttributeValue& b);

std::optional<std::string> stringValue(const AttributeValue& v);
std::optional<double> doubleValue(const AttributeValue& v);
std::optional<bool> boolValue(const AttributeValue& v);

}  // namespace platform::data
