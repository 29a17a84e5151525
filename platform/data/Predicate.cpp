#include "platform/data/Predicate.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "platform/data/ManagedObject.h"
#include "platform/data/Model.h"
#include "platform/data/TextSearch.h"

namespace platform::data {

std::string foldText(std::string_view text, ComparisonOptions options) {
    const bool caseless = hasOption(options, ComparisonOptions::CaseInsensitive);
    const bool diacriticless = hasOption(options, ComparisonOptions::DiacriticInsensitive);
    if (!caseless && !diacriticless) return std::string(text);
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        std::string out(text);
        if (caseless)
            for (char& c : out)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    if (diacriticless) {
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString decomposed = nfd->normalize(s, status);
            if (U_SUCCESS(status)) {
                icu::UnicodeString stripped;
                for (int32_t i = 0; i < decomposed.length();) {
                    UChar32 c = decomposed.char32At(i);
                    if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
                    i += U16_LENGTH(c);
                }
                s = stripped;
            }
        }
    }
    if (caseless) s.foldCase(U_FOLD_CASE_DEFAULT);
    if (diacriticless) {
        status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString composed = nfc->normalize(s, status);
            if (U_SUCCESS(status)) s = composed;
        }
    }
    std::string out;
    s.toUTF8String(out);
    return out;
}

Predicate Predicate::truePredicate() {
    return Predicate();
}

Predicate Predicate::equal(std::string key, AttributeValue value) {
    return compare(std::move(key), Kind::Equal, std::move(value));
}
Predicate Predicate::notEqual(std::string key, AttributeValue value) {
    return compare(std::move(key), Kind::NotEqual, std::move(value));
}
Predicate Predicate::compare(std::string key, Kind op, AttributeValue value) {
    Predicate p;
    p.kind_ = op;
    p.key_ = std::move(key);
    p.value_ = std::move(value);
    return p;
}
Predicate Predicate::contains(std::string key, std::string text, ComparisonOptions options) {
    Predicate p;
    p.kind_ = Kind::Contains;
    p.key_ = std::move(key);
    p.options_ = options;
    p.foldedText_ = foldText(text, options);
    p.value_ = std::move(text);
    return p;
}
Predicate Predicate::orPredicate(std::vector<Predicate> parts) {
    Predicate p;
    p.kind_ = Kind::Or;
    p.parts_ = std::move(parts);
    return p;
}
Predicate Predicate::andPredicate(std::vector<Predicate> parts) {
    Predicate p;
    p.kind_ = Kind::And;
    p.parts_ = std::move(parts);
    return p;
}
Predicate Predicate::notPredicate(Predicate part) {
    Predicate p;
    p.kind_ = Kind::Not;
    p.parts_.push_back(std::move(part));
    return p;
}

bool Predicate::evaluate(const ManagedObject& object) const {
    return evaluate(object.entity(), object.values());
}

bool Predicate::evaluate(const EntityDescription& entity, const std::vector<AttributeValue>& values) const {
    switch (kind_) {
    case Kind::True: return true;
    case Kind::And:
        for (const auto& p : parts_)
            if (!p.evaluate(entity, values)) return false;
        return true;
    case Kind::Or:
        for (const auto& p : parts_)
            if (p.evaluate(entity, values)) return true;
        return false;
    case Kind::Not: return !parts_.front().evaluate(entity, values);
    default: break;
    }
    int index = entity.indexOf(key_);
    if (index < 0) return false;
    const AttributeValue& v = values[size_t(index)];
    if (kind_ == Kind::Contains) {
        auto s = std::get_if<std::string>(&v);
        if (!s) return false;
        return foldText(*s, options_).find(foldedText_) != std::string::npos;
    }
    // SQL semantics: a comparison with null is true only for "= null" / "!= non-null" forms
    // written as IS / IS NOT, which is what appendSQL emits for a null value.
    if (isNull(value_)) {
        if (kind_ == Kind::Equal) return isNull(v);
        if (kind_ == Kind::NotEqual) return !isNull(v);
        return false;
    }
    if (isNull(v)) return kind_ == Kind::NotEqual;
    int c = compareValues(v, entity.coerce(size_t(index), value_));
    switch (kind_) {
    case Kind::Equal: return c == 0;
    case Kind::NotEqual: return c != 0;
    case Kind::Less: return c < 0;
    case Kind::LessOrEqual: return c <= 0;
    case Kind::Greater: return c > 0;
    case Kind::GreaterOrEqual: return c >= 0;
    default: return false;
    }
}

