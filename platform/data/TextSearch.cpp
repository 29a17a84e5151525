/*
 * Builds the folded search copies of attribute texts, the SQL names and queries that use them, and
 * PairSummary, a per-block bitmap of bytes and hashed adjacent byte pairs. searchCopy folds and
 * replaces NULs. storedSearchCopy drops a copy equal to its text, which searchedTextSQL's coalesce
 * falls back to. fullTextCanFind and searchableInCopies decide which search path a folded text may
 * take. fullTextQuery builds the trigram query, and rangesHolding narrows the rows for texts that
 * path cannot serve, after add or addBlockBits have filled the summary.
 */
#include "platform/data/TextSearch.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace platform::data {

namespace {

// Three bytes long, so each NUL grows the copy by two bytes; searchableInCopies refuses texts
// holding it, since a copy cannot tell it from a replaced NUL.
constexpr std::string_view kNulStandIn = "\xEF\xBF\xBF";  // U+FFFF, a noncharacter

}  // namespace

std::string searchCopy(std::string_view text) {
    std::string folded = foldText(text, kSearchFolding);
    // Most texts hold no NUL, so the folding is returned as it is, with no second pass.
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
    // A text the folding leaves unchanged and that holds no NUL stores nothing, and the SQL reads
    // the text column instead.
    if (copy == text) return std::nullopt;
    return copy;
}

std::string searchedTextSQL(const AttributeDescription& attribute, const std::string& rowPrefix) {
    // With rowPrefix "t." and attribute name "title" this yields coalesce(t."folded_title",
    // t."title"): the copy where one is stored, else the raw text.
    return "coalesce(" + rowPrefix + "\"" + foldedColumnName(attribute) + "\", " + rowPrefix + "\"" + attribute.name +
           "\")";
}

bool searchableInCopies(std::string_view folded) {
    return folded.find('\0') == std::string_view::npos && folded.find(kNulStandIn) == std::string_view::npos;
}

