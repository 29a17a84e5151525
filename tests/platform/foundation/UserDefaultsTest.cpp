/*
 * Exercises the key-value store kept in a JSON file. Typed values must survive a reload, reads
 * convert between types, and registered defaults answer without being written. Damaged or
 * unwritable files must not lose data. Later tests register defaults from settings-schema property
 * lists, check that the shared standard store follows the data folder, and parse and write
 * property lists. Each test works in its own temporary folder, so one test's files never reach
 * another.
 */
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TestSupport.h"

using namespace platform;
namespace fs = std::filesystem;
using tesmora::test::TempDir;

TEST(UserDefaults, TypedValuesSurviveAReload) {
    TempDir dir;
    fs::path file = dir.path() / "defaults.json";
    {
        // This first store is closed when the block ends, so the store made below must read
        // everything back from the file alone.
        UserDefaults d(file);
        d.setString("name", "Zo\xC3\xAB");
        d.setInteger("count", -42);
        d.setDouble("ratio", 0.1);
        d.setBool("flag", true);
        d.setDate("when", 1234567890.5);
        d.setData("blob", {0, 1, 2, 255, 254});
        d.setObject("list", ValueArray{Value(1), Value("two"), Value(3.5)});
        // A dictionary keyed "$data" that holds a string must come back as that same dictionary
        // after the reload.
        d.setObject("map", ValueDictionary{
                               {"$data", Value("not data")},
                           });
        d.setObject("nested", ValueDictionary{{"a", Value(ValueArray{Value(true)})}, {"b", Value::date(5)}});
    }
    UserDefaults d(file);
    EXPECT_EQ(d.stringForKey("name"), "Zo\xC3\xAB");
    EXPECT_EQ(d.integerForKey("count"), -42);
    EXPECT_DOUBLE_EQ(d.doubleForKey("ratio"), 0.1);
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.dateForKey("when"), 1234567890.5);
    EXPECT_EQ(d.dataForKey("blob"), (std::vector<uint8_t>{0, 1, 2, 255, 254}));
    EXPECT_EQ(*d.objectForKey("list"), Value(ValueArray{Value(1), Value("two"), Value(3.5)}));
    EXPECT_EQ(*d.objectForKey("map"), Value(ValueDictionary{{"$data", Value("not data")}}));
    EXPECT_EQ(d.objectForKey("nested")->find("b")->asDate(), 5);
    // The kind of number survives the file: 0.1 still reads as a real and -42 as an integer.
    EXPECT_TRUE(d.objectForKey("ratio")->isReal());
    EXPECT_TRUE(d.objectForKey("count")->isInteger());
}

TEST(UserDefaults, MissingKeysAndConversions) {
    TempDir dir;
    UserDefaults d(dir.path() / "defaults.json");
    // An absent key gives an empty optional for objects and strings, but plain zero and false from
    // the number and bool readers.
    EXPECT_EQ(d.objectForKey("none"), std::nullopt);
    EXPECT_EQ(d.stringForKey("none"), std::nullopt);
    EXPECT_EQ(d.integerForKey("none"), 0);
    EXPECT_FALSE(d.boolForKey("none"));
    // The string "12" reads as the integer 12 and as true; "YES" below also reads as true.
    d.setString("s", "12");
    EXPECT_EQ(d.integerForKey("s"), 12);
    EXPECT_TRUE(d.boolForKey("s"));
    d.setString("yes", "YES");
    EXPECT_TRUE(d.boolForKey("yes"));
    d.setInteger("n", 7);
    // An integer reads as its decimal text but never as data.
    EXPECT_EQ(d.stringForKey("n"), "7");
    EXPECT_EQ(d.dataForKey("n"), std::nullopt);
    d.removeObjectForKey("n");
    EXPECT_EQ(d.objectForKey("n"), std::nullopt);
    d.setObject("s", Value());  // null removes
    EXPECT_EQ(d.objectForKey("s"), std::nullopt);
}

TEST(UserDefaults, RegisteredDefaultsAnswerButAreNotStored) {
    TempDir dir;
    fs::path file = dir.path() / "defaults.json";
    UserDefaults d(file);
    // A registered value answers only while no stored value hides it. Setting false hides the true
    // default, and removing the stored key shows the default again.
    d.registerDefaults({{"scan_on_launch", Value(true)}, {"count", Value(3)}});
    EXPECT_TRUE(d.boolForKey("scan_on_launch"));
    d.setBool("scan_on_launch", false);
    EXPECT_FALSE(d.boolForKey("scan_on_launch"));
    d.removeObjectForKey("scan_on_launch");
    EXPECT_TRUE(d.boolForKey("scan_on_launch"));
    // synchronize writes the stored values. A second store over the same file still lacks "count",
    // so registrations are kept in memory only.
    EXPECT_TRUE(d.synchronize());
    UserDefaults reread(file);
    EXPECT_EQ(reread.objectForKey("count"), std::nullopt);
}

