// The page reader of the web view: a document's bytes as a page of text (title, lines, links,
// forms, frames, a refresh), and the page's text rendering.
//
// HTML goes through the HTML5 parser, after a pass that bounds what the parser is given
// (WebPageBound.cpp): the nesting it keeps (start tags deeper than kMaxNesting are left out,
// their text stays), the attributes of a tag (kMaxAttributes) and the markup it reads as
// structure (past kMaxStructureBytes, or past kMaxStructureNodes nodes of the parser's tree, only
// the text is kept). The parser's work is quadratic in the nesting and in a tag's attributes, so
// without that bound a small page of deeply nested tags takes minutes; and it opens formatting
// elements again in every block, so a page of paragraphs after a few unclosed tags made gigabytes
// of tree. The parser's memory is an arena of its own, given back in one go, and every walk over
// its tree is iterative, so no depth of tree can exhaust the stack. Each step of the reading is
// linear in the page, and all of them count against one budget of time (PageReadBudget): the
// charset's conversion, the bound and the parse together get kParseTimeBudget; a reading past
// it, or a parse that holds more than kParseMemoryBudget, is given up and the page is read as its
// text, with kTextTimeBudget more. What the page keeps is bounded too (kMaxPageLines, kMaxLinks,
// kMaxFormFields), and long texts are converted, cleaned and wrapped a piece at a time: a page as
// large as the web view takes is read in a bounded amount of memory.
#include "platform/ui/WebPageReader.h"

#include <gumbo.h>
#include <sys/mman.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/net/Http.h"
#include "platform/ui/Render.h"
#include "platform/ui/WebView.h"

