// What the tesmora program needs around it and how it reports what is missing: resources, a
// private data folder, script errors with their line, the camera it feeds and a shared cloud; and
// the exit statuses its help, its manual page and the README give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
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
const std::string kWeb = "http://example.com/tesmora/welcome";
const std::string kText = "Parcel 4471-B, shelf 12";
const std::string kTicket = "TICKET 0093 SEAT 14C http://example.com/t/93";

std::string example(const std::string& name) {
    return (examplesDir() / name).string();
}

std::vector<std::string> storedTexts(const fs::path& data) {
    platform::Paths::setDataFolder(data);
    std::vector<std::string> out;
    {
        CodeStore store;
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", true}};
        for (auto& o : store.managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(o)) out.push_back(code->rawData().value_or(""));
    }
    platform::Paths::setDataFolder({});
    return out;
}

// Sets user defaults of a data folder before the program runs.
void setDefaults(const fs::path& data, const std::vector<std::pair<std::string, bool>>& values) {
    platform::Paths::setDataFolder(data);
    for (const auto& [key, value] : values) platform::UserDefaults::standard().setBool(key, value);
    platform::UserDefaults::standard().synchronize();
    platform::Paths::setDataFolder({});
}

// The exit statuses as a document lists them: each status's words (and "rule", the words after
// the list), whatever the line breaks and the markup. `status` tells where a status's entry
// starts (its number), `rule` where the words after the list start; a text between them belongs
// to the entry before.
std::map<std::string, std::string> statusEntries(const std::string& section, const std::regex& status,
                                                 const std::string& rule) {
    std::map<std::string, std::string> entries;
    std::string current;
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, status)) {
            current = m[1];
            line = m.suffix();
        } else if (line.rfind(rule, 0) == 0) {
            current = "rule";
        }
        if (current.empty()) continue;
        // Troff's markup and escapes, Markdown's code marks.
        line = std::regex_replace(line, std::regex(R"(^\.(TP|PP)$|\\&|`)"), "");
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        entries[current] += " " + line;
    }
    for (auto& [key, words] : entries) {
        words = std::regex_replace(words, std::regex(R"(\s+)"), " ");
        words = std::regex_replace(words, std::regex(R"(^ | $)"), "");
    }
    return entries;
}

// What the text holds from `from` (not included) up to `to`.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const auto start = text.find(from);
    if (start == std::string::npos) return {};
    const auto end = text.find(to, start + from.size());
    return text.substr(start + from.size(), end == std::string::npos ? std::string::npos : end - start - from.size());
}

TEST(ProgramSetup, TheHelpTheManualPageAndTheReadmeListTheSameExitStatuses) {
    const ProgramRun help = runTesmora({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::string manual = readWholeFile(sourceDir() / "doc" / "tesmora.1");
    const std::string readme = readWholeFile(sourceDir() / "README.md");
    const auto fromHelp =
        statusEntries(between(help.out, "\nexit status:\n", "\n\n"), std::regex(R"(^  ([0-9])   )"), "  Where");
    const auto fromManual =
        statusEntries(between(manual, "\n.SH EXIT STATUS\n", "\n.SH"), std::regex(R"(^\.B ([0-9])$)"), "Where");
    const auto fromReadme =
        statusEntries(between(readme, "\n### Exit status\n", "\n#"), std::regex(R"(^- `([0-9])`: )"), "Where");
    const std::vector<std::string> keys = {"0", "1", "2", "3", "rule"};
    for (const auto* entries : {&fromHelp, &fromManual, &fromReadme}) {
        std::vector<std::string> found;
        for (const auto& [key, words] : *entries) found.push_back(key);
        EXPECT_EQ(found, keys);
    }
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(fromHelp.count(key) == 0 || fromHelp.at(key).empty());
        EXPECT_EQ(fromManual.count(key) ? fromManual.at(key) : "", fromHelp.count(key) ? fromHelp.at(key) : "");
        EXPECT_EQ(fromReadme.count(key) ? fromReadme.at(key) : "", fromHelp.count(key) ? fromHelp.at(key) : "");
    }
}

TEST(ProgramSetup, MissingResourcesStopEveryCommandWithOneLineAndStatus2) {
    TempDir dir;
    const fs::path empty = dir.path() / "resources";
    fs::create_directories(empty);
    const std::string data = (dir.path() / "data").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--data", data, "decode", example("qr-wifi.png")},
          std::vector<std::string>{"--data", data, "open", "http://example.com/"},
          std::vector<std::string>{"--data", data, "shell"}}) {
        auto run = runTesmora(args, "quit\n", 60, {{"TESMORA_RESOURCES", empty.string()}});
        EXPECT_EQ(run.status, 2) << args[2] << ": " << run.err;
        EXPECT_EQ(countLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("resources are missing: " + empty.string()), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << args[2];
    }
    // --help needs none.
    EXPECT_EQ(runTesmora({"--help"}, "", 60, {{"TESMORA_RESOURCES", empty.string()}}).status, 0);
}

