/*
 * Orders attribute values in three ranks: null first, then any number (including bool), then text.
 * Values of different ranks compare by rank alone. Within a rank, integers compare exactly, mixed
 * numbers compare as doubles, and text compares byte-wise. Equality and the typed accessors build
 * on this comparison and on numberOf.
 */
#include "platform/data/AttributeValue.h"

#include <cstring>

namespace platform::data {

double numberOf(const AttributeValue& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<int64_t>(&v)) return double(*i);
    if (auto b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    return 0.0;
}

namespace {
int rankOf(const AttributeValue& v) {
    if (isNull(v)) return 0;
    if (isNumber(v)) return 1;
    return 2;
}
}  // namespace

// Two int64_t values compare without converting to double. Large neighbours such as 2^53 and
// 2^53+1, which would round to the same double, still come out unequal. An integer against a
// double, or against a bool, compares as doubles, so true equals 1.
int compareValues(const AttributeValue& a, const AttributeValue& b) {
    int ra = rankOf(a), rb = rankOf(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 0) return 0;
    if (ra == 1) {
        auto ia = std::get_if<int64_t>(&a);
        auto ib = std::get_if<int64_t>(&b);
        if (ia && ib) return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
        double x = numberOf(a), y = numberOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Rank 2 is anything neither null nor a number, so both values hold text here.
    const std::string& x = std::get<std::string>(a);
    const std::string& y = std::get<std::string>(b);
    int c = x.compare(y);  // byte-wise, like memcmp
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool valuesEqual(const AttributeValue& a, const AttributeValue& b) {
    return compareValues(a, b) == 0;
}

std::optional<std::string> stringValue(const AttributeValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    return std::nullopt;
}
std::optional<double> doubleValue(const AttributeValue& v) {
    if (isNumber(v)) return numberOf(v);
    return std::nullopt;
}
std::optional<bool> boolValue(const AttributeValue& v) {
    // Any number counts: 2.5 gives true, 0 or 0.0 gives false, and text such as "1" gives nothing.
    if (isNumber(v)) return numberOf(v) != 0.0;
    return std::nullopt;
}

}  // namespace platform::data
