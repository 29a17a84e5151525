/*
 * Turns property-list bytes into a Value tree and writes a Value tree back out as XML. Reading
 * first tries a hand-written reader of the plain XML form, so most reads never call libplist.
 * Whatever that reader refuses goes to libplist, but only after a byte check that keeps a
 * NUL-holding string away from it. fromNode and toNode convert between libplist's node tree and
 * Value in each direction. The libplist tree is freed as soon as it has been converted.
 */
#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace {

// libplist counts dates from 2001-01-01.
constexpr double kPlistEpoch = 978307200.0;

// Recursive copy of a libplist node into a Value. A missing node, a node nested more than 64
// levels deep, or a kind with no Value counterpart becomes a null Value, so the rest of the tree
// is still returned. Strings, keys and data are copied out, then the buffers libplist allocated
// are released with free.
Value fromNode(plist_t node, int depth) {
    if (!node || depth > 64) return Value();
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<long long>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        Value v(s ? s : "");
        free(s);
        return v;
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        Value v(s ? s : "");
        free(s);
        return v;
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        Data bytes(reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + len);
        free(d);
        return Value(std::move(bytes));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Adds the 2001 epoch to get Unix seconds; for example sec 86400 and usec 500000 give
        // 978393600.5.
        return Value::date(kPlistEpoch + sec + usec / 1e6);
    }
    case PLIST_ARRAY: {
        ValueArray a;
        uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) a.push_back(fromNode(plist_array_get_item(node, i), depth + 1));
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        ValueDictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        while (true) {
            char* key = nullptr;
            plist_t item = nullptr;
            // The iteration ends when libplist hands back no key; each key is copied into the
            // dictionary before it is freed.
            plist_dict_next_item(node, it, &key, &item);
            if (!key) break;
            d[key] = fromNode(item, depth + 1);
            free(key);
        }
        free(it);
        return Value(std::move(d));
    }
    default: return Value();
    }
}

// Builds a new libplist node tree that the caller must free. A plist has no null, so a null Value
// is written as an empty string and reads back as "" rather than null.
plist_t toNode(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: return plist_new_string("");
    case Value::Type::Bool: return plist_new_bool(v.asBool());
    case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(v.asInteger()));
    case Value::Type::Real: return plist_new_real(v.asReal());
    case Value::Type::String: return plist_new_string(v.asString().c_str());
    case Value::Type::Data: return plist_new_data(reinterpret_cast<const char*>(v.asData().data()), v.asData().size());
    case Value::Type::Date: {
        // The offset from the 2001 epoch is split by truncation toward zero: 978307201.25 gives
        // sec 1 and usec 250000, and -1.5 gives sec -1 and usec -500000.
        double rel = v.asDate() - kPlistEpoch;
        auto sec = static_cast<int32_t>(rel);
        return plist_new_date(sec, static_cast<int32_t>((rel - sec) * 1e6));
    }
    case Value::Type::Array: {
        plist_t a = plist_new_array();
        for (const auto& item : v.asArray()) plist_array_append_item(a, toNode(item));
        return a;
    }
    case Value::Type::Dictionary: {
        plist_t d = plist_new_dict();
        for (const auto& [k, item] : v.asDictionary()) plist_dict_set_item(d, k.c_str(), toNode(item));
        return d;
    }
    }
    // Reached only for a type value outside the enumerators.
    return plist_new_string("");
}

// libplist aborts the process when it is asked for a string or key that holds a NUL character,
// so the bytes are checked before they are handed to it: no NUL byte in an XML list, and in a
// binary list every string object is walked (a list whose tables cannot be walked is refused).
uint64_t bigEndian(const unsigned char* p, std::size_t size) {
    // Reads size bytes with the most significant byte first: {0x01, 0x02} gives 258. Callers pass
    // at most 8 bytes, so the result fits.
    uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = v << 8 | p[i];
    return v;
}

// Walks a binary list through its 32-byte trailer. Byte 6 of the trailer is the width of an
// offset-table entry, bytes 8–15 hold the object count, and bytes 24–31 hold where the offset
// table starts. Under 40 bytes (an 8-byte header plus the trailer), the list is refused.
bool binaryStringsHoldNoNul(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < 8 + 32) return false;
    const unsigned char* trailer = data + size - 32;
    const std::size_t offsetSize = trailer[6];
    const uint64_t objects = bigEndian(trailer + 8, 8);
    const uint64_t tableOffset = bigEndian(trailer + 24, 8);
    // Keeping objects at most size bounds the product below to 8 × size, so it cannot overflow.
    // The check then requires the whole offset table to fit between its start and the trailer.
    if (offsetSize < 1 || offsetSize > 8 || tableOffset >= size || objects > size ||
        objects * offsetSize > size - 32 - tableOffset)
        return false;
    const std::size_t end = size - 32;  // objects lie before the trailer
    for (uint64_t i = 0; i < objects; ++i) {
        const uint64_t at = bigEndian(data + tableOffset + i * offsetSize, offsetSize);
        // An object must lie after the 8-byte header and before the trailer.
        if (at < 8 || at >= end) return false;
        const unsigned marker = data[at];
        const unsigned kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6 && kind != 0x7) continue;  // not a string
        // The low nibble is the length in characters; 0xF means an integer object follows, marked
        // 0x1N and 2^N bytes long. For example 0x5F, 0x10, 0x14 gives a 20-character string.
        uint64_t count = marker & 0x0F;
        uint64_t start = at + 1;
        if (count == 0x0F) {  // the length follows as an integer object
            if (start >= end || (data[start] >> 4) != 0x1) return false;
            const std::size_t intSize = std::size_t(1) << (data[start] & 0x0F);
            if (intSize > 8 || start + 1 + intSize > end) return false;
            count = bigEndian(data + start + 1, intSize);
            start += 1 + intSize;
        }
        // Kind 0x6 holds 2-byte units, and a unit counts as NUL only when both of its bytes are
        // zero. The division keeps count × unit from overflowing.
        const uint64_t unit = kind == 0x6 ? 2 : 1;
        if (count > (end - start) / unit) return false;
        for (uint64_t k = 0; k < count; ++k) {
            const unsigned char* c = data + start + k * unit;
            if (c[0] == 0 && (unit == 1 || c[1] == 0)) return false;
        }
    }
    return true;
}

