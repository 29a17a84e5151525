// The tesmora program's arguments, its shell session and URLs between two programs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/media/ImageFile.h"
#include "shell/UrlChannel.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

TEST(TesmoraProgram, HelpListsTheCommandsAndTheShellSteps) {
    auto run = runTesmora({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* text : {"decode [--raw|--json] PHOTO...", "open URL", "shell [--script FILE]", "tap TEXT",
                             "camera FILE...", "photo FILE...", "rotate ", "wait SECONDS", "quit"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// The manual page keeps each entry's tag on its one line (a tag that goes on on a second font
// line leaks into the paragraph under it); it and the README say what decode offers and gives
// (its statuses, --raw and --json) and name the folders the application writes.
TEST(TesmoraProgram, TheManualPageAndTheReadmeDescribeWhatTheProgramDoes) {
    const std::string manual = readWholeFile(sourceDir() / "doc" / "tesmora.1");
    const std::string readme = readWholeFile(sourceDir() / "README.md");
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(readme.empty());
    std::vector<std::string> lines;
    std::istringstream in(manual);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const auto isFontLine = [](const std::string& line) {
        for (const char* macro : {".B ", ".I ", ".BR ", ".BI ", ".IR ", ".RB ", ".RI "})
            if (line.rfind(macro, 0) == 0) return true;
        return false;
    };
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        if (lines[i] == ".TP") {
            EXPECT_FALSE(isFontLine(lines[i + 2])) << "a tag on two lines: " << lines[i + 1];
        }

    for (const char* text : {"\\-\\-raw", "\\-\\-json", "DIR /Printed/", "DIR /Photos/"})
        EXPECT_NE(manual.find(text), std::string::npos) << text;
    const auto decode = readme.find("- `decode ");
    ASSERT_NE(decode, std::string::npos);
    const std::string paragraph = readme.substr(decode, readme.find("\n- `", decode + 1) - decode);
    for (const char* text : {"--raw", "--json", "`-`", "Exit status 0", "1 when one did not", "2 for bad arguments",
                             "3 when a code", "Scan & Go"})
        EXPECT_NE(paragraph.find(text), std::string::npos) << text;
}

TEST(TesmoraProgram, BadArgumentsAndUnreadableFilesGiveOneLineAndStatus2) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const std::string text = (dir.path() / "note.png").string();
    std::ofstream(text) << "not a picture";
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"--data", data, "decode"}, "decode needs at least one photo"},
        {{"--data", data, "decode", (dir.path() / "missing.png").string()}, "missing.png: no such file"},
        {{"--data", data, "decode", text}, "cannot read " + text},
        {{"--data", data, "decode", "-x", (examplesDir() / "qr-wifi.png").string()}, "unknown option '-x'"},
        {{"--data", data, "open"}, "open needs one URL"},
        {{"--data", data, "open", "a", "b"}, "open needs one URL"},
        {{"--data", data, "shell", "--verbose"}, "unexpected argument '--verbose'"},
        {{"--data", data, "shell", "--script", (dir.path() / "none.txt").string()}, "cannot read the script"},
        {{"--data", text, "shell"}, "is not a folder"},
        {{"--data", data, "scan"}, "unknown command 'scan'"},
    };
    for (const auto& c : cases) {
        auto run = runTesmora(c.args);
        EXPECT_EQ(run.status, 2) << c.error;
        EXPECT_EQ(countLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.error;
    }
    // A refused photo starts nothing: no data folder was made.
    EXPECT_FALSE(fs::exists(data));
}

// One bad file in a batch is reported on its own line and the rest are decoded; the status
// says the worst: 2 for a bad argument, else 1 for a photo without a code, else 0.
TEST(TesmoraProgram, ABatchGoesOnPastABadFile) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const std::string text = (dir.path() / "note.png").string();
    std::ofstream(text) << "not a picture";
    const std::string wifi = (examplesDir() / "qr-wifi.png").string();
    const std::string web = (examplesDir() / "qr-web-address.png").string();
    auto run = runTesmora({"decode", wifi, text, web, "--data", data});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(countLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("cannot read " + text), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("SSID: Harbour Guest"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("http://example.com/tesmora/welcome"), std::string::npos) << run.out;
}

// The program reads only a picture's header; a photo cut short after it reaches the application,
// which says it cannot open it, and the batch goes on (status 1: a photo without a code).
TEST(TesmoraProgram, APhotoCutShortAfterItsHeaderIsTheApplicationsToRefuse) {
    TempDir dir;
    const std::string wifi = (examplesDir() / "qr-wifi.png").string();
    const std::string cut = (dir.path() / "cut.png").string();
    std::ofstream(cut, std::ios::binary) << readWholeFile(wifi).substr(0, 200);
    auto run = runTesmora({"--data", (dir.path() / "data").string(), "decode", cut, wifi});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(cut + ": Cannot Read Photo: The photo could not be opened."), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("SSID: Harbour Guest"), std::string::npos) << run.out;
}

