// Content parser speed: texts per second over a mixed corpus of every kind, and the cost of the
// first classification (which compiles the patterns) against later ones.
#include "parsing/CodeParser.h"
#include "platform/foundation/Paths.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tesmora::CodeParser;
using tesmora::CodeParserHosts;

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> texts = {
        "http://maps.google.com/maps?f=q&q=-33.8675%2C151.207+%28Cafe+Rio%20Bar%29",
        "http://www.bing.com/maps/?v=2&cp=47.6097~-122.3331&lvl=16",
        "http://twitter.com/home?status=Hello+world%21",
        "http://www.youtube.com/watch?v=dQw4w9WgXcQ&feature=share",
        "https://foursquare.com/venue/12345",
        "http://foursquare.com/v/cafe/4b0588f1f964a52079c525e3",
        "http://example.com/some/path?query=value&x=1",
        "MEBKM:TITLE:Example;URL:http://example.com;;",
        "foursquare://venue/4b0588f1f964a52079c525e3",
        "foursquare://checkins",
        "MECARD:N:Doe,John;TEL:+15551234;EMAIL:john@example.com;ADR:1 Main St,Town;;",
        "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John;;;\nTEL;CELL:+15551234\n"
        "EMAIL;HOME:john@example.com\nEND:VCARD",
        "TEL:+1 555 123 4567",
        "sms:+15551234?body=Hello%20there",
        "SMSTO:+15551234:Hello there",
        "SMTP:john@example.com:Subject:Body text",
        "MATMSG:TO:john@example.com;SUB:Hi;BODY:See you;;",
        "mailto:john@example.com?subject=Hi&body=See%20you",
        "BEGIN:VEVENT\r\nSUMMARY:Meeting\r\nDTSTART:20120101T100000\r\n"
        "DTEND:20120101T110000\r\nEND:VEVENT",
        "itms-apps://store.example/app/id123",
        "fb://profile/123",
        "yelp:///biz/some-place",
        "gowalla://spots/1",
        "strmindxhttp://stream.example/live",
        "bbm:1234abcd00000000John",
        "WIFI:S:Home Network;T:WPA;P:secret;;",
        "market://search?q=pname:com.example",
        "GEO:48.8584;2.2945",
        "someapp://open?x=1",
        "www.example.com/page",
        "data:text/plain;base64,SGVsbG8=",
        "ENC:U2FsdGVkX1+abcdefghijklmnop==",
        "Just a note written on a label, with nothing special in it at all.",
        "",
    };
    return texts;
}

struct DataFolder {
    DataFolder() {
        dir = std::filesystem::temp_directory_path() / ("tesmora-parser-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        platform::Paths::setDataFolder(dir);
    }
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

void ensureDataFolder() {
    static DataFolder folder;
}

// Later calls: the patterns are compiled; one parser per text, as the callers use it.
void BM_ParseMixedCorpus(benchmark::State& state) {
    ensureDataFolder();
    const auto& texts = corpus();
    CodeParser().initParseCode(texts.front(), false);  // warm: compile the patterns
    std::size_t i = 0;
    for (auto _ : state) {
        CodeParser parser;
        auto result = parser.initParseCode(texts[i], false);
        benchmark::DoNotOptimize(result);
        if (++i == texts.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseMixedCorpus);

// A later call on one plain text (the slowest path: every pattern is tried).
void BM_LaterCallPlainText(benchmark::State& state) {
    ensureDataFolder();
    const std::string text = corpus()[corpus().size() - 2];
    CodeParser().initParseCode(text, false);
    for (auto _ : state) {
        auto result = CodeParser().initParseCode(text, false);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_LaterCallPlainText);

// The first call of a process: the 32 patterns are compiled before the text is classified. Each
// iteration uses hosts the process has not seen, so its patterns are compiled anew.
void BM_FirstCallPlainText(benchmark::State& state) {
    ensureDataFolder();
    const std::string text = corpus()[corpus().size() - 2];
    static int generation = 0;
    for (auto _ : state) {
        CodeParserHosts hosts;
        hosts.videoWatchPageHost = "watch" + std::to_string(++generation) + ".example";
        auto result = CodeParser(hosts).initParseCode(text, false);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FirstCallPlainText)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
