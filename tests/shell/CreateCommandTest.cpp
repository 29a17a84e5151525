// `tesmora create` goes through the Create tab for every kind the tab offers: the PNG it writes
// reads back through `tesmora decode` to the fields it was given, its SVG is the generator's,
// the history keeps each code as created, and bad kinds, fields and values end with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "shell/CreateKinds.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

// Dates are written and read in one zone.
const EnvironmentChanges kZone = {{"TZ", "Europe/Lisbon"}};

struct KindCase {
    std::string kind;
    std::vector<std::string> fields;   // FIELD=VALUE words
    std::vector<std::string> decoded;  // lines of the screen `decode` shows for the PNG
    std::string stored;                // part of the code's text in the history
};

const std::vector<KindCase>& kindCases() {
    static const std::vector<KindCase> cases = {
        {"url",
         {"url=https://example.com/harbour"},
         {"URL: https://example.com/harbour"},
         "https://example.com/harbour"},
        {"location",
         {"name=North Pier", "latitude=50.8", "longitude=-1.09"},
         {"Latitude: 50°48'0.00\"N", "Longitude: 1°5'24.00\"W", "Name: North Pier"},
         "q=50.800000%2C-1.090000+%28North%20Pier%29"},
        {"contact-card",
         {"first=Ana", "last=Rivera", "company=Harbour Lights", "phone=+1 555 0100", "email=ana@example.org",
          "url=http://example.org/ana", "notes=Met at the pier"},
         {"name: Ana Rivera", "company: Harbour Lights", "phone: +1 555 0100", "email: ana@example.org",
          "home page: http://example.org/ana", "notes: Met at the pier"},
         "N:Rivera;Ana;;;"},
        {"event",
         {"title=Harbour Festival", "location=North Pier", "notes=Bring a coat", "starts=2027-01-05 18:00",
          "ends=2027-01-05 21:30"},
         {"Title: Harbour Festival", "Location: North Pier", "Starts: Tuesday, January 5, 2027 6:00 PM",
          "Ends: Tuesday, January 5, 2027 9:30 PM", "Notes: Bring a coat"},
         "SUMMARY:Harbour Festival"},
        {"event",
         {"title=Quay Day", "all-day=on", "starts=2027-03-01", "ends=2027-03-02"},
         {"Title: Quay Day", "All-day: Yes", "Starts: Monday, March 1, 2027", "Ends: Tuesday, March 2, 2027"},
         "DTSTART:20270301\r\nDTEND:20270302\r\n"},
        {"phone-call", {"phone=+15550199"}, {"Phone: +15550199"}, "TEL:+15550199"},
        {"text-message",
         {"to=+15550101", "message=Ferry at nine"},
         {"Phone: +15550101", "Message: Ferry at nine"},
         "SMSTO:+15550101:Ferry at nine"},
        {"email",
         {"to=ana@example.org", "subject=Tide tables", "body=See you at the pier"},
         {"To: ana@example.org", "Subject: Tide tables", "Body: See you at the pier"},
         "SMTP:ana@example.org:Tide tables:See you at the pier"},
        {"tweet", {"tweet=Harbour lights tonight"}, {"Status: Harbour lights tonight"}, "status=Harbour%20lights"},
        {"wi-fi-network",
         {"ssid=Harbour Guest", "password=lantern-42", "encryption=wep"},
         {"SSID: Harbour Guest", "Encryption: WEP", "Password: lantern-42"},
         "WIFI:S:Harbour Guest;T:WEP;P:lantern-42;;"},
        {"itunes-app-url", {"app-id=123456789"}, {"/app/id123456789"}, "/app/id123456789"},
        {"foursquare-venue-url",
         {"venue-id=4b0588f1f964a520a3d022e3"},
         {"/v/4b0588f1f964a520a3d022e3"},
         "/v/4b0588f1f964a520a3d022e3"},
        {"text", {"text=Parcel 4471-B, shelf 12"}, {"│ Parcel 4471-B, shelf 12"}, "Parcel 4471-B, shelf 12"},
        {"clipboard-contents", {"text=Copied words"}, {"│ Copied words"}, "Copied words"},
        // Texts that the formats could change on the way: a name with parentheses of its own,
        // notes of two lines, backslashes typed as they are.
        {"location",
         {"name=Caf\xC3\xA9 (North pier): gate 3, east", "latitude=50.8", "longitude=-1.09"},
         {"Name: Caf\xC3\xA9 (North pier): gate 3, east"},
         "%28Caf%C3%A9%20%28North%20pier%29%3A%20gate%203%2C%20east%29"},
        {"contact-card",
         {"first=Ben", "last=Okafor", "notes=Met at the pier\nCharts in C:\\charts\\new"},
         {"name: Ben Okafor", "notes: Met at the pier", "Charts in C:\\charts\\new"},
         "NOTE:Met at the pier\\nCharts in C\\:\\\\charts\\\\new"},
        {"event",
         {"title=Quay \\n Day", "location=Shed C:\\4", "notes=First line\nsecond \\n line", "starts=2027-01-05 18:00",
          "ends=2027-01-05 21:30"},
         {"Title: Quay \\n Day", "Location: Shed C:\\4", "Notes: First line", "second \\n line"},
         "SUMMARY:Quay \\\\n Day"},
        {"text-message",
         {"to=+15550101", "message=Charts in C:\\new\nsecond \\n line"},
         {"Message: Charts in C:\\new", "second \\n line"},
         "SMSTO:+15550101:Charts in C:\\\\new"},
        {"email",
         {"to=ana@example.org", "subject=C:\\new", "body=Path C:\\new\\n here"},
         {"Subject: C:\\new", "Body: Path C:\\new\\n here"},
         "SMTP:ana@example.org:C\\:\\\\new:Path C:\\\\new\\\\n here"},
    };
    return cases;
}

