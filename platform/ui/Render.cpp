#include "platform/ui/Render.h"

#include <cstdio>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
std::size_t columns(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void escapeByte(std::string& out, unsigned char c) {
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    char b[8];
    std::snprintf(b, sizeof b, "\\x%02x", c);
    out += b;
}

// The code point of the well-formed UTF-8 sequence at s[i] and its length; length 0 when the
// bytes there are not one.
std::pair<char32_t, std::size_t> decodeAt(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1};
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return {0, 0};
    char32_t cp = c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (d & 0x3F);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, n};
}

bool shownAsEscape(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
           cp == 0x2028 || cp == 0x2029;
}
}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, n] = decodeAt(text, i);
        if (n == 0 || cp < 0x20 || cp == 0x7F) {
            escapeByte(out, static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (shownAsEscape(cp)) {
            char b[12];
            std::snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(cp));
            out += b;
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

void RenderContext::line(const std::string& text) {
    if (text.empty()) return;
    std::string pad(static_cast<std::size_t>(depth_) * 2, ' ');
    std::size_t start = 0;
    bool first = true;
    while (true) {
        std::size_t end = text.find('\n', start);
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
    lines_.back() += printable(text);
}

void RenderContext::heading(const std::string& title) {
    std::string h = "┌ ";
    if (!title.empty()) h += printable(title) + " ";
    std::size_t used = columns(h) + static_cast<std::size_t>(depth_) * 2;
    for (std::size_t i = used; i < 40; ++i) h += "─";
    if (columns(h) < 4) h += "───";
    push(std::string(static_cast<std::size_t>(depth_) * 2, ' ') + h);
}

namespace {

// A line as a printout ends it: no trailing blanks (they make comparisons brittle), a line end.
std::string finished(const std::string& l) {
    const std::size_t e = l.find_last_not_of(' ');
    return (e == std::string::npos ? std::string() : l.substr(0, e + 1)) + '\n';
}

}  // namespace

void RenderContext::push(std::string line) {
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
    std::string out;
    for (auto& l : lines_) out += finished(l);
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
