#include "platform/ui/Render.h"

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
}  // namespace

void RenderContext::line(const std::string& text) {
    if (text.empty()) return;
    std::string pad(static_cast<std::size_t>(depth_) * 2, ' ');
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        lines_.push_back(pad + text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void RenderContext::append(const std::string& text) {
    if (lines_.empty()) {
        line(text);
        return;
    }
    lines_.back() += text;
}

void RenderContext::heading(const std::string& title) {
    std::string h = "┌ ";
    if (!title.empty()) h += title + " ";
    std::size_t used = columns(h) + static_cast<std::size_t>(depth_) * 2;
    for (std::size_t i = used; i < 40; ++i) h += "─";
    if (columns(h) < 4) h += "───";
    line(h);
}

std::string RenderContext::str() const {
    std::string out;
    for (auto& l : lines_) {
        // Trailing blanks make comparisons brittle.
        std::size_t e = l.find_last_not_of(' ');
        out += (e == std::string::npos ? std::string() : l.substr(0, e + 1));
        out += '\n';
    }
    return out;
}

std::string renderView(const View& v) {
    RenderContext ctx;
    ctx.window = v.window();
    v.render(ctx);
    return ctx.str();
}

std::string renderWindow(const Window* w) {
    if (!w) return "";
    RenderContext ctx;
    ctx.window = w;
    w->render(ctx);
    return ctx.str();
}

std::string renderScreen() {
    return renderWindow(Window::keyWindow());
}

}  // namespace platform::ui
