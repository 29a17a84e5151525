#include "platform/foundation/Date.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace platform;

TEST(Date, FormatWithPatternAndZone) {
    const double t = 1355486400;  // 2012-12-14 12:00:00 UTC
    EXPECT_EQ(formatDate(t, "yyyy-MM-dd HH:mm:ss"), "2012-12-14 12:00:00");
    EXPECT_EQ(formatDate(t, "yyyyMMdd'T'HHmmss'Z'", "UTC"), "20121214T120000Z");
    EXPECT_EQ(formatDate(t, "HH:mm", "Europe/Berlin"), "13:00");
    EXPECT_EQ(formatDate(t, "HH:mm", "America/New_York"), "07:00");
    EXPECT_EQ(formatDate(t, "EEE, d MMM yyyy"), "Fri, 14 Dec 2012");
}

TEST(Date, ParseIsStrictAndZoneAware) {
    EXPECT_EQ(parseDate("20121214T120000Z", "yyyyMMdd'T'HHmmss'Z'"), 1355486400);
    EXPECT_EQ(parseDate("2012-12-14 13:00", "yyyy-MM-dd HH:mm", "Europe/Berlin"), 1355486400);
    EXPECT_EQ(parseDate("2012-12-14", "yyyy-MM-dd HH:mm"), std::nullopt);  // incomplete
    EXPECT_EQ(parseDate("2012-12-14 13:00 junk", "yyyy-MM-dd HH:mm"), std::nullopt);
    EXPECT_EQ(parseDate("2012-02-30 10:00", "yyyy-MM-dd HH:mm"), std::nullopt);  // no such day
    EXPECT_EQ(parseDate("", "yyyy"), std::nullopt);
}

TEST(Date, StyledForms) {
    const double t = 1355486400;
    EXPECT_EQ(formatDateStyle(t, DateStyle::Medium, DateStyle::None, "UTC"), "Dec 14, 2012");
    EXPECT_EQ(formatDateStyle(t, DateStyle::None, DateStyle::Short, "UTC"), "12:00 PM");
}

// The host zone follows every change made through the setter, in this thread and in others, and
// a change back to a zone seen before is not taken for no change.
TEST(Date, HostZoneFollowsEachChange) {
    const char* zones[] = {"Europe/Berlin", "Asia/Kolkata", "Europe/Berlin", "America/Sao_Paulo", "UTC"};
    for (const char* zone : zones) {
        setHostTimeZone(zone);
        EXPECT_EQ(hostTimeZone(), zone);
        EXPECT_EQ(hostTimeZone(), zone);  // the kept answer
        std::string seenElsewhere;
        std::thread([&] { seenElsewhere = hostTimeZone(); }).join();
        EXPECT_EQ(seenElsewhere, zone);
    }
    // A thread that read the zone before a change reads it again after.
    std::string before, after;
    setHostTimeZone("Asia/Tokyo");
    std::thread reader([&] {
        before = hostTimeZone();
        setHostTimeZone("Pacific/Honolulu");
        after = hostTimeZone();
    });
    reader.join();
    EXPECT_EQ(before, "Asia/Tokyo");
    EXPECT_EQ(after, "Pacific/Honolulu");
    EXPECT_EQ(hostTimeZone(), "Pacific/Honolulu");
    setHostTimeZone("UTC");
}