TEST(UserDefaults, CorruptFileIsKeptAsideNotLost) {
    TempDir dir;
    fs::path file = dir.path() / "defaults.json";
    // A JSON object cut off mid-string, so it cannot be parsed.
    const std::string damaged = "{\"name\": \"half";
    ASSERT_TRUE(writeFileAtomically(file, damaged));
    // Opening the damaged file starts the store empty and moves the file aside under a name
    // starting "defaults.json.corrupt-". The loop below looks for exactly one such file with the
    // bytes unchanged.
    UserDefaults d(file);
    EXPECT_EQ(d.objectForKey("name"), std::nullopt);
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("defaults.json.corrupt-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), damaged);
    // A single set is written at once: a fresh store over the file sees "new" without a
    // synchronize call.
    d.setString("name", "new");
    EXPECT_EQ(UserDefaults(file).stringForKey("name"), "new");
}

TEST(UserDefaults, WritesAreAtomicAndLeaveNoTemporaryFiles) {
    TempDir dir;
    fs::path file = dir.path() / "defaults.json";
    UserDefaults d(file);
    // Each set writes the file. After five writes the folder must hold only the file itself, and
    // that file must read back the last value, 4.
    for (int i = 0; i < 5; ++i) d.setInteger("i", i);
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(UserDefaults(file).integerForKey("i"), 4);
}

TEST(UserDefaults, AChangeThatCannotBeWrittenIsReportedAndWrittenLater) {
    TempDir dir;
    // A file where the folder should be: no write can succeed (not even as root).
    const fs::path folder = dir.path() / "config";
    ASSERT_TRUE(writeFileAtomically(folder, "in the way"));
    // Each set below tries to create the missing folder and write the file. It fails and keeps the
    // change in memory.
    UserDefaults d(folder / "defaults.json");
    EXPECT_FALSE(d.writeFailure());
    d.setBool("scan_on_launch", true);
    d.setString("second", "change");
    ASSERT_TRUE(d.writeFailure());
    // The reported failure names the folder that could not be made.
    EXPECT_NE(d.writeFailure()->message.find(folder.string()), std::string::npos) << d.writeFailure()->message;
    EXPECT_TRUE(d.boolForKey("scan_on_launch"));  // the value is kept, not lost
    // A synchronize while the blocking file is still there also fails, and the failure stays
    // reported.
    EXPECT_FALSE(d.synchronize());
    ASSERT_TRUE(d.writeFailure());

    // Once the folder can be made the kept changes are written and nothing is left to report.
    fs::remove(folder);
    // Both pending changes must reach the file, not only the last one, and the failure report is
    // cleared.
    EXPECT_TRUE(d.synchronize());
    EXPECT_FALSE(d.writeFailure());
    UserDefaults reread(folder / "defaults.json");
    EXPECT_TRUE(reread.boolForKey("scan_on_launch"));
    EXPECT_EQ(reread.stringForKey("second"), "change");
}

TEST(UserDefaults, RegistersDefaultsFromASettingsSchemaAndItsChildPanes) {
    TempDir dir;
    // The root schema has a group entry with no Key, which registers nothing, and two child panes.
    // Each child pane names a file looked up beside the root with ".plist" added. The missing one
    // is skipped without failing the whole registration.
    const std::string root = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>PreferenceSpecifiers</key>
  <array>
    <dict><key>Type</key><string>PSGroupSpecifier</string><key>Title</key><string>Scanning</string></dict>
    <dict><key>Type</key><string>PSToggleSwitchSpecifier</string><key>Key</key><string>scan_on_launch</string>
          <key>DefaultValue</key><true/></dict>
    <dict><key>Type</key><string>PSMultiValueSpecifier</string><key>Key</key><string>mode</string>
          <key>DefaultValue</key><integer>2</integer></dict>
    <dict><key>Type</key><string>PSChildPaneSpecifier</string><key>File</key><string>Advanced</string></dict>
    <dict><key>Type</key><string>PSChildPaneSpecifier</string><key>File</key><string>Missing</string></dict>
  </array>
</dict></plist>)";
    const std::string child = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>PreferenceSpecifiers</key><array>
  <dict><key>Type</key><string>PSTextFieldSpecifier</string><key>Key</key><string>server</string>
        <key>DefaultValue</key><string>example.org</string></dict>
  <dict><key>Type</key><string>PSSliderSpecifier</string><key>Key</key><string>level</string>
        <key>DefaultValue</key><real>0.5</real></dict>
</array></dict></plist>)";
    ASSERT_TRUE(writeFileAtomically(dir.path() / "Root.plist", root));
    ASSERT_TRUE(writeFileAtomically(dir.path() / "Advanced.plist", child));
    UserDefaults d(dir.path() / "defaults.json");
    // Defaults come from both the root and Advanced.plist. Toggle, multi-value, text-field and
    // slider entries each give their DefaultValue under their Key.
    EXPECT_TRUE(d.registerDefaultsFromSchema(dir.path() / "Root.plist"));
    EXPECT_TRUE(d.boolForKey("scan_on_launch"));
    EXPECT_EQ(d.integerForKey("mode"), 2);
    EXPECT_EQ(d.stringForKey("server"), "example.org");
    EXPECT_DOUBLE_EQ(d.doubleForKey("level"), 0.5);
    // A root schema that does not exist registers nothing and returns false.
    EXPECT_FALSE(d.registerDefaultsFromSchema(dir.path() / "Nope.plist"));
}