namespace platform::ui {

namespace {

std::mutex gClockMutex;
PageReadClock gClock;  // null: the steady clock

double steadySeconds(std::size_t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void setPageReadClockForTesting(PageReadClock clock) {
    std::lock_guard lock(gClockMutex);
    gClock = std::move(clock);
}

PageReadBudget::PageReadBudget(double seconds, PageReadClock clock) : clock_(std::move(clock)) {
    if (!clock_) {
        std::lock_guard lock(gClockMutex);
        clock_ = gClock ? gClock : PageReadClock(steadySeconds);
    }
    deadline_ = clock_(0) + seconds;
}

bool PageReadBudget::spend(std::size_t units) {
    work_ += units;
    if (!spent_ && work_ >= nextCheck_) {
        nextCheck_ = work_ + kClockStride;
        spent_ = clock_(work_) > deadline_;
    }
    return spent_;
}

void PageReadBudget::renew(double seconds) {
    deadline_ = clock_(work_) + seconds;
    nextCheck_ = work_ + kClockStride;
    spent_ = false;
}

namespace {

// Columns of the page text in the rendering (continued on further lines).
constexpr std::size_t kTextColumns = 72;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- text of the page -----------------------------------------------------------------------

// Characters of outside text that must not reach a terminal or reorder a line: C0 and C1
// controls, DEL, bidirectional embeddings, overrides and isolates; white space and line
// separators become blanks.
std::string cleanText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
                out += ' ';
            else if (c >= 0x20 && c != 0x7F)
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + n > s.size()) n = s.size() - i;
        std::u16string u = toUtf16(s.substr(i, n));
        const char16_t cp = u.empty() ? 0 : u[0];
        if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
            cp == 0xFEFF) {
            // dropped
        } else if (cp == 0x2028 || cp == 0x2029 || cp == 0xA0) {
            out += ' ';
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

// Runs of blanks as one, none at the ends.
std::string collapse(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The bytes in the charset as UTF-8 (what the charset cannot read becomes U+FFFD), converted
// piece by piece: the whole text is never held in UTF-16. The bytes count as work done.
std::optional<std::string> decodeBytes(const std::string& bytes, const std::string& charset, PageReadBudget& budget) {
    if (bytes.empty()) return std::string();
    using Converter = std::unique_ptr<UConverter, void (*)(UConverter*)>;
    UErrorCode status = U_ZERO_ERROR;
    Converter from(ucnv_open(charset.c_str(), &status), ucnv_close);
    if (U_FAILURE(status) || !from) return std::nullopt;
    Converter to(ucnv_open("UTF-8", &status), ucnv_close);
    if (U_FAILURE(status) || !to) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    char piece[64 * 1024];
    UChar pivot[4096];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    const char* source = bytes.data();
    bool first = true;
    do {
        char* target = piece;
        const char* start = source;
        status = U_ZERO_ERROR;
        ucnv_convertEx(to.get(), from.get(), &target, piece + sizeof piece, &source, bytes.data() + bytes.size(), pivot,
                       &pivotSource, &pivotTarget, pivot + std::size(pivot), first, true, &status);
        first = false;
        out.append(piece, static_cast<std::size_t>(target - piece));
        budget.spend(static_cast<std::size_t>(source - start) + static_cast<std::size_t>(target - piece));
    } while (status == U_BUFFER_OVERFLOW_ERROR);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

// The value of a parameter of a header such as Content-Type ("" when absent).
std::string headerParameter(const std::string& header, const std::string& name) {
    const std::string low = lower(header);
    std::size_t pos = 0;
    while ((pos = low.find(name + "=", pos)) != std::string::npos) {
        if (pos == 0 || low[pos - 1] == ';' || low[pos - 1] == ' ') {
            std::size_t start = pos + name.size() + 1;
            std::size_t end = start;
            if (start < header.size() && (header[start] == '"' || header[start] == '\'')) {
                const char q = header[start++];
                end = header.find(q, start);
                if (end == std::string::npos) end = header.size();
            } else {
                while (end < header.size() && header[end] != ';' && header[end] != ' ') ++end;
            }
            return header.substr(start, end - start);
        }
        pos += name.size();
    }
    return "";
}

// A charset named in the first bytes of an HTML document (<meta charset> or http-equiv).
std::string declaredCharset(const std::string& bytes) {
    const std::string head = lower(bytes.substr(0, 1024));
    std::size_t pos = 0;
    while ((pos = head.find("charset", pos)) != std::string::npos) {
        const std::size_t tag = head.rfind('<', pos);
        std::size_t p = pos + 7;
        pos = p;
        if (tag == std::string::npos || head.compare(tag, 5, "<meta") != 0 || head.find('>', tag) < p) continue;
        while (p < head.size() && (head[p] == ' ' || head[p] == '=' || head[p] == '"' || head[p] == '\'')) ++p;
        std::size_t end = p;
        while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' ||
                                     head[end] == '_' || head[end] == ':' || head[end] == '.'))
            ++end;
        if (end > p) return head.substr(p, end - p);
    }
    return "";
}

// Whether the charset is UTF-8, under any of its names.
bool isUtf8Charset(const std::string& charset) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(charset.c_str(), &status), ucnv_close);
    return U_SUCCESS(status) && converter && std::string_view(ucnv_getName(converter.get(), &status)) == "UTF-8";
}

// The document as UTF-8: a view of its bytes when they are UTF-8 already (a byte order mark
// left out), else of `converted`. Each pass over the bytes counts as work done.
std::string_view toUtf8(const std::string& bytes, const std::string& contentType, bool html, std::string& converted,
                        PageReadBudget& budget) {
    const std::string_view asTheyAre = bytes;
    auto isUtf8 = [&] {
        budget.spend(bytes.size());
        return isValidUtf8(bytes);
    };
    auto tryCharset = [&](const std::string& cs) -> std::optional<std::string_view> {
        if (cs.empty()) return std::nullopt;
        if (isUtf8Charset(cs) && isUtf8()) return asTheyAre;
        auto t = decodeBytes(bytes, cs, budget);
        if (!t) return std::nullopt;
        converted = std::move(*t);
        return converted;
    };
    if (auto t = tryCharset(headerParameter(contentType, "charset"))) return *t;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return asTheyAre.substr(3);
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFE\xFF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0))
        if (auto t = tryCharset("UTF-16")) return *t;
    if (html)
        if (auto t = tryCharset(declaredCharset(bytes))) return *t;
    if (isUtf8()) return asTheyAre;
    if (auto t = tryCharset("windows-1252")) return *t;
    budget.spend(bytes.size());
    converted = cleanText(bytes);
    return converted;
}

}  // namespace

std::string cleanHref(const std::string& href) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : trimWhitespaceAndNewlines(href)) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

std::string withoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

// The address an href of the page leads to (nullopt: none a person could follow).
std::optional<std::string> resolveHref(const std::string& base, const std::string& rawHref) {
    const std::string href = cleanHref(rawHref);
    if (href.empty() || href[0] == '#') return std::nullopt;
    const std::string scheme = urlScheme(href);
    if (scheme == "javascript" || scheme == "vbscript") return std::nullopt;
    if (!scheme.empty() && scheme != "http" && scheme != "https" && scheme != "file") return href;
    const std::string baseScheme = urlScheme(base);
    if (scheme.empty() && baseScheme != "http" && baseScheme != "https" && baseScheme != "file") return std::nullopt;
    auto resolved = net::Http::resolveReference(scheme.empty() ? base : href, href);
    if (!resolved) return std::nullopt;
    // A link to another place in the same document is no load.
    if (withoutFragment(*resolved) == withoutFragment(base) && resolved->find('#') != std::string::npos)
        return std::nullopt;
    return resolved;
}

