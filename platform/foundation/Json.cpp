// The one file that uses the JSON library: it reads JSON text into Json values and writes them
// back as text; everything else is the platform's own value type.
#include "platform/foundation/Json.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace platform {

namespace {

using Library = nlohmann::json;

// Builds the value while the library walks the text, and stops at the first value nested too
// deeply (before anything deeper is built).
class Builder : public nlohmann::json_sax<Library> {
public:
    // max_ is the number of arrays and objects that may be open at once: with 64, the 65th nested
    // container is refused; with 0, any array or object is refused and only a lone scalar parses.
    explicit Builder(int maxDepth) : max_(maxDepth) {}
    bool tooDeep() const { return tooDeep_; }
    Json& result() { return root_; }

    // Each callback returns put's pointer as its result, and put never returns null, so a value
    // never stops the parse on its own.
    bool null() override { return put(Json()); }
    bool boolean(bool b) override { return put(Json(b)); }
    bool number_integer(number_integer_t n) override { return put(Json(n)); }
    bool number_unsigned(number_unsigned_t n) override { return put(Json(n)); }
    bool number_float(number_float_t d, const string_t&) override { return put(Json(d)); }
    bool string(string_t& s) override { return put(Json(std::move(s))); }
    // Binary values are stored as null.
    bool binary(binary_t&) override { return put(Json()); }
    bool start_object(std::size_t) override { return enter(Json::object()); }
    // The key is kept only until the next value arrives, when put stores that value under it.
    bool key(string_t& k) override {
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(Json::array()); }
    bool end_array() override { return leave(); }
    // Returning false stops the parse, and sax_parse then reports false, which parseJson turns
    // into "not JSON text".
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Where the next value goes: the root, the end of the open array, or the open object's key.
    Json* put(Json v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(v));
            return &container.back();
        }
        Json& member = container[key_];
        member = std::move(v);
        return &member;
    }
    // The depth test comes before put, so a refused container is never attached to the tree.
    // tooDeep_ is set so parseJson can tell this stop apart from a syntax error.
    bool enter(Json container) {
        if (static_cast<int>(open_.size()) >= max_) {
            tooDeep_ = true;
            return false;
        }
        // The container is stored first and its address is recorded afterwards, so later values go
        // into the copy that lives in the tree.
        open_.push_back(put(std::move(container)));
        return true;
    }
    // The library pairs every end with a start that succeeded, so open_ is not empty here.
    bool leave() {
        open_.pop_back();
        return true;
    }

    int max_;
    // Holds the whole value once the parse has finished; it is moved out by parseJson.
    Json root_;
    std::vector<Json*> open_;
    std::string key_;
    bool tooDeep_ = false;
};

// Copies recursively into the library's type, one level of recursion for each level of nesting.
// Objects come out in the map's sorted key order.
Library toLibrary(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return nullptr;
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer: return v.get<std::int64_t>();
    case Json::value_t::number_unsigned: return v.get<std::uint64_t>();
    case Json::value_t::number_float: return v.get<double>();
    case Json::value_t::string: return v.get<std::string>();
    case Json::value_t::array: {
        Library a = Library::array();
        for (const auto& element : v) a.push_back(toLibrary(element));
        return a;
    }
    case Json::value_t::object: {
        Library o = Library::object();
        for (const auto& [key, member] : v.items()) o[key] = toLibrary(member);
        return o;
    }
    }
    // Reached only for a type value outside the enum.
    return nullptr;
}

// Maps the platform's UTF-8 policy to the library's enumerator of the same name.
Library::error_handler_t libraryHandler(Json::error_handler_t error) {
    switch (error) {
    case Json::error_handler_t::strict: return Library::error_handler_t::strict;
    case Json::error_handler_t::replace: return Library::error_handler_t::replace;
    case Json::error_handler_t::ignore: return Library::error_handler_t::ignore;
    }
    return Library::error_handler_t::strict;
}

}  // namespace

std::string Json::dump(int indent, char indentChar, bool ensureAscii, error_handler_t error) const {
    try {
        // The value is first copied whole into a library value, which then writes the text. The
        // copy costs as much memory as the value itself.
        return toLibrary(*this).dump(indent, indentChar, ensureAscii, libraryHandler(error));
    } catch (const nlohmann::json::exception& e) {
        // A text that is not UTF-8, written strictly.
        throw JsonTypeError(e.what());
    }
}

std::ostream& operator<<(std::ostream& out, const Json& value) {
    // Uses replace so that printing a text that is not UTF-8 cannot throw.
    return out << value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Expected<Json> parseJson(std::string_view text, int maxDepth) {
    Builder builder(maxDepth);
    bool wellFormed = false;
    try {
        // Anything the library throws during the parse counts as malformed text.
        wellFormed = Library::sax_parse(text, &builder);
    } catch (const std::exception&) {
        wellFormed = false;
    }
    // This is checked before wellFormed, because a depth stop also makes the parse return false.
    // For example, with maxDepth 2, "[[[1]]]" is refused when the third '[' arrives while two
    // containers are open.
    if (builder.tooDeep())
        return Error(Error::Kind::Corrupt, "values nested more than " + std::to_string(maxDepth) + " levels deep");
    if (!wellFormed) return Error(Error::Kind::Corrupt, "not JSON text");
    return std::move(builder.result());
}

}  // namespace platform