// Without HOME the data would have no private place: the program refuses rather than use a
// shared folder.
TEST(ProgramSetup, WithoutHomeOrADataFolderTheProgramRefusesToStart) {
    const EnvironmentChanges noHome = {{"HOME", std::nullopt},
                                       {"XDG_DATA_HOME", std::nullopt},
                                       {"XDG_CONFIG_HOME", std::nullopt},
                                       {"XDG_CACHE_HOME", std::nullopt}};
    auto run = runTesmora({"decode", example("qr-wifi.png")}, "", 60, noHome);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(countLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("HOME is not set"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");

    // A data folder needs no HOME; a new one is made private to the user.
    TempDir dir;
    const fs::path data = dir.path() / "new" / "data";
    run = runTesmora({"--data", data.string(), "decode", example("qr-wifi.png")}, "", 60, noHome);
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ProgramSetup, AScriptErrorNamesTheScriptAndTheLine) {
    TempDir dir;
    const fs::path script = dir.path() / "steps.txt";
    std::ofstream(script) << "show\n"
                             "\n"
                             "# a comment\n"
                             "tap Nowhere\n"
                             "show\n"
                             "frobnicate\n"
                             "quit\n";
    auto run = runTesmora({"--data", (dir.path() / "data").string(), "shell", "--script", script.string()});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string name = script.string();
    EXPECT_EQ(countLines(run.err), 2) << run.err;
    EXPECT_EQ(run.err.find(name + ":4: error: "), 0u) << run.err;
    EXPECT_NE(run.err.find("\n" + name + ":6: error: unknown step 'frobnicate'"), std::string::npos) << run.err;
}

// The `camera` step feeds whichever camera the scanner uses: a front camera chosen in an
// earlier run sees the pictures too.
TEST(ProgramSetup, TheCameraStepFeedsTheFrontCameraWhenItIsChosen) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    setDefaults(data, {{"use_front_camera", true}});
    auto run = runTesmora({"--data", data.string(), "shell"},
                          "camera " + example("qr-wifi.png") + "\ntap \"Scan with Camera\"\nwait 2.5\nquit\n", 90);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Front Camera"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SSID: Harbour Guest"), std::string::npos) << run.out;
    EXPECT_EQ(storedTexts(data), std::vector<std::string>{kWifi});
}

// With no camera source the scanner says so instead of showing a running camera.
TEST(ProgramSetup, WithoutACameraSourceTheScannerSaysThereIsNoCamera) {
    TempDir dir;
    auto run = runTesmora({"--data", (dir.path() / "data").string(), "shell"},
                          "tap \"Scan with Camera\"\nwait 0.5\ntap Cancel\nquit\n", 90);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(no camera: nothing feeds the Back Camera)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("running)"), std::string::npos) << run.out;
}

// Two pictures held up in turn: the first scan reads the first, the next scan the second.
TEST(ProgramSetup, TheCameraStepShowsThePicturesOneAfterTheOther) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const std::string scan = "tap \"Scan with Camera\"\nwait 2.5\nback\n";
    auto run = runTesmora(
        {"--data", data.string(), "shell"},
        "camera " + example("qr-web-address.png") + " " + example("qr-wifi.png") + "\n" + scan + scan + "quit\n", 90);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(storedTexts(data), (std::vector<std::string>{kWeb, kWifi}));
}

// Two data folders that share a cloud folder (with the cloud switch on in each) see each
// other's codes; a folder without it keeps its own.
TEST(ProgramSetup, TwoDataFoldersSharingACloudFolderSeeEachOthersCodes) {
    TempDir dir;
    const fs::path a = dir.path() / "a", b = dir.path() / "b", alone = dir.path() / "alone";
    const std::string cloud = (dir.path() / "cloud").string();
    for (const auto& data : {a, b, alone}) setDefaults(data, {{"icloud_integration", true}});
    auto decode = [&](const fs::path& data, const std::string& photo, bool shared) {
        std::vector<std::string> args = {"--data", data.string(), "decode", example(photo)};
        if (shared) args.insert(args.begin(), {"--cloud", cloud});
        auto run = runTesmora(args);
        EXPECT_EQ(run.status, 0) << run.err;
    };
    decode(a, "qr-wifi.png", true);
    decode(b, "qr-web-address.png", true);
    decode(alone, "aztec-ticket.png", false);
    decode(a, "datamatrix-text.png", true);
    EXPECT_EQ(storedTexts(a), (std::vector<std::string>{kWifi, kWeb, kText}));
    // TESMORA_CLOUD stands for the option.
    auto run =
        runTesmora({"--data", b.string(), "decode", example("aztec-ticket.png")}, "", 60, {{"TESMORA_CLOUD", cloud}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(storedTexts(b), (std::vector<std::string>{kWifi, kWeb, kText, kTicket}));
    EXPECT_EQ(storedTexts(alone), std::vector<std::string>{kTicket});
}

}  // namespace
}  // namespace tesmora::test
