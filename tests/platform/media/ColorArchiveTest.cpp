/*
 * Tests the colour archive in three ways. Archived colours must decode back unchanged, and
 * malformed bytes must decode to nothing. Colours stored under user-defaults keys must survive a
 * reload of the backing file. Colours must convert to 8-bit channels and six-digit hex strings.
 */
#include "platform/media/ColorArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/TestSupport.h"

using platform::Color;

TEST(ColorArchiveTest, RoundTripsRgbAndGreyColours) {
    for (const Color& c : {Color(1, 0, 0), Color(0.0588, 0.2235, 0.3725, 1), Color(0.2, 0.4, 0.6, 0.5),
                           Color::grey(0.5), Color::white(), Color::black(), Color::grey(0.25, 0.1)}) {
        const auto data = platform::archiveColor(c);
        const auto back = platform::unarchiveColor(data);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c);
    }
    // Grey colours keep the grey form, which is shorter.
    EXPECT_EQ(platform::archiveColor(Color::grey(0.5)).size(), 22u);
    // 22 = a six-byte header plus two 8-byte doubles, and 38 = the header plus four, matching the
    // offsets corrupted in the next test; 0.5, 0.5, 0.4 is no grey, so it takes the longer form.
    EXPECT_EQ(platform::archiveColor(Color(0.5, 0.5, 0.4)).size(), 38u);
}

TEST(ColorArchiveTest, UnreadableDataGivesNothing) {
    const auto good = platform::archiveColor(Color(0.1, 0.2, 0.3, 1));
    // Each copy breaks one thing: the length, one byte short or long; byte 0 of the magic; the
    // version at byte 4; the kind at byte 5 (7 is unknown, and 1, which the test treats as the
    // grey kind, sits on an RGB-length body); and a NaN in the first double at offset 6.
    auto truncated = good;
    truncated.resize(good.size() - 1);
    auto longer = good;
    longer.push_back(0);
    auto badMagic = good;
    badMagic[0] = 'X';
    auto badVersion = good;
    badVersion[4] = 2;
    auto badKind = good;
    badKind[5] = 7;
    auto greyKindRgbLength = good;
    greyKindRgbLength[5] = 1;
    auto notANumber = good;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(notANumber.data() + 6, &nan, 8);
    const std::vector<uint8_t> text = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    for (const auto& data : {std::vector<uint8_t>{}, truncated, longer, badMagic, badVersion, badKind,
                             greyKindRgbLength, notANumber, text})
        EXPECT_FALSE(platform::unarchiveColor(data));
}

TEST(ColorArchiveTest, UserDefaultsKeys) {
    tesmora::test::TempDir dir;
    platform::UserDefaults defaults(dir.path() / "defaults.json");
    // An unset key gives nothing rather than a default colour.
    EXPECT_FALSE(platform::colorForKey(defaults, "fg_color"));
    platform::setColorForKey(defaults, "fg_color", Color(0, 0, 1, 0.5));
    EXPECT_EQ(platform::colorForKey(defaults, "fg_color"), Color(0, 0, 1, 0.5));
    // Kept across a reload of the file.
    platform::UserDefaults reloaded(dir.path() / "defaults.json");
    EXPECT_EQ(platform::colorForKey(reloaded, "fg_color"), Color(0, 0, 1, 0.5));
    // Something else under the key counts as missing.
    defaults.setString("bg_color", "white");
    EXPECT_FALSE(platform::colorForKey(defaults, "bg_color"));
    defaults.setData("bg_color", {1, 2, 3});
    EXPECT_FALSE(platform::colorForKey(defaults, "bg_color"));
}

TEST(ColorArchiveTest, HexStrings) {
    struct Case {
        Color color;
        const char* hex;
    };
    // Channels are scaled by 255, clamped to 0–255 and rounded with halves going up, and alpha
    // never reaches the hex: 0.002 × 255 = 0.51 gives 01, and 0.998 × 255 = 254.49 gives FE.
    for (const Case& c :
         {Case{Color::black(), "000000"}, Case{Color::white(), "FFFFFF"}, Case{Color(1, 0, 0), "FF0000"},
          Case{Color(0, 0, 1, 0.2), "0000FF"}, Case{Color::grey(0.5), "808080"},  // 127.5 rounds up
          Case{Color(0.0588, 0.2235, 0.3725), "0F395F"},                          // 14.99, 56.99, 94.99
          Case{Color(1.5, -0.2, 0.1), "FF001A"},                                  // clamped; 25.5 rounds up
          Case{Color(0.002, 0.998, 0.003), "01FE01"}}) {
        EXPECT_EQ(platform::hexString(c.color), c.hex);
    }
    EXPECT_EQ(platform::rgb8(Color(0.2, 0.4, 0.6)), (platform::Rgb8{51, 102, 153}));
}