// Adds a line to a page's lines. Past kMaxPageLines a line runs on from the last one, after a
// blank, until that one is as long as a line of the rendering.
void addLine(std::vector<std::string>& lines, std::string line) {
    if (lines.size() <= kMaxPageLines || lines.back().size() >= kTextColumns) {
        lines.push_back(std::move(line));
        return;
    }
    std::string& last = lines.back();
    if (!last.empty() && !line.empty() && last.back() != ' ') last += ' ';
    last += line;
}

// The readable text of a document, block by block.
class TextOut {
public:
    // Inline text: blanks collapse, a block's first line gets the pending prefix.
    void text(std::string_view s) {
        std::size_t i = 0;
        while (i < s.size()) {
            if (s[i] == ' ') {
                space_ = !cur_.empty();
                ++i;
                continue;
            }
            const std::size_t end = std::min(s.find(' ', i), s.size());
            put(s.substr(i, end - i));
            i = end;
        }
    }
    // A token kept as it is (a link in brackets, a table separator).
    void token(const std::string& s) {
        if (s.empty()) return;
        put(s);
    }
    // A separator between table cells.
    void separator(const std::string& s) {
        startLine();
        while (!cur_.empty() && cur_.back() == ' ') cur_.pop_back();
        if (cur_.empty()) return;
        cur_ += s;
        space_ = false;
    }
    // Preformatted text: blanks kept, line ends kept.
    void pre(const std::string& s) {
        for (char c : s) {
            if (c == '\n') {
                newline();
                continue;
            }
            if (c == '\r') continue;
            startLine();
            cur_ += c == '\t' ? ' ' : c;
        }
    }
    void newline() {
        if (!cur_.empty()) addLine(lines_, std::move(cur_));
        cur_.clear();
        space_ = false;
    }
    // A block boundary; the next text starts a line with the prefix.
    void block(std::string prefix = "") {
        newline();
        prefix_ = std::move(prefix);
    }
    void rule() {
        newline();
        addLine(lines_, "────────");
    }
    std::vector<std::string> take() {
        newline();
        return std::move(lines_);
    }
    // Everything as one line (link texts).
    std::string joined() {
        newline();
        std::string out;
        for (auto& l : lines_) out += (out.empty() ? "" : " ") + l;
        return collapse(out);
    }

private:
    void startLine() {
        if (cur_.empty() && !prefix_.empty()) {
            cur_ = prefix_;
            prefix_.clear();
        }
    }
    void put(std::string_view s) {
        startLine();
        if (space_ && !cur_.empty() && cur_.back() != ' ') cur_ += ' ';
        space_ = false;
        cur_ += s;
    }
    std::vector<std::string> lines_;
    std::string cur_;
    std::string prefix_;
    bool space_ = false;
};

const char* attr(const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? a->value : nullptr;
}

std::string attrText(const GumboElement& e, const char* name) {
    const char* v = attr(e, name);
    return v ? collapse(cleanText(v)) : std::string();
}

bool isBlock(GumboTag t) {
    switch (t) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_BODY: return true;
    default: return false;
    }
}

const GumboVector& childrenOf(const GumboNode* node) {
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// The text of an element's own text children (a title, an option, a text area).
std::string ownText(const GumboElement& e) {
    TextOut t;
    for (unsigned i = 0; i < e.children.length; ++i) {
        auto* c = static_cast<const GumboNode*>(e.children.data[i]);
        if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE) t.text(cleanText(c->v.text.text));
    }
    return t.joined();
}

// Reads the parser's tree into the page. Every walk keeps its own stack (no recursion), so the
// depth of the tree does not matter. Each node visited and each byte of text read counts as work
// done (the tree is bounded, so this work is not stopped).
class PageReader {
public:
    PageReader(WebPage& page, PageReadBudget& budget) : page_(page), budget_(budget), base_(page.url) {}

    void read(const GumboNode* root) {
        readHead(root);
        TextOut out;
        walk(root, out);
        page_.lines = out.take();
    }

private:
    // What is done once an element's children have been read.
    enum class After { Nothing, Block, List, Pre, Row, Form, Link, Button };
    struct Frame {
        const GumboNode* node = nullptr;
        TextOut* out = nullptr;  // where the element's own text goes (links and buttons: inner)
        unsigned next = 0;       // the next child to read
        After after = After::Nothing;
        std::unique_ptr<TextOut> inner;
        std::size_t savedForm = 0;
        WebFormField field;
    };

