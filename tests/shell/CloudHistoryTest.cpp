// Two data folders sharing their history through the cloud, as two devices of one user: a code
// starred on one while the other deleted its unstarred codes stays (starred) on both; a rename and
// a deletion made while the cloud switch was off reach the other device once it is on again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Code.h"
#include "core/CodeStore.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

const std::string kWifi = "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;";

// "raw" or "raw (title, starred)" for each stored code of a data folder, newest first.
std::vector<std::string> storedCodes(const fs::path& data) {
    platform::Paths::setDataFolder(data);
    std::vector<std::string> out;
    {
        CodeStore store;
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", false}};
        for (auto& o : store.managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(o)) {
                std::string line = code->rawData().value_or("");
                const std::string title = code->userSummary().value_or("");
                const bool starred = code->starred().value_or(false);
                if (!title.empty() || starred)
                    line += " (" + title + (title.empty() || !starred ? "" : ", ") + (starred ? "starred" : "") + ")";
                out.push_back(line);
            }
    }
    platform::Paths::setDataFolder({});
    return out;
}

// The cloud switch on in a data folder, before the program runs.
void switchCloudOn(const fs::path& data) {
    platform::Paths::setDataFolder(data);
    platform::UserDefaults::standard().setBool("icloud_integration", true);
    platform::UserDefaults::standard().synchronize();
    platform::Paths::setDataFolder({});
}

class CloudHistory : public ::testing::Test {
protected:
    TempDir dir;
    const fs::path a = dir.path() / "a", b = dir.path() / "b";

    void SetUp() override {
        switchCloudOn(a);
        switchCloudOn(b);
    }
    // Runs tesmora on a data folder with a cloud folder; `script`: the steps of a shell run.
    void run(const fs::path& data, const fs::path& cloud, std::vector<std::string> command,
             const std::string& script = "") {
        std::vector<std::string> args = {"--data", data.string(), "--cloud", cloud.string()};
        args.insert(args.end(), command.begin(), command.end());
        if (!script.empty()) {
            const fs::path file = dir.path() / "steps.txt";
            std::ofstream(file) << script << "quit\n";
            args.insert(args.end(), {"shell", "--script", file.string()});
        }
        auto r = runTesmora(args, "", 120);
        ASSERT_EQ(r.status, 0) << r.err << r.out;
    }
    static std::string example(const std::string& name) { return (examplesDir() / name).string(); }
};

// A file-sync tool that keeps two cloud folders equal, run now: each side gets the other's logs.
void syncFolders(const fs::path& one, const fs::path& two) {
    for (const auto& [from, to] : {std::pair{one, two}, std::pair{two, one}})
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::skip_existing);
}

TEST_F(CloudHistory, ACodeStarredOnOneDeviceSurvivesDeleteUnstarredOnTheOther) {
    // Each device's cloud folder; the sync tool brings them together only now and then.
    const fs::path cloudA = dir.path() / "cloud-a", cloudB = dir.path() / "cloud-b";
    run(a, cloudA, {"decode", example("qr-wifi.png"), example("qr-web-address.png")});
    syncFolders(cloudA, cloudB);
    run(b, cloudB, {"history"});
    ASSERT_EQ(storedCodes(b).size(), 2u);

    // Before the folders meet again: the second device stars the network, the first deletes its
    // unstarred codes (the network among them, as far as it knows).
    run(b, cloudB, {}, "tap History\nswipe \"Harbour Guest\"\ntap Star\n");
    run(a, cloudA, {}, "tap History\ntap Edit\ntap Trash\nsheet \"Delete Unstarred\"\n");
    ASSERT_TRUE(storedCodes(a).empty());

    for (int round = 0; round < 2; ++round) {
        syncFolders(cloudA, cloudB);
        run(a, cloudA, {"history"});
        run(b, cloudB, {"history"});
    }
    const std::vector<std::string> starred = {kWifi + " (starred)"};
    EXPECT_EQ(storedCodes(a), starred);
    EXPECT_EQ(storedCodes(b), starred);
}

TEST_F(CloudHistory, ARenameAndADeletionMadeWhileTheSwitchWasOffReachTheOtherDevice) {
    const fs::path cloud = dir.path() / "cloud";
    run(a, cloud, {"decode", example("qr-wifi.png"), example("qr-web-address.png")});
    run(b, cloud, {"history"});
    ASSERT_EQ(storedCodes(b).size(), 2u);

    // The switch off, a rename and a deletion, the switch on again.
    run(a, cloud, {},
        "tap Settings\nswitch \"Cloud Synchronisation\" off\ntap History\n"
        "swipe \"Harbour Guest\"\ntap Rename\ntype \"Guest network\"\nreturn\n"
        "swipe example.com/tesmora/welcome\ntap Delete\n"
        "tap Settings\nswitch \"Cloud Synchronisation\" on\ntap History\n");
    const std::vector<std::string> renamed = {kWifi + " (Guest network)"};
    ASSERT_EQ(storedCodes(a), renamed);

    run(b, cloud, {"history"});
    EXPECT_EQ(storedCodes(b), renamed);
}

}  // namespace
}  // namespace tesmora::test