TEST(TesmoraProgram, ShellGoesOnAfterAFailedStepAndPrintsTheScreenAfterEachStep) {
    TempDir dir;
    auto run = runTesmora({"--data", dir.str(), "shell"},
                          "frobnicate now\n"
                          "tap \"No Such Button\"\n"
                          "tap Create\n"
                          "wait -1\n"
                          "# a comment line\n"
                          "\n"
                          "tap History\n"
                          "clipboard\n"
                          "quit\n"
                          "tap Scan\n");
    EXPECT_EQ(run.status, 1);  // a step of the script failed
    EXPECT_EQ(run.err,
              "error: unknown step 'frobnicate' (see help)\n"
              "error: nothing titled \"No Such Button\" on screen\n"
              "error: usage: wait SECONDS (0 to 3600)\n");
    // Each step is echoed and followed by the screen; the steps after quit are not run.
    const auto create = run.out.find("> tap Create\n");
    const auto history = run.out.find("> tap History\n");
    ASSERT_NE(create, std::string::npos) << run.out;
    ASSERT_NE(history, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Tabs: [Scan] [*Create*]", create), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[*History*]", history), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Clipboard: (no text)"), std::string::npos);
    EXPECT_EQ(run.out.find("> tap Scan"), std::string::npos);

    // A script file with only steps that work ends with 0.
    const fs::path script = dir.path() / "steps.txt";
    std::ofstream(script) << "show\ntap Info\nbackground\nforeground\n";
    auto ok = runTesmora({"--data", dir.str(), "shell", "--script", script.string()});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    EXPECT_NE(ok.out.find("[*Info*]"), std::string::npos) << ok.out;
}