    // The title, the base address and a refresh, wherever they are (document order).
    void readHead(const GumboNode* root) {
        std::vector<const GumboNode*> pending{root};
        while (!pending.empty()) {
            const GumboNode* node = pending.back();
            pending.pop_back();
            budget_.spend(1);
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) continue;
            if (node->type == GUMBO_NODE_ELEMENT) {
                const GumboElement& e = node->v.element;
                if (e.tag == GUMBO_TAG_TITLE && !titleSeen_) {
                    titleSeen_ = true;
                    std::string t;
                    for (unsigned i = 0; i < e.children.length; ++i) {
                        auto* c = static_cast<const GumboNode*>(e.children.data[i]);
                        if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE) t += c->v.text.text;
                    }
                    page_.title = collapse(cleanText(t));
                    continue;
                }
                if (e.tag == GUMBO_TAG_BASE && !baseSeen_) {
                    if (const char* href = attr(e, "href")) {
                        baseSeen_ = true;
                        if (auto b = resolveHref(page_.url, href)) base_ = *b;
                    }
                }
                if (e.tag == GUMBO_TAG_META && !page_.refresh) {
                    if (const char* equiv = attr(e, "http-equiv"); equiv && lower(equiv) == "refresh")
                        if (const char* content = attr(e, "content")) readRefresh(content);
                }
                if (e.tag == GUMBO_TAG_SVG || e.tag == GUMBO_TAG_MATH) continue;
            }
            const GumboVector& kids = childrenOf(node);
            for (unsigned i = kids.length; i > 0; --i)
                pending.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
        }
    }

    void readRefresh(const std::string& content) {
        const double delay = std::atof(content.c_str());
        const std::string low = lower(content);
        std::size_t u = low.find("url");
        if (u == std::string::npos) return;
        std::size_t p = u + 3;
        while (p < content.size() && (content[p] == ' ' || content[p] == '=')) ++p;
        std::string target = content.substr(p);
        if (!target.empty() && (target[0] == '"' || target[0] == '\'')) {
            const char q = target[0];
            target =
                target.substr(1, target.find(q, 1) == std::string::npos ? std::string::npos : target.find(q, 1) - 1);
        }
        if (auto to = resolveHref(base_, target); to && *to != page_.url)
            page_.refresh = std::make_pair(delay > 0 && std::isfinite(delay) ? delay : 0.0, *to);
    }

    void walk(const GumboNode* root, TextOut& out) {
        std::vector<Frame> stack;
        enter(root, out, stack);
        while (!stack.empty()) {
            Frame& top = stack.back();
            const GumboVector& kids = childrenOf(top.node);
            if (top.next < kids.length) {
                const GumboNode* child = static_cast<const GumboNode*>(kids.data[top.next++]);
                budget_.spend(1);
                TextOut& target = top.inner ? *top.inner : *top.out;
                enter(child, target, stack);  // may grow the stack: `top` is not used after it
                continue;
            }
            Frame done = std::move(stack.back());
            stack.pop_back();
            leave(done);
        }
    }

    // Reads a node: text and empty elements at once; an element with children gets a frame
    // whose children the walk reads next.
    void enter(const GumboNode* node, TextOut& out, std::vector<Frame>& stack) {
        auto descend = [&](After after) {
            Frame f;
            f.node = node;
            f.out = &out;
            f.after = after;
            stack.push_back(std::move(f));
            return &stack.back();
        };
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT: descend(After::Nothing); return;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE: readText(node->v.text.text, out); return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: break;
        default: return;
        }
        const GumboElement& e = node->v.element;
        switch (e.tag) {
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_SVG:
        case GUMBO_TAG_MATH:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_DATALIST:
        case GUMBO_TAG_OPTION: return;
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_FRAME:
            if (const char* src = attr(e, "src"); src && roomForLink())
                if (auto to = resolveHref(base_, src)) page_.frames.push_back(*to);
            return;
        case GUMBO_TAG_BR: out.newline(); return;
        case GUMBO_TAG_HR: out.rule(); return;
        case GUMBO_TAG_IMG: {
            const std::string alt = attrText(e, "alt");
            if (!alt.empty()) out.token(linkDepth_ > 0 ? alt : "(image: " + alt + ")");
            return;
        }
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TEXTAREA: field(e); return;
        case GUMBO_TAG_BUTTON: {
            if (form_ == 0 || !roomForField()) return;
            Frame* f = descend(After::Button);
            f->inner = std::make_unique<TextOut>();
            f->field.name = attrText(e, "name");
            f->field.kind = lower(attrText(e, "type"));
            if (f->field.kind.empty()) f->field.kind = "submit";
            return;
        }
        case GUMBO_TAG_A: {
            ++linkDepth_;
            descend(After::Link)->inner = std::make_unique<TextOut>();
            return;
        }
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6: {
            const int level = 1 + static_cast<int>(e.tag) - static_cast<int>(GUMBO_TAG_H1);
            out.block(std::string(static_cast<std::size_t>(level), '#') + " ");
            descend(After::Block);
            return;
        }
        case GUMBO_TAG_LI: {
            std::string bullet = "• ";
            if (!lists_.empty() && lists_.back() > 0) bullet = std::to_string(lists_.back()++) + ". ";
            out.block(bullet);
            descend(After::Block);
            return;
        }
        case GUMBO_TAG_OL:
        case GUMBO_TAG_UL: {
            int start = 1;
            if (const char* s = attr(e, "start")) start = std::clamp(std::atoi(s), 1, 1000000);
            lists_.push_back(e.tag == GUMBO_TAG_OL ? start : 0);
            out.block();
            descend(After::List);
            return;
        }
        case GUMBO_TAG_PRE:
            out.block();
            ++preDepth_;
            descend(After::Pre);
            return;
        case GUMBO_TAG_TR:
            out.block();
            cells_.push_back(0);
            descend(After::Row);
            return;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            if (!cells_.empty() && cells_.back()++ > 0) out.separator(" | ");
            descend(After::Nothing);
            return;
        case GUMBO_TAG_FORM: {
            if (!roomForField()) break;
            ++formParts_;
            WebForm form;
            const std::string method = lower(attrText(e, "method"));
            form.method = method == "post" ? "POST" : "GET";
            form.action = page_.url;
            if (const char* action = attr(e, "action"); action && *action)
                if (auto to = resolveHref(base_, action)) form.action = *to;
            page_.forms.push_back(form);
            out.block();
            Frame* f = descend(After::Form);
            f->savedForm = form_;
            form_ = page_.forms.size();
            return;
        }
        default: break;
        }
        const bool block = isBlock(e.tag);
        if (block) out.block();
        descend(block ? After::Block : After::Nothing);
    }

    void leave(Frame& f) {
        TextOut& out = *f.out;
        switch (f.after) {
        case After::Nothing: return;
        case After::Block: out.block(); return;
        case After::List:
            out.block();
            lists_.pop_back();
            return;
        case After::Pre:
            --preDepth_;
            out.block();
            return;
        case After::Row:
            cells_.pop_back();
            out.block();
            return;
        case After::Form:
            out.block();
            form_ = f.savedForm;
            return;
        case After::Link: {
            --linkDepth_;
            std::string text = f.inner->joined();
            const GumboElement& e = f.node->v.element;
            const char* href = attr(e, "href");
            std::optional<std::string> to =
                href && linkDepth_ == 0 && roomForLink() ? resolveHref(base_, href) : std::nullopt;
            if (!to) {
                out.text(text);
                return;
            }
            if (text.empty()) text = attrText(e, "title");
            if (text.empty()) text = *to;
            out.token("[" + text + "]");
            page_.links.push_back({static_cast<int>(page_.links.size()) + 1, listed(std::move(text)), *to});
            return;
        }
        case After::Button:
            f.field.value = f.inner->joined();
            if (form_ > 0 && roomForField()) {
                ++formParts_;
                page_.forms[form_ - 1].fields.push_back(std::move(f.field));
            }
            return;
        }
    }

    // A text of the parser's tree, cleaned a piece at a time (a long text is never copied whole);
    // preformatted text line by line, its line ends kept. The parser's text is well-formed UTF-8,
    // so a piece that ends before a character's first byte ends between characters.
    void readText(std::string_view s, TextOut& out) const {
        constexpr std::size_t kPiece = 64 * 1024;
        while (!s.empty()) {
            std::size_t n = std::min(s.size(), kPiece);
            if (preDepth_ > 0) n = std::min(n, s.substr(0, n).find('\n'));  // within the piece
            while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
            budget_.spend(n + 1);
            const std::string piece = cleanText(s.substr(0, n));
            s.remove_prefix(n);
            if (preDepth_ == 0) {
                out.text(piece);
                continue;
            }
            out.pre(piece);
            if (!s.empty() && s.front() == '\n') {
                out.newline();
                s.remove_prefix(1);
            }
        }
    }

    // A link's text as the list of links gives it: cut after kMaxLinkText bytes (at a
    // character's first byte), with an ellipsis.
    static std::string listed(std::string text) {
        if (text.size() <= kMaxLinkText) return text;
        std::size_t n = kMaxLinkText;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        text.resize(n);
        return text + "…";
    }

    // Past the bounds a link reads as its text, a frame is left out, and so are forms and fields.
    bool roomForLink() const { return page_.links.size() + page_.frames.size() < kMaxLinks; }
    bool roomForField() const { return formParts_ < kMaxFormFields; }

    void field(const GumboElement& e) {
        if (form_ == 0 || !roomForField()) return;
        WebFormField f;
        f.name = attrText(e, "name");
        switch (e.tag) {
        case GUMBO_TAG_INPUT: {
            f.kind = lower(attrText(e, "type"));
            if (f.kind.empty()) f.kind = "text";
            if (f.kind == "hidden") return;
            f.value = attrText(e, "value");
            f.placeholder = attrText(e, "placeholder");
            f.checked = attr(e, "checked") != nullptr;
            if (f.kind == "submit" && f.value.empty()) f.value = L("Submit");
            if (f.kind == "image") {
                f.kind = "submit";
                f.value = attrText(e, "alt");
            }
            break;
        }
        case GUMBO_TAG_TEXTAREA:
            f.kind = "textarea";
            f.placeholder = attrText(e, "placeholder");
            f.value = ownText(e);
            break;
        case GUMBO_TAG_SELECT: {
            f.kind = "select";
            collectOptions(e, f);
            if (f.value.empty() && !f.options.empty()) f.value = f.options.front();
            break;
        }
        default: return;
        }
        ++formParts_;
        page_.forms[form_ - 1].fields.push_back(std::move(f));
    }

    // The options under a select, in document order.
    static void collectOptions(const GumboElement& select, WebFormField& f) {
        std::vector<const GumboNode*> pending;
        for (unsigned i = select.children.length; i > 0; --i)
            pending.push_back(static_cast<const GumboNode*>(select.children.data[i - 1]));
        while (!pending.empty()) {
            const GumboNode* node = pending.back();
            pending.pop_back();
            if (node->type != GUMBO_NODE_ELEMENT) continue;
            const GumboElement& e = node->v.element;
            if (e.tag == GUMBO_TAG_OPTION) {
                std::string label = ownText(e);
                if (attr(e, "selected")) f.value = label;
                f.options.push_back(std::move(label));
                continue;
            }
            for (unsigned i = e.children.length; i > 0; --i)
                pending.push_back(static_cast<const GumboNode*>(e.children.data[i - 1]));
        }
    }

    WebPage& page_;
    PageReadBudget& budget_;
    std::string base_;
    bool titleSeen_ = false;
    bool baseSeen_ = false;
    int preDepth_ = 0;
    int linkDepth_ = 0;
    std::size_t form_ = 0;       // 1-based index of the form being read, 0 outside forms
    std::size_t formParts_ = 0;  // forms and fields kept
    std::vector<int> lists_;
    std::vector<int> cells_;
};

