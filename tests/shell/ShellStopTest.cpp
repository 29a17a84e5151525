// Ending `tesmora shell` (quit, the end of its steps, a termination or interrupt signal) ends the
// program whatever is still under way: a change that the history's store does not take because
// another program holds it is named on standard error (status 3), a page still loading is left
// where it is, and a second interrupt ends the program at once. Each stop here would otherwise go
// on for ever, or for minutes; the time each run is given is only a safety net.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Code.h"
#include "core/CodeStore.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Paths.h"
#include "platform/media/ImageFile.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

// What a run is given before it is killed: far more than any stop takes.
constexpr double kSafetyNet = 120;

const std::string kWifi = "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;";
const std::string kInterruptNote = "tesmora: stopping (interrupt again to end at once, without saving)\n";

// How a shell is stopped.
using Stop = std::function<void(RunningTesmora&)>;

// Another program's hold on the history's store: a write transaction it keeps open.
class StoreHold {
public:
    explicit StoreHold(const fs::path& store) {
        if (sqlite3_open(store.c_str(), &db_) == SQLITE_OK)
            held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~StoreHold() { release(); }
    StoreHold(const StoreHold&) = delete;
    StoreHold& operator=(const StoreHold&) = delete;
    bool held() const { return held_; }
    void release() {
        if (!db_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

// Whether the stored code of the text is starred (as the store holds it).
bool storedStarred(const fs::path& data, const std::string& rawData) {
    platform::Paths::setDataFolder(data);
    bool starred = false;
    {
        CodeStore store;
        platform::data::FetchRequest request(Code::kEntityName);
        for (auto& object : store.managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(object); code && code->rawData() == rawData)
                starred = code->starred().value_or(false);
    }
    platform::Paths::setDataFolder({});
    return starred;
}

fs::path storeFile(const fs::path& data) {
    platform::Paths::setDataFolder(data);
    const fs::path file = platform::Paths::documentsPath() / CodeStore::kStoreFileName;
    platform::Paths::setDataFolder({});
    return file;
}

// A shell run that was stopped; `failure` says which step before the stop did not go as planned.
struct Stopped {
    std::string failure;
    ProgramRun run;
};

// Keeps the Wi-Fi example in a new data folder, stars it in the shell's History tab while another
// program holds the store (the History tab then tries its save again every second), stops the
// shell and lets go of the store.
Stopped starWhileTheStoreIsHeldThenStop(const fs::path& data, const fs::path& store, const Stop& stop) {
    Stopped out;
    auto decoded =
        runTesmora({"--data", data.string(), "decode", (examplesDir() / "qr-wifi.png").string()}, "", kSafetyNet);
    if (decoded.status != 0) return {"decode: " + decoded.err, {}};
    RunningTesmora shell({"--data", data.string(), "shell"});
    shell.write("tap History\nswipe \"Harbour Guest\"\n");
    if (!shell.waitForOutput("[Star]", kSafetyNet)) return {"no Star button:\n" + shell.output(), {}};
    StoreHold hold(store);
    if (!hold.held()) return {"the store could not be held", {}};
    shell.write("tap Star\n");
    if (!shell.waitForOutput("Trying again", kSafetyNet)) return {"no second try of the save:\n" + shell.output(), {}};
    stop(shell);
    out.run = shell.finish(kSafetyNet);
    return out;
}

// The cases of a table run side by side (each its own program and data folder); their outcomes
// in the table's order.
template <typename Outcome, typename Case, std::size_t N, typename Run>
std::vector<Outcome> sideBySide(const Case (&cases)[N], const Run& run) {
    std::vector<std::future<Outcome>> running;
    for (const Case& c : cases) running.push_back(std::async(std::launch::async, [&run, &c] { return run(c); }));
    std::vector<Outcome> outcomes;
    for (auto& r : running) outcomes.push_back(r.get());
    return outcomes;
}

// Each stop ends the program with the change named (status 3); the store indeed does not hold it.
TEST(ShellStop, EachStopNamesTheChangeTheHeldStoreDidNotTakeAndEnds) {
    struct Case {
        const char* name;
        Stop stop;
        std::string note;  // what the program says first
        fs::path data;
        fs::path store;
    };
    TempDir dir;
    Case cases[] = {
        {"quit", [](RunningTesmora& shell) { shell.write("quit\n"); }, "", {}, {}},
        {"the end of the steps", [](RunningTesmora&) {}, "", {}, {}},  // finish() closes the steps' input
        {"a termination signal", [](RunningTesmora& shell) { shell.signal(SIGTERM); }, "", {}, {}},
        {"an interrupt", [](RunningTesmora& shell) { shell.signal(SIGINT); }, kInterruptNote, {}, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cases[i].data = dir.path() / ("data" + std::to_string(i));
        cases[i].store = storeFile(cases[i].data);
    }
    const auto outcomes = sideBySide<Stopped>(
        cases, [](const Case& c) { return starWhileTheStoreIsHeldThenStop(c.data, c.store, c.stop); });
    const std::string failure = "tesmora: the history could not be saved: ";
    const std::string named = "\ntesmora: not saved: Wi-Fi Network \"Harbour Guest\" starred\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Stopped& stopped = outcomes[i];
        ASSERT_EQ(stopped.failure, "");
        const ProgramRun& run = stopped.run;
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_EQ(run.err.substr(0, cases[i].note.size() + failure.size()), cases[i].note + failure) << run.err;
        EXPECT_TRUE(run.err.ends_with(named)) << run.err;
        EXPECT_EQ(countLines(run.err), countLines(cases[i].note) + 2) << run.err;
        EXPECT_FALSE(storedStarred(cases[i].data, kWifi));
    }
}

// While the first interrupt's stop waits for the held store, a second one ends the program at once,
// by the interrupt, with nothing more said.
TEST(ShellStop, ASecondInterruptEndsTheProgramAtOnce) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const Stopped stopped = starWhileTheStoreIsHeldThenStop(data, storeFile(data), [](RunningTesmora& shell) {
        shell.signal(SIGINT);
        if (shell.waitForOutput("interrupt again", kSafetyNet, true)) shell.signal(SIGINT);
    });
    ASSERT_EQ(stopped.failure, "");
    EXPECT_EQ(stopped.run.signal, SIGINT);
    EXPECT_EQ(stopped.run.err, kInterruptNote);
}

// A page still loading when the shell ends, one whose answer trickles in or one whose reading takes
// long (a page of comments), is left: the program ends without a word, and waits for nothing.
TEST(ShellStop, APageStillLoadingIsLeft) {
    struct Case {
        const char* name;
        std::string path;  // on the site: /trickle/... or /comments/...
        bool quit;         // else a termination signal
    };
    const Case cases[] = {
        {"quit while the answer trickles in", "/trickle/1", true},
        {"quit while the page is read", "/comments/2", true},
        {"a termination signal while the page is read", "/comments/3", false},
    };
    std::atomic<bool> ended{false};
    FakeServer site;
    std::string comments;
    while (comments.size() < (std::size_t(1) << 20)) comments += "<!--c-->x";
    site.server.Get("/comments/.*",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content(comments, "text/html"); });
    site.server.Get("/trickle/.*", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [&](std::size_t, httplib::DataSink& sink) {
            if (ended) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::string chunk = "<p>tide</p>";
            return sink.write(chunk.data(), chunk.size());
        });
    });
    struct End {
        std::atomic<bool>& ended;
        ~End() { ended = true; }
    } end{ended};
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path photo = dir.path() / (c.path.substr(c.path.rfind('/') + 1) + ".png");
        ASSERT_TRUE(
            platform::writePng(*printedPhoto(Symbology::QRCode, site.url(c.path), 640, 640, 480, 30, 230), photo));
    }
    const auto outcomes = sideBySide<Stopped>(cases, [&](const Case& c) -> Stopped {
        const std::string name = c.path.substr(c.path.rfind('/') + 1);
        RunningTesmora shell({"--data", (dir.path() / ("data" + name)).string(), "shell"});
        shell.write("camera " + (dir.path() / (name + ".png")).string() +
                    "\ntap \"Scan with Camera\"\nwait 2.5\ntap \"Go to URL\"\n");
        if (!site.waitForRequestUnder(c.path, kSafetyNet))
            return {"the page was not asked for:\n" + shell.output(), {}};
        if (c.quit)
            shell.write("quit\n");
        else
            shell.signal(SIGTERM);
        return {"", shell.finish(kSafetyNet)};
    });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(outcomes[i].failure, "");
        const ProgramRun& run = outcomes[i].run;
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("> tap \"Go to URL\"\n"), std::string::npos) << run.out;
        // Only uploads would be waited for.
        EXPECT_EQ(run.out.find("(waiting for "), std::string::npos) << run.out;
    }
}

}  // namespace
}  // namespace tesmora::test
