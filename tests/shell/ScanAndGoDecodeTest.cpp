// A decode with Scan & Go on, as the program runs it: the screen printed is the one the user
// sees once the page has loaded and the safety check has had its say, against a fake site and
// lookup service on 127.0.0.1; the page is then closed and the next photo decoded.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/Keys.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageFile.h"
#include "platform/net/Http.h"
#include "platform/people/EventStore.h"
#include "platform/services/ServiceLogin.h"
#include "platform/ui/WebPageReader.h"
#include "shell/AppHost.h"
#include "shell/Commands.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/FakeServer.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

class ScanAndGoDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::net::Http::allowLoopbackForTesting(true);
        platform::services::allowLoopbackHttpLoginsForTesting(true);
        // The lookup service: the page named "login" is phishing, every other one is clean.
        fake.server.Get("/safebrowsing/api/lookup", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("url").find("login") == std::string::npos) {
                res.status = 204;
                return;
            }
            res.set_content("phishing", "text/plain");
        });
        fake.server.Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<title>Your Bank</title><form><input name=pin type=password></form>", "text/html");
        });
        fake.serve("/page", "<title>Harbour News</title>Boats in.", "text/html");
        // The lookup asks the site for the address first (HEAD): its answer for the dangerous
        // card waits until the browser has fetched the card, so that the warning comes once the
        // card shows.
        for (const char* card : {"/rita.vcf", "/login-card.vcf", "/card.vcf"})
            fake.server.Get(card, [this, card](const httplib::Request& req, httplib::Response& res) {
                const auto count = [&](const char* method) {
                    int n = 0;
                    for (const auto& seen : fake.seenUnder(card)) n += seen.method == method;
                    return n;
                };
                for (int i = 0; i < 1000 && req.method == "HEAD" && std::string(card) == "/login-card.vcf" &&
                                count("GET") <= count("HEAD");
                     ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                res.set_content("BEGIN:VCARD\nVERSION:3.0\nN:Roe;Rita\nTEL:+15550100\nEND:VCARD\n", "text/vcard");
            });
        fake.serve("/launch.ics",
                   "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Launch party\nDTSTART:20270105T180000Z\n"
                   "DTEND:20270105T190000Z\nEND:VEVENT\nEND:VCALENDAR\n",
                   "text/calendar");
        // Where the site sends the first address: another program, or a card to download.
        const std::pair<const char*, const char*> redirects[] = {
            {"/to-phone", "tel:5550100"},
            {"/to-mail", "mailto:boss@example.com?subject=hi&attach=/etc/passwd"},
            {"/to-card", "/card.vcf"}};
        for (const auto& [from, to] : redirects)
            fake.server.Get(from, [to](const httplib::Request&, httplib::Response& res) { res.set_redirect(to); });
    }
    void TearDown() override {
        platform::ui::setPageReadClockForTesting(nullptr);
        platform::net::Http::allowLoopbackForTesting(false);
        platform::net::Http::refuseThreadsForTesting(false);
        platform::services::allowLoopbackHttpLoginsForTesting(false);
        resetPlatformForTesting();
    }

    // A photo of a QR Code of the text, in the test's folder.
    fs::path photo(const std::string& name, const std::string& text) {
        const fs::path file = dir.path() / name;
        EXPECT_TRUE(platform::writePng(*printedPhoto(Symbology::QRCode, text, 600, 600, 420), file));
        return file;
    }
    // The data folder of the device, with Scan & Go and the safety check on.
    shell::Options setUpData(const std::string& device = "phone") {
        shell::Options options;
        options.device = device;
        options.dataDir = (dir.path() / ("data-" + device)).string();
        EXPECT_FALSE(shell::AppHost::useDataFolder(options));
        auto& defaults = platform::UserDefaults::standard();
        defaults.setBool(kScanAndGoKey, true);
        defaults.setBool(kSafeBrowsingLookupKey, true);
        defaults.setString(kSafeBrowsingLookupURLKey, fake.base());
        defaults.synchronize();
        EXPECT_TRUE(platform::SecretStore::shared().set(kSafeBrowsingAPIKeyKey, "test-key"));
        return options;
    }
    // Runs a command of the program in this process (where the lookup service may be a fake one
    // on 127.0.0.1) on the device's data folder; the URLs handed to other programs are recorded.
    ProgramRun run(shell::Options options, const std::string& command, std::vector<std::string> arguments) {
        options.command = command;
        options.arguments = std::move(arguments);
        platform::Application::shared().setRecording(true);
        std::ostringstream out, err;
        ProgramRun r;
        r.status = shell::runCommand(options, out, err);
        r.out = out.str();
        r.err = err.str();
        opened = platform::Application::shared().openedURLs();
        resetPlatformForTesting();
        return r;
    }

    // Decodes a photo of a QR Code of the address with Scan & Go and the safety check on.
    shell::PhotoOutcome decode(const std::string& address) {
        const fs::path code = photo("code.png", address);
        setUpData();
        shell::AppHost host(false, true);
        EXPECT_FALSE(host.launch());
        shell::PhotoOutcome outcome = host.decodePhoto(code);
        host.terminate();
        return outcome;
    }

    TempDir dir;
    FakeServer fake;
    std::vector<std::string> opened;
};