// The "bplist" magic selects the binary walk; any other text passes only with no NUL byte at all.
bool safeForLibplist(std::string_view bytes) {
    if (bytes.size() >= 6 && bytes.substr(0, 6) == "bplist") return binaryStringsHoldNoNul(bytes);
    return bytes.find('\0') == std::string_view::npos;
}

// A reader of the plain XML form: each step consumes what it reads, and fails (none) on
// anything outside the form.
class PlainXmlReader {
public:
    // Holds only a view, so the text must outlive the reader.
    explicit PlainXmlReader(std::string_view text) : text_(text) {}

    // The expected order is an optional declaration, then an optional DOCTYPE, then <plist
    // followed by a space or '>', then one root value and </plist>, with only whitespace after it.
    std::optional<Value> document() {
        skipSpace();
        if (take("<?xml")) {
            const auto end = text_.find("?>", at_);
            if (end == std::string_view::npos) return std::nullopt;
            at_ = end + 2;
            skipSpace();
        }
        // The document type, without an internal subset.
        if (take("<!DOCTYPE")) {
            const auto end = text_.find('>', at_);
            // A '[' (an internal subset) or a '<' before the closing '>' is left to libplist.
            if (end == std::string_view::npos ||
                text_.substr(at_, end - at_).find_first_of("[<") != std::string_view::npos)
                return std::nullopt;
            at_ = end + 1;
            skipSpace();
        }
        // <plist> with its attributes (version="1.0").
        if (!take("<plist")) return std::nullopt;
        if (at_ < text_.size() && text_[at_] != '>' && !isSpace(text_[at_])) return std::nullopt;
        const auto close = text_.find('>', at_);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view attributes = text_.substr(at_, close - at_);
        // A '/' here refuses <plist/>; '<' and '&' keep markup and entities out of the attributes.
        if (attributes.find_first_of("</&") != std::string_view::npos) return std::nullopt;
        at_ = close + 1;
        skipSpace();
        auto root = value(0);
        if (!root) return std::nullopt;
        skipSpace();
        if (!take("</plist>")) return std::nullopt;
        skipSpace();
        if (at_ != text_.size()) return std::nullopt;
        return root;
    }

private:
    // '\r' is not space, so a carriage return always stops the reader.
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    }
    bool take(std::string_view what) {
        // substr clamps at the end, so a tail shorter than what is asked for just fails the
        // comparison.
        if (text_.substr(at_, what.size()) != what) return false;
        at_ += what.size();
        return true;
    }

    // Character data up to the next tag, with the named entities replaced.
    std::optional<std::string> characters() {
        std::string out;
        // Stops before '<' without consuming it, leaving the closing tag for the caller. For
        // example, a&lt;b gives a<b.
        while (at_ < text_.size() && text_[at_] != '<') {
            const char c = text_[at_];
            if (c == '\r') return std::nullopt;
            if (c != '&') {
                out += c;
                ++at_;
                continue;
            }
            static constexpr std::pair<std::string_view, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool known = false;
            for (const auto& [name, replacement] : kEntities)
                if (take(name)) {
                    out += replacement;
                    known = true;
                    break;
                }
            // Any other '&', a character reference for instance, refuses the text.
            if (!known) return std::nullopt;
        }
        return out;
    }

    // <tag>characters</tag>, or <tag/> (empty) where libplist takes that form.
    std::optional<std::string> element(std::string_view tag, bool emptyForm) {
        const std::string open = "<" + std::string(tag) + ">", empty = "<" + std::string(tag) + "/>";
        // Only tags that take the <tag/> form pass emptyForm, so <key/> and <integer/> are
        // refused.
        if (emptyForm && take(empty)) return std::string();
        if (!take(open)) return std::nullopt;
        auto text = characters();
        if (!text || !take("</" + std::string(tag) + ">")) return std::nullopt;
        return text;
    }

    std::optional<Value> value(int depth) {
        // Beyond 32 levels the reader gives up, and the text goes to libplist.
        if (depth > 32 || at_ >= text_.size() || text_[at_] != '<') return std::nullopt;
        const std::string_view rest = text_.substr(at_);
        if (take("<true/>")) return Value(true);
        if (take("<false/>")) return Value(false);
        if (rest.starts_with("<string>") || rest.starts_with("<string/>")) {
            auto text = element("string", true);
            if (!text) return std::nullopt;
            return Value(std::move(*text));
        }
        if (rest.starts_with("<integer>")) {
            auto text = element("integer", false);
            if (!text || text->empty()) return std::nullopt;
            // Only an optional '-' followed by digits is accepted, so "+5", "-" and "" are
            // refused.
            const std::size_t digits = (*text)[0] == '-' ? 1 : 0;
            if (text->size() == digits || text->find_first_not_of("0123456789", digits) != std::string::npos)
                return std::nullopt;
            // libplist reads a leading zero as an octal number: left to it.
            if ((*text)[digits] == '0' && text->size() > digits + 1) return std::nullopt;
            long long n = 0;
            const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), n);
            // An out-of-range number fails here and is then read by libplist.
            if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
            return Value(n);
        }
        if (rest.starts_with("<real>")) {
            auto text = element("real", false);
            // The real must match plainDecimal, so "inf", "nan", hexadecimal and ".5" are all left
            // to libplist.
            if (!text || !plainDecimal(*text)) return std::nullopt;
            double d = 0;
            const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), d);
            if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
            return Value(d);
        }
        if (take("<array/>")) return Value(ValueArray{});
        if (take("<array>")) {
            ValueArray items;
            // Items may be separated by whitespace only; the loop ends at </array>.
            for (skipSpace(); !take("</array>"); skipSpace()) {
                auto item = value(depth + 1);
                if (!item) return std::nullopt;
                items.push_back(std::move(*item));
            }
            return Value(std::move(items));
        }
        if (take("<dict/>")) return Value(ValueDictionary{});
        if (take("<dict>")) {
            ValueDictionary entries;
            for (skipSpace(); !take("</dict>"); skipSpace()) {
                // Each entry must be a <key> element followed by a value. A repeated key is
                // assigned again, so the last one is kept.
                if (!text_.substr(at_).starts_with("<key>")) return std::nullopt;
                auto key = element("key", false);
                if (!key) return std::nullopt;
                skipSpace();
                auto item = value(depth + 1);
                if (!item) return std::nullopt;
                entries[*key] = std::move(*item);
            }
            return Value(std::move(entries));
        }
        return std::nullopt;
    }

    // -?digits[.digits][(e|E)[+-]digits]
    static bool plainDecimal(std::string_view s) {
        // Accepts text such as "-1.5e+3" and "01.5"; "1." and "1e" are refused because every part
        // that is started needs digits.
        std::size_t i = s.starts_with('-') ? 1 : 0;
        auto digits = [&] {
            const std::size_t from = i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            return i > from;
        };
        if (!digits()) return false;
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (!digits()) return false;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (!digits()) return false;
        }
        return i == s.size();
    }

    // Not owned; the view of the whole document being read.
    std::string_view text_;
    // Index of the next unread byte; it only moves forward.
    std::size_t at_ = 0;
};

}  // namespace