// ---------------------------------------------------------------------------------------------
// The value

namespace platform {

namespace {

// A [key, value] pair: an array of exactly two elements whose first is a string.
bool isPair(const Json& v) {
    return v.is_array() && v.size() == 2 && v[std::size_t(0)].is_string();
}

// A single shared null that const reads of missing keys or indexes can refer to; it lives until
// the program ends.
const Json& nullValue() {
    static const Json kNull;
    return kNull;
}

const Json::object_t& noMembers() {
    static const Json::object_t kNone;
    return kNone;
}

}  // namespace

Json::Json(const Json& other) = default;
Json::Json(Json&& other) noexcept = default;
Json& Json::operator=(const Json& other) = default;
Json& Json::operator=(Json&& other) noexcept = default;
Json::~Json() = default;

Json::Json(std::initializer_list<Json> init) {
    // An empty list never counts as all pairs, so Json{} built from a list is an empty array.
    // {{"a",1},{"b",2}} becomes an object, while {{"a",1},3} becomes an array of two elements.
    bool allPairs = init.size() > 0;
    for (const auto& element : init) allPairs = allPairs && isPair(element);
    if (!allPairs) {
        value_ = array_t(init);
        return;
    }
    object_t o;
    // insert_or_assign makes a later repeated key replace the earlier one.
    for (const auto& element : init) o.insert_or_assign(element[std::size_t(0)].get<std::string>(), element[1]);
    value_ = std::move(o);
}

Json Json::array(std::initializer_list<Json> init) {
    return Json(array_t(init));
}

Json Json::object(std::initializer_list<Json> init) {
    object_t o;
    for (const auto& element : init) {
        // Throws on the first element that is not a pair; the members gathered before it are
        // discarded. An empty list gives an empty object.
        if (!isPair(element)) throw JsonTypeError("cannot make an object of elements that are no [key, value] pairs");
        o.insert_or_assign(element[std::size_t(0)].get<std::string>(), element[1]);
    }
    return Json(std::move(o));
}

// All three number kinds report "number", matching what wrongType asks for.
std::string Json::typeName() const {
    switch (type()) {
    case value_t::null: return "null";
    case value_t::boolean: return "boolean";
    case value_t::number_integer:
    case value_t::number_unsigned:
    case value_t::number_float: return "number";
    case value_t::string: return "string";
    case value_t::array: return "array";
    case value_t::object: return "object";
    }
    return "null";
}

void Json::wrongType(const char* wanted) const {
    throw JsonTypeError(std::string("type must be ") + wanted + ", but is " + typeName());
}

// Returns null for any value that is not an object, so value() and contains() treat a non-object
// as having no keys.
const Json* Json::memberOrNull(std::string_view key) const {
    const auto* o = std::get_if<object_t>(&value_);
    if (!o) return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
}

Json& Json::operator[](std::string_view key) {
    // A null value becomes an empty object before the lookup. A missing key is added as null, and
    // the reference stays valid until that member is erased.
    if (is_null()) value_ = object_t();
    auto* o = std::get_if<object_t>(&value_);
    if (!o) throw JsonTypeError("cannot use operator[] with a key on a " + typeName());
    auto it = o->find(key);
    if (it == o->end()) it = o->emplace(std::string(key), Json()).first;
    return it->second;
}

const Json& Json::operator[](std::string_view key) const {
    if (!is_object()) throw JsonTypeError("cannot use operator[] with a key on a " + typeName());
    const Json* member = memberOrNull(key);
    // A missing key reads as the shared null, without adding it; a non-object still throws.
    return member ? *member : nullValue();
}

Json& Json::operator[](std::size_t index) {
    if (is_null()) value_ = array_t();
    auto* a = std::get_if<array_t>(&value_);
    if (!a) throw JsonTypeError("cannot use operator[] with an index on a " + typeName());
    // Grows the array with nulls. For example, index 3 on an empty array gives size 4, with
    // elements 0 to 2 null.
    if (index >= a->size()) a->resize(index + 1);
    return (*a)[index];
}

const Json& Json::operator[](std::size_t index) const {
    const auto* a = std::get_if<array_t>(&value_);
    if (!a) throw JsonTypeError("cannot use operator[] with an index on a " + typeName());
    // An index past the end reads as the shared null.
    return index < a->size() ? (*a)[index] : nullValue();
}

Json& Json::at(std::string_view key) {
    // The const version does the checks. Casting const away is sound because *this is not const
    // here.
    return const_cast<Json&>(std::as_const(*this).at(key));
}

const Json& Json::at(std::string_view key) const {
    if (!is_object()) throw JsonTypeError("cannot use at() with a key on a " + typeName());
    const Json* member = memberOrNull(key);
    if (!member) throw std::out_of_range("key '" + std::string(key) + "' not found");
    return *member;
}

Json& Json::at(std::size_t index) {
    return const_cast<Json&>(std::as_const(*this).at(index));
}

const Json& Json::at(std::size_t index) const {
    const auto* a = std::get_if<array_t>(&value_);
    if (!a) throw JsonTypeError("cannot use at() with an index on a " + typeName());
    if (index >= a->size()) throw std::out_of_range("index " + std::to_string(index) + " is out of range");
    return (*a)[index];
}

Json::iterator Json::find(std::string_view key) {
    auto* o = std::get_if<object_t>(&value_);
    // For any value other than an object the result is end(), so comparing it with end() works for
    // every kind.
    return o ? iterator(o->find(key)) : end();
}

Json::const_iterator Json::find(std::string_view key) const {
    const auto* o = std::get_if<object_t>(&value_);
    return o ? const_iterator(o->find(key)) : end();
}

std::size_t Json::size() const noexcept {
    // Null counts as empty, and each scalar counts as one element.
    if (is_null()) return 0;
    if (const auto* a = std::get_if<array_t>(&value_)) return a->size();
    if (const auto* o = std::get_if<object_t>(&value_)) return o->size();
    return 1;
}

void Json::clear() noexcept {
    // The kind is kept: numbers and booleans become zero or false, containers and strings are
    // emptied, and null stays null.
    switch (type()) {
    case value_t::boolean: value_ = false; break;
    case value_t::number_integer: value_ = std::int64_t(0); break;
    case value_t::number_unsigned: value_ = std::uint64_t(0); break;
    case value_t::number_float: value_ = 0.0; break;
    case value_t::string: std::get<std::string>(value_).clear(); break;
    case value_t::array: std::get<array_t>(value_).clear(); break;
    case value_t::object: std::get<object_t>(value_).clear(); break;
    case value_t::null: break;
    }
}

void Json::push_back(Json v) {
    // A null value becomes an empty array first, as with the mutable operator[].
    if (is_null()) value_ = array_t();
    auto* a = std::get_if<array_t>(&value_);
    if (!a) throw JsonTypeError("cannot use push_back() with a " + typeName());
    a->push_back(std::move(v));
}

Json& Json::front() {
    // For an object, this is the member whose key sorts first.
    return *begin();
}
const Json& Json::front() const {
    return *begin();
}
Json& Json::back() {
    // For an object, this is the member whose key sorts last, since the map keeps its keys in
    // order.
    return *std::prev(end());
}
const Json& Json::back() const {
    return *std::prev(end());
}

std::size_t Json::erase(std::string_view key) {
    auto* o = std::get_if<object_t>(&value_);
    if (!o) throw JsonTypeError("cannot use erase() with a " + typeName());
    auto it = o->find(key);
    // Returns 0 for an absent key and 1 when a member was removed, since keys are unique.
    if (it == o->end()) return 0;
    o->erase(it);
    return 1;
}

Json::iterator Json::begin() {
    if (auto* a = std::get_if<array_t>(&value_)) return iterator(a->begin());
    if (auto* o = std::get_if<object_t>(&value_)) return iterator(o->begin());
    // Scalars and null get a value-initialized iterator, which compares equal to end(), so
    // iterating over them yields nothing.
    return iterator();
}

Json::iterator Json::end() {
    if (auto* a = std::get_if<array_t>(&value_)) return iterator(a->end());
    if (auto* o = std::get_if<object_t>(&value_)) return iterator(o->end());
    return iterator();
}

Json::const_iterator Json::begin() const {
    if (const auto* a = std::get_if<array_t>(&value_)) return const_iterator(a->begin());
    if (const auto* o = std::get_if<object_t>(&value_)) return const_iterator(o->begin());
    return const_iterator();
}

Json::const_iterator Json::end() const {
    if (const auto* a = std::get_if<array_t>(&value_)) return const_iterator(a->end());
    if (const auto* o = std::get_if<object_t>(&value_)) return const_iterator(o->end());
    return const_iterator();
}

const Json::object_t& Json::items() const {
    const auto* o = std::get_if<object_t>(&value_);
    // A non-object yields a shared empty map, so callers can always iterate over the result.
    return o ? *o : noMembers();
}

bool operator==(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        // If either side is a float, both are compared as double, so 1 equals 1.0.
        if (a.is_number_float() || b.is_number_float()) return a.get<double>() == b.get<double>();
        if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        if (!a.is_number_unsigned() && !b.is_number_unsigned()) return a.get<std::int64_t>() == b.get<std::int64_t>();
        // A signed and an unsigned integer: equal only when the signed one is not negative.
        const Json& s = a.is_number_unsigned() ? b : a;
        const Json& u = a.is_number_unsigned() ? a : b;
        // The sign is tested before the cast, so int64 -1 does not match uint64
        // 18446744073709551615, which the cast alone would equal.
        return s.get<std::int64_t>() >= 0 &&
               static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    // Otherwise the kind must match and the contents must be equal. Arrays and objects compare
    // their elements with this same operator, so nested numbers are also compared by value.
    return a.value_ == b.value_;
}

std::optional<std::string> jsonText(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    // A float such as 3.0, a boolean or a container gives nothing; only strings and integers are
    // turned into text.
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return std::nullopt;
}

}  // namespace platform
