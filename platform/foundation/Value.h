#pragma once
// A property-list value: null, bool, integer, real, string, data, date, array or dictionary.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

class Value;
using ValueArray = std::vector<Value>;
using ValueDictionary = std::map<std::string, Value>;
using Data = std::vector<uint8_t>;

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Value(T i) : v_(static_cast<long long>(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(ValueArray a) : v_(std::move(a)) {}
    Value(ValueDictionary d) : v_(std::move(d)) {}
    // A date: seconds since 1970.
    static Value date(double secondsSince1970);

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Conversions in the platform's manner: numbers convert among themselves; a string gives
    // its leading number ("YES"/"true" give true); anything else gives 0 / false.
    bool asBool() const;
    long long asInteger() const;
    double asReal() const;
    double asDouble() const { return asReal(); }
    // The string itself; a number gives its decimal text; anything else gives "".
    std::string asString() const;
    // Empty when the value is not of that type.
    const Data& asData() const;
    double asDate() const;  // 0 when not a date
    const ValueArray& asArray() const;
    const ValueDictionary& asDictionary() const;
    ValueArray& asArray();            // turns the value into an empty array when it is not one
    ValueDictionary& asDictionary();  // likewise for a dictionary

    // Dictionary member or nullptr.
    const Value* find(const std::string& key) const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    struct DateValue {
        double seconds = 0;
        bool operator==(const DateValue&) const = default;
    };
    std::variant<std::monostate, bool, long long, double, std::string, Data, DateValue, ValueArray, ValueDictionary> v_;
};

}  // namespace platform