TEST_F(ScanAndGoDecodeTest, ADangerousAddressPrintsTheWarningNotThePage) {
    const auto outcome = decode(fake.url("/login"));
    ASSERT_EQ(outcome.kind, shell::PhotoOutcome::Decoded) << outcome.message;
    EXPECT_NE(outcome.screen.find("Warning!: Suspected phishing URL!"), std::string::npos) << outcome.screen;
    EXPECT_EQ(outcome.screen.find("Your Bank"), std::string::npos) << outcome.screen;
    EXPECT_EQ(fake.seenUnder("/safebrowsing/").size(), 1u);
}

TEST_F(ScanAndGoDecodeTest, ADeeplyNestedPageIsShown) {
    std::string html = "<title>Deep</title>";
    for (int i = 0; i < 20000; ++i) html += "<div>";
    html += "the bottom";
    for (int i = 0; i < 20000; ++i) html += "</div>";
    fake.server.Get("/deep",
                    [html](const httplib::Request&, httplib::Response& res) { res.set_content(html, "text/html"); });
    const auto outcome = decode(fake.url("/deep"));
    ASSERT_EQ(outcome.kind, shell::PhotoOutcome::Decoded) << outcome.message;
    EXPECT_NE(outcome.screen.find("Web page \"Deep\""), std::string::npos) << outcome.screen;
    EXPECT_NE(outcome.screen.find("the bottom"), std::string::npos) << outcome.screen;
}

// A page of comments as large as the web view takes (8 MiB) is read within the reader's time,
// on a clock that counts the reader's work as a slow machine does it, and shown with its text.
TEST_F(ScanAndGoDecodeTest, APageOfCommentsAsLargeAsTheWebViewTakesIsShownWithItsText) {
    platform::ui::setPageReadClockForTesting([](std::size_t work) { return static_cast<double>(work) * 10e-9; });
    const std::string unit = "<!--c-->x";
    std::string html = "<title>Comments</title>";
    std::size_t comments = 0;
    for (; html.size() + unit.size() + 8 <= std::size_t{8} << 20; ++comments) html += unit;
    html += " the end";
    fake.server.Get("/comments",
                    [html](const httplib::Request&, httplib::Response& res) { res.set_content(html, "text/html"); });
    const auto outcome = decode(fake.url("/comments"));
    ASSERT_EQ(outcome.kind, shell::PhotoOutcome::Decoded) << outcome.message;
    const std::string head = outcome.screen.substr(0, 2000);
    EXPECT_NE(outcome.screen.find("Web page \"Comments\""), std::string::npos) << head;
    // One word of every "x", then the words after it (on a line of their own).
    EXPECT_NE(outcome.screen.find("  " + std::string(comments, 'x') + "\n  the end\n"), std::string::npos) << head;
}

// The screens a decode of several photos printed, one for each photo, in order.
std::vector<std::string> screensOfPhotos(const std::string& out) {
    std::vector<std::string> screens;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("── ", 0) == 0)
            screens.emplace_back();
        else if (!screens.empty())
            screens.back() += line + "\n";
    }
    return screens;
}

