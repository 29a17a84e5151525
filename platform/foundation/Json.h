#pragma once
// JSON values, and the JSON text of files and peers.
//
// Json is the platform's own value: null, a boolean, a number (a signed or an unsigned integer,
// or a float), a text, an array or an object (keys in sorted order). Its operations are named and
// behave as those of the JSON library (nlohmann/json), so that code reads the same; the library
// itself is used by Json.cpp alone, which reads and writes the text: its header and templates are
// heavy, and every file that included it paid for them.
//
//   platform::Json j = {{"type", "event"}, {"time", 12.5}};  // an object: a list of [key, value]
//   j["tags"].push_back("new");                               // a null member becomes an array
//   auto parsed = platform::parseJson(text);                  // Expected<Json>
//   if (parsed && parsed->is_object()) use(parsed->value("type", ""));
//   std::string text = j.dump(2);
//
// Reading a value as a kind it is not (get<std::string>() of a number, value() of a key whose
// value is of another kind, operator[] with a key on an array) throws JsonTypeError, as the
// library does; a missing key read through a const object reads as null.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Expected.h"

namespace platform {

// A JSON value used as a kind it is not.
class JsonTypeError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class Json {
public:
    enum class value_t : std::uint8_t {
        null,
        boolean,
        number_integer,
        number_unsigned,
        number_float,
        string,
        array,
        object,
    };
    // What dump() does with a text that is not UTF-8: throws JsonTypeError (strict), writes
    // U+FFFD for each bad byte (replace), or leaves the bad bytes out (ignore).
    enum class error_handler_t { strict, replace, ignore };
    using array_t = std::vector<Json>;
    using object_t = std::map<std::string, Json, std::less<>>;

    template <bool Const>
    class Iterator;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    Json() noexcept = default;
    // Copies and moves are made in Json.cpp (the variant's, inlined everywhere, cost every file
    // that copies a value).
    Json(const Json& other);
    Json(Json&& other) noexcept;
    Json& operator=(const Json& other);
    Json& operator=(Json&& other) noexcept;
    ~Json();
    Json(std::nullptr_t) noexcept {}
    Json(bool b) noexcept : value_(b) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && std::is_signed_v<T>) Json(T n)
    noexcept : value_(static_cast<std::int64_t>(n)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && std::is_unsigned_v<T>) Json(T n)
    noexcept : value_(static_cast<std::uint64_t>(n)) {}
    template <std::floating_point T>
    Json(T d) noexcept : value_(static_cast<double>(d)) {}
    Json(const char* s) : value_(std::string(s)) {}
    Json(std::string s) : value_(std::move(s)) {}
    Json(std::string_view s) : value_(std::string(s)) {}
    Json(array_t a) : value_(std::move(a)) {}
    Json(object_t o) : value_(std::move(o)) {}
    // An array of the values of a list.
    template <typename T>
    requires(!std::same_as<T, Json> && std::constructible_from<Json, const T&>) Json(const std::vector<T>& list)
        : value_(array_t(list.begin(), list.end())) {}
    // A list of values: an object when every element is an array of two whose first is a text
    // ({{"key", value}, ...}), else an array. (So Json{x} is an array holding x.)
    Json(std::initializer_list<Json> init);

    // An array or an object (of [key, value] pairs; anything else is JsonTypeError).
    static Json array(std::initializer_list<Json> init = {});
    static Json object(std::initializer_list<Json> init = {});

    value_t type() const noexcept { return static_cast<value_t>(value_.index()); }
    bool is_null() const noexcept { return type() == value_t::null; }
    bool is_boolean() const noexcept { return type() == value_t::boolean; }
    bool is_number() const noexcept { return is_number_integer() || is_number_float(); }
    // Signed or unsigned.
    bool is_number_integer() const noexcept {
        return type() == value_t::number_integer || type() == value_t::number_unsigned;
    }
    bool is_number_unsigned() const noexcept { return type() == value_t::number_unsigned; }
    bool is_number_float() const noexcept { return type() == value_t::number_float; }
    bool is_string() const noexcept { return type() == value_t::string; }
    bool is_array() const noexcept { return type() == value_t::array; }
    bool is_object() const noexcept { return type() == value_t::object; }

    // The value as a C++ value: a boolean as bool; a number (or a boolean) as any arithmetic
    // type, converted as static_cast converts; a text as std::string; Json itself.
    template <typename T>
    T get() const;

    // A member of an object: the mutable one makes a null value an object and adds a missing key
    // (as null); the const one reads a missing key as null. Other kinds: JsonTypeError.
    Json& operator[](std::string_view key);
    const Json& operator[](std::string_view key) const;
    // An element of an array: the mutable one makes a null value an array and fills it with
    // nulls up to the index; the const one reads an index past the end as null.
    Json& operator[](std::size_t index);
    const Json& operator[](std::size_t index) const;
    // The same, with std::out_of_range for a missing key or index.
    Json& at(std::string_view key);
    const Json& at(std::string_view key) const;
    Json& at(std::size_t index);
    const Json& at(std::size_t index) const;

