// `tesmora history` after a few decodes: the whole list (more than a screenful), what the search
// field finds, on the phone and on the tablet; `history --export csv FILE` writes the CSV the
// History tab mails, with every code, and leaves no mail behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/media/ImageFile.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

std::string locker(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "Locker %02d north quay", n);
    return text;
}

// Decodes the three example photos and, with `lockers`, that many QR Code photos of lockers
// (one run); the data folder's history then holds them, the last one newest.
void decodeInto(const fs::path& dir, const std::string& data, int lockers) {
    std::vector<std::string> args = {"--data", data, "decode"};
    for (const char* name : {"qr-wifi.png", "qr-vcard.png", "qr-web-address.png"})
        args.push_back((examplesDir() / name).string());
    for (int n = 1; n <= lockers; ++n) {
        const fs::path photo = dir / ("locker-" + std::to_string(n) + ".png");
        ASSERT_TRUE(platform::writePng(*photoOf(Symbology::QRCode, locker(n), 360, 360, 8), photo.string()));
        args.push_back(photo.string());
    }
    auto run = runTesmora(args, "", 120);
    ASSERT_EQ(run.status, 0) << run.err;
}

TEST(HistoryCommand, PrintsTheWholeListAndWhatTheSearchFieldFinds) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    decodeInto(dir.path(), data, 10);

    // Thirteen codes are more than a screenful: every one is printed, newest first.
    auto whole = runTesmora({"--data", data, "history"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
    EXPECT_NE(whole.out.find("┌ History ─"), std::string::npos) << whole.out;
    for (const std::string& row : {std::string("Wi-Fi Network | Harbour Guest | Wi-Fi Network - scanned "),
                                   std::string("Contact Card | Ana Rivera | Contact Card - scanned "),
                                   std::string("example.com/tesmora/welcome")})
        EXPECT_NE(whole.out.find(row), std::string::npos) << row << "\n" << whole.out;
    for (int n = 1; n <= 10; ++n) EXPECT_NE(whole.out.find(locker(n)), std::string::npos) << locker(n);
    EXPECT_LT(whole.out.find(locker(10)), whole.out.find(locker(1)));
    EXPECT_LT(whole.out.find(locker(1)), whole.out.find("Harbour Guest"));
    EXPECT_EQ(whole.out.find("more row"), std::string::npos) << whole.out;

    struct Search {
        std::vector<std::string> args;
        std::vector<std::string> shown, hidden;
    };
    const Search searches[] = {
        // The network's password is searched too.
        {{"history", "lantern"}, {"Search: {lantern|}", "Harbour Guest"}, {"Ana Rivera", "Locker"}},
        {{"history", "Locker 07"}, {locker(7)}, {locker(6), locker(8), "Harbour Guest"}},
        // The tablet is turned to show its list beside the main screen.
        {{"--device", "tablet", "history", "Rivera"}, {"┌ History ─", "Ana Rivera"}, {"Harbour Guest", "Locker"}},
        {{"history", "--", "-no such code-"}, {"Search: {-no such code-|}"}, {"Harbour Guest", "Locker"}},
    };
    for (const auto& s : searches) {
        std::vector<std::string> args = {"--data", data};
        args.insert(args.end(), s.args.begin(), s.args.end());
        auto run = runTesmora(args);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const auto& text : s.shown) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        for (const auto& text : s.hidden) EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
}

TEST(HistoryCommand, TheCsvExportHoldsEveryCodeAndLeavesNoMailBehind) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const fs::path csv = dir.path() / "history.csv";

    // An empty history has nothing to export: the application says so, no file is written.
    auto empty = runTesmora({"--data", data, "history", "--export", "csv", csv.string()});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(countLines(empty.err), 1) << empty.err;
    EXPECT_NE(empty.err.find("No history record matching your selection was found."), std::string::npos) << empty.err;
    EXPECT_FALSE(fs::exists(csv));

    decodeInto(dir.path(), data, 0);
    auto run = runTesmora({"history", "--export=csv", csv.string(), "--data", data});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote the history's CSV export to " + csv.string() + "\n");
    const auto records = csvRecords(readWholeFile(csv));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"Code type", "Date", "Time", "Unix time", "Scanned or generated",
                                                    "Starred", "Code data"}));
    // Newest first, each as scanned, the card's lines kept inside its field.
    const std::vector<std::pair<std::string, std::string>> codes = {
        {"URL", "http://example.com/tesmora/welcome"},
        {"Contact Card", "BEGIN:VCARD\nVERSION:3.0\nN:Rivera;Ana;;;\nFN:Ana Rivera\n"},
        {"Wi-Fi Network", "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;"},
    };
    for (std::size_t i = 0; i < codes.size(); ++i) {
        ASSERT_EQ(records[i + 1].size(), 7u);
        EXPECT_EQ(records[i + 1][0], codes[i].first);
        EXPECT_EQ(records[i + 1][4], "1");
        EXPECT_EQ(records[i + 1][6].rfind(codes[i].second, 0), 0u) << records[i + 1][6];
    }
    // The export holds the codes' secrets: it is the user's alone. The mail that carried it is gone.
    struct stat st {};
    ASSERT_EQ(::stat(csv.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const fs::path outbox = fs::path(data) / "Outbox";
    if (fs::exists(outbox)) {
        EXPECT_TRUE(fs::is_empty(outbox));
    }
}

TEST(HistoryCommand, BadArgumentsGiveOneLineAndStatus2) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const std::string csv = (dir.path() / "h.csv").string();
    struct Case {
        std::vector<std::string> args;  // after "history"
        std::string error;
    };
    const Case cases[] = {
        {{"one", "two"}, "history takes one search text"},
        {{"--export", "xml", csv}, "unknown export format 'xml' (csv)"},
        {{"--export", "csv"}, "option --export needs a format and a file"},
        {{"--export=csv"}, "option --export needs a format and a file"},
        {{"--export", "csv", csv, "lantern"}, "the export takes every code; it has no search text"},
        {{"--export", "csv", (dir.path() / "none" / "h.csv").string()}, "no folder"},
        {{"--starred"}, "unknown option '--starred'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--data", data, "history"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = runTesmora(args);
        EXPECT_EQ(run.status, 2) << c.error;
        EXPECT_EQ(countLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(data));
}

}  // namespace
}  // namespace tesmora::test
