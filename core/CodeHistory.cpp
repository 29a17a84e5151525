#include "core/CodeHistory.h"

#include <algorithm>
#include <cmath>

namespace tesmora {

using namespace platform::data;

namespace {

// Deleted objects are looked up this many at a time.
constexpr std::size_t kDeleteChunk = 500;

// A code counts as starred only when its flag is set; an absent flag is not starred.
Predicate notStarred() {
    return Predicate::notEqual("starred", true);
}

}  // namespace

const std::vector<std::string>& CodeHistory::searchCodeTypes() {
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
    if (text.empty()) return std::nullopt;
    std::vector<Predicate> parts;
    const std::string foldedText = foldText(text, ComparisonOptions::CaseInsensitive);
    for (std::size_t i = 0; i < codeTypes.size() && i < localizedCodeTypes.size(); ++i)
        if (foldText(localizedCodeTypes[i], ComparisonOptions::CaseInsensitive).find(foldedText) != std::string::npos)
            parts.push_back(Predicate::equal("codeType", codeTypes[i]));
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

std::size_t CodeHistory::deleteMatching(Context& context, const Predicate& predicate) {
    FetchRequest request(Code::kEntityName);
    request.predicate = predicate;
    auto ids = context.fetchObjectIDs(request);
    if (!ids || ids->empty()) return 0;
    std::size_t deleted = 0;
    for (std::size_t start = 0; start < ids->size(); start += kDeleteChunk) {
        const std::size_t end = std::min(ids->size(), start + kDeleteChunk);
        std::vector<ObjectID> chunk(ids->begin() + long(start), ids->begin() + long(end));
        for (auto& object : context.objectsWithIDs(Code::kEntityName, chunk)) {
            if (!object) continue;  // removed meanwhile by another device
            context.deleteObject(object);
            ++deleted;
        }
    }
    return deleted;
}

std::size_t CodeHistory::deleteCodes(Context& context, bool deleteStarred) {
    return deleteMatching(context, deleteStarred ? Predicate::truePredicate() : notStarred());
}

std::optional<double> CodeHistory::purgeCutoff(double now, double purgeAfterPeriods) {
    if (!std::isfinite(purgeAfterPeriods) || purgeAfterPeriods <= 0 || !std::isfinite(now)) return std::nullopt;
    return now - purgeAfterPeriods * kPurgePeriodSeconds;
}

std::size_t CodeHistory::purgeCodesOlderThan(Context& context, double cutoff) {
    return deleteMatching(
        context, Predicate::andPredicate({Predicate::compare("time", Predicate::Kind::Less, cutoff), notStarred()}));
}

bool CodeHistory::refreshStoredCode(Code& code, const ParseResult& result) {
    const std::string kind = kindLabelOf(result);
    const std::string& summary = codeSummaryOf(result);
    if (code.codeType() == kind && code.summary() == summary) return false;
    code.setCodeType(kind);
    code.setSummary(summary);
    return true;
}

}  // namespace tesmora
