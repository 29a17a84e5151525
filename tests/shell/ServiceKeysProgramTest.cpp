// The keys of the outside services as a person keeps them: written into config/defaults.json, they
// move into config/secrets.json at the next start, the newer edit replacing the key kept there,
// and standard error names each key moved, never its value; a secrets file kept elsewhere behind
// a link is written through the link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "safeBrowsingAPIKey";
const std::string kNew = "NEW-key-7f3a";
const std::string kOld = "OLD-key-19c4";

void writePrivate(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
    ::chmod(file.c_str(), 0600);
}

void makePrivateFolder(const fs::path& folder, mode_t mode = 0700) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), mode);
}

// The key's value in a JSON file of texts (none when the file or the key is not there).
std::optional<std::string> keyIn(const fs::path& file) {
    auto json = platform::parseJson(readWholeFile(file));
    if (!json || !json->is_object() || !json->contains(kKey)) return std::nullopt;
    return (*json)[kKey].get<std::string>();
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

ProgramRun start(const fs::path& data) {
    return runTesmora({"--data", data.string(), "history"}, "", 60, {{"TESMORA_LOG", std::nullopt}});
}

TEST(ServiceKeys, AKeyWrittenIntoTheDefaultsReplacesTheOneKeptAndIsSaid) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;  // in secrets.json before the start
        const char* said;                   // what standard error says of the key (empty: nothing)
    };
    const Case cases[] = {
        {"none kept", std::nullopt, "\"safeBrowsingAPIKey\" was moved from defaults.json to secrets.json\n"},
        {"the same kept", kNew, ""},
        {"another kept", kOld,
         "\"safeBrowsingAPIKey\" was moved from defaults.json to secrets.json, replacing the one kept there\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path data = dir.path() / "data";
        makePrivateFolder(data);
        makePrivateFolder(data / "config");
        if (c.stored) writePrivate(data / "config" / "secrets.json", R"({"safeBrowsingAPIKey":")" + *c.stored + "\"}");
        writePrivate(data / "config" / "defaults.json",
                     R"({"scan_and_go":false,"safeBrowsingAPIKey":")" + kNew + "\"}");

        const ProgramRun run = start(data);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(keyIn(data / "config" / "secrets.json"), kNew);
        EXPECT_EQ(keyIn(data / "config" / "defaults.json"), std::nullopt);
        const bool said = run.err.find("safeBrowsingAPIKey") != std::string::npos;
        EXPECT_EQ(said, *c.said != '\0') << run.err;
        if (said) {
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.err.find(kNew), std::string::npos) << run.err;  // never the secret
        EXPECT_EQ(run.err.find(kOld), std::string::npos) << run.err;
        // Said once: the next start finds nothing to move.
        EXPECT_EQ(start(data).err.find("safeBrowsingAPIKey"), std::string::npos);
    }
}

// config/secrets.json may be a link to a file the user keeps elsewhere: that file is replaced
// whole beside itself and the link stays. A link that leads nowhere, or to a folder others can
// write, is not written: the key stays in the defaults, and standard error says why.
TEST(ServiceKeys, ASecretsFileBehindALinkIsWrittenThroughIt) {
    struct Case {
        const char* name;
        mode_t folderMode;  // of the folder the link leads into
        bool fileThere;
        const char* refused;  // why it is not written (empty: written)
    };
    const Case cases[] = {
        {"a file in a folder only the user can write", 0700, true, ""},
        {"a file that is not there", 0700, false, "which is not there"},
        {"a file in a folder others can write", 0777, true, "other users may write in it (mode 0777)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path data = dir.path() / "data";
        const fs::path kept = dir.path() / "vault";
        const fs::path link = data / "config" / "secrets.json";
        makePrivateFolder(data);
        makePrivateFolder(data / "config");
        makePrivateFolder(kept, c.folderMode);
        const std::string before = R"({"safeBrowsingAPIKey":")" + kOld + R"(","twitterConsumerSecret":"other"})";
        if (c.fileThere) writePrivate(kept / "secrets.json", before);
        fs::create_symlink("../../vault/secrets.json", link);
        writePrivate(data / "config" / "defaults.json", R"({"safeBrowsingAPIKey":")" + kNew + "\"}");

        const ProgramRun run = start(data);
        EXPECT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));  // still the user's link
        EXPECT_EQ(fs::read_symlink(link), "../../vault/secrets.json");
        EXPECT_EQ(run.err.find(kNew), std::string::npos) << run.err;
        if (*c.refused == '\0') {
            EXPECT_EQ(keyIn(kept / "secrets.json"), kNew);
            EXPECT_NE(readWholeFile(kept / "secrets.json").find("\"twitterConsumerSecret\":\"other\""),
                      std::string::npos);
            EXPECT_EQ(modeOf(kept / "secrets.json"), 0600u);
            EXPECT_EQ(keyIn(data / "config" / "defaults.json"), std::nullopt);
        } else {
            EXPECT_NE(run.err.find(c.refused), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("stays in defaults.json"), std::string::npos) << run.err;
            EXPECT_EQ(keyIn(data / "config" / "defaults.json"), kNew);  // not lost
            EXPECT_EQ(fs::exists(kept / "secrets.json"), c.fileThere);
            if (c.fileThere) {
                EXPECT_EQ(readWholeFile(kept / "secrets.json"), before);
            }
        }
        // Nothing else was left in either folder.
        for (const fs::path& folder : {kept, data / "config"})
            for (const auto& e : fs::directory_iterator(folder)) {
                const std::string name = e.path().filename().string();
                EXPECT_TRUE(name == "secrets.json" || name == "defaults.json" || name == "open-folders-said") << name;
            }
    }
}

}  // namespace
}  // namespace tesmora::test
