/*
 * Turns views into indented lines of plain text: a view's render() writes through a RenderContext,
 * which indents two spaces per depth level and passes all text through printable(). The context
 * either keeps its lines for str() or, with a sink, hands each line on finished (trailing spaces
 * cut, line end added) only once the next line starts, since append() may still extend the last
 * one; flush() sends the one left. The render functions set the context's window before the view
 * writes, then collect or flush.
 */
#include "platform/ui/Render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/Text.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

constexpr const char* kRedMark = " (red)";
constexpr const char* kOrangeMark = " (orange)";

// Counts code points, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "┌ " is four
// bytes but two columns.
std::size_t columns(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string printable(std::string_view text) {
    return printableText(text);
}

std::string colorMark(const Color& c) {
    // Non-finite components count as 0 and all are held in [0, 1], so the tests below see values
    // in range.
    auto unit = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0); };
    const double r = unit(c.red), g = unit(c.green), b = unit(c.blue);
    const double most = std::max({r, g, b}), least = std::min({r, g, b});
    // Greys, dark and faint colours say nothing; a strong warm hue does.
    if (unit(c.alpha) < 0.5 || most < 0.5 || (most - least) / most < 0.6) return "";
    // The hue in degrees from red; red is the largest component of every warm hue.
    if (r != most) return "";
    // A saturation of at least 0.6 makes most − least positive here. Example: (1, 0.5, 0) gives 60
    // × 0.5 / 1 = 30, orange; (1, 0.1, 0.1) gives 0, red.
    const double hue = 60.0 * (g - b) / (most - least);
    if (hue < -15 || hue >= 45) return "";
    return hue < 15 ? kRedMark : kOrangeMark;
}

bool hasColorMark(std::string_view line) {
    return line.find(kRedMark) != std::string_view::npos || line.find(kOrangeMark) != std::string_view::npos;
}

void RenderContext::line(const std::string& text) {
    if (text.empty()) return;
    std::string pad(static_cast<std::size_t>(depth_) * 2, ' ');
    std::size_t start = 0;
    bool first = true;
    while (true) {
        std::size_t end = text.find('\n', start);
        // A line end closing the text leaves an empty last part: "a\n" writes "a" and then a line
        // holding only the "┆" marker.
        std::string_view part(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        push(pad + (first ? "" : "┆ ") + printable(part));
        first = false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void RenderContext::append(const std::string& text) {
    if (lines_.empty()) {
        line(text);
        return;
    }
    // Added without indentation; with a sink this still reaches the last line, because push()
    // holds it back.
    lines_.back() += printable(text);
}

void RenderContext::heading(const std::string& title) {
    std::string h = "┌ ";
    if (!title.empty()) h += printable(title) + " ";
    // Indentation counts toward the 40 columns: at depth 0, "┌ Scan " takes 7 columns, so 33 rules
    // follow.
    std::size_t used = columns(h) + static_cast<std::size_t>(depth_) * 2;
    for (std::size_t i = used; i < 40; ++i) h += "─";
    if (columns(h) < 4) h += "───";
    push(std::string(static_cast<std::size_t>(depth_) * 2, ' ') + h);
}

namespace {

// A line as a printout ends it: no trailing blanks (they make comparisons brittle), a line end.
void appendFinished(std::string& out, const std::string& l) {
    const std::size_t e = l.find_last_not_of(' ');
    if (e != std::string::npos) out.append(l, 0, e + 1);
    out += '\n';
}

std::string finished(const std::string& l) {
    std::string out;
    appendFinished(out, l);
    return out;
}

}  // namespace

void RenderContext::push(std::string line) {
    // Only the previous line is sent, so while streaming lines_ holds at most one line and clear()
    // drops just that one.
    if (sink_ && !lines_.empty()) {
        sink_(finished(lines_.back()));
        lines_.clear();
    }
    lines_.push_back(std::move(line));
}

void RenderContext::flush() {
    if (!sink_) return;
    for (const auto& l : lines_) sink_(finished(l));
    lines_.clear();
}

std::string RenderContext::str() const {
    // Made in one piece: a page of text can render to megabytes.
    std::size_t size = 0;
    // The +1 is the line end; trimming only shortens lines, so this is an upper bound.
    for (auto& l : lines_) size += l.size() + 1;
    std::string out;
    out.reserve(size);
    for (auto& l : lines_) appendFinished(out, l);
    return out;
}

std::string renderView(const View& v, RenderOptions options) {
    RenderContext ctx(options);
    ctx.window = v.window();
    v.render(ctx);
    return ctx.str();
}

void renderView(const View& v, RenderOptions options, const std::function<void(const std::string&)>& sink) {
    RenderContext ctx(options);
    ctx.window = v.window();
    ctx.setSink(sink);
    v.render(ctx);
    ctx.flush();
}

std::string renderWindow(const Window* w, RenderOptions options) {
    if (!w) return "";
    RenderContext ctx(options);
    ctx.window = w;
    w->render(ctx);
    return ctx.str();
}

std::string renderScreen(RenderOptions options) {
    return renderWindow(Window::keyWindow(), options);
}

}  // namespace platform::ui
