#include "platform/data/TextSearch.h"

#include <unicode/uchar.h>

namespace platform::data {

std::string foldedColumnName(const AttributeDescription& attribute) {
    return "folded_" + attribute.name;
}

std::string searchTableName(const EntityDescription& entity) {
    return entity.name() + "_search";
}

std::string searchFoldingVersion() {
    return std::string("1 unicode ") + U_UNICODE_VERSION;
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string fullTextQuery(const std::vector<std::string>& columns, const std::string& folded) {
    std::string query = "{";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) query += ' ';
        query += '"';
        for (char c : columns[i]) query += c == '"' ? std::string("\"\"") : std::string(1, c);
        query += '"';
    }
    query += "}: \"";
    for (char c : folded) query += c == '"' ? std::string("\"\"") : std::string(1, c);
    query += '"';
    return query;
}

}  // namespace platform::data