// The picture a PNG file holds (an error when none).
platform::Expected<std::shared_ptr<platform::Image>> pictureOf(const fs::path& file) {
    const std::string bytes = readWholeFile(file);
    return platform::decodeImageData(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// What `decode` printed for one of several photos (from its "── PHOTO" line to the next).
std::string decodedSection(const std::string& out, const std::string& photo) {
    const auto at = out.find("── " + photo + "\n");
    if (at == std::string::npos) return "";
    const auto next = out.find("\n── ", at + 1);
    return out.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

// Reads every picture back with one `decode` run and checks that each shows the lines of its case.
void expectEachReadsBack(const std::vector<std::string>& photos, const std::string& data) {
    std::vector<std::string> args = {"--data", data, "decode"};
    args.insert(args.end(), photos.begin(), photos.end());
    auto decoded = runTesmora(args, "", 120, kZone);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    for (std::size_t i = 0; i < kindCases().size() && i < photos.size(); ++i) {
        const std::string section = decodedSection(decoded.out, photos[i]);
        for (const auto& line : kindCases()[i].decoded)
            EXPECT_NE(section.find(line), std::string::npos) << kindCases()[i].kind << ": " << line << "\n" << section;
    }
}

TEST(CreateCommand, EveryKindsCodeReadsBackToItsFieldsAndIsKeptAsCreated) {
    // Every kind the Create tab offers has a case.
    for (const auto& kind : shell::createKinds())
        EXPECT_TRUE(std::any_of(kindCases().begin(), kindCases().end(), [&](const KindCase& c) {
            return c.kind == kind.name;
        })) << kind.name;

    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    std::vector<std::string> photos;
    for (std::size_t i = 0; i < kindCases().size(); ++i) {
        const KindCase& c = kindCases()[i];
        const fs::path png = dir.path() / (std::to_string(i) + "-" + c.kind + ".png");
        const fs::path svg = dir.path() / (std::to_string(i) + "-" + c.kind + ".svg");
        std::vector<std::string> args = {"--data", data, "create", c.kind};
        args.insert(args.end(), c.fields.begin(), c.fields.end());
        args.insert(args.end(), {"--png", png.string(), "--svg", svg.string()});
        auto run = runTesmora(args, "", 60, kZone);
        ASSERT_EQ(run.status, 0) << c.kind << "\n" << run.err << run.out;
        // The generator's screen, with the code drawn for a terminal.
        EXPECT_NE(run.out.find("QR Code  [Close]"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("█"), std::string::npos);
        const std::string vector = readWholeFile(svg);
        EXPECT_EQ(vector.rfind("<?xml", 0), 0u) << c.kind;
        EXPECT_NE(vector.find("<svg"), std::string::npos) << c.kind;
        photos.push_back(png.string());
    }

    // The history holds every code, newest first, each as created ("0": not scanned).
    const fs::path csv = dir.path() / "history.csv";
    auto exported = runTesmora({"--data", data, "history", "--export", "csv", csv.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const auto records = csvRecords(readWholeFile(csv));
    ASSERT_EQ(records.size(), kindCases().size() + 1);
    for (std::size_t i = 0; i < kindCases().size(); ++i) {
        const auto& record = records[kindCases().size() - i];
        ASSERT_EQ(record.size(), 7u);
        EXPECT_EQ(record[4], "0") << kindCases()[i].kind;
        EXPECT_NE(record[6].find(kindCases()[i].stored), std::string::npos) << record[6];
    }

    // Readers of other makers read each PNG to the very text the history keeps.
    for (std::size_t i = 0; i < kindCases().size(); ++i) {
        const std::string& text = records[kindCases().size() - i][6];
        const OutsideReadings read = readWithOutsideReaders(photos[i]);
        EXPECT_EQ(read.zxing, text) << kindCases()[i].kind;
        EXPECT_EQ(read.zbar, text) << kindCases()[i].kind;
    }

    // Each PNG reads back to the fields it was made with (one run for them all).
    expectEachReadsBack(photos, data);
}

// The tablet makes every kind through its main screen's Create pane: the form comes as a form
// sheet with its own Create, the main screen is printed with the code in its generator pane, and
// what the picture reads as, the text kept in the history and the exit statuses are the phone's.
TEST(CreateCommand, TheTabletMakesEveryKindThroughItsCreatePaneAsThePhoneDoes) {
    TempDir dir;
    const std::string phoneData = (dir.path() / "phone").string(), tabletData = (dir.path() / "tablet").string();
    std::vector<std::string> photos;
    for (std::size_t i = 0; i < kindCases().size(); ++i) {
        const KindCase& c = kindCases()[i];
        SCOPED_TRACE(c.kind + " " + std::to_string(i));
        for (int tablet = 0; tablet < 2; ++tablet) {
            const fs::path png = dir.path() / (std::to_string(i) + (tablet ? "-tablet.png" : "-phone.png"));
            std::vector<std::string> args = {
                "--device", tablet ? "tablet" : "phone", "--data", tablet ? tabletData : phoneData, "create", c.kind};
            args.insert(args.end(), c.fields.begin(), c.fields.end());
            args.insert(args.end(), {"--png", png.string()});
            auto run = runTesmora(args, "", 60, kZone);
            ASSERT_EQ(run.status, 0) << run.err << run.out;
            if (tablet) photos.push_back(png.string());
            if (tablet) {
                // The main screen with the Create side chosen, no form sheet left, the code drawn.
                EXPECT_NE(run.out.find("Tabs: [Scan] [*Create*]"), std::string::npos) << run.out;
                EXPECT_EQ(run.out.find("Form sheet:"), std::string::npos) << run.out;
                EXPECT_NE(run.out.find("[QR Code]"), std::string::npos) << run.out;
                EXPECT_NE(run.out.find("█"), std::string::npos);
            }
        }
    }
    // The tablet's pictures (drawn at the pane's size) read back to the fields they were made with.
    expectEachReadsBack(photos, (dir.path() / "reader").string());
    // Both histories keep the same texts, as created.
    std::vector<std::vector<std::string>> kept[2];
    for (int tablet = 0; tablet < 2; ++tablet) {
        const fs::path csv = dir.path() / (tablet ? "tablet.csv" : "phone.csv");
        auto exported = runTesmora({"--device", tablet ? "tablet" : "phone", "--data", tablet ? tabletData : phoneData,
                                    "history", "--export", "csv", csv.string()});
        ASSERT_EQ(exported.status, 0) << exported.err;
        kept[tablet] = csvRecords(readWholeFile(csv));
    }
    ASSERT_EQ(kept[1].size(), kindCases().size() + 1);
    ASSERT_EQ(kept[0].size(), kept[1].size());
    for (std::size_t r = 1; r < kept[1].size(); ++r) {
        ASSERT_EQ(kept[1][r].size(), 7u);
        EXPECT_EQ(kept[1][r][4], "0");
        EXPECT_EQ(kept[1][r][6], kept[0][r][6]);
    }

    // What the form refuses ends the same way on both devices.
    struct Refused {
        std::vector<std::string> args;
        int status;
    };
    const Refused refused[] = {
        {{"wi-fi-network", "ssid=Pier", "encryption=WPA3"}, 2},
        {{"event", "title=Quay Day", "starts=2027-02-30 10:00"}, 2},
        {{"foursquare-venue-url", "venue-id=short"}, 1},
        {{"text"}, 1},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args = {"--device", "tablet", "--data", tabletData, "create"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = runTesmora(args, "", 60, kZone);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(countLines(run.err), 1) << run.err;
    }
}

TEST(CreateCommand, BadKindsFieldsAndValuesEndWithOneLineAndNothingIsMade) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const std::string unused = (dir.path() / "unused").string();
    const std::string png = (dir.path() / "code.png").string();
    struct Case {
        std::vector<std::string> args;  // after "create"
        int status;
        std::string error;
        // Told by the form (the screen at that point is printed): a choice or date its controls
        // do not have (2), or a form that does not let Preview Content go (1). Otherwise told by
        // the command line, and the application is not started.
        bool onScreen = false;
    };
    const Case cases[] = {
        {{}, 2, "create needs a kind"},
        {{"barcode"}, 2, "unknown kind 'barcode'"},
        {{"wi-fi-network", "pin=1234"}, 2, "wi-fi-network has no field 'pin'"},
        {{"text", "hello"}, 2, "'hello' is not FIELD=VALUE"},
        {{"text", "=hello"}, 2, "'=hello' is not FIELD=VALUE"},
        {{"text", "text=a", "--jpeg", png}, 2, "unknown option '--jpeg'"},
        {{"text", "text=a", "--png"}, 2, "option --png needs a file"},
        {{"text", "text=a", "--png", png, "--svg", png}, 2, "--png and --svg name the same file"},
        {{"text", "text=a", "--png", (dir.path() / "no" / "code.png").string()}, 2, "no folder"},
        {{"text", "text=a", "--svg", dir.str()}, 2, "it is a folder"},
        {{"location", "latitude=91"}, 2, "latitude must be degrees north, -90 to 90"},
        {{"location", "longitude=east"}, 2, "longitude must be degrees east"},
        {{"event", "all-day=maybe"}, 2, "all-day must be on or off"},
        {{"event", "starts=2027-01-05"}, 2, "starts must be yyyy-MM-dd HH:mm"},
        {{"event", "all-day=on", "ends=2027-01-05 10:00"}, 2, "ends must be a date yyyy-MM-dd"},
        {{"wi-fi-network", "ssid=Pier", "encryption=WPA3", "--png", png},
         2,
         "encryption must be one of WPA, WEP, None, not 'WPA3'",
         true},
        {{"event", "title=Quay Day", "starts=2027-02-30 10:00", "--png", png}, 2, "starts: \"2027-02-30 10:00\"", true},
        {{"text", "text=a", "--level", "X"}, 2, "--level must be L, M, Q or H, not 'X'"},
        {{"text", "text=a", "--margin", "3"}, 2, "--margin must be a margin in modules: one of 0, 1, 2, 4, not '3'"},
        {{"text", "text=a", "--margin=-1"}, 2, "--margin must be a margin in modules"},
        {{"text", "text=a", "--size", "300"}, 2, "one of 0, 256, 512, 1024, 2048, not '300'"},
        {{"text", "text=a", "--size", "big"}, 2, "--size must be an export size in pixels"},
        {{"text", "text=a", "--foreground", "red"}, 2, "--foreground must be a colour #rrggbb"},
        // A see-through foreground fades into the background: no screen offers one.
        {{"text", "text=a", "--foreground", "#00000000", "--png", png},
         2,
         "--foreground must be opaque (#rrggbb or #rrggbbff): readers cannot find see-through modules, not "
         "'#00000000'"},
        {{"text", "text=a", "--foreground=#00000040", "--png", png}, 2, "--foreground must be opaque"},
        // Standard output by two names is still one file.
        {{"text", "text=a", "--png", "-", "--svg", "/dev/stdout"}, 2, "--png and --svg name the same file"},
        {{"text", "text=a", "--background=#12345"}, 2, "--background must be a colour"},
        {{"text", "text=a", "--background"}, 2, "option --background needs a value"},
        {{"foursquare-venue-url", "venue-id=short", "--png", png}, 1, "\"Preview Content\" is disabled", true},
        {{"text", "--png", png}, 1, "\"Preview Content\" is disabled", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--data", c.onScreen ? data : unused, "create"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = runTesmora(args);
        EXPECT_EQ(run.status, c.status) << c.error;
        EXPECT_EQ(countLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("┌ ") != std::string::npos, c.onScreen) << run.out;
    }
    EXPECT_FALSE(fs::exists(unused));
    EXPECT_FALSE(fs::exists(png));
    // Nothing reached the history.
    auto exported = runTesmora({"--data", data, "history", "--export", "csv", (dir.path() / "h.csv").string()});
    EXPECT_EQ(exported.status, 1);
    EXPECT_NE(exported.err.find("No history record matching your selection was found."), std::string::npos)
        << exported.err;
}

// The generator's options go through its settings and colour screens: they are stored as those
// screens store them, so a later code is drawn the same way.
TEST(CreateCommand, GeneratorOptionsAreSetOnItsScreensAndStayForLaterCodes) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const fs::path first = dir.path() / "first.png", later = dir.path() / "later.png", plain = dir.path() / "plain.png";
    auto run = runTesmora({"--data", data, "create", "text", "text=Harbour", "--level", "h", "--margin", "2", "--size",
                           "512", "--foreground", "#003366", "--background=#FFFFCCFF", "--png", first.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    // A second code, without options, keeps them.
    auto again = runTesmora({"--data", data, "create", "text", "text=Harbour", "--png", later.string()});
    ASSERT_EQ(again.status, 0) << again.err;
    auto other = runTesmora(
        {"--data", (dir.path() / "other").string(), "create", "text", "text=Harbour", "--png", plain.string()});
    ASSERT_EQ(other.status, 0) << other.err;
    for (const fs::path& file : {first, later}) {
        const auto picture = pictureOf(file);
        ASSERT_TRUE(picture) << file;
        EXPECT_EQ((*picture)->width(), 512);
        EXPECT_EQ((*picture)->pixel(2, 2), (platform::Pixel{255, 255, 204, 255}));  // the quiet zone
        const OutsideReadings read = readWithOutsideReaders(file);
        EXPECT_EQ(read.zxing, "Harbour");
        EXPECT_EQ(read.zbar, "Harbour");
    }
    EXPECT_EQ(readWholeFile(first), readWholeFile(later));
    // Level H and a 2-module margin make another symbol than the defaults (level M, 4 modules).
    const auto defaults = pictureOf(plain);
    ASSERT_TRUE(defaults);
    EXPECT_NE((*defaults)->width(), 512);
    const auto dark = [](const platform::Image& image) {
        int left = image.width();
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, image.height() / 2).r < 128) left = std::min(left, x);
        return static_cast<double>(left) / image.width();
    };
    const auto chosen = pictureOf(first);
    EXPECT_LT(dark(**chosen), dark(**defaults));  // the quiet zone is narrower
}

TEST(CreateCommand, ColoursReadersCannotTakeAreWarnedOfAndTooSmallSizesRaised) {
    TempDir dir;
    const fs::path light = dir.path() / "light.png", clear = dir.path() / "clear.png", big = dir.path() / "big.png";
    // Light on dark: the colour screen's warning is printed, the colours are kept.
    auto run = runTesmora({"--data", (dir.path() / "a").string(), "create", "text", "text=Night", "--foreground",
                           "#ffff00", "--background", "#000080", "--png", light.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Many readers cannot read light codes on a dark background."), std::string::npos) << run.err;
    const auto yellow = pictureOf(light);
    ASSERT_TRUE(yellow);
    EXPECT_EQ((*yellow)->pixel(1, 1), (platform::Pixel{0, 0, 128, 255}));

    // A fully transparent background: the exported picture lies on white and is read.
    run = runTesmora({"--data", (dir.path() / "b").string(), "create", "text", "text=Glass", "--background",
                      "#00000000", "--png", clear.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const OutsideReadings glass = readWithOutsideReaders(clear);
    EXPECT_EQ(glass.zxing, "Glass");
    EXPECT_EQ(glass.zbar, "Glass");

    // A version 38 code at 256 pixels would have 1.4 pixels a module: it is exported at three.
    const std::string long_text(2050, 'q');
    run = runTesmora({"--data", (dir.path() / "c").string(), "create", "text", "text=" + long_text, "--size", "256",
                      "--png", big.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("are 531 \xC3\x97 531 pixels"), std::string::npos) << run.err;
    const auto raised = pictureOf(big);
    ASSERT_TRUE(raised);
    EXPECT_EQ((*raised)->width(), 531);
    const OutsideReadings read = readWithOutsideReaders(big);
    EXPECT_EQ(read.zxing, long_text);
    auto decoded = runTesmora({"--data", (dir.path() / "c").string(), "decode", big.string()});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
}

// Large codes at the export sizes where scaling used to give modules of unequal widths or under
// three pixels: written with whole pixels a module, at least three, they are read by `decode`
// and by the other makers' readers where those are installed.
TEST(CreateCommand, LargeCodesAreExportedInWholeModulesThatEveryReaderReads) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    struct Case {
        int version;
        int bytes;  // the most that version holds at level M
        int size;
        int exported;  // the picture's side
    };
    const Case cases[] = {
        {40, 2331, 256, 555},    // raised: 1.4 pixels a module
        {40, 2331, 512, 555},    // raised: 2.8
        {33, 1628, 512, 512},    // 3 pixels a module (149 + 8 modules), the rest quiet zone
        {36, 1911, 1024, 1024},  // 6 pixels a module
    };
    const bool zxing = runCommand("command -v ZXingReader >/dev/null").status == 0;
    const bool zbar = runCommand("command -v zbarimg >/dev/null").status == 0;
    std::vector<std::string> files;
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " at " + std::to_string(c.size));
        std::string text;
        for (int i = 0; i < c.bytes; ++i) text += static_cast<char>('a' + (i * 7) % 26);
        const fs::path png = dir.path() / ("v" + std::to_string(c.version) + "-" + std::to_string(c.size) + ".png");
        auto run = runTesmora({"--data", data, "create", "text", "text=" + text, "--size", std::to_string(c.size),
                               "--png", png.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const bool raised = c.exported != c.size;
        EXPECT_EQ(run.err.find("are " + std::to_string(c.exported) + " \xC3\x97 ") != std::string::npos, raised)
            << run.err;
        const auto picture = pictureOf(png);
        ASSERT_TRUE(picture);
        EXPECT_EQ((*picture)->width(), c.exported);
        const OutsideReadings read = readWithOutsideReaders(png);
        // (The sizes of what was read: the texts themselves are too long to show.)
        if (zxing) {
            EXPECT_TRUE(read.zxing == text) << "ZXingReader read " << read.zxing.size() << " bytes";
        }
        if (zbar) {
            EXPECT_TRUE(read.zbar == text) << "zbarimg read " << read.zbar.size() << " bytes";
        }
        files.push_back(png.string());
    }
    std::vector<std::string> args = {"--data", data, "decode", "--raw"};
    args.insert(args.end(), files.begin(), files.end());
    auto decoded = runTesmora(args);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    std::string expected;
    for (const Case& c : cases) {
        for (int i = 0; i < c.bytes; ++i) expected += static_cast<char>('a' + (i * 7) % 26);
        expected += "\n";
    }
    EXPECT_TRUE(decoded.out == expected) << decoded.out.size() << " bytes read, not " << expected.size();
}

// The kinds and fields are named in `tesmora create --help` and in the manual page; they and the
// README say how exported pictures are laid out.

// The date screen says by colour alone that an event ends before it starts (its start turns
// red): `create` says it in words, on both devices, and the code is made all the same.
TEST(CreateCommand, AnEndBeforeTheStartIsSaidAsTheDateScreenShowsIt) {
    TempDir dir;
    const std::string said =
        "tesmora: the date screen shows \"Starts: Jan 5, 2027, 6:00 PM (red)\": the event ends before it starts\n";
    struct Case {
        std::string device;
        std::vector<std::string> dates;
        std::string err;
    };
    const Case cases[] = {
        {"phone", {"starts=2027-01-05 18:00", "ends=2027-01-05 17:00"}, said},
        {"tablet", {"starts=2027-01-05 18:00", "ends=2027-01-05 17:00"}, said},
        {"phone", {"starts=2027-01-05 18:00", "ends=2027-01-05 18:00"}, ""},
        {"tablet", {"starts=2027-01-05 18:00", "ends=2027-01-06 09:00"}, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device + " " + c.dates.back());
        std::vector<std::string> args = {
            "--device", c.device, "--data",        (dir.path() / std::to_string(++n)).string(),
            "create",   "event",  "title=Quay Day"};
        args.insert(args.end(), c.dates.begin(), c.dates.end());
        auto run = runTesmora(args, "", 60, kZone);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
        EXPECT_NE(run.out.find("┌ "), std::string::npos) << run.out;  // the generator
    }
}

// The colour screen's warnings judge the colours as the exports show them: a background no one
// can see is exported on white, so it is white that the foreground must stand out from.
TEST(CreateCommand, ColoursAreWarnedOfAsTheyAreExported) {
    TempDir dir;
    const std::string low =
        "the application said \"Warning: The luminance difference between the background and foreground colors is "
        "low";
    const std::string lightOnDark = "Many readers cannot read light codes on a dark background.";
    struct Case {
        std::string foreground, background;
        std::string warning;  // part of the one line said; "" for none
        bool read;            // the exported picture is read by other makers' readers
    };
    const Case cases[] = {
        {"#000000", "#00000000", "", true},
        {"#000000FF", "#33669900", "", true},
        {"#FFFFFF", "#00000000", low, false},
        {"#FFFF00", "#00000000", low, false},
        // Barely seen is still seen: the background is exported in its own colour.
        {"#000000", "#00000001", low, false},
        {"#FFFFFF", "#000000", lightOnDark, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.foreground + " on " + c.background);
        const fs::path png = dir.path() / ("code" + std::to_string(++n) + ".png");
        auto run = runTesmora({"--data", (dir.path() / std::to_string(n)).string(), "create", "text", "text=Glass",
                               "--foreground", c.foreground, "--background", c.background, "--png", png.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.warning.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(countLines(run.err), 1) << run.err;
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        }
        if (c.read) {
            const OutsideReadings read = readWithOutsideReaders(png);
            EXPECT_EQ(read.zxing, "Glass");
            EXPECT_EQ(read.zbar, "Glass");
        }
    }
}

// The kinds and fields are named in `tesmora create --help` and in the manual page.
TEST(CreateCommand, HelpAndTheManualPageNameEveryKindAndField) {
    auto help = runTesmora({"create", "--help"});
    EXPECT_EQ(help.status, 0);
    const std::string manual = readWholeFile(sourceDir() / "doc" / "tesmora.1");
    ASSERT_FALSE(manual.empty());
    const std::string readme = readWholeFile(sourceDir() / "README.md");
    for (const std::string* text : std::vector<const std::string*>{&help.out, &manual, &readme}) {
        // (The texts break their lines in different places.)
        std::string words = *text;
        for (char& c : words)
            if (c == '\n') c = ' ';
        words = std::regex_replace(words, std::regex(" +"), " ");
        for (const char* rule : {"the same whole number of pixels, at least 3", "the code in the middle",
                                 "too small for 3 pixels a module is raised"})
            EXPECT_NE(words.find(rule), std::string::npos) << rule;
    }
    // The manual writes a name's hyphens as "\-".
    const auto manualName = [](std::string name) {
        for (auto at = name.find('-'); at != std::string::npos; at = name.find('-', at + 2)) name.insert(at, "\\");
        return name;
    };
    for (const auto& kind : shell::createKinds()) {
        const auto at = help.out.find("\n  " + kind.name + "\n");
        ASSERT_NE(at, std::string::npos) << kind.name << "\n" << help.out;
        // Its fields: the lines indented further, up to the next kind.
        auto end = at + 1;
        while ((end = help.out.find("\n", end + 1)) != std::string::npos && help.out.compare(end, 7, "\n      ") == 0) {
        }
        const std::string fields = help.out.substr(at, end - at);
        // The manual's entry of the kind: ".B KIND" and its fields in bold up to the next entry.
        const auto entry = manual.find(".TP\n.B " + manualName(kind.name) + "\n");
        ASSERT_NE(entry, std::string::npos) << kind.name;
        const std::string described = manual.substr(entry, manual.find(".TP", entry + 3) - entry);
        for (const auto& field : kind.fields) {
            EXPECT_NE(fields.find("\n      " + field.name + " "), std::string::npos) << kind.name << " " << field.name;
            EXPECT_NE(described.find("\\fB" + manualName(field.name) + "\\fP"), std::string::npos)
                << kind.name << " " << field.name;
        }
    }
    auto general = runTesmora({"--help"});
    for (const char* text : {"history [TEXT]", "history --export csv FILE", "create KIND [FIELD=VALUE...]"})
        EXPECT_NE(general.out.find(text), std::string::npos) << text;
    // The generator's options, with the choices the settings offer.
    for (const char* option :
         {"--level L|M|Q|H", "--margin N", "--size PX", "--foreground COLOUR", "--background COLOUR"}) {
        EXPECT_NE(help.out.find("\n  " + std::string(option)), std::string::npos) << option;
        std::string manualOption = option;
        manualOption = manualOption.substr(0, manualOption.find(' '));
        for (auto at = manualOption.find('-'); at != std::string::npos; at = manualOption.find('-', at + 2))
            manualOption.insert(at, "\\");
        EXPECT_NE(manual.find(".BR " + manualOption) == std::string::npos ? manual.find(".BI " + manualOption)
                                                                          : manual.find(".BR " + manualOption),
                  std::string::npos)
            << option;
    }
    EXPECT_NE(help.out.find("one of 0, 1, 2, 4"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("one of 0, 256, 512, 1024, 2048"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace tesmora::test
