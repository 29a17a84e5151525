// `tesmora create` goes through the Create tab for every kind the tab offers: the PNG it writes
// reads back through `tesmora decode` to the fields it was given, its SVG is the generator's,
// the history keeps each code as created, and bad kinds, fields and values end with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
    };
    return cases;
}

// What `decode` printed for one of several photos (from its "── PHOTO" line to the next).
std::string decodedSection(const std::string& out, const std::string& photo) {
    const auto at = out.find("── " + photo + "\n");
    if (at == std::string::npos) return "";
    const auto next = out.find("\n── ", at + 1);
    return out.substr(at, next == std::string::npos ? std::string::npos : next - at);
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

    // Each PNG reads back to the fields it was made with (one run for them all).
    std::vector<std::string> args = {"--data", data, "decode"};
    args.insert(args.end(), photos.begin(), photos.end());
    auto decoded = runTesmora(args, "", 120, kZone);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    for (std::size_t i = 0; i < kindCases().size(); ++i) {
        const std::string section = decodedSection(decoded.out, photos[i]);
        for (const auto& line : kindCases()[i].decoded)
            EXPECT_NE(section.find(line), std::string::npos) << kindCases()[i].kind << ": " << line << "\n" << section;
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

// The kinds and fields are named in `tesmora create --help` and in the manual page.
TEST(CreateCommand, HelpAndTheManualPageNameEveryKindAndField) {
    auto help = runTesmora({"create", "--help"});
    EXPECT_EQ(help.status, 0);
    const std::string manual = readWholeFile(sourceDir() / "doc" / "tesmora.1");
    ASSERT_FALSE(manual.empty());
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
}

}  // namespace
}  // namespace tesmora::test
