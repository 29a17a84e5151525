// The History tab through `tesmora shell`: three decoded photos are searched, starred, renamed
// and deleted by the script's steps, and the list and the store show the result.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Code.h"
#include "core/CodeStore.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Paths.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

struct StoredCode {
    std::string raw, kind, title;
    bool starred = false;
    bool operator==(const StoredCode&) const = default;
};

std::ostream& operator<<(std::ostream& os, const StoredCode& c) {
    return os << "{" << c.raw << ", " << c.kind << ", \"" << c.title << "\", " << c.starred << "}";
}

// The stored codes of a data folder, newest first.
std::vector<StoredCode> storedCodes(const fs::path& data) {
    platform::Paths::setDataFolder(data);
    std::vector<StoredCode> out;
    {
        CodeStore store;
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", false}};
        for (auto& o : store.managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(o))
                out.push_back({code->rawData().value_or(""), code->codeType().value_or(""),
                               code->userSummary().value_or(""), code->starred().value_or(false)});
    }
    platform::Paths::setDataFolder({});
    return out;
}

std::string lastScreen(const std::string& out) {
    const auto at = out.rfind("> show\n");
    return at == std::string::npos ? std::string() : out.substr(at);
}

TEST(HistoryShell, SearchStarRenameAndDeleteDecodedCodes) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    auto decoded = runTesmora({"--data", data, "decode", (examplesDir() / "qr-web-address.png").string(),
                               (examplesDir() / "qr-wifi.png").string(), (examplesDir() / "qr-vcard.png").string()},
                              "", 120);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    ASSERT_EQ(storedCodes(data).size(), 3u);

    const fs::path script = dir.path() / "history.txt";
    std::ofstream(script) << "tap History\n"
                             "tap Search\n"
                             "type Search lantern\n"
                             "select \"Harbour Guest\"\n"
                             "back\n"
                             "swipe \"Ana Rivera\"\n"
                             "tap Star\n"
                             "swipe \"Harbour Guest\"\n"
                             "tap Rename\n"
                             "type \"  Guest network \"\n"
                             "return\n"
                             "swipe example.com\n"
                             "tap Delete\n"
                             "show\n";
    auto run = runTesmora({"--data", data, "shell", "--script", script.string()}, "", 120);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // The search found the network by its password, and opening it showed its detail screen.
    const auto searched = run.out.find("> type Search lantern\n");
    ASSERT_NE(searched, std::string::npos) << run.out;
    const auto opened = run.out.find("> select \"Harbour Guest\"\n");
    ASSERT_NE(opened, std::string::npos);
    const std::string results = run.out.substr(searched, opened - searched);
    EXPECT_NE(results.find("Harbour Guest"), std::string::npos) << results;
    EXPECT_EQ(results.find("Ana Rivera"), std::string::npos) << results;
    EXPECT_NE(run.out.find("Password: lantern-42", opened), std::string::npos) << run.out;
    // The row menu showed its buttons.
    EXPECT_NE(run.out.find("[Rename]\n[Star]\n[Display QR Code]\n[Delete]\n"), std::string::npos) << run.out;

    // The list at the end: the contact starred, the network renamed, the web address gone.
    const std::string list = lastScreen(run.out);
    const auto contact = list.find("Contact Card | Ana Rivera | Contact Card - scanned ");
    const auto network = list.find("Guest network | Harbour Guest | Wi-Fi Network - scanned ");
    ASSERT_NE(contact, std::string::npos) << list;
    ASSERT_NE(network, std::string::npos) << list;
    EXPECT_LT(contact, network);
    EXPECT_NE(list.find("(image: Starred)", contact), std::string::npos);
    EXPECT_LT(list.find("(image: Starred)", contact), network);
    EXPECT_EQ(list.find("example.com"), std::string::npos) << list;

    const auto stored = storedCodes(data);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].kind, "Contact Card");
    EXPECT_TRUE(stored[0].starred);
    EXPECT_EQ(stored[1],
              (StoredCode{"WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;", "Wi-Fi Network", "Guest network", false}));
}

// The step `delete ROW` deletes a History row as a user does, through the swipe and the Delete of
// the row menu it uncovers, on both devices, in the list and in the search results.
TEST(HistoryShell, TheDeleteStepDeletesAHistoryRow) {
    struct Case {
        const char* device;
        const char* steps;
    };
    const Case cases[] = {
        {"phone", "tap History\ndelete \"Harbour Guest\"\n"},
        {"phone", "tap History\ntap Search\ntype Search Harbour\ndelete \"Harbour Guest\"\n"},
        {"tablet", "tap History\ndelete \"Harbour Guest\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + ": " + c.steps);
        TempDir dir;
        const std::string data = (dir.path() / "data").string();
        auto decoded = runTesmora({"--data", data, "decode", (examplesDir() / "qr-wifi.png").string(),
                                   (examplesDir() / "qr-vcard.png").string()},
                                  "", 120);
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        auto run = runTesmora({"--device", c.device, "--data", data, "shell"}, c.steps, 120);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto stored = storedCodes(data);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].kind, "Contact Card");
    }
}

}  // namespace
}  // namespace tesmora::test
