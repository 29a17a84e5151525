/*
 * Converts a property-list value between its kinds in the platform's manner and gives typed read
 * access to its contents. Each conversion switches on the variant's index. Strings go through
 * strtod or strtoll, so only their leading number counts, and "yes"/"true" (trimmed, any case)
 * read as true or 1. A const read of the wrong kind returns a reference to a shared empty static,
 * while the non-const accessors first replace the value with an empty container.
 */
#include "platform/foundation/Value.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/foundation/Text.h"

namespace platform {

namespace {
// Returned by reference from the const accessors when the value holds another kind; being static,
// these references stay valid for the whole program.
const Data kEmptyData;
const ValueArray kEmptyArray;
const ValueDictionary kEmptyDictionary;

// Leading number of a text, as the platform reads it (white space, sign, digits, fraction).
double leadingNumber(const std::string& s) {
    const char* p = s.c_str();
    char* end = nullptr;
    // strtod skips leading white space and stops at the first character it cannot use: "12abc"
    // gives 12, while "abc" leaves end at p and gives 0, as does text that parses as NaN.
    double d = std::strtod(p, &end);
    if (end == p || std::isnan(d)) return 0;
    return d;
}
}  // namespace

Value Value::date(double secondsSince1970) {
    Value v;
    v.v_ = DateValue{secondsSince1970};
    return v;
}

bool Value::asBool() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<long long>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0;
    case Type::String: {
        std::string t = trimWhitespaceAndNewlines(std::get<std::string>(v_));
        if (equalsIgnoreCase(t, "yes") || equalsIgnoreCase(t, "true")) return true;
        // Other text is true only when its leading number is nonzero: " 2x" is true, while "0.0"
        // and "no" give 0 and so false.
        return leadingNumber(t) != 0;
    }
    default: return false;
    }
}

long long Value::asInteger() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<long long>(v_);
    case Type::Real: {
        double d = std::get<double>(v_);
        if (std::isnan(d)) return 0;
        // Doubles at or beyond about ±9.2e18 are clamped rather than cast, because converting a
        // double outside the long long range is undefined behaviour; 1e19 gives INT64_MAX.
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<long long>(d);
    }
    case Type::String: {
        const std::string& s = std::get<std::string>(v_);
        char* end = nullptr;
        long long i = std::strtoll(s.c_str(), &end, 10);
        // strtoll stops at a '.' or an exponent, so such text is read again as a double and
        // truncated through the Real case: "3.9" gives 3 and "2e3" gives 2000.
        if (end != s.c_str() && (*end == '.' || *end == 'e' || *end == 'E')) return Value(leadingNumber(s)).asInteger();
        if (equalsIgnoreCase(trimWhitespaceAndNewlines(s), "yes") ||
            equalsIgnoreCase(trimWhitespaceAndNewlines(s), "true"))
            return 1;
        // Any other text gives strtoll's result, which is 0 when no digits lead.
        return i;
    }
    default: return 0;
    }
}

double Value::asReal() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return static_cast<double>(std::get<long long>(v_));
    case Type::Real: return std::get<double>(v_);
    case Type::String: {
        const std::string& s = std::get<std::string>(v_);
        std::string t = trimWhitespaceAndNewlines(s);
        if (equalsIgnoreCase(t, "yes") || equalsIgnoreCase(t, "true")) return 1;
        return leadingNumber(s);
    }
    case Type::Date: return std::get<DateValue>(v_).seconds;
    default: return 0;
    }
}

std::string Value::asString() const {
    switch (type()) {
    case Type::String: return std::get<std::string>(v_);
    case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
    case Type::Integer: return std::to_string(std::get<long long>(v_));
    case Type::Real: {
        // The shortest text that reads back the same value.
        for (int p = 1; p <= 17; ++p) {
            std::ostringstream t;
            // The classic locale keeps the decimal point a '.' whatever the global C++ locale is.
            t.imbue(std::locale::classic());
            t.precision(p);
            t << std::get<double>(v_);
            if (p == 17 || std::strtod(t.str().c_str(), nullptr) == std::get<double>(v_)) return t.str();
        }
        return {};
    }
    default: return "";
    }
}

const Data& Value::asData() const {
    return isData() ? std::get<Data>(v_) : kEmptyData;
}
double Value::asDate() const {
    return isDate() ? std::get<DateValue>(v_).seconds : 0;
}
const ValueArray& Value::asArray() const {
    return isArray() ? std::get<ValueArray>(v_) : kEmptyArray;
}
const ValueDictionary& Value::asDictionary() const {
    return isDictionary() ? std::get<ValueDictionary>(v_) : kEmptyDictionary;
}
ValueArray& Value::asArray() {
    // Any other kind of value is discarded so that the caller can fill the container in place; for
    // example, an integer becomes an empty array.
    if (!isArray()) v_ = ValueArray{};
    return std::get<ValueArray>(v_);
}
ValueDictionary& Value::asDictionary() {
    if (!isDictionary()) v_ = ValueDictionary{};
    return std::get<ValueDictionary>(v_);
}

const Value* Value::find(const std::string& key) const {
    if (!isDictionary()) return nullptr;
    const auto& d = std::get<ValueDictionary>(v_);
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

bool Value::operator==(const Value& other) const {
    // std::variant compares the index first, so the kinds must match: integer 1 and real 1.0 are
    // unequal, and dates compare by their seconds.
    return v_ == other.v_;
}

}  // namespace platform
