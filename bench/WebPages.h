#pragma once
// Web pages for the benches of the web view's page reader: an ordinary page, the shapes that
// once cost the reader most in memory, and the shapes of markup that cost a careless reader most
// in time (tests/support/MarkupShapes.h), each made to a given size.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/MarkupShapes.h"

namespace bench {

inline std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// A list of stories, each with a link, a paragraph with bold and slanted words and a stray cell.
inline std::string ordinaryPage(std::size_t bytes) {
    std::string html = "<!doctype html><title>News</title><ul>";
    int i = 0;
    while (html.size() < bytes) {
        const std::string n = std::to_string(i++);
        html += "<li><a href='/story/" + n + "'>Story " + n +
                "</a><p>Some words about the story, <b>bold</b> "
                "and <i>slanted</i>, in a paragraph of its own.<td>cell";
    }
    return html + "</ul>";
}

struct PageShape {
    std::string name;
    std::string contentType;
    std::function<std::string(std::size_t bytes)> make;  // about that many bytes, never more
};

namespace pages {

constexpr const char* kHead = "<!doctype html><html><head><title>Bench</title></head><body>";

// The head, then `unit` as often as it fits between `before` and `after`.
inline std::string filled(std::size_t bytes, const std::string& before, const std::string& unit,
                          const std::string& after = "") {
    const std::size_t fixed = std::string(kHead).size() + before.size() + after.size();
    const std::size_t n = bytes > fixed ? (bytes - fixed) / unit.size() : 0;
    return kHead + before + repeat(unit, n) + after;
}

// Opening tags nested as deep as they fit, a word at each level, then all closed.
inline std::string nested(std::size_t bytes, const std::string& open, const std::string& close) {
    const std::size_t fixed = std::string(kHead).size();
    const std::size_t n = bytes > fixed ? (bytes - fixed) / (open.size() + close.size()) : 0;
    return kHead + repeat(open, n) + repeat(close, n);
}

// Formatting elements left open at the start: the parser opens them again in every paragraph.
inline std::string reopened(std::size_t bytes, const std::string& attributes) {
    std::string open = "<p>";
    for (int i = 0; i < 250; ++i) open += "<b class=c" + std::to_string(i) + attributes + ">";
    return filled(bytes, open, "<p>x");
}

}  // namespace pages

inline const std::vector<PageShape>& pageShapes() {
    using namespace pages;
    static const std::vector<PageShape> shapes = [] {
        std::vector<PageShape> s = {
            {"ordinary", "text/html; charset=utf-8", [](std::size_t b) { return ordinaryPage(b - 200); }},
            {"nested-inline", "text/html", [](std::size_t b) { return nested(b, "<b><i><span>x", "</span></i></b>"); }},
            {"unclosed-formatting", "text/html", [](std::size_t b) { return filled(b, "", "<b><i><u><s>", "text"); }},
            {"reopened-formatting", "text/html", [](std::size_t b) { return reopened(b, ""); }},
            {"reopened-attributes", "text/html",
             [](std::size_t b) {
                 std::string attributes;
                 for (int i = 0; i < 400; ++i) attributes += " a" + std::to_string(i);
                 return reopened(b, attributes);
             }},
            {"nested-blocks", "text/html", [](std::size_t b) { return nested(b, "<div>", "</div>"); }},
            {"flat-inline", "text/html", [](std::size_t b) { return filled(b, "", "<span>x</span>"); }},
            {"open-paragraphs", "text/html", [](std::size_t b) { return filled(b, "", "<p>"); }},
            {"links", "text/html", [](std::size_t b) { return filled(b, "", "<a href=/x>x</a>"); }},
            {"fields", "text/html", [](std::size_t b) { return filled(b, "<form>", "<input>"); }},
            {"long-text", "text/html; charset=utf-8",
             [](std::size_t b) { return filled(b, "<p>", "lorem ipsum dolor "); }},
            {"preformatted-lines", "text/html", [](std::size_t b) { return filled(b, "<pre>", "a\n"); }},
            {"short-lines", "text/plain; charset=utf-8", [](std::size_t b) { return repeat("a\n", b / 2); }},
        };
        for (const auto& shape : tesmora::test::markupShapes())
            s.push_back({shape.name, shape.contentType,
                         [&shape](std::size_t b) { return tesmora::test::markupPage(shape, b); }});
        return s;
    }();
    return shapes;
}

// Registers `run` (State&, const PageShape&, SIZE) for every shape at every size (in MiB) as
// NAME/SHAPE/SIZEMiB, timed by the run itself (SetIterationTime), in milliseconds.
template <class Size, class Run>
std::vector<benchmark::internal::Benchmark*> registerShapes(const std::string& name, const std::vector<Size>& sizes,
                                                            Run run) {
    std::vector<benchmark::internal::Benchmark*> all;
    for (const auto& shape : pageShapes())
        for (const Size size : sizes) {
            std::ostringstream full;
            full << name << "/" << shape.name << "/" << size << "MiB";
            all.push_back(
                benchmark::RegisterBenchmark(full.str().c_str(),
                                             [run, &shape, size](benchmark::State& state) { run(state, shape, size); })
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond));
        }
    return all;
}

// Runs the benchmarks the command line chooses; false for an argument it does not know.
inline bool runBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

}  // namespace bench