    // The member's value as the fallback's type, or the fallback when the value is no object or
    // has no such key (a member of another kind is JsonTypeError).
    template <typename T>
    T value(std::string_view key, const T& fallback) const {
        const Json* member = memberOrNull(key);
        return member ? member->get<T>() : fallback;
    }
    std::string value(std::string_view key, const char* fallback) const { return value(key, std::string(fallback)); }

    bool contains(std::string_view key) const { return memberOrNull(key) != nullptr; }
    std::size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;

    // Null: 0; an array or an object: its elements; anything else: 1.
    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    void clear() noexcept;

    // Appends to an array (a null value becomes one); anything else is JsonTypeError.
    void push_back(Json v);
    template <typename... Args>
    Json& emplace_back(Args&&... args) {
        push_back(Json(std::forward<Args>(args)...));
        return back();
    }
    // The first and the last element of an array (or the value of the first and last member).
    Json& front();
    const Json& front() const;
    Json& back();
    const Json& back() const;
    // Removes an object's member; how many were removed.
    std::size_t erase(std::string_view key);

    // The elements of an array or the members' values of an object, in order (nothing for other
    // kinds); an object's iterators also tell the key.
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const;
    const_iterator cend() const;
    // An object's members as [key, value] pairs (none for other kinds).
    const object_t& items() const;

    // The JSON text: on one line (indent < 0) or with each element on a line of its own, indented
    // by indent characters a level.
    std::string dump(int indent = -1, char indentChar = ' ', bool ensureAscii = false,
                     error_handler_t error = error_handler_t::strict) const;

    // Numbers are equal by their value, whatever their kind; other values by kind and content.
    friend bool operator==(const Json& a, const Json& b);

private:
    const Json* memberOrNull(std::string_view key) const;
    std::string typeName() const;
    [[noreturn]] void wrongType(const char* wanted) const;

    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, array_t, object_t> value_;
};

template <bool Const>
class Json::Iterator {
    using ArrayIt = std::conditional_t<Const, array_t::const_iterator, array_t::iterator>;
    using ObjectIt = std::conditional_t<Const, object_t::const_iterator, object_t::iterator>;

public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Json;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const Json&, Json&>;
    using pointer = std::conditional_t<Const, const Json*, Json*>;

    Iterator() = default;
    explicit Iterator(ArrayIt it) : it_(it) {}
    explicit Iterator(ObjectIt it) : it_(it) {}
    // A mutable iterator is also a const one.
    operator Iterator<true>() const requires(!Const) {
        if (const auto* a = std::get_if<ArrayIt>(&it_)) return Iterator<true>(array_t::const_iterator(*a));
        return Iterator<true>(object_t::const_iterator(std::get<ObjectIt>(it_)));
    }

    reference operator*() const {
        if (const auto* a = std::get_if<ArrayIt>(&it_)) return **a;
        return std::get<ObjectIt>(it_)->second;
    }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
        std::visit([](auto& it) { ++it; }, it_);
        return *this;
    }
    Iterator operator++(int) {
        Iterator before = *this;
        ++*this;
        return before;
    }
    Iterator& operator--() {
        std::visit([](auto& it) { --it; }, it_);
        return *this;
    }
    Iterator operator--(int) {
        Iterator before = *this;
        --*this;
        return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.it_ == b.it_; }

    // The key of an object's member (JsonTypeError for an array's element).
    const std::string& key() const {
        if (const auto* o = std::get_if<ObjectIt>(&it_)) return (*o)->first;
        throw JsonTypeError("cannot use key() for an array's element");
    }
    reference value() const { return **this; }

private:
    std::variant<ArrayIt, ObjectIt> it_;
};

inline Json::const_iterator Json::cbegin() const {
    return begin();
}
inline Json::const_iterator Json::cend() const {
    return end();
}

template <typename T>
T Json::get() const {
    if constexpr (std::is_same_v<T, Json>) {
        return *this;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (const auto* b = std::get_if<bool>(&value_)) return *b;
        wrongType("boolean");
    } else if constexpr (std::is_arithmetic_v<T>) {
        if (const auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<T>(*i);
        if (const auto* u = std::get_if<std::uint64_t>(&value_)) return static_cast<T>(*u);
        if (const auto* d = std::get_if<double>(&value_)) return static_cast<T>(*d);
        if (const auto* b = std::get_if<bool>(&value_)) return static_cast<T>(*b);
        wrongType("number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (const auto* s = std::get_if<std::string>(&value_)) return *s;
        wrongType("string");
    } else {
        static_assert(std::is_same_v<T, Json>, "Json::get reads bool, arithmetic types, std::string and Json");
    }
}

// Writes the value's JSON text on one line (what test failures print).
std::ostream& operator<<(std::ostream& out, const Json& value);

inline constexpr int kMaxJsonDepth = 64;

// The parsed value; Error::Kind::Corrupt for text that is not JSON or nests deeper than maxDepth
// arrays and objects (so a damaged or hostile file cannot exhaust the stack of whoever walks it).
Expected<Json> parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// The value of a key of a JSON object as text: a string as it is, an integer in decimal; nothing
// for a value of another kind, a missing key or a JSON value that is not an object.
std::optional<std::string> jsonText(const Json& object, const char* key);

}  // namespace platform
