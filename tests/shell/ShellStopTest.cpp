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
#include <memory>
#include <string>
#include <thread>
#include <tuple>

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

enum class Stop { Quit, EndOfSteps, Terminate, Interrupt };

std::string stopName(Stop stop) {
    switch (stop) {
    case Stop::Quit: return "Quit";
    case Stop::EndOfSteps: return "EndOfSteps";
    case Stop::Terminate: return "Terminate";
    case Stop::Interrupt: return "Interrupt";
    }
    return "";
}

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
    const fs::path file = platform::Paths::documentsDir() / CodeStore::kStoreFileName;
    platform::Paths::setDataFolder({});
    return file;
}

// A shell whose History tab starred a code while another program holds the store: the star is
// on screen, and the History tab tries its save again every second.
class StarWhileTheStoreIsHeld : public ::testing::Test {
protected:
    const std::string kWifi = "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;";

    void SetUp() override {
        auto decoded =
            runTesmora({"--data", data.string(), "decode", (examplesDir() / "qr-wifi.png").string()}, "", kSafetyNet);
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        shell = std::make_unique<RunningTesmora>(std::vector<std::string>{"--data", data.string(), "shell"});
        ASSERT_TRUE(shell->started());
        shell->write("tap History\nswipe \"Harbour Guest\"\n");
        ASSERT_TRUE(shell->waitForOutput("[Star]", kSafetyNet)) << shell->output();
        hold = std::make_unique<StoreHold>(storeFile(data));
        ASSERT_TRUE(hold->held());
        shell->write("tap Star\n");
        ASSERT_TRUE(shell->waitForOutput("Trying again", kSafetyNet)) << shell->output();
    }

    TempDir dir;
    const fs::path data = dir.path() / "data";
    std::unique_ptr<RunningTesmora> shell;
    std::unique_ptr<StoreHold> hold;
};

class EachStop : public StarWhileTheStoreIsHeld, public ::testing::WithParamInterface<Stop> {};

// The stop ends the program with the change named (status 3); the store indeed does not hold it.
TEST_P(EachStop, NamesTheChangeTheHeldStoreDidNotTakeAndEnds) {
    switch (GetParam()) {
    case Stop::Quit: shell->write("quit\n"); break;
    case Stop::EndOfSteps: break;  // finish() closes the steps' input
    case Stop::Terminate: shell->signal(SIGTERM); break;
    case Stop::Interrupt: shell->signal(SIGINT); break;
    }
    const ProgramRun run = shell->finish(kSafetyNet);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 3) << run.err;
    const std::string note =
        GetParam() == Stop::Interrupt ? "tesmora: stopping (interrupt again to end at once, without saving)\n" : "";
    const std::string failure = "tesmora: the history could not be saved: ";
    ASSERT_EQ(run.err.substr(0, note.size() + failure.size()), note + failure) << run.err;
    const std::string named = "\ntesmora: not saved: Wi-Fi Network \"Harbour Guest\" starred\n";
    EXPECT_TRUE(run.err.ends_with(named)) << run.err;
    EXPECT_EQ(countLines(run.err), countLines(note) + 2) << run.err;

    hold->release();
    EXPECT_FALSE(storedStarred(data, kWifi));
}

INSTANTIATE_TEST_SUITE_P(ShellStop, EachStop,
                         ::testing::Values(Stop::Quit, Stop::EndOfSteps, Stop::Terminate, Stop::Interrupt),
                         [](const ::testing::TestParamInfo<Stop>& info) { return stopName(info.param); });

// While the first interrupt's stop waits for the held store, a second one ends the program at once,
// by the interrupt, with nothing more said.
TEST_F(StarWhileTheStoreIsHeld, ASecondInterruptEndsTheProgramAtOnce) {
    shell->signal(SIGINT);
    ASSERT_TRUE(shell->waitForOutput("interrupt again", kSafetyNet, true));
    shell->signal(SIGINT);
    const ProgramRun run = shell->finish(kSafetyNet);
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(run.err, "tesmora: stopping (interrupt again to end at once, without saving)\n");
}

// A page still loading when the shell ends: one whose answer trickles in, or one whose reading
// takes long (a page of comments). The stop leaves it: the program ends without a word.
enum class Page { Trickling, SlowToRead };

class PageStillLoading : public ::testing::TestWithParam<std::tuple<Page, Stop>> {};

TEST_P(PageStillLoading, IsLeftAndTheShellEnds) {
    const auto [page, stop] = GetParam();
    std::atomic<bool> ended{false};
    FakeServer site;
    site.server.Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [&](std::size_t, httplib::DataSink& sink) {
            if (ended) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::string chunk = "<p>tide</p>";
            return sink.write(chunk.data(), chunk.size());
        });
    });
    std::string comments;
    while (comments.size() < (std::size_t(1) << 20)) comments += "<!--c-->x";
    site.serve("/comments", comments, "text/html");
    struct End {
        std::atomic<bool>& ended;
        ~End() { ended = true; }
    } end{ended};

    TempDir dir;
    const std::string path = page == Page::Trickling ? "/trickle" : "/comments";
    const fs::path photo = dir.path() / "url-code.png";
    ASSERT_TRUE(platform::writePng(*printedPhoto(Symbology::QRCode, site.url(path), 640, 640, 480, 30, 230), photo));
    RunningTesmora shell({"--data", (dir.path() / "data").string(), "shell"});
    ASSERT_TRUE(shell.started());
    shell.write("camera " + photo.string() + "\ntap \"Scan with Camera\"\nwait 2.5\ntap \"Go to URL\"\n");
    ASSERT_TRUE(site.waitForRequestUnder(path, kSafetyNet));
    if (stop == Stop::Terminate)
        shell.signal(SIGTERM);
    else
        shell.write("quit\n");
    const ProgramRun run = shell.finish(kSafetyNet);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("> tap \"Go to URL\"\n"), std::string::npos) << run.out;
    // Nothing is waited for: only uploads would be.
    EXPECT_EQ(run.out.find("(waiting for "), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(ShellStop, PageStillLoading,
                         ::testing::Values(std::tuple(Page::Trickling, Stop::Quit),
                                           std::tuple(Page::SlowToRead, Stop::Quit),
                                           std::tuple(Page::SlowToRead, Stop::Terminate)),
                         [](const ::testing::TestParamInfo<std::tuple<Page, Stop>>& info) {
                             return std::string(std::get<0>(info.param) == Page::Trickling ? "Trickling"
                                                                                           : "SlowToRead") +
                                    stopName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tesmora::test