bool looksLikeHtml(const std::string& bytes) {
    const std::string head = lower(bytes.substr(0, 512));
    const std::size_t first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return first != std::string::npos && head[first] == '<' &&
           (head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos ||
            head.find("<body") != std::string::npos || head.find("<head") != std::string::npos);
}

// The line in lines of at most kTextColumns code points, broken at blanks where possible, each
// handed to `put` as it is made.
template <class Put>
void wrap(std::string_view line, Put&& put) {
    std::string cur;
    std::size_t curLen = 0;
    bool any = false;
    auto length = [](std::string_view s) {
        std::size_t n = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) ++n;
        return n;
    };
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        const std::string_view w = line.substr(start, end - start);
        start = end + 1;
        const std::size_t wl = length(w);
        if (!cur.empty() && curLen + 1 + wl > kTextColumns) {
            put(cur);
            any = true;
            cur.clear();
            curLen = 0;
        }
        if (!cur.empty()) {
            cur += ' ';
            ++curLen;
        }
        cur += w;
        curLen += wl;
    }
    if (!cur.empty() || !any) put(cur);
}

// ---- the parser's memory ----------------------------------------------------------------------

// Every allocation of one parse, in memory of its own that goes back to the system in one go
// when the parse is done: the parser's own teardown walks its tree recursively, a parse given up
// is left in the middle, and the tree of a large page would otherwise stay in the heap of the
// thread that read it. Small blocks come from large mapped chunks, by size class, a freed block
// kept for the next of its class; large blocks are mapped one by one. A parse that maps more than
// its budget, or runs past the time of the reading's budget, is given up (nothing here may throw
// inside the parser).
class ParseArena {
public:
    ParseArena(PageReadBudget& time, std::size_t budget) : time_(time), budget_(budget) {}
    ~ParseArena() {
        while (chunks_) {
            Chunk* next = chunks_->next;
            ::munmap(chunks_, kChunkBytes);
            chunks_ = next;
        }
        while (large_) {
            Large* next = large_->next;
            ::munmap(large_, large_->mapped);
            large_ = next;
        }
    }
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    // The document's tree, or null when the parse ran out of time or memory.
    GumboOutput* parse(const char* data, std::size_t size) {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &ParseArena::allocate;
        options.deallocator = &ParseArena::deallocate;
        options.userdata = this;
        options.max_errors = 0;  // the page is shown, not checked
        if (setjmp(escape_) != 0) return nullptr;
        return gumbo_parse_with_options(&options, data, size);
    }

private:
    // The parser's structures need no more alignment than a pointer's. A block's size (its
    // class, or for a large block its mapping's size) lies just before it.
    static constexpr std::size_t kGrain = sizeof(void*);
    static constexpr std::size_t kFineClasses = 1024 / kGrain;  // 8, 16 ... 1024 bytes
    static constexpr std::size_t kCoarseClasses = 6;            // 2, 4 ... 64 KiB
    static constexpr std::size_t kLargestSmall = std::size_t{1024} << kCoarseClasses;
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
    static constexpr std::size_t kPageBytes = 4096;

