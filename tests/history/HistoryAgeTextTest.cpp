// The age text of a history row at every boundary of its ranges.
#include <gtest/gtest.h>

#include <cmath>

#include "history/HistoryViewController.h"
#include "platform/foundation/Localization.h"

namespace tesmora::test {
namespace {

// ageUnit turns an age in seconds into a count and a localization key. Counts of 2 to 4 use their
// own key, separate from the one for 5 and more. Counts are whole units rounded down, so 119
// seconds is 1 minute and 299 seconds is 4 minutes.
TEST(HistoryAgeText, CountAndUnitKeyAtEveryBoundary) {
    struct Case {
        long long age;
        long long count;
        const char* key;
    };
    // A range's top value keeps that range's unit: 3600 is 60 minutes and 86400 is 24 hours. A
    // month here is 2419200 seconds, four weeks of seven days, so 12 months is 29030400 seconds.
    // That is less than a year of 365 days, which is why the year count starts at 1.
    const Case cases[] = {
        {-3600, -3600, "second"},  // a time in the future (clock changed): the negative age, singular
        {-1, -1, "second"},
        {0, 0, "seconds"},
        {1, 1, "second"},
        {2, 2, "234_SECONDS"},
        {4, 4, "234_SECONDS"},
        {5, 5, "seconds"},
        {45, 45, "seconds"},
        {59, 59, "seconds"},
        {60, 1, "minute"},
        {119, 1, "minute"},
        {120, 2, "234_MINUTES"},
        {299, 4, "234_MINUTES"},
        {300, 5, "minutes"},
        {3599, 59, "minutes"},
        {3600, 60, "minutes"},
        {3601, 1, "hour"},
        {7200, 2, "234_HOURS"},
        {86400, 24, "hours"},
        {86401, 1, "day"},
        {4 * 86400 + 5, 4, "234_DAYS"},
        {604800, 7, "days"},
        {604801, 1, "week"},
        {2419200, 4, "234_WEEKS"},
        {2419201, 1, "month"},
        {3 * 2419200, 3, "234_MONTHS"},
        {29030400, 12, "months"},
        // Beyond the month range: whole years of 365 days, at least one.
        {29030401, 1, "year"},
        {31536000, 1, "year"},
        {2 * 31536000, 2, "234_YEARS"},
        {5 * 31536000 + 7, 5, "years"},
        {60LL * 31536000, 60, "years"},
    };
    // Each failure reports its age.
    for (const auto& c : cases) {
        const auto unit = HistoryViewController::ageUnit(c.age);
        EXPECT_EQ(unit.count, c.count) << c.age;
        EXPECT_EQ(unit.key, c.key) << c.age;
    }
}

// ageText fills the pattern "%@ - %@ %i %@ ago" with kind, origin, count and localized unit, so
// both the pattern and the unit can be translated.
TEST(HistoryAgeText, TextNamesKindOriginCountAndLocalizedUnit) {
    const double now = 1765000000;
    // 300.9 seconds gives 5 minutes, because the fraction is dropped.
    EXPECT_EQ(HistoryViewController::ageText(now, now - 300.9, "scanned", "URL"), "URL - scanned 5 minutes ago");
    EXPECT_EQ(HistoryViewController::ageText(now, now - 120, "created", "Text"), "Text - created 2 minutes ago");
    EXPECT_EQ(HistoryViewController::ageText(now, now - 1, "scanned", "Email"), "Email - scanned 1 second ago");
    // 1765000000 / 31536000 is about 55.97, which rounds down to 55 years.
    EXPECT_EQ(HistoryViewController::ageText(now, 0, "scanned", "Text"), "Text - scanned 55 years ago");
    // A time that is no number shows as new instead of an undefined count.
    EXPECT_EQ(HistoryViewController::ageText(now, std::nan(""), "scanned", "Text"), "Text - scanned 0 seconds ago");
    // Even a huge negative time still gives a sentence ending in "ago".
    EXPECT_EQ(HistoryViewController::ageText(now, -1e300, "scanned", "Text").find("ago") != std::string::npos, true);

    // The pattern key is itself translated, so the language sets word order and separator. 180
    // seconds is 3, which uses the key for counts of 2 to 4.
    platform::Localization::shared().setString("%@ - %@ %i %@ ago", "%@ · %@ vor %i %@");
    platform::Localization::shared().setString("234_MINUTES", "Minuten");
    EXPECT_EQ(HistoryViewController::ageText(now, now - 180, "gescannt", "Link"), "Link · gescannt vor 3 Minuten");
    // Cleared here, since this test has no fixture to clear it.
    platform::Localization::shared().clear();
}

}  // namespace
}  // namespace tesmora::test
