#pragma once
// Filters of a fetch: comparisons, case- and diacritic-insensitive "contains", AND, OR, NOT.
// They are evaluated against objects in memory and turned into SQL whose values are always
// bound parameters; only attribute names of the model appear in the SQL text.
#include <memory>
#include <string>
#include <vector>

#include "platform/data/AttributeValue.h"

namespace platform::data {

class EntityDescription;
class ManagedObject;
struct SearchIndexUse;

enum class ComparisonOptions : unsigned { None = 0, CaseInsensitive = 1, DiacriticInsensitive = 2 };
constexpr ComparisonOptions operator|(ComparisonOptions a, ComparisonOptions b) {
    return ComparisonOptions(unsigned(a) | unsigned(b));
}
constexpr bool hasOption(ComparisonOptions set, ComparisonOptions o) {
    return (unsigned(set) & unsigned(o)) != 0;
}

class Predicate {
public:
    enum class Kind { True, Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Contains, And, Or, Not };

    static Predicate truePredicate();
    static Predicate equal(std::string key, AttributeValue value);  // "key = %@"
    static Predicate notEqual(std::string key, AttributeValue value);
    static Predicate compare(std::string key, Kind op, AttributeValue value);  // < <= > >=
    // "key CONTAINS %@", with [c], [d] or [cd] as options.
    static Predicate contains(std::string key, std::string text, ComparisonOptions options = ComparisonOptions::None);
    static Predicate orPredicate(std::vector<Predicate> parts);
    static Predicate andPredicate(std::vector<Predicate> parts);
    static Predicate notPredicate(Predicate part);

    Kind kind() const { return kind_; }
    bool evaluate(const ManagedObject& object) const;
    bool evaluate(const EntityDescription& entity, const std::vector<AttributeValue>& values) const;

    // Appends a SQL condition; every value goes to params. Fails (false) for a key that is not
    // an attribute of the entity. With `search` (a store that keeps the search index, see
    // TextSearch.h), "contains[cd]" tests of searchable attributes read the folded copies or the
    // full-text index; the tests of one text in several such attributes joined by OR become one.
    bool appendSQL(const EntityDescription& entity, std::string& sql, std::vector<AttributeValue>& params,
                   const SearchIndexUse* search = nullptr) const;
    // Whether the filter holds a "contains[cd]" test of a searchable attribute.
    bool searchesText(const EntityDescription& entity) const;

private:
    // The attribute a "contains[cd]" test the search index answers reads, or -1.
    int searchedAttribute(const EntityDescription& entity) const;

    Kind kind_ = Kind::True;
    std::string key_;
    AttributeValue value_;
    std::string foldedText_;  // the contains text, folded by the options
    ComparisonOptions options_ = ComparisonOptions::None;
    std::vector<Predicate> parts_;
};

// Folds a text for comparison: case folding and/or removal of diacritics (ICU).
std::string foldText(std::string_view text, ComparisonOptions options);

}  // namespace platform::data