    struct Chunk {
        Chunk* next;
    };
    struct Large {
        Large* prev;
        Large* next;
        std::size_t mapped;
        std::size_t size;  // as for a small block: just before the block
    };
    static_assert(sizeof(Chunk) % kGrain == 0 && sizeof(Large) % kGrain == 0);

    static std::size_t classOf(std::size_t size) {
        if (size <= 1024) return size == 0 ? 0 : (size - 1) / kGrain;
        std::size_t c = kFineClasses, bytes = 2048;
        while (bytes < size) {
            bytes *= 2;
            ++c;
        }
        return c;
    }
    static std::size_t bytesOf(std::size_t c) {
        return c < kFineClasses ? (c + 1) * kGrain : std::size_t{1024} << (c - kFineClasses + 1);
    }

    [[noreturn]] void giveUp() { std::longjmp(escape_, 1); }

    void* map(std::size_t bytes) {
        if (mapped_ + bytes > budget_) giveUp();
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) giveUp();
        mapped_ += bytes;
        return p;
    }

    void* allocateSmall(std::size_t size) {
        const std::size_t c = classOf(size);
        if (void* block = free_[c]) {
            std::memcpy(&free_[c], block, sizeof(void*));
            return block;
        }
        const std::size_t need = kGrain + bytesOf(c);
        if (!chunks_ || kChunkBytes - used_ < need) {
            auto* chunk = static_cast<Chunk*>(map(kChunkBytes));
            chunk->next = chunks_;
            chunks_ = chunk;
            used_ = sizeof(Chunk);
        }
        char* at = reinterpret_cast<char*>(chunks_) + used_;
        used_ += need;
        const std::size_t bytes = bytesOf(c);
        std::memcpy(at, &bytes, sizeof bytes);
        return at + kGrain;
    }

    void* allocateLarge(std::size_t size) {
        const std::size_t mapped = (sizeof(Large) + size + kPageBytes - 1) / kPageBytes * kPageBytes;
        auto* large = static_cast<Large*>(map(mapped));
        large->prev = nullptr;
        large->next = large_;
        if (large_) large_->prev = large;
        large_ = large;
        large->mapped = mapped;
        large->size = mapped;
        return large + 1;
    }

    static void* allocate(void* userdata, size_t size) {
        auto* arena = static_cast<ParseArena*>(userdata);
        // Each allocation counts as work: the parser allocates for each token it reads.
        if (arena->time_.spend(kAllocationWork)) arena->giveUp();
        return size <= kLargestSmall ? arena->allocateSmall(size) : arena->allocateLarge(size);
    }

    static void deallocate(void* userdata, void* ptr) {
        if (!ptr) return;
        auto* arena = static_cast<ParseArena*>(userdata);
        std::size_t bytes;
        std::memcpy(&bytes, static_cast<char*>(ptr) - kGrain, sizeof bytes);
        if (bytes <= kLargestSmall) {
            const std::size_t c = classOf(bytes);
            std::memcpy(ptr, &arena->free_[c], sizeof(void*));
            arena->free_[c] = ptr;
            return;
        }
        Large* large = static_cast<Large*>(ptr) - 1;
        if (large->prev)
            large->prev->next = large->next;
        else
            arena->large_ = large->next;
        if (large->next) large->next->prev = large->prev;
        arena->mapped_ -= large->mapped;
        ::munmap(large, large->mapped);
    }

    static constexpr std::size_t kAllocationWork = 64;

    PageReadBudget& time_;
    std::size_t budget_;
    std::size_t mapped_ = 0;
    Chunk* chunks_ = nullptr;  // the newest first: blocks are cut from it
    std::size_t used_ = 0;     // of the newest chunk
    Large* large_ = nullptr;
    void* free_[kFineClasses + kCoarseClasses] = {};
    std::jmp_buf escape_;
};

