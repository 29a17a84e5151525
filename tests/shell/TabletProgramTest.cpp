// The tablet through the program, as a user takes it: in `tesmora --device tablet shell` the
// event pane's bar, system sheets through a turn of the device, form sheets that keep every tap to
// themselves, the full-screen code and how it goes back, the History button's list with more rows
// than fit; `create` with the generator's options on both devices; `decode` of a photo without a
// code after one with a code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Code.h"
#include "core/CodeStore.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Paths.h"
#include "platform/media/ImageFile.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

// A photo of a printed QR Code of the text, as a user's album holds it.
std::string codePhoto(const fs::path& dir, const std::string& name, const std::string& text) {
    const fs::path file = dir / name;
    EXPECT_TRUE(platform::writePng(*printedPhoto(Symbology::QRCode, text, 640, 640, 480), file));
    return file.string();
}

// Runs the steps on the tablet in a data folder of the directory.
ProgramRun runTabletScript(const TempDir& dir, const std::vector<std::string>& steps) {
    const fs::path script = dir.path() / "script.txt";
    std::ofstream out(script);
    for (const auto& step : steps) out << step << "\n";
    out.close();
    return runTesmora(
        {"--device", "tablet", "--data", (dir.path() / "data").string(), "shell", "--script", script.string()}, "",
        120);
}

// The data folder's history: created text codes "Code 01" ... (the last one newest).
void storeTextCodes(const fs::path& data, int count) {
    platform::Paths::setDataFolder(data);
    {
        CodeStore store;
        for (int i = 1; i <= count; ++i) {
            const std::string text = (i < 10 ? "Code 0" : "Code ") + std::to_string(i);
            EXPECT_TRUE(store.saveCodeToHistoryWithRawData(text, "Text", text, false));
        }
    }
    platform::Paths::setDataFolder({});
}

// The stored texts of the data folder and whether each is starred, oldest first.
std::vector<std::pair<std::string, bool>> storedStars(const fs::path& data) {
    platform::Paths::setDataFolder(data);
    std::vector<std::pair<std::string, bool>> out;
    {
        CodeStore store;
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", true}};
        for (auto& o : store.managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(o))
                out.emplace_back(code->rawData().value_or(""), code->starred().value_or(false));
    }
    platform::Paths::setDataFolder({});
    return out;
}

bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// An event read from a photo shows under a bar with Add on its left and nothing on its right; Add
// opens the event editor as a form sheet, which (like the mail composer) turns with the device and
// back, its fields as typed.
TEST(TabletShell, TheEventPaneHasItsAddButtonAndSystemSheetsTurnWithTheDevice) {
    TempDir dir;
    const std::string event =
        codePhoto(dir.path(), "event.png", "BEGIN:VEVENT\nSUMMARY:Launch\nDTSTART:20270110T100000Z\nEND:VEVENT");
    const std::string mail = codePhoto(dir.path(), "mail.png", "MATMSG:TO:ann@example.com;SUB:Hi;BODY:Body;;");
    auto run =
        runTabletScript(dir, {"photo " + event + " " + mail, "tap \"Scan from Photo Albums\"", "select event.png",
                              "tap Add", "type Title \" again\"", "rotate landscape", "rotate portrait", "tap Cancel",
                              "tap \"Scan from Photo Albums\"", "select mail.png", "tap \"Send Email\"",
                              "type Subject \" there\"", "rotate landscape", "rotate portrait"});
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    const std::string pane = afterStep(run.out, "select event.png");
    EXPECT_TRUE(shows(pane, "[Add]  Event Details")) << pane;
    EXPECT_FALSE(shows(pane, "[Edit]")) << pane;
    for (int turn = 0; turn < 2; ++turn) {
        const std::string editor = afterStep(run.out, turn ? "rotate portrait" : "rotate landscape");
        EXPECT_TRUE(shows(editor, "Form sheet:")) << editor;
        EXPECT_TRUE(shows(editor, "Launch again")) << editor;
        const std::string composer = afterStep(run.out, turn ? "rotate portrait" : "rotate landscape", 1);
        EXPECT_TRUE(shows(composer, "Form sheet:")) << composer;
        EXPECT_TRUE(shows(composer, "Hi there")) << composer;
    }
    EXPECT_TRUE(shows(afterStep(run.out, "rotate landscape"), "┌ History ─")) << "the list beside the main screen";
}

