#pragma once
// Shapes of markup that cost a page reader most when it looks for an end from every construct,
// rescans, or walks a long list for every element: each a short unit repeated to a page's size,
// after a few bytes that open it (comments of every spelling, bogus comments, raw-text elements
// left open, CDATA, stray end tags, deep nesting, many attributes, many character references,
// text in a charset to convert). Shared by the page reader's tests (counting its work) and its
// benches (timing it).
#include <cstddef>
#include <string>
#include <vector>

namespace tesmora::test {

struct MarkupShape {
    const char* name;
    const char* contentType;
    std::string before;  // once, after a short head
    std::string unit;    // then repeated
    std::string after = "";
};

inline const std::vector<MarkupShape>& markupShapes() {
    static const std::vector<MarkupShape> shapes = [] {
        std::string spans;  // 250 spans open: every stray end tag could walk all of them
        for (int i = 0; i < 250; ++i) spans += "<span>";
        // Formatting elements of 200 attributes alike but for the last, left open: the parser
        // compares each one's attributes with those of every one before it.
        std::string common, alike;
        for (int i = 0; i < 200; ++i) common += " a" + std::to_string(i);
        for (int i = 0; i < 100; ++i) alike += "<b" + common + " z=" + std::to_string(i) + ">x";
        std::vector<MarkupShape> s = {
            {"comments", "text/html", "", "<!--c-->x"},
            {"comments-bang-closed", "text/html", "", "<!--c--!>x"},
            {"comments-empty", "text/html", "", "<!---->x"},
            {"comments-abrupt", "text/html", "", "<!-->x"},
            {"comments-dashes", "text/html", "", "<!--a-b--c--->x"},
            {"comment-unclosed", "text/html", "<!--", "x--!-"},
            {"bogus-comments", "text/html", "", "<!x>y"},
            {"processing-instructions", "text/html", "", "<?x>y"},
            {"bogus-unclosed", "text/html", "", "<!x<?y"},
            {"bogus-end-tags", "text/html", "", "</ x>y"},
            {"cdata", "text/html", "", "<![CDATA[x]]>y"},
            {"cdata-in-svg", "text/html", "<svg>", "<![CDATA[x]]>y"},
            {"cdata-unclosed", "text/html", "<svg>", "<![CDATA[x"},
            {"script-almost-closed", "text/html", "<script>", "</scrip>x"},
            {"script-escaped", "text/html", "<script>", "<!--<script>x"},
            {"stray-end-p", "text/html", "", "</p>"},
            {"stray-end-br", "text/html", "", "</br>"},
            {"stray-end-links", "text/html", "", "</a>"},
            {"stray-end-in-spans", "text/html", spans, "</q>"},
            {"nested-lists", "text/html", "", "<ul><li>x"},
            {"nested-tables", "text/html", "", "<table><tr><td>x"},
            {"links-open", "text/html", "", "<a href=x>y"},
            {"attributes-one-tag", "text/html", "<a", " x=1", ">y"},
            {"attributes-distinct", "text/html", "<a", "", ">y"},
            {"attributes-on-tags", "text/html", "", "<a x=1 y=2 z=3 w=4>"},
            {"formatting-alike-attributes", "text/html", "<p>", alike},
            {"entities", "text/html", "", "&amp;"},
            {"entities-numeric", "text/html", "", "&#x41;&#66;"},
            {"entities-unterminated", "text/html", "", "&notin&am&"},
            {"table-text", "text/html", "<table>", "x<b>y</b>"},
            {"select-options", "text/html", "<select>", "<option>x"},
            {"preformatted-long-line", "text/html", "<pre>", "x"},
            {"latin1-bytes", "text/html", "", "caf\xE9 "},
            {"shift-jis", "text/html; charset=shift_jis", "", "\x82\xA0x"},
        };
        // Raw-text elements left open: the first one holds the rest of the page.
        for (const char* name :
             {"script", "style", "textarea", "title", "xmp", "iframe", "noscript", "noembed", "plaintext"})
            s.push_back({name, "text/html", "", std::string("<") + name + ">x"});
        return s;
    }();
    return shapes;
}

// A page of the shape of about `bytes` bytes (never more): a head, `before`, as many units as
// fit, `after`. The shape "attributes-distinct" has units of their own (x0=1 x1=1 ...).
inline std::string markupPage(const MarkupShape& shape, std::size_t bytes) {
    std::string page = "<!doctype html><html><head><title>Shapes</title></head><body>" + shape.before;
    const std::size_t end = bytes > shape.after.size() ? bytes - shape.after.size() : 0;
    page.reserve(bytes);
    if (shape.unit.empty()) {
        for (std::size_t i = 0;; ++i) {
            const std::string unit = " x" + std::to_string(i) + "=1";
            if (page.size() + unit.size() > end) break;
            page += unit;
        }
    } else {
        while (page.size() + shape.unit.size() <= end) page += shape.unit;
    }
    return page + shape.after;
}

}  // namespace tesmora::test
