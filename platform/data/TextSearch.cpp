#include "platform/data/TextSearch.h"

#include <unicode/uchar.h>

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
    return std::string("2 unicode ") + U_UNICODE_VERSION;
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string fullTextQuery(const std::vector<std::string>& columns, std::string_view folded) {
    auto phrase = [](std::string& out, std::string_view text) {
        out += '"';
        for (char c : text) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    };
    std::string query = "{";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) query += ' ';
        phrase(query, columns[i]);
    }
    query += "}: ";
    phrase(query, folded);
    return query;
}

}  // namespace platform::data