namespace {

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

}  // namespace

int Predicate::searchedAttribute(const EntityDescription& entity) const {
    if (kind_ != Kind::Contains || options_ != kSearchFolding) return -1;
    const int index = entity.indexOf(key_);
    return index >= 0 && entity.attributes()[size_t(index)].searchable ? index : -1;
}

bool Predicate::searchesText(const EntityDescription& entity) const {
    if (searchedAttribute(entity) >= 0) return true;
    for (const auto& p : parts_)
        if (p.searchesText(entity)) return true;
    return false;
}

namespace {

// A "contains[cd]" of one folded text in one or more searchable attributes (joined by OR): the
// full-text index when the store lets it answer, else the copies; a text the copies cannot
// answer folds every row.
void appendTextSearch(const EntityDescription& entity, const std::vector<int>& attributes, const std::string& folded,
                      const SearchIndexUse& search, std::string& sql, std::vector<AttributeValue>& params) {
    if (!searchableInCopies(folded)) {
        sql += "(";
        for (size_t i = 0; i < attributes.size(); ++i) {
            if (i) sql += " OR ";
            sql += "instr(tesmora_fold(" + quoted(entity.attributes()[size_t(attributes[i])].name) + ", " +
                   std::to_string(unsigned(kSearchFolding)) + "), ?) > 0";
            params.emplace_back(folded);
        }
        sql += ")";
        return;
    }
    std::vector<std::string> columns;
    for (int a : attributes) columns.push_back(searchedTextSQL(entity.attributes()[size_t(a)]));
    // tesmora_contains(text, a, b, ...): whether any of a, b, ... holds the text (null when none
    // does and one is null, as instr(a, text) > 0 OR ... gives).
    auto appendContains = [&] {
        sql += "tesmora_contains(?";
        for (const auto& column : columns) sql += ", " + column;
        sql += ")";
        params.emplace_back(folded);
    };
    if (characterCount(folded) >= kFullTextMinimumCharacters && fullTextCanFind(folded)) {
        std::string query = fullTextQuery(folded);
        if (!search.useFullText || search.useFullText(query)) {
            // The rows holding every piece of the text, and the few written since the index last
            // took rows in (it may hold their texts as they were, or nothing), then those that hold
            // the text itself.
            const std::string table = quoted(searchTableName(entity));
            sql += "(" + std::string(search.walkSortOrder ? "+" : "") + "\"id\" IN (SELECT rowid FROM " + table +
                   " WHERE " + table + " MATCH ? UNION ALL SELECT id FROM " + quoted(pendingTableName(entity)) +
                   ") AND ";
            params.emplace_back(std::move(query));
            appendContains();
            sql += ")";
            return;
        }
    } else if (search.rangesHolding && !folded.empty()) {
        // Only the rows of the blocks that may hold the text (none: no row holds it).
        if (const auto ranges = search.rangesHolding(folded)) {
            if (ranges->empty()) {
                sql += "0";
                return;
            }
            // A walk of the sort order tests each row it passes: the ranges would only add tests.
            if (search.walkSortOrder) {
                appendContains();
                return;
            }
            // The text tested in each range: an OR of ranges each with its test lets the planner
            // look each range up, beside the other terms of an OR around it (the kinds' index).
            sql += "(";
            for (size_t i = 0; i < ranges->size(); ++i) {
                sql += std::string(i ? " OR (" : "(") + "\"id\" BETWEEN ? AND ? AND ";
                params.emplace_back((*ranges)[i].first);
                params.emplace_back((*ranges)[i].second);
                appendContains();
                sql += ")";
            }
            sql += ")";
            return;
        }
    }
    appendContains();
}

}  // namespace