// Each photo of a batch is decoded, kept and reported, whatever Scan & Go opened for the one
// before it: a page, a map, a card or an event the code's address gives (closed as the user
// closes them: nothing is added to the calendar), a page that cannot be reached (its alert is the
// message), a dangerous page or card (the warning shows instead), a site that sends the first
// address to another program or to a card (refused: nothing is opened, nothing downloaded).
TEST_F(ScanAndGoDecodeTest, EveryPhotoOfABatchIsDecodedKeptAndReportedAfterWhatScanAndGoShowed) {
    struct First {
        std::string name;
        std::string text;
        std::string kind;
        std::string message;   // the start of the report's message; "" for none
        std::string shown;     // what the photo's screen shows
        std::string notShown;  // and what it does not
    };
    const std::string warning = "Warning!: Suspected phishing URL!";
    const std::string notLoaded = "Web page: (not loaded)";
    const First firsts[] = {
        {"page", fake.url("/page"), "URL", "", "Web page \"Harbour News\"", "Warning!"},
        {"unreachable", closedPortURL("/gone"), "URL", "Cannot Open Page: ", "Alert \"Cannot Open Page\"", "Warning!"},
        {"map", "http://maps.google.com/maps?f=q&q=51.500000%2C-0.100000+%28Harbour%29", "Location", "",
         "Maps address: ", "Web page"},
        {"card", fake.url("/rita.vcf"), "URL", "", "Rita Roe  [Close]", "Warning!"},
        {"event", fake.url("/launch.ics"), "URL", "", "{Launch party}", "Warning!"},
        {"dangerous-page", fake.url("/login"), "URL", "", warning, "Your Bank"},
        {"dangerous-card", fake.url("/login-card.vcf"), "URL", "", warning, "Rita"},
        {"site-to-phone", fake.url("/to-phone"), "URL", "", notLoaded, "Alert"},
        {"site-to-mail", fake.url("/to-mail"), "URL", "", notLoaded, "Alert"},
        {"site-to-card", fake.url("/to-card"), "URL", "", notLoaded, "Rita"},
    };
    const std::string phone = photo("phone.png", "TEL:5550100").string();
    std::vector<std::string> photos;
    for (const auto& first : firsts) {
        photos.push_back(photo(first.name + ".png", first.text).string());
        photos.push_back(phone);
    }

    for (const std::string device : {"phone", "tablet"}) {
        SCOPED_TRACE(device);
        const shell::Options options = setUpData(device);
        std::vector<std::string> arguments = {"--json"};
        arguments.insert(arguments.end(), photos.begin(), photos.end());
        const ProgramRun json = run(options, "decode", arguments);
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(opened, std::vector<std::string>{});
        std::vector<nlohmann::json> reports;
        std::istringstream lines(json.out);
        for (std::string line; std::getline(lines, line);) reports.push_back(nlohmann::json::parse(line));
        ASSERT_EQ(reports.size(), photos.size()) << json.out << json.err;
        for (std::size_t i = 0; i < std::size(firsts); ++i) {
            const First& first = firsts[i];
            const auto& report = reports[2 * i];
            const auto& next = reports[2 * i + 1];
            SCOPED_TRACE(first.name);
            EXPECT_EQ(report["status"], 0) << report;
            EXPECT_EQ(report["kind"], first.kind) << report;
            EXPECT_EQ(report["text"], first.text) << report;
            if (first.message.empty())
                EXPECT_TRUE(report["message"].is_null()) << report;
            else
                EXPECT_EQ(report["message"].get<std::string>().rfind(first.message, 0), 0u) << report;
            EXPECT_EQ(next["status"], 0) << next;
            EXPECT_EQ(next["kind"], "Phone Call") << next;
        }
        // Every code is in the history, in the order of the photos (the export lists the newest
        // first, under its header).
        const ProgramRun csv = run(options, "history", {"--export", "csv", "-"});
        const auto records = csvRecords(csv.out);
        ASSERT_EQ(records.size(), photos.size() + 1) << csv.out << csv.err;
        for (std::size_t i = 0; i < std::size(firsts); ++i) {
            EXPECT_EQ(records[photos.size() - 2 * i].back(), firsts[i].text);
            EXPECT_EQ(records[photos.size() - 2 * i - 1].back(), "TEL:5550100");
        }

        // The screen printed for each photo is what Scan & Go showed for it.
        const ProgramRun shown = run(options, "decode", photos);
        EXPECT_EQ(shown.status, 0) << shown.err;
        const auto screens = screensOfPhotos(shown.out);
        ASSERT_EQ(screens.size(), photos.size()) << shown.out;
        for (std::size_t i = 0; i < std::size(firsts); ++i) {
            SCOPED_TRACE(firsts[i].name);
            EXPECT_NE(screens[2 * i].find(firsts[i].shown), std::string::npos) << screens[2 * i];
            EXPECT_EQ(screens[2 * i].find(firsts[i].notShown), std::string::npos) << screens[2 * i];
            EXPECT_NE(screens[2 * i + 1].find("5550100"), std::string::npos) << screens[2 * i + 1];
        }
        platform::Paths::setDataFolder(options.dataDir);
        EXPECT_TRUE(platform::people::EventStore().events().empty());
        platform::Paths::setDataFolder({});
    }
    // No site had a card downloaded but the one the code itself named.
    for (const auto& seen : fake.seenUnder("/card.vcf")) EXPECT_NE(seen.method, "GET");
}

// The download of the card the code names cannot have a thread for its transfer (the system has
// none left to give): the decode ends with the download's failure as soon as it is known, and
// leaves no transfer for the command's later steps (and the next photos) to wait for.
TEST_F(ScanAndGoDecodeTest, ACardWhoseDownloadCannotStartEndsWithTheFailureAtOnce) {
    platform::net::Http::refuseThreadsForTesting(true);
    const auto outcome = decode(fake.url("/rita.vcf"));
    ASSERT_EQ(outcome.kind, shell::PhotoOutcome::Decoded) << outcome.message;
    EXPECT_EQ(outcome.message,
              "Error: Could not download the file from the remote server. A network connection error occurred.");
    EXPECT_EQ(platform::net::Http::activeTransfers(), 0);
    EXPECT_TRUE(fake.seenUnder("/rita.vcf").empty());
}

}  // namespace
}  // namespace tesmora::test