// With the Create pane's editor open as a form sheet, the tab bar and the kind list behind it take
// no tap (the script's steps fail and it ends with status 1); the sheet's own Create makes the code.
TEST(TabletShell, NothingBehindAFormSheetTakesATap) {
    TempDir dir;
    auto run = runTabletScript(
        dir, {"tap Create", "select URL", "type example.com/pier", "tap Scan", "select Text", "tap Create", "show"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(shows(run.err, "script.txt:4: error: nothing titled \"Scan\" on screen")) << run.err;
    EXPECT_TRUE(shows(run.err, "script.txt:5: error: no row \"Text\" on screen")) << run.err;
    EXPECT_FALSE(shows(run.err, "cannot show the form sheet")) << run.err;
    const std::string made = afterStep(run.out, "show");
    EXPECT_TRUE(shows(made, "Tabs: [Scan] [*Create*]")) << made;
    EXPECT_TRUE(shows(made, "URL: http://example.com/pier")) << made;
    EXPECT_FALSE(shows(made, "Form sheet:")) << made;
}

// The code shown full screen covers the screen and takes every tap: `tap Settings` lands on the
// code, which goes back (the step says so) and Settings does not open; then Settings opens. The
// code by its name puts it back too, also after a turn of the device.
TEST(TabletShell, TheFullScreenCodeGoesBackWithATapAndNothingUnderItIsReached) {
    TempDir dir;
    const std::string wifi = codePhoto(dir.path(), "wifi.png", "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;");
    auto run = runTabletScript(dir, {"photo " + wifi, "tap \"Scan from Photo Albums\"", "select wifi.png",
                                     "tap \"Full Screen\"", "tap Settings", "tap Settings", "outside",
                                     "tap \"Full Screen\"", "rotate landscape", "tap \"Full-screen code\""});
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(shows(afterStep(run.out, "tap \"Full Screen\""), "(image: Full-screen code)"));
    const std::string landed = afterStep(run.out, "tap Settings");
    EXPECT_EQ(landed.rfind("> tap Settings\nthe tap landed on \"Full-screen code\", which covers \"Settings\"\n", 0),
              0u)
        << landed;
    EXPECT_FALSE(shows(landed, "(image: Full-screen code)")) << landed;
    EXPECT_FALSE(shows(landed, "Pop-over from [Settings]")) << landed;
    EXPECT_TRUE(shows(afterStep(run.out, "tap Settings", 1), "Pop-over from [Settings]"));
    EXPECT_TRUE(shows(afterStep(run.out, "rotate landscape"), "(image: Full-screen code)"));
    const std::string back = afterStep(run.out, "tap \"Full-screen code\"");
    EXPECT_FALSE(shows(back, "(image: Full-screen code)")) << back;
}

// Held upright, the History button's pop-over has the list's size: the menus of the oldest rows
// (past the fourteenth) lie on screen and their buttons work, also after a turn of the device and
// back.
TEST(TabletShell, TheHistoryButtonsListReachesTheMenusOfItsOldestRows) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    storeTextCodes(data, 20);
    auto run = runTabletScript(dir, {"tap History", "swipe \"Code 01\"", "tap Star", "rotate landscape",
                                     "rotate portrait", "tap History", "swipe \"Code 02\"", "tap Delete"});
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(shows(afterStep(run.out, "tap Star"), "Code 01 | Text - created")) << run.out;
    const auto stored = storedStars(data);
    ASSERT_EQ(stored.size(), 19u);
    EXPECT_EQ(stored[0], (std::pair<std::string, bool>{"Code 01", true}));
    EXPECT_EQ(stored[1].first, "Code 03");
}

// The line of the screen right after the first line that shows the text ("" when none).
std::string lineAfter(const std::string& screen, const std::string& text) {
    const auto at = screen.find(text);
    if (at == std::string::npos) return "";
    const auto next = screen.find('\n', at) + 1;
    std::string line = screen.substr(next, screen.find('\n', next) - next);
    line.erase(0, line.find_first_not_of(' '));
    return line;
}

// Beside the main screen, the first code read into an empty history: the list's first menu shows
// itself and slides back, the next swipe keeps it open under the row, and its Star stars the code.
// A newer row's menu is shown under that row, above the older one, and `delete` deletes it.
TEST(TabletShell, TheLandscapeListsMenuOpensUnderItsRowForCodesReadWhileRunning) {
    TempDir dir;
    const std::string hello = codePhoto(dir.path(), "hello.png", "hello tablet");
    const std::string older = codePhoto(dir.path(), "later.png", "later note");
    auto run = runTabletScript(
        dir, {"rotate landscape", "photo " + hello + " " + older, "tap \"Scan from Photo Albums\"", "select hello.png",
              "swipe \"hello tablet\"", "tap Star", "tap \"Scan from Photo Albums\"", "select later.png",
              "swipe \"later note\"", "delete \"later note\""});
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    // The list's first menu showed itself as the first row came; the user's swipe opens one that stays.
    EXPECT_EQ(lineAfter(afterStep(run.out, "swipe \"hello tablet\""), "| hello tablet |"), "[Rename]") << run.out;
    const std::string newer = afterStep(run.out, "swipe \"later note\"");
    EXPECT_EQ(lineAfter(newer, "| later note |"), "[Rename]") << newer;
    EXPECT_EQ(storedStars(dir.path() / "data"), (std::vector<std::pair<std::string, bool>>{{"hello tablet", true}}));
}

// `delete ROW` deletes a History row of the tablet as a user does: beside the main screen and in
// the History button's pop-over, also after a turn of the device.
TEST(TabletShell, TheDeleteStepDeletesInTheLandscapeListAndInThePopover) {
    const std::vector<std::vector<std::string>> scripts = {
        {"rotate landscape", "tap \"Scan from Photo Albums\"", "select hello.png", "delete \"hello tablet\""},
        {"tap \"Scan from Photo Albums\"", "select hello.png", "tap History", "delete \"hello tablet\""},
        {"rotate landscape", "tap \"Scan from Photo Albums\"", "select hello.png", "rotate portrait", "tap History",
         "delete \"hello tablet\""},
    };
    for (const auto& steps : scripts) {
        SCOPED_TRACE(steps.front() + " ... " + steps.back());
        TempDir dir;
        std::vector<std::string> script{"photo " + codePhoto(dir.path(), "hello.png", "hello tablet")};
        script.insert(script.end(), steps.begin(), steps.end());
        auto run = runTabletScript(dir, script);
        EXPECT_EQ(run.status, 0) << run.err << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(storedStars(dir.path() / "data").empty());
    }
}

// `create` takes each of the generator's options on the phone and on the tablet (whose main screen
// has a Settings button of its own beside the generator pane's): status 0, and the picture drawn
// as asked.
TEST(TabletProgram, CreateTakesEveryGeneratorOptionOnBothDevices) {
    TempDir dir;
    using Picture = platform::Image;
    // How far in from the left the first dark module of the middle row lies, as a part of the width.
    const auto quietZone = [](const Picture& p) {
        for (int x = 0; x < p.width(); ++x)
            if (p.pixel(x, p.height() / 2).r < 128) return static_cast<double>(x) / p.width();
        return 1.0;
    };
    const auto holds = [](const Picture& p, platform::Pixel colour) {
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                if (p.pixel(x, y) == colour) return true;
        return false;
    };
    struct Option {
        std::vector<std::string> args;
        std::function<bool(const Picture& made, const Picture& plain)> asked;
    };
    const std::vector<Option> options{
        {{"--level", "H"}, [](const Picture& made, const Picture& plain) { return !made.samePixels(plain); }},
        {{"--margin", "0"},
         [&](const Picture& made, const Picture& plain) { return quietZone(made) < quietZone(plain); }},
        {{"--size", "512"}, [](const Picture& made, const Picture&) { return made.width() == 512; }},
        {{"--foreground", "#003366"},
         [&](const Picture& made, const Picture&) {
             return holds(made, platform::Pixel{0, 0x33, 0x66, 255});
         }},
        {{"--background", "#ffffcc"},
         [](const Picture& made, const Picture&) {
             return made.pixel(1, 1) == platform::Pixel{255, 255, 204, 255};
         }},
    };
    for (const std::string device : {"phone", "tablet"}) {
        SCOPED_TRACE(device);
        auto make = [&](const std::string& name, const std::vector<std::string>& extra) {
            const fs::path png = dir.path() / (device + "-" + name + ".png");
            std::vector<std::string> args{
                "--device",     device,  "--data",    (dir.path() / (device + "-" + name)).string(), "create", "text",
                "text=Harbour", "--png", png.string()};
            args.insert(args.end(), extra.begin(), extra.end());
            auto run = runTesmora(args);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            return platform::loadImage(png);
        };
        const auto plain = make("plain", {});
        ASSERT_TRUE(plain);
        for (const auto& option : options) {
            SCOPED_TRACE(option.args[0]);
            const auto made = make(option.args[0].substr(2), option.args);
            ASSERT_TRUE(made);
            EXPECT_TRUE(option.asked(**made, **plain));
        }
    }
}

// A photo without a code after one with a code: its part of the output is the main screen the
// user sees for it, with the message, and not the panes of the code read before (as the phone
// prints its bare Scan screen).
TEST(TabletProgram, APhotoWithoutACodeIsPrintedWithoutTheCodeReadBefore) {
    TempDir dir;
    const std::string blank = (dir.path() / "blank.png").string();
    ASSERT_TRUE(platform::writePng(*noisePhoto(400, 300), blank));
    const std::string wifi = (examplesDir() / "qr-wifi.png").string();
    auto run =
        runTesmora({"--device", "tablet", "--data", (dir.path() / "data").string(), "decode", wifi, blank, wifi});
    EXPECT_EQ(run.status, 1) << run.err;
    const auto from = run.out.find("── " + blank + "\n");
    const auto to = run.out.find("── " + wifi + "\n", from);
    ASSERT_NE(from, std::string::npos) << run.out;
    const std::string part = run.out.substr(from, to - from);
    EXPECT_TRUE(shows(part, "Toolbar: [Scan Info] [History] [Settings] [Info]")) << part;
    EXPECT_TRUE(shows(part, "Tabs: [*Scan*] [Create]")) << part;
    EXPECT_TRUE(shows(part, "Alert \"Decoding Failed\"")) << part;
    for (const char* earlier : {"SSID: Harbour Guest", "┌ Wi-Fi Network", "[QR Code]"}) {
        EXPECT_FALSE(shows(part, earlier)) << earlier << "\n" << part;
    }
    // The next photo's code is shown again in its panes.
    EXPECT_TRUE(shows(run.out.substr(to), "SSID: Harbour Guest"));
}

// The shell's help, the README and the manual page say how the full-screen code goes back.
TEST(TabletShell, TheHelpTheReadmeAndTheManualPageSayHowTheFullScreenCodeGoesBack) {
    TempDir dir;
    auto help = runTesmora({"--data", (dir.path() / "data").string(), "shell"}, "help\n");
    EXPECT_TRUE(shows(help.out, "tap \"Full-screen code\"")) << help.out;
    EXPECT_TRUE(shows(readWholeFile(sourceDir() / "README.md"), "`tap \"Full-screen code\"`"));
    EXPECT_TRUE(shows(readWholeFile(sourceDir() / "doc" / "tesmora.1"), "tap \\(dqFull-screen code\\(dq"));
}

// The manual page has an entry for every step the shell's help lists (`sounds` included), and
// says what the tablet's main screen shows and how its pop-overs, sheets and full-screen code are
// used; the README no longer speaks of a stand-in for the tablet's screen.
TEST(TabletProgram, TheManualPageDescribesEveryStepAndTheTabletsScreen) {
    TempDir dir;
    auto help = runTesmora({"--data", (dir.path() / "data").string(), "shell"}, "help\n");
    std::string manual = readWholeFile(sourceDir() / "doc" / "tesmora.1");
    ASSERT_FALSE(manual.empty());
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.replace(at, 2, "-");
    std::vector<std::string> entries;  // the words of the manual's .B, .BI and .BR lines
    std::istringstream lines(manual);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(".B ", 0) == 0 || line.rfind(".BI ", 0) == 0 || line.rfind(".BR ", 0) == 0) {
            std::istringstream words(line);
            for (std::string word; words >> word;) entries.push_back(word);
        }
    std::istringstream listed(help.out);
    int steps = 0;
    for (std::string line; std::getline(listed, line);) {
        if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || !std::islower(static_cast<unsigned char>(line[2])))
            continue;
        const std::string step = line.substr(2, line.find(' ', 2) - 2);
        ++steps;
        EXPECT_NE(std::find(entries.begin(), entries.end(), step), entries.end()) << step;
    }
    EXPECT_GT(steps, 30);
    EXPECT_TRUE(shows(manual, "On the tablet"));
    EXPECT_TRUE(shows(manual, "closes the pop-over on screen"));
    EXPECT_TRUE(shows(manual, "nothing behind it takes\na tap"));
    EXPECT_FALSE(shows(readWholeFile(sourceDir() / "README.md"), "stand-in"));
}

}  // namespace
}  // namespace tesmora::test