void readHtml(WebPage& page, std::string_view text, PageReadBudget& budget) {
    if (const std::optional<std::string> bounded = budget.spent() ? std::nullopt : boundMarkup(text, budget)) {
        ParseArena arena(budget, kParseMemoryBudget);
        if (GumboOutput* output = arena.parse(bounded->data(), bounded->size())) {
            PageReader(page, budget).read(output->document);
            return;
        }
    }
    // Out of time or memory: the page's text, which the parser reads in one pass.
    budget.renew(kTextTimeBudget);
    const std::string plain = markupText(text, budget);
    ParseArena arena(budget, kParseMemoryBudget);
    if (GumboOutput* output = arena.parse(plain.data(), plain.size())) PageReader(page, budget).read(output->document);
}

}  // namespace

WebPage readWebPage(const std::string& url, const std::string& bytes, const std::string& contentType) {
    PageReadBudget budget(kParseTimeBudget);
    return readWebPage(url, bytes, contentType, budget);
}

WebPage readWebPage(const std::string& url, const std::string& bytes, const std::string& contentType,
                    PageReadBudget& budget) {
    WebPage page;
    page.url = url;
    std::string media = lower(trimWhitespace(contentType.substr(0, contentType.find(';'))));
    const bool html =
        media == "text/html" || media == "application/xhtml+xml" || (media.empty() && looksLikeHtml(bytes));
    if (media.empty()) media = html ? "text/html" : "text/plain";
    page.contentType = media;
    if (html) {
        std::string converted;
        readHtml(page, toUtf8(bytes, contentType, true, converted, budget), budget);
        return page;
    }
    const bool text = media.rfind("text/", 0) == 0 || media == "application/json" || media == "application/xml";
    if (!text) {
        page.lines.push_back(
            formatString(L("(%@, %@ bytes: not shown as text)"), {media, static_cast<long long>(bytes.size())}));
        return page;
    }
    std::string converted;
    const std::string_view decoded = toUtf8(bytes, contentType, false, converted, budget);
    budget.spend(decoded.size());
    std::size_t start = 0;
    bool blank = false;
    while (start <= decoded.size()) {
        std::size_t end = decoded.find('\n', start);
        std::string line =
            collapse(cleanText(decoded.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (!line.empty()) {
            if (blank && !page.lines.empty() && page.lines.size() < kMaxPageLines) page.lines.push_back("");
            addLine(page.lines, std::move(line));
            blank = false;
        } else {
            blank = true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return page;
}

void renderWebPage(const WebPage& page, RenderContext& ctx) {
    ctx.line(L("Web page") + " \"" + (page.title.empty() ? L("(no title)") : page.title) + "\"");
    ctx.indent();
    ctx.line(page.url);
    for (const auto& l : page.lines) {
        if (l.empty()) {
            ctx.line(" ");
            continue;
        }
        wrap(l, [&](const std::string& part) { ctx.line(part); });
    }
    if (!page.links.empty()) {
        ctx.line(L("Links:"));
        ctx.indent();
        for (const auto& link : page.links)
            ctx.line(std::to_string(link.number) + " [" + link.text + "] " + cleanText(link.url));
        ctx.outdent();
    }
    int n = 0;
    for (const auto& form : page.forms) {
        ++n;
        ctx.line(formatString(L("Form %@: %@ %@"), {static_cast<long long>(n), form.method, cleanText(form.action)}));
        ctx.indent();
        for (const auto& f : form.fields) {
            const std::string name = f.name.empty() ? f.kind : f.name;
            if (f.kind == "submit" || f.kind == "button" || f.kind == "reset") {
                ctx.line("<" + (f.value.empty() ? f.kind : f.value) + ">");
            } else if (f.kind == "checkbox" || f.kind == "radio") {
                ctx.line(name + ": " + (f.checked ? "(ON)" : "(off)") + (f.value.empty() ? "" : " " + f.value));
            } else if (f.kind == "select") {
                std::string opts;
                for (const auto& o : f.options)
                    opts += (opts.empty() ? "" : " | ") + (o == f.value ? "*" + o + "*" : o);
                ctx.line(name + ": " + opts);
            } else if (f.kind == "password") {
                ctx.line(name + ": {" + std::string(f.value.empty() ? "" : "•••") + "}");
            } else {
                ctx.line(name + ": {" +
                         (f.value.empty() && !f.placeholder.empty() ? "(" + f.placeholder + ")" : f.value) + "}");
            }
        }
        ctx.outdent();
    }
    ctx.outdent();
}

}  // namespace platform::ui