bool fullTextCanFind(std::string_view folded) {
    // Each EF BF lead is checked for a third byte of BD, BE or BF, the UTF-8 forms of U+FFFD to
    // U+FFFF; the search resumes one byte on, so overlapping leads are not missed.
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

std::string pendingTableName(const EntityDescription& entity) {
    return searchTableName(entity) + "_pending";
}

std::string searchFoldingVersion() {
    return std::string("3 unicode ") + U_UNICODE_VERSION;
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t n = 0;
    // Counts every byte that is not a continuation byte (10xxxxxx), so "é" counts 1; malformed
    // input is counted by lead bytes, not validated.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

namespace {

// With kBlockRows 64: id 64 gives 1, id -1 gives -(0/64)-1 = -1, id -65 gives -(64/64)-1 = -2; the
// id+1 keeps -id from overflowing at the minimum.
int64_t blockOf(int64_t id) {
    // Rounded down, for ids below zero too.
    return id >= 0 ? id / PairSummary::kBlockRows : -((-(id + 1)) / PairSummary::kBlockRows) - 1;
}

}  // namespace

// Both arguments are bytes, so the key is below 65536 and the shift keeps the top 12 bits of the
// 32-bit product, a bit index below kPairBits.
std::size_t PairSummary::pairBit(unsigned first, unsigned second) {
    // Fibonacci hashing of the 16 bits of the pair to the top bits of the product.
    return std::size_t(((first << 8 | second) * 2654435769u) >> (32 - kPairHashBits));
}

void PairSummary::add(int64_t id, std::string_view searched) {
    const int64_t number = blockOf(id);
    // The map is looked up only when the block changes; last_ stays valid because map nodes and
    // their unique_ptr targets do not move.
    if (!last_ || lastNumber_ != number) {
        auto& block = blocks_[number];
        if (!block) block = std::make_unique<Block>();
        last_ = block.get();
        lastNumber_ = number;
    }
    // The block is created even for an empty text, so the row's block exists with no bits set.
    if (searched.empty()) return;
    uint64_t* bytes = last_->bytes.data();
    uint64_t* pairs = last_->pairs.data();
    // The first byte sets only its byte bit; each later byte sets its byte bit and the pair bit it
    // ends, so "abc" sets bytes a, b, c and pairs ab, bc.
    unsigned previous = static_cast<unsigned char>(searched[0]);
    bytes[previous / 64] |= uint64_t(1) << (previous % 64);
    for (std::size_t i = 1; i < searched.size(); ++i) {
        const unsigned byte = static_cast<unsigned char>(searched[i]);
        bytes[byte / 64] |= uint64_t(1) << (byte % 64);
        const std::size_t bit = pairBit(previous, byte);
        pairs[bit / 64] |= uint64_t(1) << (bit % 64);
        previous = byte;
    }
}

std::vector<int64_t> PairSummary::blockNumbers() const {
    std::vector<int64_t> out;
    out.reserve(blocks_.size());
    for (const auto& [number, block] : blocks_) out.push_back(number);
    return out;
}

// The words of a block, bytes then pairs, each as 8 bytes with the lowest first.
std::string PairSummary::blockBits(int64_t number) const {
    const auto at = blocks_.find(number);
    if (at == blocks_.end()) return {};
    std::string out;
    out.reserve(kBlockBytes);
    // Each word is written lowest byte first by shifting, so the stored layout does not depend on
    // the host's byte order.
    auto put = [&](const auto& words) {
        for (uint64_t word : words)
            for (int k = 0; k < 8; ++k) out += char((word >> (8 * k)) & 0xFF);
    };
    put(at->second->bytes);
    put(at->second->pairs);
    return out;
}

bool PairSummary::addBlockBits(int64_t number, std::string_view bits) {
    if (bits.size() != kBlockBytes) return false;
    auto& block = blocks_[number];
    if (!block) block = std::make_unique<Block>();
    std::size_t at = 0;
    auto take = [&](auto& words) {
        for (uint64_t& word : words) {
            uint64_t read = 0;
            for (int k = 0; k < 8; ++k) read |= uint64_t(static_cast<unsigned char>(bits[at++])) << (8 * k);
            // OR rather than assign: stored bits only add to what add has recorded, so no block
            // that holds a text loses its bits.
            word |= read;
        }
    };
    take(block->bytes);
    take(block->pairs);
    return true;
}

std::optional<PairSummary::IDRanges> PairSummary::rangesHolding(std::string_view folded, std::size_t maximumRanges,
                                                                int64_t firstID, int64_t lastID) const {
    // A one-byte text is tested against the byte set; longer texts need every pair's bit, so hash
    // collisions can let a block pass but a block holding the text never fails.
    auto holds = [&](const Block& block) {
        if (folded.size() == 1) return test(block.bytes.data(), static_cast<unsigned char>(folded[0]));
        for (std::size_t i = 1; i < folded.size(); ++i)
            if (!test(block.pairs.data(),
                      pairBit(static_cast<unsigned char>(folded[i - 1]), static_cast<unsigned char>(folded[i]))))
                return false;
        return true;  // an empty text is in every row
    };
    IDRanges ranges;
    std::size_t blocks = 0, holding = 0;
    // Over every block, the answer is known as soon as most of them may hold the text.
    const bool everyBlock =
        firstID == std::numeric_limits<int64_t>::min() && lastID == std::numeric_limits<int64_t>::max();
    for (auto at = blocks_.lower_bound(blockOf(firstID)); at != blocks_.end() && at->first <= blockOf(lastID); ++at) {
        ++blocks;
        if (!holds(*at->second)) continue;
        ++holding;
        // With no id bounds, once more than half of all blocks hold the text the final check is
        // bound to fail too, so the scan stops early.
        if (everyBlock && holding * 2 > blocks_.size()) return std::nullopt;
        const int64_t start = at->first * kBlockRows;
        // Clipped to the requested ids: block 2 covers 128..191, and with firstID 150 its range
        // starts at 150.
        const int64_t first = std::max(start, firstID), last = std::min(start + (kBlockRows - 1), lastID);
        // Consecutive holding blocks merge: 0..63 followed by 64..127 becomes 0..127.
        if (!ranges.empty() && ranges.back().second + 1 == first)
            ranges.back().second = last;
        else
            ranges.emplace_back(first, last);
    }
    // Most blocks may hold it: naming them would save little.
    if (holding * 2 > blocks) return std::nullopt;
    // maximumRanges 0 means no limit; with no blocks in range, holding and blocks are both 0 and
    // an empty list is returned.
    if (ranges.size() <= maximumRanges || maximumRanges == 0) return ranges;
    // Too many: the narrowest gaps are closed (the rows in them are searched as well).
    std::vector<std::pair<int64_t, std::size_t>> gaps;  // width, range before it
    for (std::size_t i = 0; i + 1 < ranges.size(); ++i) gaps.emplace_back(ranges[i + 1].first - ranges[i].second, i);
    std::sort(gaps.begin(), gaps.end());
    std::vector<bool> closed(ranges.size(), false);
    // Closing the ranges.size() - maximumRanges narrowest gaps leaves exactly maximumRanges
    // ranges: 5 ranges with a limit of 3 close the two narrowest, ties going to the earlier range.
    for (std::size_t k = 0; k < ranges.size() - maximumRanges; ++k) closed[gaps[k].second] = true;
    IDRanges joined;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // closed[i-1] marks the gap before range i, so range i extends the last joined range,
        // which may already span several.
        if (i && closed[i - 1])
            joined.back().second = ranges[i].second;
        else
            joined.push_back(ranges[i]);
    }
    return joined;
}

std::string fullTextQuery(std::string_view folded) {
    // The start of each character.
    std::vector<std::size_t> starts;
    // Byte offsets of lead bytes plus the end, so starts[k+3]-starts[k] spans three characters:
    // "abcd" gives "abc" and "bcd", and under three characters gives an empty query.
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
            // A double quote inside a piece is doubled so it stays inside the quoted piece: a"b
            // becomes "a""b".
            if (c == '"') query += '"';
            query += c;
        }
        query += '"';
    }
    return query;
}

}  // namespace platform::data