bool Predicate::appendSQL(const EntityDescription& entity, std::string& sql, std::vector<AttributeValue>& params,
                          const SearchIndexUse* search) const {
    switch (kind_) {
    case Kind::True: sql += "1"; return true;
    case Kind::And:
    case Kind::Or: {
        if (parts_.empty()) {
            sql += kind_ == Kind::And ? "1" : "0";
            return true;
        }
        if (!search || kind_ != Kind::Or) {
            sql += "(";
            for (size_t i = 0; i < parts_.size(); ++i) {
                if (i) sql += kind_ == Kind::And ? " AND " : " OR ";
                if (!parts_[i].appendSQL(entity, sql, params, search)) return false;
            }
            sql += ")";
            return true;
        }
        // Searches through the index: the tests of one text in several searchable attributes are
        // one search, and the equalities of one attribute are one IN list. The text searches come
        // first: a short text (the first keystrokes) is in most rows, which then need no other test.
        std::vector<std::pair<std::string, std::vector<int>>> searches;  // folded text, attributes
        std::vector<std::pair<int, std::vector<AttributeValue>>> lists;  // attribute, values
        std::vector<const Predicate*> others;
        for (const auto& part : parts_) {
            if (const int attribute = part.searchedAttribute(entity); attribute >= 0) {
                auto same = std::find_if(searches.begin(), searches.end(),
                                         [&](const auto& s) { return s.first == part.foldedText_; });
                if (same == searches.end())
                    searches.push_back({part.foldedText_, {attribute}});
                else
                    same->second.push_back(attribute);
                continue;
            }
            const int attribute = part.kind_ == Kind::Equal ? entity.indexOf(part.key_) : -1;
            if (attribute < 0 || isNull(part.value_)) {
                others.push_back(&part);
                continue;
            }
            auto same = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.first == attribute; });
            if (same == lists.end()) same = lists.insert(lists.end(), {attribute, {}});
            same->second.push_back(entity.coerce(size_t(attribute), part.value_));
        }
        sql += "(";
        bool first = true;
        auto next = [&] {
            if (!first) sql += " OR ";
            first = false;
        };
        for (const auto& [folded, attributes] : searches) {
            next();
            appendTextSearch(entity, attributes, folded, *search, sql, params);
        }
        for (auto& [attribute, values] : lists) {
            next();
            sql += (search->walkSortOrder ? "+" : "") + quoted(entity.attributes()[size_t(attribute)].name) + " IN (";
            for (size_t i = 0; i < values.size(); ++i) {
                sql += i ? ", ?" : "?";
                params.push_back(std::move(values[i]));
            }
            sql += ")";
        }
        for (const Predicate* part : others) {
            next();
            if (!part->appendSQL(entity, sql, params, search)) return false;
        }
        sql += ")";
        return true;
    }
    case Kind::Not:
        sql += "NOT coalesce(";
        if (!parts_.front().appendSQL(entity, sql, params, search)) return false;
        sql += ", 0)";
        return true;
    default: break;
    }
    int index = entity.indexOf(key_);
    if (index < 0) return false;
    if (search) {
        if (int attribute = searchedAttribute(entity); attribute >= 0) {
            appendTextSearch(entity, {attribute}, foldedText_, *search, sql, params);
            return true;
        }
    }
    // A search that walks the sort order keeps the planner off the other indexes.
    const std::string column =
        (search && search->walkSortOrder ? "+" : "") + quoted(entity.attributes()[size_t(index)].name);
    if (kind_ == Kind::Contains) {
        if (options_ == ComparisonOptions::None)
            sql += "instr(" + column + ", ?) > 0";
        else
            sql += "instr(tesmora_fold(" + column + ", " + std::to_string(unsigned(options_)) + "), ?) > 0";
        params.emplace_back(foldedText_);
        return true;
    }
    if (isNull(value_)) {
        if (kind_ == Kind::Equal)
            sql += column + " IS NULL";
        else if (kind_ == Kind::NotEqual)
            sql += column + " IS NOT NULL";
        else
            sql += "0";
        return true;
    }
    const char* op = "=";
    switch (kind_) {
    case Kind::Equal: op = "="; break;
    case Kind::NotEqual: op = "IS NOT"; break;
    case Kind::Less: op = "<"; break;
    case Kind::LessOrEqual: op = "<="; break;
    case Kind::Greater: op = ">"; break;
    case Kind::GreaterOrEqual: op = ">="; break;
    default: break;
    }
    sql += column + " " + op + " ?";
    params.push_back(entity.coerce(size_t(index), value_));
    return true;
}

}  // namespace platform::data
