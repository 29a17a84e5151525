#include "platform/data/TextSearch.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace platform::data {

namespace {

constexpr std::string_view kNulStandIn = "\xEF\xBF\xBF";  // U+FFFF, a noncharacter

}  // namespace

std::string searchCopy(std::string_view text) {
    std::string folded = foldText(text, kSearchFolding);
    if (folded.find('\0') == std::string::npos) return folded;
    std::string copy;
    copy.reserve(folded.size() + 8);
    for (char c : folded)
        if (c == '\0')
            copy += kNulStandIn;
        else
            copy += c;
    return copy;
}

std::optional<std::string> storedSearchCopy(std::string_view text) {
    std::string copy = searchCopy(text);
    if (copy == text) return std::nullopt;
    return copy;
}

std::string searchedTextSQL(const AttributeDescription& attribute, const std::string& rowPrefix) {
    return "coalesce(" + rowPrefix + "\"" + foldedColumnName(attribute) + "\", " + rowPrefix + "\"" + attribute.name +
           "\")";
}

bool searchableInCopies(std::string_view folded) {
    return folded.find('\0') == std::string_view::npos && folded.find(kNulStandIn) == std::string_view::npos;
}

bool fullTextCanFind(std::string_view folded) {
    for (std::size_t at = folded.find("\xEF\xBF"); at != std::string_view::npos; at = folded.find("\xEF\xBF", at + 1))
        if (at + 2 < folded.size() && (unsigned char)folded[at + 2] >= 0xBD) return false;
    return searchableInCopies(folded);
}

std::string foldedColumnName(const AttributeDescription& attribute) {
    return "folded_" + attribute.name;
}

std::string searchTableName(const EntityDescription& entity) {
    return entity.name() + "_search";
}

std::string searchFoldingVersion() {
    return std::string("3 unicode ") + U_UNICODE_VERSION;
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string fullTextQuery(std::string_view folded) {
    // The start of each character.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < folded.size(); ++i)
        if ((static_cast<unsigned char>(folded[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(folded.size());
    std::vector<std::string_view> pieces;
    for (std::size_t k = 0; k + 3 < starts.size(); ++k) {
        const std::string_view piece = folded.substr(starts[k], starts[k + 3] - starts[k]);
        if (std::find(pieces.begin(), pieces.end(), piece) == pieces.end()) pieces.push_back(piece);
    }
    std::string query;
    for (const std::string_view piece : pieces) {
        if (!query.empty()) query += " AND ";
        query += '"';
        for (char c : piece) {
            if (c == '"') query += '"';
            query += c;
        }
        query += '"';
    }
    return query;
}

}  // namespace platform::data
