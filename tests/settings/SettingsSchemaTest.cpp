// The settings schemas as the settings screen reads them (sections, rows, the device's own file)
// and the values the rows show: numbers written as text count as numbers, and a value of the
// wrong type or outside a row's list falls back to the schema's default.
#include <gtest/gtest.h>

#include "core/Keys.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsStore.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

using platform::UserDefaults;
using platform::Value;
namespace fs = std::filesystem;

// Every reader in these tests except the temp-folder ones reads the app's real settings bundle
// from the resources folder.
fs::path resourcesBundle() {
    return platform::Paths::resourcesDir() / "AppSettings.bundle";
}

// Flattens the titles of all sections into one list, in section order and then row order.
std::vector<std::string> rowTitles(const SettingsSchemaReader& reader) {
    std::vector<std::string> out;
    for (int s = 0; s < reader.numberOfSections(); ++s)
        for (int r = 0; r < reader.numberOfRowsForSection(s); ++r)
            out.push_back(reader.specifierForIndexPath({s, r}).title());
    return out;
}

// The reader prefers the "~iphone" or "~ipad" file for the device that was asked for; Qrcode
// resolves to the plain file.
TEST(SettingsSchemaReaderTest, TheDevicesOwnSchemaComesFirstThePlainOneSecond) {
    SettingsSchemaReader phone(resourcesBundle(), "Root", false);
    SettingsSchemaReader tablet(resourcesBundle(), "Root", true);
    SettingsSchemaReader qr(resourcesBundle(), "Qrcode", false);
    EXPECT_EQ(phone.path().filename(), "Root~iphone.plist");
    EXPECT_EQ(tablet.path().filename(), "Root~ipad.plist");
    EXPECT_EQ(qr.path().filename(), "Qrcode.plist");
    // The tablet cannot vibrate: its schema has no such row.
    EXPECT_TRUE(phone.indexPathForKey(kVibrateOnScanKey));
    EXPECT_FALSE(tablet.indexPathForKey(kVibrateOnScanKey));
    EXPECT_EQ(rowTitles(qr),
              (std::vector<std::string>{"Error Correction", "Margin", "Character Encoding", "Export Size"}));
}

// Each name either has no file or points outside the given folder ("..", a subfolder path, a
// parent path, or empty), and each gives an empty reader. Even "inner/Secret", which exists on
// disk, is refused.
TEST(SettingsSchemaReaderTest, MissingSchemasAndNamesOutsideTheBundleGiveAnEmptyReader) {
    TempDir dir;
    writeSchema(dir.path() / "inner", "Secret.plist", {{{"Type", "PSToggleSwitchSpecifier"}, {"Key", "x"}}});
    for (const std::string name : {"Nothing", "", "..", "inner/Secret", "../inner/Secret"}) {
        SettingsSchemaReader reader(dir.path(), name, false);
        EXPECT_TRUE(reader.isEmpty()) << name;
        // Queries on an empty reader answer zero rows and an empty type instead of failing, even
        // for index {0, 0}.
        EXPECT_EQ(reader.numberOfRowsForSection(0), 0) << name;
        EXPECT_EQ(reader.specifierForIndexPath({0, 0}).type(), "") << name;
    }
}

TEST(SettingsSchemaReaderTest, GroupsStartSectionsWithTheirTitleFooterAndKey) {
    TempDir dir;
    writeSchema(dir.path(), "Groups.plist",
                {{{"Type", "PSToggleSwitchSpecifier"}, {"Title", "Loose"}, {"Key", "loose"}},
                 {{"Type", "PSGroupSpecifier"}, {"Title", "First"}, {"FooterText", "Below"}, {"Key", "first_group"}},
                 {{"Type", "PSTitleValueSpecifier"}, {"Title", "One"}, {"Key", "one"}},
                 {{"Type", "PSTitleValueSpecifier"}, {"Title", "Two"}, {"Key", "two"}},
                 {{"Type", "PSGroupSpecifier"}},
                 {{"Type", "PSGroupSpecifier"}, {"Title", "Third"}},
                 {{"Type", "PSTitleValueSpecifier"}, {"Title", "Three"}, {"Key", "two"}}});
    SettingsSchemaReader reader(dir.path(), "Groups", false);
    // Four sections: the loose toggle before any group forms an untitled section 0, "First" holds
    // One and Two, the bare group gives an empty section 2, and "Third" holds Three.
    ASSERT_EQ(reader.numberOfSections(), 4);
    EXPECT_EQ(reader.titleForSection(0), "");  // the rows before the first group
    EXPECT_EQ(reader.numberOfRowsForSection(0), 1);
    EXPECT_EQ(reader.titleForSection(1), "First");
    EXPECT_EQ(reader.footerTextForSection(1), "Below");
    EXPECT_EQ(reader.keyForSection(1), "first_group");
    EXPECT_EQ(reader.numberOfRowsForSection(1), 2);
    EXPECT_EQ(reader.numberOfRowsForSection(2), 0);
    EXPECT_EQ(reader.titleForSection(3), "Third");
    // The first row with a key answers for it.
    ASSERT_TRUE(reader.indexPathForKey("two"));
    // "two" is the key of both the second row of section 1 and the row in section 3; the earlier
    // one, {1, 1}, is returned.
    EXPECT_EQ(*reader.indexPathForKey("two"), (platform::ui::IndexPath{1, 1}));
    EXPECT_FALSE(reader.indexPathForKey("none"));
    EXPECT_FALSE(reader.indexPathForKey(""));
}

