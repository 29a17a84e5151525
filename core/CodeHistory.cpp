/*
 * Builds the history's fetch requests and search predicate over the Code entity, deletes codes all
 * at once or by age, and updates a stored code's kind and summary from a new parse. Every list and
 * search request shares listRequest's newest-first sort and its kPageSize batches; searchRequest
 * only adds the predicate from searchPredicate. Deleting all codes and purging old ones both keep
 * starred codes through the same deletion condition, unless the caller asks for starred ones to be
 * deleted too.
 */
#include "core/CodeHistory.h"

#include <algorithm>
#include <cmath>

namespace tesmora {

using namespace platform::data;

namespace {

// The deletions of unstarred codes leave starred ones, here and on every device that imports
// them (a code counts as starred only when its flag is set).
DeletionCondition unlessStarred() {
    return {"starred"};
}

}  // namespace

const std::vector<std::string>& CodeHistory::searchCodeTypes() {
    // Searchable kinds, in an order that pairs index by index with the localized labels a caller
    // passes to searchRequest.
    static const std::vector<std::string> types = {
        CodeKindLabel::Location,      CodeKindLabel::Tweet,         CodeKindLabel::YouTubeVideo,
        CodeKindLabel::URL,           CodeKindLabel::Bookmark,      CodeKindLabel::FoursquareVenue,
        CodeKindLabel::FoursquareURL, CodeKindLabel::ContactCard,   CodeKindLabel::PhoneCall,
        CodeKindLabel::TextMessage,   CodeKindLabel::Email,         CodeKindLabel::Event,
        CodeKindLabel::iTunesURL,     CodeKindLabel::FacebookURL,   CodeKindLabel::YelpURL,
        CodeKindLabel::GowallaURL,    CodeKindLabel::StreamSURL,    CodeKindLabel::BlackBerryPIN,
        CodeKindLabel::WiFiNetwork,   CodeKindLabel::AndroidMarket, CodeKindLabel::AppURL,
        CodeKindLabel::DataURL,       CodeKindLabel::EncryptedText,
    };
    return types;
}

const std::vector<std::string>& CodeHistory::knownCodeTypes() {
    // The search kinds plus Text and FoursquareVenueURL, which are recognised as stored kinds but
    // are not matched by name in a search.
    static const std::vector<std::string> types = [] {
        std::vector<std::string> all = searchCodeTypes();
        all.push_back(CodeKindLabel::Text);
        all.push_back(CodeKindLabel::FoursquareVenueURL);
        return all;
    }();
    return types;
}

bool CodeHistory::isKnownCodeType(const std::string& label) {
    const auto& known = knownCodeTypes();
    return std::find(known.begin(), known.end(), label) != known.end();
}

FetchRequest CodeHistory::listRequest() {
    FetchRequest request(Code::kEntityName);
    request.sortDescriptors = {{"time", false}};
    request.fetchBatchSize = kPageSize;
    return request;
}

std::optional<Predicate> CodeHistory::searchPredicate(const std::string& text,
                                                      const std::vector<std::string>& codeTypes,
                                                      const std::vector<std::string>& localizedCodeTypes) {
    // Empty text gives no predicate, which leaves the search request with no filter, like
    // listRequest.
    if (text.empty()) return std::nullopt;
    std::vector<Predicate> parts;
    const std::string foldedText = foldText(text, ComparisonOptions::CaseInsensitive);
    // Stops at the shorter of the two lists. Each kind whose folded localized label contains the
    // folded text is matched by its stored label: typing "ur" against a localized "URL" adds
    // codeType equal to codeTypes[i].
    for (std::size_t i = 0; i < codeTypes.size() && i < localizedCodeTypes.size(); ++i)
        if (foldText(localizedCodeTypes[i], ComparisonOptions::CaseInsensitive).find(foldedText) != std::string::npos)
            parts.push_back(Predicate::equal("codeType", codeTypes[i]));
    // The text fields also ignore diacritics, whereas kind names are only case-folded.
    const auto cd = ComparisonOptions::CaseInsensitive | ComparisonOptions::DiacriticInsensitive;
    parts.push_back(Predicate::contains("userSummary", text, cd));
    parts.push_back(Predicate::contains("summary", text, cd));
    parts.push_back(Predicate::contains("rawData", text, cd));
    return Predicate::orPredicate(std::move(parts));
}

FetchRequest CodeHistory::searchRequest(const std::string& text, const std::vector<std::string>& localizedCodeTypes) {
    FetchRequest request = listRequest();
    request.predicate = searchPredicate(text, searchCodeTypes(), localizedCodeTypes);
    return request;
}

platform::Expected<std::size_t> CodeHistory::deleteCodes(Context& context, bool deleteStarred) {
    return context.deleteObjectsMatching(Code::kEntityName, std::nullopt,
                                         deleteStarred ? DeletionCondition{} : unlessStarred());
}

void CodeHistory::deleteCodesInBackground(Context& context, bool deleteStarred,
                                          std::function<void(platform::Expected<std::size_t>)> done) {
    context.deleteObjectsMatchingInBackground(Code::kEntityName, std::nullopt,
                                              deleteStarred ? DeletionCondition{} : unlessStarred(), std::move(done));
}

// With now 1000 and 2 periods, the cutoff is 1000 - 2 * kPurgePeriodSeconds. A zero, negative, NaN
// or infinite period, or a non-finite now, means no purge.
std::optional<double> CodeHistory::purgeCutoff(double now, double purgeAfterPeriods) {
    if (!std::isfinite(purgeAfterPeriods) || purgeAfterPeriods <= 0 || !std::isfinite(now)) return std::nullopt;
    return now - purgeAfterPeriods * kPurgePeriodSeconds;
}

platform::Expected<std::size_t> CodeHistory::purgeCodesOlderThan(Context& context, double cutoff) {
    return context.deleteObjectsMatching(Code::kEntityName, Predicate::compare("time", Predicate::Kind::Less, cutoff),
                                         unlessStarred());
}

bool CodeHistory::refreshStoredCode(Code& code, const ParseResult& result) {
    const std::string kind = kindLabelOf(result);
    const std::string& summary = codeSummaryOf(result);
    // Returns false and leaves the code untouched when neither the kind nor the summary changed. A
    // code with no stored type or summary compares unequal and is rewritten.
    if (code.codeType() == kind && code.summary() == summary) return false;
    code.setCodeType(kind);
    code.setSummary(summary);
    return true;
}

}  // namespace tesmora