TEST(UserDefaults, ASchemaRegisteredAgainGivesItsDefaultsAgainAndItsNewOnesOnceChanged) {
    TempDir dir;
    // Builds a one-entry schema whose text field "mode" defaults to the given text.
    const auto schema = [](const std::string& mode) {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>PreferenceSpecifiers</key><array>
  <dict><key>Type</key><string>PSTextFieldSpecifier</string><key>Key</key><string>mode</string>
        <key>DefaultValue</key><string>)" +
               mode + R"(</string></dict>
</array></dict></plist>)";
    };
    const fs::path first = dir.path() / "First.plist", second = dir.path() / "Second.plist";
    ASSERT_TRUE(writeFileAtomically(first, schema("first")));
    ASSERT_TRUE(writeFileAtomically(second, schema("second")));
    UserDefaults d(dir.path() / "defaults.json");
    // The last registration decides, also when its schema was read before.
    ASSERT_TRUE(d.registerDefaultsFromSchema(first));
    ASSERT_TRUE(d.registerDefaultsFromSchema(second));
    // Reading first, then second, then first again must leave "first". A schema already read is
    // applied again, not skipped.
    ASSERT_TRUE(d.registerDefaultsFromSchema(first));
    EXPECT_EQ(d.stringForKey("mode"), "first");
    // A schema rewritten since it was read is read again, in place or replaced.
    {
        // Truncating and rewriting through a stream keeps the same file, while the atomic write
        // below replaces it. Both kinds of change must be noticed.
        std::ofstream inPlace(first, std::ios::trunc);
        inPlace << schema("rewritten in place");
    }
    ASSERT_TRUE(d.registerDefaultsFromSchema(first));
    EXPECT_EQ(d.stringForKey("mode"), "rewritten in place");
    ASSERT_TRUE(writeFileAtomically(first, schema("replaced")));
    ASSERT_TRUE(d.registerDefaultsFromSchema(first));
    EXPECT_EQ(d.stringForKey("mode"), "replaced");
    // One that can no longer be read registers nothing.
    fs::remove(first);
    // A removed schema returns false and leaves the last registered default in place.
    EXPECT_FALSE(d.registerDefaultsFromSchema(first));
    EXPECT_EQ(d.stringForKey("mode"), "replaced");
}

TEST(UserDefaults, StandardFollowsTheDataFolder) {
    TempDir a, b;
    // The standard store lives at <data folder>/config/defaults.json and is chosen again whenever
    // the data folder changes.
    Paths::setDataFolder(a.path());
    UserDefaults::standard().setString("where", "a");
    EXPECT_EQ(UserDefaults::standard().file(), a.path() / "config" / "defaults.json");
    Paths::setDataFolder(b.path());
    // Folder b has its own empty store. Switching back to a finds the value written there.
    EXPECT_EQ(UserDefaults::standard().stringForKey("where"), std::nullopt);
    Paths::setDataFolder(a.path());
    EXPECT_EQ(UserDefaults::standard().stringForKey("where"), "a");
    // Points the standard store at an explicit file, whatever the data folder.
    UserDefaults::resetStandardForTesting(b.path() / "other.json");
    EXPECT_EQ(UserDefaults::standard().file(), b.path() / "other.json");
    // Clears the data folder so later tests start from the default.
    Paths::setDataFolder({});
}

TEST(PropertyList, ReadsTypes) {
    // One key of each property-list type, including base64 data and an ISO 8601 date.
    auto v = parsePropertyList(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>s</key><string>x</string><key>i</key><integer>-3</integer><key>r</key><real>1.5</real>
 <key>b</key><false/><key>d</key><data>AAEC</data><key>t</key><date>2001-01-01T00:01:00Z</date>
 <key>a</key><array><string>y</string></array>
</dict></plist>)");
    ASSERT_TRUE(v && v->isDictionary());
    EXPECT_EQ(v->find("s")->asString(), "x");
    EXPECT_EQ(v->find("i")->asInteger(), -3);
    EXPECT_EQ(v->find("r")->asReal(), 1.5);
    EXPECT_TRUE(v->find("b")->isBool());
    EXPECT_EQ(v->find("d")->asData(), (Data{0, 1, 2}));
    // Dates are read as seconds since the Unix epoch. The XML date is one minute past a midnight
    // whose epoch value is 978307200, hence 978307260.
    EXPECT_DOUBLE_EQ(v->find("t")->asDate(), 978307260.0);
    EXPECT_EQ(v->find("a")->asArray().size(), 1u);
    // Text that is not a property list and a file that does not exist both give an empty optional.
    EXPECT_EQ(parsePropertyList("not a plist"), std::nullopt);
    EXPECT_EQ(readPropertyList("/nonexistent/file.plist"), std::nullopt);
    // Written XML reads back the same.
    EXPECT_EQ(parsePropertyList(propertyListXml(*v)), v);
}
