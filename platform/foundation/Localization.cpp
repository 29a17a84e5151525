/*
 * Reads ".strings" tables, formats printf-like text and keeps the shared table of localised
 * wordings. normaliseEncoding turns a file's bytes into UTF-8, StringsParser walks them with a
 * single cursor into a key-to-value map, and loadTable merges that map into table_ under mutex_.
 * The first localized() call loads the resource table through loadResourceTable, and loaded_ keeps
 * that to once until clear(). formatString splits each conversion into position, spec and letter,
 * then hands numbers to formatNumber and shortestReal.
 */
#include "platform/foundation/Localization.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace {

// Goes through UTF-16 so fromUtf16 does the UTF-8 encoding: 0x1F600 becomes 0xF600 after the
// subtraction, giving the pair 0xD83D, 0xDE00. Callers here pass at most four hex digits, so they
// never reach the surrogate branch.
void appendCodePoint(std::string& out, char32_t cp) {
    std::u16string u;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        u += static_cast<char16_t>(0xD800 + (cp >> 10));
        u += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        u += static_cast<char16_t>(cp);
    }
    out += fromUtf16(u);
}

// Decodes a UTF-16 file (with a byte-order mark) to UTF-8; other text is returned unchanged.
std::string normaliseEncoding(std::string_view text) {
    // FF FE marks little-endian UTF-16 and FE FF marks big-endian; the two bytes of the mark are
    // skipped.
    if (text.size() >= 2 && ((uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) ||
                             (uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF))) {
        bool little = uint8_t(text[0]) == 0xFF;
        std::u16string u;
        // Reads whole byte pairs only, so an odd last byte is dropped.
        for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
            uint8_t a = uint8_t(text[i]), b = uint8_t(text[i + 1]);
            u += static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b));
        }
        return fromUtf16(u);
    }
    // A UTF-8 byte-order mark is stripped so the first key does not begin with it.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::string(text.substr(3));
    return std::string(text);
}

// Holds a view, not a copy: the text must outlive the parser, as utf8 does in parseStringsTable.
class StringsParser {
public:
    explicit StringsParser(std::string_view t) : t_(t) {}

