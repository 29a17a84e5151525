/*
 * Reads the leading decimal number of a text and compares texts whose digit runs count as numbers.
 * leadingNumber skips ASCII white space and cuts out the prefix that leadingNumberLength accepts.
 * parseNumber converts that prefix with std::from_chars, which ignores the locale, and turns an
 * out-of-range result into a signed infinity or zero. compareNumerically works on its own, walking
 * both texts in step.
 */
#include "parsing/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tesmora {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the leading decimal number of `s` (sign, digits, fraction, exponent); 0 when the
// text does not begin with one.
std::size_t leadingNumberLength(std::string_view s) {
    // Examples: "-1.5e+3x" gives 7, and ".5" gives 2 because fraction digits count. "-" and "."
    // give 0 because no digit follows.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    // An exponent counts only when it has digits.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // j looks ahead so that in "2e" or "2e+" the index i stays before the "e" and the length
        // remains 1.
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

std::string_view leadingNumber(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' ||
                                   text[start] == '\r' || text[start] == '\f' || text[start] == '\v'))
        ++start;
    text.remove_prefix(start);
    return text.substr(0, leadingNumberLength(text));
}

template <typename T>
T parseNumber(std::string_view number) {
    // Empty when the text holds no number, which reads as 0.
    if (number.empty()) return 0;
    // from_chars takes no leading "+".
    const bool plus = number.front() == '+';
    if (plus) number.remove_prefix(1);
    T value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large: infinity with the sign; too small: zero.
        const bool negative = !number.empty() && number.front() == '-';
        // The sign after the exponent tells the two cases apart: "1e-400" gives 0 and "-1e400"
        // gives minus infinity.
        const std::size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        if (tiny) return 0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

}  // namespace

double leadingDoubleValue(std::string_view text) {
    return parseNumber<double>(leadingNumber(text));
}

float leadingFloatValue(std::string_view text) {
    return parseNumber<float>(leadingNumber(text));
}

int compareNumerically(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // When both texts are at a digit, the two runs are compared by value. Leading zeros are
        // dropped (one zero stays for an all-zero run) and the shorter run sorts first. In "5.10"
        // against "5.9", "10" meets "9" and the result is 1. Equal values such as "007" and "7" go
        // on past their runs.
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            std::string_view da = a.substr(i, ie - i), db = b.substr(j, je - j);
            while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
            while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0) return c < 0 ? -1 : 1;
            i = ie, j = je;
            continue;
        }
        // Other characters compare as unsigned bytes, so UTF-8 lead bytes sort after ASCII.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i, ++j;
    }
    // One text ran out while all before it matched: the longer text sorts after.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace tesmora
