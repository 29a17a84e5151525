#pragma once
// The store's search index over an entity's searchable attributes (AttributeDescription::
// searchable): beside each such attribute the row keeps a searchable copy of its text (the
// folding of "contains[cd]": case and diacritics removed) where the folding differs from the text
// (null where it is the text itself, so that most web addresses keep no copy), and a full-text
// index of every three-character piece (trigram) of the searched texts finds the rows that hold
// all the pieces of a text without reading the others; those rows are then tested whole.
//
// A "contains[cd]" test of a searchable attribute then never folds a stored row again: a text of
// three characters or more that few rows hold is looked up in the index, any other is searched
// in the copies. Both give exactly the rows the folding of every row would give. The index keeps
// only which rows hold a piece (no positions, no text of its own), which makes it small.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/Model.h"
#include "platform/data/Predicate.h"

namespace platform::data {

// The folding of the copies (and of the searched texts).
inline constexpr ComparisonOptions kSearchFolding =
    ComparisonOptions::CaseInsensitive | ComparisonOptions::DiacriticInsensitive;
// The index holds pieces of three characters: shorter texts are searched in the copies.
inline constexpr std::size_t kFullTextMinimumCharacters = 3;

// The searchable copy of a text: its folding, with every NUL character replaced by U+FFFF (the
// full-text index reads a text only up to a NUL).
std::string searchCopy(std::string_view text);
// The copy as the row keeps it: nothing where it is the text itself.
std::optional<std::string> storedSearchCopy(std::string_view text);
// The SQL of the searched text of an attribute: its copy, else the text itself.
std::string searchedTextSQL(const AttributeDescription& attribute, const std::string& rowPrefix = {});
// Whether a folded text is found in the copies exactly where it is found in the foldings: it
// holds neither a NUL nor U+FFFF. Other texts are searched by folding every row.
bool searchableInCopies(std::string_view folded);
// Whether the full-text index can look a folded text up: it is searchable in the copies and
// holds none of U+FFFD, U+FFFE and U+FFFF (which the index reads all as U+FFFD).
bool fullTextCanFind(std::string_view folded);

// The column of the copy of an attribute, and the full-text table of an entity.
std::string foldedColumnName(const AttributeDescription& attribute);
std::string searchTableName(const EntityDescription& entity);
// The table of the rows written since the full-text index last took rows in (their ids, and what
// the index holds for each).
std::string pendingTableName(const EntityDescription& entity);
// Names how the copies were made; a store whose copies were made otherwise (another Unicode
// version) makes them again.
std::string searchFoldingVersion();

// Characters (code points) of a UTF-8 text.
std::size_t characterCount(std::string_view utf8);

// The full-text query of the rows that hold every three-character piece of `folded` (in any of
// the indexed texts): each piece quoted, so that nothing in the text is read as query syntax.
std::string fullTextQuery(std::string_view folded);

// Which bytes, and which pairs of adjacent bytes, the searched texts of each block of rows (by
// id) hold. A text the full-text index cannot look up (one or two characters) is then searched
// only in the blocks that hold each of its bytes and byte pairs. The pairs are kept hashed (a
// bit may stand for several pairs), and bits are only ever added (the pairs of a changed or
// deleted row stay): a block may be searched in vain, but a block that holds the text is never
// passed over, as long as every row written is added. About 8 bytes a row.
class PairSummary {
public:
    // Ids per block.
    static constexpr int64_t kBlockRows = 64;
    using IDRanges = std::vector<std::pair<int64_t, int64_t>>;  // first and last id, in order

    void clear() {
        blocks_.clear();
        last_ = nullptr;
    }
    bool empty() const { return blocks_.empty(); }
    std::size_t blockCount() const { return blocks_.size(); }
    // Adds one searched text of the row `id`.
    void add(int64_t id, std::string_view searched);
    // The numbers of the blocks, in order; the bits of one as a store keeps them (kBlockBytes
    // bytes, empty for a block the summary does not have), and those bits added to a block's own
    // (false, and nothing added, for bits of another size).
    static constexpr std::size_t kBlockBytes = (256 + (std::size_t(1) << 12)) / 8;
    std::vector<int64_t> blockNumbers() const;
    std::string blockBits(int64_t number) const;
    bool addBlockBits(int64_t number, std::string_view bits);
    // The ids from `firstID` to `lastID` of the blocks that may hold `folded`, adjacent blocks
    // joined: at most `maximumRanges` ranges, those across the narrowest gaps joined where more.
    // None where most of the blocks there may hold it (every row is then searched).
    std::optional<IDRanges> rangesHolding(std::string_view folded, std::size_t maximumRanges,
                                          int64_t firstID = std::numeric_limits<int64_t>::min(),
                                          int64_t lastID = std::numeric_limits<int64_t>::max()) const;

private:
    static constexpr int kPairHashBits = 12;
    static constexpr std::size_t kPairBits = std::size_t(1) << kPairHashBits;
    static std::size_t pairBit(unsigned first, unsigned second);
    // Bit n of a set is bit n % 64 of word n / 64.
    struct Block {
        std::array<uint64_t, 256 / 64> bytes{};
        std::array<uint64_t, kPairBits / 64> pairs{};  // by pairBit
    };
    static_assert(kBlockBytes == sizeof(Block::bytes) + sizeof(Block::pairs));
    static bool test(const uint64_t* words, std::size_t bit) { return (words[bit / 64] >> (bit % 64)) & 1u; }
    std::map<int64_t, std::unique_ptr<Block>> blocks_;  // by block number
    // The block the last row was added to (rows mostly come in the order of their ids).
    int64_t lastNumber_ = 0;
    Block* last_ = nullptr;
};

// How a store lets a predicate's SQL use its search index (Predicate::appendSQL).
struct SearchIndexUse {
    // Whether the full-text index answers the query (fullTextQuery) rather than a pass over the
    // copies: the store says so when few rows hold the text. Unset: always the index.
    std::function<bool(const std::string& fullTextQuery)> useFullText;
    // Keeps every condition from being answered through an index, so that a sorted, limited
    // select walks the sort order and stops at its limit: right when many rows match.
    bool walkSortOrder = false;
    // The ids of the rows that may hold a folded text the full-text index does not answer (see
    // PairSummary). Unset, or none answered: every row is searched.
    std::function<std::optional<PairSummary::IDRanges>(const std::string& folded)> rangesHolding;
};

}  // namespace platform::data