    // Any malformed entry voids the whole table. Empty or comment-only text gives an empty map. A
    // repeated key keeps its last value.
    std::optional<std::map<std::string, std::string>> parse() {
        std::map<std::string, std::string> out;
        while (true) {
            if (!skip()) return std::nullopt;
            if (i_ >= t_.size()) return out;
            auto key = token();
            if (!key || !skip()) return std::nullopt;
            if (i_ < t_.size() && t_[i_] == ';') {  // "key"; stands for "key" = "key";
                ++i_;
                out[*key] = *key;
                continue;
            }
            if (i_ >= t_.size() || t_[i_] != '=') return std::nullopt;
            ++i_;
            if (!skip()) return std::nullopt;
            auto value = token();
            // A value must be closed by ';', so "a" = "b" with no semicolon fails.
            if (!value || !skip() || i_ >= t_.size() || t_[i_] != ';') return std::nullopt;
            ++i_;
            out[*key] = *value;
        }
    }

private:
    // Skips white space and comments; false on an unterminated comment.
    bool skip() {
        while (i_ < t_.size()) {
            char c = t_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (t_.substr(i_, 2) == "/*") {
                auto end = t_.find("*/", i_ + 2);
                if (end == std::string_view::npos) return false;
                i_ = end + 2;
            } else if (t_.substr(i_, 2) == "//") {
                // A line comment on the last line, with no newline, runs to the end of the text.
                auto end = t_.find('\n', i_);
                i_ = end == std::string_view::npos ? t_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    // A quoted string with escapes, or a bare word of letters, digits and _ . - / :.
    std::optional<std::string> token() {
        if (i_ >= t_.size()) return std::nullopt;
        std::string out;
        // The bare-word set also admits '$'. A bare word of zero characters (say '=' where a key
        // should be) is an error.
        if (t_[i_] != '"') {
            while (i_ < t_.size() &&
                   (isalnum(uint8_t(t_[i_])) || std::string_view("_.-/:$").find(t_[i_]) != std::string_view::npos))
                out += t_[i_++];
            if (out.empty()) return std::nullopt;
            return out;
        }
        ++i_;
        while (i_ < t_.size() && t_[i_] != '"') {
            char c = t_[i_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= t_.size()) return std::nullopt;
            char e = t_[i_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            // Puts a real NUL byte into the string; std::string keeps it.
            case '0': out += '\0'; break;
            case 'U':
            case 'u': {
                if (i_ + 4 > t_.size()) return std::nullopt;
                char32_t cp = 0;
                for (int k = 0; k < 4; ++k) {
                    char h = t_[i_++];
                    int d = isdigit(uint8_t(h))      ? h - '0'
                            : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                            : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                     : -1;
                    if (d < 0) return std::nullopt;
                    cp = cp * 16 + d;
                }
                appendCodePoint(out, cp);
                break;
            }
            default: out += e;  // \" \\ \' and others stand for themselves
            }
        }
        // A quote never closed makes the table malformed.
        if (i_ >= t_.size()) return std::nullopt;
        ++i_;
        return out;
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

// Length modifiers were dropped by the caller, and "ll" is inserted before the letter to match the
// long long passed: "05d" becomes "%05lld". String arguments are read with atoll/atof, so "12abc"
// gives 12. Output longer than 511 bytes is cut by snprintf.
std::string formatNumber(const std::string& spec, const FormatArg& arg) {
    // spec: flags/width/precision and the conversion letter, length modifiers removed.
    char conv = spec.back();
    std::string f = "%" + spec;
    char buf[512];
    auto asInt = [&]() -> long long {
        if (auto* i = std::get_if<long long>(&arg.value)) return *i;
        if (auto* d = std::get_if<double>(&arg.value)) return static_cast<long long>(*d);
        return std::atoll(std::get<std::string>(arg.value).c_str());
    };
    auto asReal = [&]() -> double {
        if (auto* i = std::get_if<long long>(&arg.value)) return static_cast<double>(*i);
        if (auto* d = std::get_if<double>(&arg.value)) return *d;
        return std::atof(std::get<std::string>(arg.value).c_str());
    };
    switch (conv) {
    case 'd':
    case 'i':
        f.insert(f.size() - 1, "ll");
        std::snprintf(buf, sizeof buf, f.c_str(), asInt());
        break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        f.insert(f.size() - 1, "ll");
        std::snprintf(buf, sizeof buf, f.c_str(), static_cast<unsigned long long>(asInt()));
        break;
    // %c ignores flags and width and gives one byte.
    case 'c': return std::string(1, static_cast<char>(asInt()));
    default:  // f F e E g G
        std::snprintf(buf, sizeof buf, f.c_str(), asReal());
    }
    return buf;
}

// The shortest decimal text that reads back as the same double.
std::string shortestReal(double d) {
    // Tries precisions 1 to 17 until strtod reads back the same value: 0.1 stops at "%.1g" giving
    // "0.1". NaN never compares equal, so it runs to 17.
    char buf[64];
    for (int p = 1; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, d);
        if (p == 17 || std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}

}  // namespace

// Unpositioned conversions take args in turn through next; positional ones are 1-based and do not
// move next, so "%2$@ %1$@" with ("a", "b") gives "b a".
std::string formatString(std::string_view fmt, const std::vector<FormatArg>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        std::size_t start = i;
        std::size_t j = i + 1;
        if (j < fmt.size() && fmt[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // Optional position "n$".
        std::size_t k = j;
        while (k < fmt.size() && isdigit(uint8_t(fmt[k]))) ++k;
        std::optional<std::size_t> position;
        // Digits count as a position only when '$' follows. Otherwise j is unchanged and they are
        // read again as width, as in "%5d".
        if (k > j && k < fmt.size() && fmt[k] == '$') {
            position = std::stoul(std::string(fmt.substr(j, k - j)));
            j = k + 1;
        }
        std::string spec;
        while (j < fmt.size() && std::string_view("-+ #0").find(fmt[j]) != std::string_view::npos) spec += fmt[j++];
        while (j < fmt.size() && isdigit(uint8_t(fmt[j]))) spec += fmt[j++];
        if (j < fmt.size() && fmt[j] == '.') {
            spec += fmt[j++];
            while (j < fmt.size() && isdigit(uint8_t(fmt[j]))) spec += fmt[j++];
        }
        while (j < fmt.size() && std::string_view("lhqzjL").find(fmt[j]) != std::string_view::npos) ++j;
        // An unknown letter is copied with its spec ("%k" stays "%k"); a '%' ending the text is
        // kept as "%".
        if (j >= fmt.size() || std::string_view("@diuxXofFeEgGcs").find(fmt[j]) == std::string_view::npos) {
            out += fmt.substr(start, j - start + (j < fmt.size() ? 1 : 0));
            i = j;
            continue;
        }
        char conv = fmt[j];
        i = j;
        // "%0$@" maps to args.size(), so like a missing argument it emits nothing.
        std::size_t index = position ? (*position ? *position - 1 : args.size()) : next++;
        if (index >= args.size()) continue;
        const FormatArg& arg = args[index];
        // %@ and %s ignore flags, width and precision; integers use to_string and reals
        // shortestReal.
        if (conv == '@' || conv == 's') {
            std::string text;
            if (auto* s = std::get_if<std::string>(&arg.value))
                text = *s;
            else if (auto* n = std::get_if<long long>(&arg.value))
                text = std::to_string(*n);
            else
                text = shortestReal(std::get<double>(arg.value));
            out += text;
        } else {
            out += formatNumber(spec + conv, arg);
        }
    }
    return out;
}

std::optional<std::map<std::string, std::string>> parseStringsTable(std::string_view text) {
    std::string utf8 = normaliseEncoding(text);
    return StringsParser(utf8).parse();
}

// Reads and parses outside the lock, so file input never blocks lookups. Keys already present are
// overwritten and others kept. Setting loaded_ here means a table loaded before the first lookup
// stops the resource table from being read until clear().
Expected<void> Localization::loadTable(const std::filesystem::path& path) {
    auto text = readFile(path);
    if (!text) return text.error();
    auto table = parseStringsTable(*text);
    if (!table) return Error(Error::Kind::Corrupt, "cannot read " + path.string() + ": malformed");
    std::lock_guard lock(mutex_);
    loaded_ = true;
    for (auto& [k, v] : *table) table_[k] = v;
    ++generation_;
    return {};
}

// loaded_ is set before the file is read so two first lookups load it once. A lookup in between
// answers from the still-empty table, that is, the English wording.
Expected<void> Localization::loadResourceTable() {
    {
        std::lock_guard lock(mutex_);
        if (loaded_) {
            if (loadError_) return *loadError_;
            return {};
        }
        loaded_ = true;
    }
    auto loaded = loadTable(Paths::resourcesDir() / "en.lproj" / "Localizable.strings");
    // A missing file counts as loaded, with nothing added.
    if (loaded || loaded.error().kind == Error::Kind::NotFound) return {};
    std::lock_guard lock(mutex_);
    loadError_ = loaded.error();
    return loaded;
}

void Localization::setString(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    table_[key] = value;
    ++generation_;
}

void Localization::clear() {
    std::lock_guard lock(mutex_);
    table_.clear();
    loaded_ = false;
    loadError_.reset();
    ++generation_;
}

// Finds by string_view through WordingHash with no string built. The recursive call ends, since
// loadResourceTable leaves loaded_ true on every path.
std::string Localization::localized(std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        if (loaded_) {
            auto it = table_.find(key);
            return it == table_.end() ? std::string(key) : it->second;
        }
    }
    // A load failure is only logged; the lookup still answers, with the wording itself.
    if (auto loaded = loadResourceTable(); !loaded) log("localisation: " + loaded.error().message);
    return localized(key);
}

std::string L(std::string_view english) {
    return Localization::shared().localized(english);
}

}  // namespace platform
