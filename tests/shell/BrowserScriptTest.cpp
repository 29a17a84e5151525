// A `tesmora shell` script reads a web address code and browses its pages on a fake server on
// 127.0.0.1: "Go to URL", read the page, follow a link, go back, close.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

// A QR code of the text printed large on a light page, written as PNG.
fs::path qrPhoto(const fs::path& dir, const std::string& text) {
    const fs::path file = dir / "url-code.png";
    if (!platform::writePng(*printedPhoto(Symbology::QRCode, text, 640, 640, 480, 30, 230), file)) return {};
    return file;
}

// The output between the echo of a step and the next step's echo.
std::string afterStep(const std::string& out, const std::string& step) {
    const auto at = out.find("> " + step + "\n");
    if (at == std::string::npos) return "";
    const auto next = out.find("\n> ", at + 1);
    return out.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

// A shell whose camera reads a QR Code of the URL, then takes the steps (each line ending in
// a line feed) and quits.
ProgramRun scanThen(const std::string& url, const std::string& steps) {
    TempDir dir;
    const fs::path photo = qrPhoto(dir.path(), url);
    if (photo.empty()) return {};
    return runTesmora({"--data", (dir.path() / "data").string(), "shell"},
                      "camera " + photo.string() + "\ntap \"Scan with Camera\"\nwait 2.5\n" + steps + "quit\n", 90);
}

TEST(BrowserScript, ReadsAUrlCodeBrowsesItsPagesAndCloses) {
    FakeServer site;
    site.server.Get("/welcome", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<html><head><title>Harbour Guide</title></head><body><h1>Welcome aboard</h1>"
            "<p>Tides and ferries. See the <a href='/timetable'>ferry timetable</a>.</p></body></html>",
            "text/html; charset=utf-8");
    });
    site.server.Get("/timetable", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<title>Timetable</title><ul><li>08:15 North pier</li><li>09:40 Lighthouse</li></ul>",
                        "text/html");
    });
    const std::string url = site.url("/welcome");
    auto run = scanThen(url,
                        "tap \"Go to URL\"\n"
                        "wait 1\n"
                        "tap \"ferry timetable\"\n"
                        "wait 1\n"
                        "tap Back\n"
                        "wait 1\n"
                        "tap Close\n");
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");

    const std::string detail = afterStep(run.out, "wait 2.5");
    EXPECT_NE(detail.find("URL: " + url), std::string::npos) << run.out;
    const std::string first = afterStep(run.out, "wait 1");
    for (const std::string& text : std::vector<std::string>{"┌ Web ─", "Web page \"Harbour Guide\"", "# Welcome aboard",
                                                            "Tides and ferries. See the [ferry timetable].",
                                                            "1 [ferry timetable] " + site.url("/timetable")})
        EXPECT_NE(first.find(text), std::string::npos) << "missing " << text << "\n" << first;
    const auto followed = run.out.find("> tap \"ferry timetable\"\n");
    ASSERT_NE(followed, std::string::npos);
    const auto second = run.out.find("Web page \"Timetable\"", followed);
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("• 09:40 Lighthouse", second), std::string::npos) << run.out;
    const std::string back = afterStep(run.out, "tap Back");
    EXPECT_NE(run.out.find("Web page \"Harbour Guide\"", run.out.find("> tap Back\n")), std::string::npos) << run.out;
    EXPECT_FALSE(back.empty());
    const std::string closed = afterStep(run.out, "tap Close");
    EXPECT_EQ(closed.find("Web page"), std::string::npos) << closed;
    EXPECT_NE(closed.find("URL: " + url), std::string::npos) << closed;
}

// A step ends once the requests it started are answered: the page shows right after the tap that
// loads it, however long the server takes, with no wait step in between.
TEST(BrowserScript, TheScreenAfterAStepShowsThePageItsRequestLoaded) {
    FakeServer site;
    site.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        res.set_content("<title>Slow Harbour</title><p>Late ferries.</p>", "text/html");
    });
    auto run = scanThen(site.url("/slow"), "tap \"Go to URL\"\n");
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    const std::string page = afterStep(run.out, "tap \"Go to URL\"");
    EXPECT_NE(page.find("Web page \"Slow Harbour\""), std::string::npos) << run.out;
    EXPECT_NE(page.find("Late ferries."), std::string::npos) << page;
}

}  // namespace
}  // namespace tesmora::test