// A step's screen is the one the user sees once it has settled, with what it gains as it is
// shown: the Action button of a result picked from the album is there for the next step.
TEST(TesmoraProgram, AResultPickedFromTheAlbumOffersItsActionsAtTheNextStep) {
    struct Row {
        std::string text;
        std::string action;  // a button of the Action sheet
    };
    const Row rows[] = {
        {"BEGIN:VEVENT\nSUMMARY:Launch\nDTSTART:20270105T180000Z\nDTEND:20270105T190000Z\nEND:VEVENT",
         "[Add to Calendar]"},
        {"MECARD:N:Roe,Rita;TEL:5550100;;", "[Display QR Code]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TempDir dir;
        const fs::path photo = dir.path() / "code.png";
        ASSERT_TRUE(platform::writePng(*printedPhoto(Symbology::QRCode, row.text, 600, 600, 420), photo));
        const auto run = runTesmora(
            {"--data", (dir.path() / "data").string(), "shell"},
            "photo " + photo.string() + "\ntap \"Scan from Photo Albums\"\nselect code.png\n" + "tap Action\nquit\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto action = run.out.find("> tap Action\n");
        ASSERT_NE(action, std::string::npos) << run.out;
        EXPECT_NE(run.out.find(row.action, action), std::string::npos) << run.out.substr(action);
    }
}

// A step line is at most 1 MB: a longer one is refused with its line number, without being kept
// whole, and the session goes on. Input that is not text (a NUL byte, bytes that are not UTF-8)
// ends the session with status 2: nothing after it is read.
TEST(TesmoraProgram, ShellRefusesStepsTooLongAndEndsAtInputThatIsNotText) {
    const std::size_t mb = std::size_t(1) << 20;
    struct Case {
        const char* name;
        std::string steps;  // between a first and a last "show"
        int status;
        const char* error;  // the one error line (empty: none)
        int shows;          // the "show" steps run
    };
    const Case cases[] = {
        {"a step of 1 MB", "show" + std::string(mb - 4, ' ') + "\n", 0, "", 3},
        {"a step longer than 1 MB", "show" + std::string(mb - 3, ' ') + "\n", 1,
         "line 2 is longer than 1 MB: it is not run", 2},
        {"a NUL byte", std::string("sh\0ow\n", 6), 2, "line 2 is not text (a NUL byte): the session ends", 1},
        {"bytes that are not UTF-8", "type caf\xE9\n", 2, "line 2 is not text (not UTF-8): the session ends", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto run = runTesmora({"--data", dir.str(), "shell"}, "show\n" + c.steps + "show\n");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, std::string(c.error).empty() ? "" : "error: " + std::string(c.error) + "\n");
        int shows = 0;
        for (auto at = run.out.find("> show"); at != std::string::npos; at = run.out.find("> show", at + 1)) ++shows;
        EXPECT_EQ(shows, c.shows);
    }
    // A script's error names the script and the line.
    TempDir dir;
    const fs::path script = dir.path() / "steps.txt";
    std::ofstream(script) << "show\n" << std::string(mb + 1, 'y') << "\nshow\n";
    auto run = runTesmora({"--data", dir.str(), "shell", "--script", script.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, script.string() + ":2: error: the line is longer than 1 MB: it is not run\n");
}

// Steps that cannot be read (a folder; a read that fails, as reading a process's memory at its
// address 0 does) end the shell with the input and the reason named, and status 2: no step runs.
TEST(TesmoraProgram, ShellEndsWithStatus2AtInputThatCannotBeRead) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const fs::path failingRead = "/proc/self/mem";
    struct Case {
        const char* name;
        bool script;  // else standard input
        fs::path input;
        std::string error;
    };
    const Case cases[] = {
        {"a script that is a folder", true, dir.path(), "cannot read the script " + dir.str() + ": Is a directory"},
        {"standard input that is a folder", false, dir.path(), "cannot read standard input: Is a directory"},
        {"a script whose read fails", true, failingRead, "cannot read the script /proc/self/mem: Input/output error"},
        {"standard input whose read fails", false, failingRead, "cannot read standard input: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = c.script ? runTesmora({"--data", data, "shell", "--script", c.input.string()}, "show\n")
                                  : runTesmoraReading(c.input, {"--data", data, "shell"});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, "tesmora: " + c.error + "\n");
        EXPECT_EQ(run.out.find("> "), std::string::npos) << run.out;
    }
}

TEST(TesmoraProgram, OpenHandsTheUrlToTheRunningShellOfTheSameDataFolder) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    const fs::path socket = shell::urlSocketPath(fs::absolute(data));

    RunningTesmora running({"--data", data.string(), "shell"});
    ASSERT_TRUE(running.started());
    ASSERT_TRUE(waitForFile(socket, 20));

    // A second shell on the same folder is refused while the first runs.
    auto second = runTesmora({"--data", data.string(), "shell"}, "quit\n");
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "tesmora: another tesmora already runs with this data folder\n");

    auto sent = runTesmora({"--data", data.string(), "open", "http://example.com/from-outside"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out, "sent the URL to the running tesmora\n");
    running.write("wait 0.2\nquit\n");
    auto first = running.finish();
    EXPECT_EQ(first.status, 0) << first.err;
    const auto arrived = first.out.find("> (URL from another program) http://example.com/from-outside\n");
    ASSERT_NE(arrived, std::string::npos) << first.out;
    EXPECT_NE(first.out.find("http://example.com/from-outside", arrived + 40), std::string::npos) << first.out;
    EXPECT_FALSE(fs::exists(socket));

    // With nobody listening, open starts the application with the URL and prints its screen.
    auto alone = runTesmora({"--data", data.string(), "open", "http://example.com/started-with"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_NE(alone.out.find("http://example.com/started-with"), std::string::npos) << alone.out;
}

}  // namespace
}  // namespace tesmora::test