std::optional<Value> parsePlainXmlPropertyList(std::string_view bytes) {
    // Text that is not UTF-8, or that holds a NUL, is refused before any tag is read.
    if (!isValidUtf8(bytes) || bytes.find('\0') != std::string_view::npos) return std::nullopt;
    return PlainXmlReader(bytes).document();
}

std::optional<Value> parsePropertyList(std::string_view bytes) {
    // Anything the plain reader refuses, even plain-looking text such as an octal integer, is
    // retried with libplist.
    if (auto plain = parsePlainXmlPropertyList(bytes)) return plain;
    return parsePropertyListWithLibplist(bytes);
}

std::optional<Value> parsePropertyListWithLibplist(std::string_view bytes) {
    // The length is passed to libplist as uint32_t, so empty input and input larger than
    // 0x7fffffff bytes are refused.
    if (bytes.empty() || bytes.size() > 0x7fffffff) return std::nullopt;
    if (!safeForLibplist(bytes)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // If libplist cannot read the bytes, root stays null.
    if (!root) return std::nullopt;
    Value v = fromNode(root, 0);
    plist_free(root);
    return v;
}

std::optional<Value> readPropertyList(const std::filesystem::path& path) {
    // A file that cannot be read gives none, the same result as an unreadable list.
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    return parsePropertyList(*bytes);
}

std::string propertyListXml(const Value& value) {
    plist_t node = toNode(value);
    char* xml = nullptr;
    uint32_t len = 0;
    // The XML buffer comes from libplist and goes back through plist_to_xml_free; if no buffer
    // comes back, the result is empty.
    plist_to_xml(node, &xml, &len);
    std::string out(xml ? xml : "", len);
    if (xml) plist_to_xml_free(xml);
    plist_free(node);
    return out;
}

}  // namespace platform