// Image lookup stays inside the bundle: a parent path, an absolute path, an empty name, a missing
// file and ".." all give no path.
TEST(SettingsSchemaReaderTest, ImagesAreFoundInsideTheBundleOnly) {
    TempDir dir;
    writeSchema(dir.path() / "bundle", "S.plist", {});
    std::ofstream(dir.path() / "bundle" / "low.png") << "x";
    std::ofstream(dir.path() / "outside.png") << "x";
    SettingsSchemaReader reader(dir.path() / "bundle", "S", false);
    EXPECT_EQ(reader.pathForImageNamed("low.png"), dir.path() / "bundle" / "low.png");
    for (const std::string name : {"../outside.png", "/etc/passwd", "", "missing.png", ".."})
        EXPECT_FALSE(reader.pathForImageNamed(name)) << name;
}

TEST(SettingsValueTest, NumbersWrittenAsTextCountAsNumbers) {
    struct Case {
        Value value;
        std::optional<double> number;
    };
    // Plain numbers, numeric text with spaces or a sign, and true (read as 1) give numbers; text
    // with trailing letters, empty text, "YES", "nan", a list and a null value give none.
    const Case cases[] = {
        {Value(3), 3.0},     {Value("3"), 3.0},  {Value(" 2.5 "), 2.5},  {Value("+7"), 7.0},
        {Value("-1"), -1.0}, {Value(true), 1.0}, {Value("3abc"), {}},    {Value(""), {}},
        {Value("YES"), {}},  {Value("nan"), {}}, {list({Value(3)}), {}}, {Value(), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(settingNumber(c.value), c.number) << c.value.asString();

    // A number and its text form, or an integer and a real, are compared by value; text that is
    // not a number never matches a number, and a list never matches a scalar.
    EXPECT_TRUE(sameSettingValue(Value("3"), Value(3)));
    EXPECT_TRUE(sameSettingValue(Value(3.0), Value(3)));
    EXPECT_TRUE(sameSettingValue(Value("abc"), Value("abc")));
    // Two texts are compared as texts.
    EXPECT_FALSE(sameSettingValue(Value("3.0"), Value("3")));
    EXPECT_FALSE(sameSettingValue(Value("abc"), Value(0)));
    EXPECT_FALSE(sameSettingValue(list({Value(1)}), Value(1)));
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test points the data folder and the standard defaults at its own temporary folder,
        // so every test starts with nothing stored; TearDown then clears the data folder setting.
        platform::Paths::setDataFolder(data.path());
        UserDefaults::resetStandardForTesting(data.path() / "defaults.json");
    }
    void TearDown() override { platform::Paths::setDataFolder({}); }
    void store(const std::string& key, Value v) { UserDefaults::standard().setObject(key, std::move(v)); }

    TempDir data;
    SettingsStore settings;
};

TEST_F(SettingsStoreTest, MultiValueRowsMatchNumbersAndFallBackToTheSchemasDefault) {
    const SettingsSpecifier mode(Entry{{"Type", "PSMultiValueSpecifier"},
                                       {"Key", "camera_scan_mode"},
                                       {"DefaultValue", 0},
                                       {"Titles", list({"Single Scan", "Batch Scan"})},
                                       {"Values", list({0, 1})}});
    struct Case {
        std::optional<Value> stored;
        std::string shown;
    };
    // Every value that cannot be matched to the list shows the default title rather than none. For
    // example, Value("1") is read as 1, which is found at index 1 of Values {0, 1}, so "Batch
    // Scan" is shown.
    const Case cases[] = {
        {std::nullopt, "Single Scan"},      // nothing stored: the default
        {Value(1), "Batch Scan"},           // a value of the list
        {Value("1"), "Batch Scan"},         // a number written as text
        {Value(1.0), "Batch Scan"},         // the same number as a real
        {Value(2), "Single Scan"},          // outside the list: the default, not nothing
        {Value("batch"), "Single Scan"},    // not a number
        {list({Value(1)}), "Single Scan"},  // the wrong type
        {Value::date(1), "Single Scan"},    // the wrong type
    };
    for (const auto& c : cases) {
        // The same key is reused on every pass, so a case with nothing stored must remove the
        // earlier value or it would leak into this one.
        if (c.stored)
            store("camera_scan_mode", *c.stored);
        else
            UserDefaults::standard().removeObjectForKey("camera_scan_mode");
        EXPECT_EQ(settings.selectedTitle(mode), c.shown) << (c.stored ? c.stored->asString() : "none");
    }

    // An entry without a default of its own falls back to the one registered for its key; with
    // none at all nothing is selected.
    const SettingsSpecifier noDefault(Entry{{"Type", "PSMultiValueSpecifier"},
                                            {"Key", "purge_after"},
                                            {"Titles", list({"4 Weeks", "12 Weeks"})},
                                            {"Values", list({1, 3})}});
    store("purge_after", 5);
    // 5 is not in {1, 3}, and the entry has no default of its own and nothing is registered for
    // the key yet, so there is no index to give.
    EXPECT_EQ(settings.selectedIndex(noDefault), std::nullopt);
    UserDefaults::standard().registerDefaults({{"purge_after", Value(3)}});
    // The stored 5 still matches nothing, so the registered 3 is used instead; it is at index 1,
    // which shows "12 Weeks".
    EXPECT_EQ(settings.selectedTitle(noDefault), "12 Weeks");
}

TEST_F(SettingsStoreTest, TogglesReadTheirOwnValuesThenBooleansThenTheDefault) {
    const SettingsSpecifier plain(Entry{{"Type", "PSToggleSwitchSpecifier"}, {"Key", "plain"}, {"DefaultValue", true}});
    const SettingsSpecifier words(Entry{{"Type", "PSToggleSwitchSpecifier"},
                                        {"Key", "words"},
                                        {"TrueValue", "on-value"},
                                        {"FalseValue", "off-value"},
                                        {"DefaultValue", "off-value"}});
    struct Case {
        std::optional<Value> stored;
        bool plainOn, wordsOn;
    };
    // For the words toggle, "on-value" and "off-value" decide first, then booleans ("YES", "NO",
    // "0", 2, true, false) are read, and anything else falls back to the default "off-value",
    // which is off. The plain toggle skips the first step, so "maybe", a list and "on-value" all
    // give its default, on.
    const Case cases[] = {
        {std::nullopt, true, false},     {Value(false), false, false},      {Value(true), true, true},
        {Value("on-value"), true, true}, {Value("off-value"), true, false}, {Value("NO"), false, false},
        {Value("YES"), true, true},      {Value("0"), false, false},        {Value(2), true, true},
        {list({}), true, false},         {Value("maybe"), true, false},
    };
    for (const auto& c : cases) {
        // Both keys receive the same stored value on each pass, so one row checks the two toggles
        // against the same input.
        for (const char* key : {"plain", "words"}) {
            if (c.stored)
                store(key, *c.stored);
            else
                UserDefaults::standard().removeObjectForKey(key);
        }
        const std::string what = c.stored ? c.stored->asString() : "none";
        // "on-value" is no boolean for the plain toggle: its default.
        EXPECT_EQ(settings.toggleState(plain), c.plainOn) << what;
        EXPECT_EQ(settings.toggleState(words), c.wordsOn) << what;
    }
}

TEST_F(SettingsStoreTest, TitlesTextsAndSlidersShowTheValueOrTheDefault) {
    const SettingsSpecifier version(Entry{{"Type", "PSTitleValueSpecifier"}, {"Key", "v"}, {"DefaultValue", "0.1.0"}});
    const SettingsSpecifier named(Entry{{"Type", "PSTitleValueSpecifier"},
                                        {"Key", "n"},
                                        {"DefaultValue", 1},
                                        {"Titles", list({"One", "Two"})},
                                        {"Values", list({1, 2})}});
    const SettingsSpecifier name(Entry{{"Type", "PSTextFieldSpecifier"}, {"Key", "t"}, {"DefaultValue", "Anon"}});
    const SettingsSpecifier volume(Entry{
        {"Type", "PSSliderSpecifier"}, {"Key", "s"}, {"DefaultValue", 5}, {"MinimumValue", 0}, {"MaximumValue", 10}});
    EXPECT_EQ(settings.titleValueText(version), "0.1.0");
    EXPECT_EQ(settings.titleValueText(named), "One");
    EXPECT_EQ(settings.textFieldText(name), "Anon");
    EXPECT_EQ(settings.sliderValue(volume), 5);

    store("v", 2.5);
    store("n", "2");
    store("t", 42);
    store("s", "7.5");
    // 2.5 is shown as the text "2.5"; "2" matches the value 2 and shows "Two"; 42 is shown as
    // "42"; "7.5" is read as a number for the slider.
    EXPECT_EQ(settings.titleValueText(version), "2.5");
    EXPECT_EQ(settings.titleValueText(named), "Two");
    EXPECT_EQ(settings.textFieldText(name), "42");
    EXPECT_EQ(settings.sliderValue(volume), 7.5);

    // Out of range, and the wrong type.
    store("s", 99);
    // 99 is above MaximumValue, so the slider shows the maximum, 10.
    EXPECT_EQ(settings.sliderValue(volume), 10);
    store("s", list({}));
    store("t", Value(platform::Data{1, 2}));
    store("n", 9);
    // A list for the slider, data for the text field, and 9 (which is not among the values {1, 2})
    // all fall back to their defaults: 5, "Anon" and "One".
    EXPECT_EQ(settings.sliderValue(volume), 5);
    EXPECT_EQ(settings.textFieldText(name), "Anon");
    EXPECT_EQ(settings.titleValueText(named), "One");
}

}  // namespace
}  // namespace tesmora::test
