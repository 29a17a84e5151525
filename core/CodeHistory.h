#pragma once
// What the history screens ask of the store of codes: the list of every code newest first, the
// search over the kind names and the three text fields, the deletion and purge passes, and the
// refresh of a stored code from a new parse of its text.
//
// The search is one function (searchRequest): today it filters through the store's predicate,
// whose texts always reach SQLite as bound parameters; a full-text index can take its place there
// without the screens noticing.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Code.h"
#include "parsing/CodeParser.h"
#include "platform/data/Context.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/Predicate.h"

namespace tesmora {

class CodeHistory {
public:
    CodeHistory() = delete;

    // Rows a list loads at a time (a screenful and a bit).
    static constexpr std::size_t kPageSize = 20;
    // The period of "purge_after": 28 days in seconds.
    static constexpr double kPurgePeriodSeconds = 2419200;

    // The stored kind labels the search matches by their localized names, in this order. "Text"
    // and "Foursquare Venue URL" are not among them.
    static const std::vector<std::string>& searchCodeTypes();
    // Every kind label the parser stores (the kind icons exist for these only).
    static const std::vector<std::string>& knownCodeTypes();
    static bool isKnownCodeType(const std::string& label);

    // Every code, newest first, loaded page by page.
    static platform::data::FetchRequest listRequest();
    // The codes a search text finds, newest first. `localizedCodeTypes` are the localized names
    // of searchCodeTypes(), same order. An empty text finds every code.
    static platform::data::FetchRequest searchRequest(const std::string& text,
                                                      const std::vector<std::string>& localizedCodeTypes);
    // The filter of a search: the OR of "codeType = label" for each kind whose localized name
    // contains the text (ignoring case), then "userSummary", "summary" and "rawData" containing
    // it (ignoring case and diacritics). None for an empty text.
    static std::optional<platform::data::Predicate> searchPredicate(const std::string& text,
                                                                    const std::vector<std::string>& codeTypes,
                                                                    const std::vector<std::string>& localizedCodeTypes);

    // Deletes every unstarred code, and the starred ones too when `deleteStarred`, in the store at
    // once (nothing is left for the caller to save). The deletion of unstarred codes holds only
    // for codes that are unstarred: a device where the code is starred when it learns of the
    // deletion keeps it (and its star comes back here). Answers how many were deleted (an empty
    // store deletes nothing).
    static platform::Expected<std::size_t> deleteCodes(platform::data::Context& context, bool deleteStarred);
    // The same with the store's part on the worker queue; `done` on the main run loop.
    static void deleteCodesInBackground(platform::data::Context& context, bool deleteStarred,
                                        std::function<void(platform::Expected<std::size_t>)> done);
    // The purge cutoff for "purge_after" periods before `now`; none when the setting is absent,
    // zero, negative or not a number (such values never purge).
    static std::optional<double> purgeCutoff(double now, double purgeAfterPeriods);
    // Deletes every unstarred code stored before the cutoff, in the store at once, with the
    // condition of deleteCodes. Answers the count.
    static platform::Expected<std::size_t> purgeCodesOlderThan(platform::data::Context& context, double cutoff);

    // Opening a stored code again: when the new parse's kind label or summary differs from the
    // stored ones (an absent stored value differs from any), both are rewritten; the text, the
    // own title, the time and the flags are never touched. Answers whether the code changed.
    static bool refreshStoredCode(Code& code, const ParseResult& result);
};

}  // namespace tesmora
