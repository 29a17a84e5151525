#include "platform/ui/WebView.h"

#include <gumbo.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/net/Http.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Render.h"

namespace platform::ui {

namespace {

// Longest page read (a longer answer fails with DataLengthExceedsMaximum).
constexpr std::size_t kMaxPageBytes = 8 * 1024 * 1024;
// Redirections followed for one load.
constexpr int kMaxRedirects = 16;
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

std::optional<std::string> decodeBytes(const std::string& bytes, const std::string& charset) {
    if (bytes.empty()) return std::string();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status) || !conv) return std::nullopt;
    std::u16string out(bytes.size() * 2 + 16, u'\0');
    status = U_ZERO_ERROR;
    const int32_t len = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(len));
    return fromUtf16(out);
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

std::string toUtf8(const std::string& bytes, const std::string& contentType, bool html) {
    auto tryCharset = [&](const std::string& cs) -> std::optional<std::string> {
        if (cs.empty()) return std::nullopt;
        return decodeBytes(bytes, cs);
    };
    if (auto t = tryCharset(headerParameter(contentType, "charset"))) return *t;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFE\xFF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0))
        if (auto t = tryCharset("UTF-16")) return *t;
    if (html)
        if (auto t = tryCharset(declaredCharset(bytes))) return *t;
    if (isValidUtf8(bytes)) return bytes;
    if (auto t = tryCharset("windows-1252")) return *t;
    return cleanText(bytes);
}

// An href as an address: tabs and line ends removed, blanks and bytes outside ASCII escaped.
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

// The readable text of a document, block by block.
class TextOut {
public:
    // Inline text: blanks collapse, a block's first line gets the pending prefix.
    void text(const std::string& s) {
        for (char c : s) {
            if (c == ' ') {
                space_ = !cur_.empty();
                continue;
            }
            put(std::string(1, c));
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
        if (!cur_.empty()) lines_.push_back(cur_);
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
        lines_.push_back("────────");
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
    void put(const std::string& s) {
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

class PageReader {
public:
    explicit PageReader(WebPage& page) : page_(page), base_(page.url) {}

    void read(const GumboNode* root) {
        readHead(root);
        TextOut out;
        walk(root, out);
        page_.lines = out.take();
    }

private:
    // The title, the base address and a refresh, wherever they are.
    void readHead(const GumboNode* node) {
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
        const GumboVector* children =
            node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children : &node->v.element.children;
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
                return;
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
            if (e.tag == GUMBO_TAG_SVG || e.tag == GUMBO_TAG_MATH) return;
        }
        for (unsigned i = 0; i < children->length; ++i) readHead(static_cast<const GumboNode*>(children->data[i]));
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
            page_.refresh = std::make_pair(delay > 0 ? delay : 0.0, *to);
    }

    void children(const GumboNode* node, TextOut& out) {
        const GumboVector& kids =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = 0; i < kids.length; ++i) walk(static_cast<const GumboNode*>(kids.data[i]), out);
    }

    void walk(const GumboNode* node, TextOut& out) {
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT: children(node, out); return;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            if (preDepth_ > 0)
                out.pre(cleanPre(node->v.text.text));
            else
                out.text(cleanText(node->v.text.text));
            return;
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
            if (const char* src = attr(e, "src"))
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
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_BUTTON: field(node); return;
        case GUMBO_TAG_A: link(node, out); return;
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6: {
            const int level = 1 + static_cast<int>(e.tag) - static_cast<int>(GUMBO_TAG_H1);
            out.block(std::string(static_cast<std::size_t>(level), '#') + " ");
            children(node, out);
            out.block();
            return;
        }
        case GUMBO_TAG_LI: {
            std::string bullet = "• ";
            if (!lists_.empty() && lists_.back() > 0) bullet = std::to_string(lists_.back()++) + ". ";
            out.block(bullet);
            children(node, out);
            out.block();
            return;
        }
        case GUMBO_TAG_OL:
        case GUMBO_TAG_UL: {
            int start = 1;
            if (const char* s = attr(e, "start")) start = std::max(1, std::atoi(s));
            lists_.push_back(e.tag == GUMBO_TAG_OL ? start : 0);
            out.block();
            children(node, out);
            out.block();
            lists_.pop_back();
            return;
        }
        case GUMBO_TAG_PRE:
            out.block();
            ++preDepth_;
            children(node, out);
            --preDepth_;
            out.block();
            return;
        case GUMBO_TAG_TR:
            out.block();
            cells_.push_back(0);
            children(node, out);
            cells_.pop_back();
            out.block();
            return;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            if (!cells_.empty() && cells_.back()++ > 0) out.separator(" | ");
            children(node, out);
            return;
        case GUMBO_TAG_FORM: {
            WebForm form;
            const std::string method = lower(attrText(e, "method"));
            form.method = method == "post" ? "POST" : "GET";
            form.action = page_.url;
            if (const char* action = attr(e, "action"); action && *action)
                if (auto to = resolveHref(base_, action)) form.action = *to;
            page_.forms.push_back(form);
            const std::size_t saved = form_;
            form_ = page_.forms.size();
            out.block();
            children(node, out);
            out.block();
            form_ = saved;
            return;
        }
        default: break;
        }
        const bool block = isBlock(e.tag);
        if (block) out.block();
        children(node, out);
        if (block) out.block();
    }

    // Preformatted text cleaned line by line (its line ends are kept).
    static std::string cleanPre(const std::string& s) {
        std::string out;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = s.find('\n', start);
            out += cleanText(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            out += '\n';
            start = end + 1;
        }
        return out;
    }

    void link(const GumboNode* node, TextOut& out) {
        const GumboElement& e = node->v.element;
        TextOut inner;
        ++linkDepth_;
        children(node, inner);
        --linkDepth_;
        std::string text = inner.joined();
        const char* href = attr(e, "href");
        std::optional<std::string> to = href && linkDepth_ == 0 ? resolveHref(base_, href) : std::nullopt;
        if (!to) {
            out.text(text);
            return;
        }
        if (text.empty()) text = attrText(e, "title");
        if (text.empty()) text = *to;
        page_.links.push_back({static_cast<int>(page_.links.size()) + 1, text, *to});
        out.token("[" + text + "]");
    }

    void field(const GumboNode* node) {
        if (form_ == 0) return;
        const GumboElement& e = node->v.element;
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
        case GUMBO_TAG_TEXTAREA: {
            f.kind = "textarea";
            f.placeholder = attrText(e, "placeholder");
            TextOut t;
            for (unsigned i = 0; i < e.children.length; ++i) {
                auto* c = static_cast<const GumboNode*>(e.children.data[i]);
                if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE) t.text(cleanText(c->v.text.text));
            }
            f.value = t.joined();
            break;
        }
        case GUMBO_TAG_SELECT: {
            f.kind = "select";
            for (unsigned i = 0; i < e.children.length; ++i)
                collectOptions(static_cast<const GumboNode*>(e.children.data[i]), f);
            if (f.value.empty() && !f.options.empty()) f.value = f.options.front();
            break;
        }
        case GUMBO_TAG_BUTTON: {
            f.kind = lower(attrText(e, "type"));
            if (f.kind.empty()) f.kind = "submit";
            TextOut t;
            children(node, t);
            f.value = t.joined();
            break;
        }
        default: return;
        }
        page_.forms[form_ - 1].fields.push_back(std::move(f));
    }

    void collectOptions(const GumboNode* node, WebFormField& f) {
        if (node->type != GUMBO_NODE_ELEMENT) return;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_OPTION) {
            TextOut t;
            for (unsigned i = 0; i < e.children.length; ++i) {
                auto* c = static_cast<const GumboNode*>(e.children.data[i]);
                if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE) t.text(cleanText(c->v.text.text));
            }
            std::string label = t.joined();
            f.options.push_back(label);
            if (attr(e, "selected")) f.value = label;
            return;
        }
        for (unsigned i = 0; i < e.children.length; ++i)
            collectOptions(static_cast<const GumboNode*>(e.children.data[i]), f);
    }

    WebPage& page_;
    std::string base_;
    bool titleSeen_ = false;
    bool baseSeen_ = false;
    int preDepth_ = 0;
    int linkDepth_ = 0;
    std::size_t form_ = 0;  // 1-based index of the form being read, 0 outside forms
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

// ---- addresses --------------------------------------------------------------------------------

std::string hostOf(const std::string& url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string::npos) return "";
    std::size_t start = sep + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string::npos ? "" : lower(authority.substr(0, close + 1));
    }
    return lower(authority.substr(0, authority.find(':')));
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    auto parts = split(host, ".");
    if (parts.size() != 4) return false;
    for (auto& p : parts) {
        if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos) return false;
        if (std::atoi(p.c_str()) > 255) return false;
    }
    return parts[0] == "127";
}

std::atomic<int> gReach{-1};

NetworkReach reachFromEnvironment() {
    const char* v = std::getenv("TESMORA_NETWORK");
    return v && std::string(v) == "loopback" ? NetworkReach::LoopbackOnly : NetworkReach::Any;
}

std::optional<std::string> dataURLBytes(const std::string& url, std::string* mediaType) {
    const std::size_t comma = url.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::string meta = url.substr(5, comma - 5);
    bool base64 = false;
    if (meta.size() >= 7 && lower(meta.substr(meta.size() - 7)) == ";base64") {
        base64 = true;
        meta.resize(meta.size() - 7);
    }
    *mediaType = meta.empty() ? "text/plain;charset=US-ASCII" : meta;
    // Percent escapes are bytes (the text after them need not be UTF-8).
    std::string raw;
    const std::string payload = url.substr(comma + 1);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] == '%' && i + 2 < payload.size() && std::isxdigit(static_cast<unsigned char>(payload[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(payload[i + 2]))) {
            raw += static_cast<char>(std::stoi(payload.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            raw += payload[i];
        }
    }
    if (!base64) return raw;
    std::string out;
    int bits = 0, acc = 0;
    for (char c : raw) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == '=' || c == ' ' || c == '\n' || c == '\r')
            continue;
        else
            return std::nullopt;
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::string contentTypeForFile(const std::filesystem::path& p) {
    const std::string ext = lower(p.extension().string());
    if (ext == ".html" || ext == ".htm" || ext == ".xhtml") return "text/html";
    if (ext == ".txt" || ext == ".vcf" || ext == ".ics" || ext == ".csv") return "text/plain";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    return "";
}

int errorCodeFor(const Error& e) {
    switch (e.kind) {
    case Error::Kind::Timeout: return WebErrorCode::TimedOut;
    case Error::Kind::TooLarge: return WebErrorCode::DataLengthExceedsMaximum;
    case Error::Kind::Invalid: return WebErrorCode::BadURL;
    case Error::Kind::Cancelled: return WebErrorCode::Cancelled;
    default: break;
    }
    const std::string m = lower(e.message);
    if (m.find("resolve") != std::string::npos) return WebErrorCode::CannotFindHost;
    if (m.find("redirect") != std::string::npos) return WebErrorCode::HTTPTooManyRedirects;
    if (m.find("connect") != std::string::npos) return WebErrorCode::CannotConnectToHost;
    return WebErrorCode::NetworkConnectionLost;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A link of the page as the Driver sees it: a button with the link's text. The web view draws
// the page itself, so the button shows nothing of its own.
class WebLinkButton : public Button {
public:
    WebLinkButton() : Button(ButtonType::Custom) {}
    void render(RenderContext&) const override {}
    std::string className() const override { return "WebLink"; }
};

// Lines of at most kTextColumns code points, broken at blanks where possible.
std::vector<std::string> wrap(const std::string& line) {
    std::vector<std::string> out;
    std::vector<std::string> words = split(line, " ");
    std::string cur;
    std::size_t curLen = 0;
    auto length = [](const std::string& s) {
        std::size_t n = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) ++n;
        return n;
    };
    for (auto& w : words) {
        const std::size_t wl = length(w);
        if (!cur.empty() && curLen + 1 + wl > kTextColumns) {
            out.push_back(cur);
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
    if (!cur.empty() || out.empty()) out.push_back(cur);
    return out;
}

}  // namespace

// ---- free functions -----------------------------------------------------------------------------

WebError makeWebError(int code, const std::string& failingURL) {
    static const std::map<int, const char*> descriptions = {
        {WebErrorCode::Cancelled, "cancelled"},
        {WebErrorCode::BadURL, "bad URL"},
        {WebErrorCode::TimedOut, "The request timed out."},
        {WebErrorCode::UnsupportedURL, "unsupported URL"},
        {WebErrorCode::CannotFindHost, "A server with the specified hostname could not be found."},
        {WebErrorCode::CannotConnectToHost, "Could not connect to the server."},
        {WebErrorCode::NetworkConnectionLost, "The network connection was lost."},
        {WebErrorCode::HTTPTooManyRedirects, "too many HTTP redirects"},
        {WebErrorCode::NotConnectedToInternet, "The Internet connection appears to be offline."},
        {WebErrorCode::FileDoesNotExist, "The requested URL was not found on this server."},
        {WebErrorCode::NoPermissionsToReadFile, "You do not have permission to access the requested resource."},
        {WebErrorCode::DataLengthExceedsMaximum, "resource exceeds maximum size"},
        {WebErrorCode::FrameLoadInterrupted, "Frame load interrupted"},
        {WebErrorCode::PlugInHandledLoad, "Plug-in handled load"},
    };
    WebError e;
    e.code = code;
    e.domain = code > 0 ? kWebKitErrorDomain : kURLErrorDomain;
    auto it = descriptions.find(code);
    e.localizedDescription = L(it != descriptions.end() ? it->second : "The operation couldn't be completed.");
    e.failingURL = failingURL;
    return e;
}

WebPage readWebPage(const std::string& url, const std::string& bytes, const std::string& contentType) {
    WebPage page;
    page.url = url;
    std::string media = lower(trimWhitespace(contentType.substr(0, contentType.find(';'))));
    const bool html =
        media == "text/html" || media == "application/xhtml+xml" || (media.empty() && looksLikeHtml(bytes));
    if (media.empty()) media = html ? "text/html" : "text/plain";
    page.contentType = media;
    if (html) {
        const std::string text = toUtf8(bytes, contentType, true);
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
        PageReader(page).read(output->document);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        return page;
    }
    const bool text = media.rfind("text/", 0) == 0 || media == "application/json" || media == "application/xml";
    if (!text) {
        page.lines.push_back(
            formatString(L("(%@, %@ bytes: not shown as text)"), {media, static_cast<long long>(bytes.size())}));
        return page;
    }
    const std::string decoded = toUtf8(bytes, contentType, false);
    std::size_t start = 0;
    bool blank = false;
    while (start <= decoded.size()) {
        std::size_t end = decoded.find('\n', start);
        std::string line =
            collapse(cleanText(decoded.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (!line.empty()) {
            if (blank && !page.lines.empty()) page.lines.push_back("");
            page.lines.push_back(line);
            blank = false;
        } else {
            blank = true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return page;
}

// ---- the view ---------------------------------------------------------------------------------

struct WebView::Load {
    URLRequest request;  // the address being loaded (after the redirections so far)
    URLRequest first;    // as asked
    WebViewNavigationType type = WebViewNavigationType::Other;
    HistoryMove move = HistoryMove::Push;
    std::shared_ptr<const WebPage> cached;
    int target = -1;  // the history entry of a back or forward load
    int redirects = 0;
    bool started = false;
    std::shared_ptr<net::Transfer> transfer;
};

WebView::WebView(Rect frame) : View(frame) {
    setBackgroundColor(Color::white());
}

WebView::~WebView() {
    refreshTimer_.invalidate();
    if (loading_ && loading_->transfer) loading_->transfer->cancel();
}

void WebView::setNetworkReach(NetworkReach reach) {
    gReach = static_cast<int>(reach);
}

NetworkReach WebView::networkReach() {
    int r = gReach.load();
    if (r < 0) {
        r = static_cast<int>(reachFromEnvironment());
        gReach = r;
    }
    return static_cast<NetworkReach>(r);
}

bool WebView::mayConnect(const std::string& url) {
    const std::string scheme = urlScheme(url);
    if (scheme != "http" && scheme != "https") return false;
    return networkReach() == NetworkReach::Any || isLoopbackHost(hostOf(url));
}

const std::filesystem::path& WebView::fileRoot() const {
    if (fileRoot_) return *fileRoot_;
    defaultRoot_ = Paths::resourcesDir();
    return defaultRoot_;
}

std::optional<std::filesystem::path> WebView::permittedFile(const std::string& fileURL, const std::string& originURL,
                                                            const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    const std::string origin = urlScheme(originURL);
    if (origin == "http" || origin == "https" || origin == "data") return std::nullopt;
    if (urlScheme(fileURL) != "file" || root.empty()) return std::nullopt;
    std::string rest = fileURL.substr(5);
    if (rest.rfind("//", 0) != 0) return std::nullopt;
    rest = rest.substr(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string host = lower(rest.substr(0, slash));
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path = rest.substr(slash);
    path = path.substr(0, path.find_first_of("?#"));
    auto decoded = percentDecode(path);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(fs::path(*decoded), ec);
    if (ec) return std::nullopt;
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return std::nullopt;
    const fs::path rel = file.lexically_relative(base);
    if (rel.empty() || rel == "." || *rel.begin() == "..") return std::nullopt;
    return file;
}

std::optional<URLRequest> WebView::request() const {
    if (index_ < 0 || index_ >= static_cast<int>(history_.size())) return std::nullopt;
    return history_[static_cast<std::size_t>(index_)].request;
}

bool WebView::canGoBack() const {
    return index_ > 0;
}

bool WebView::canGoForward() const {
    return index_ >= 0 && index_ + 1 < static_cast<int>(history_.size());
}

std::vector<std::string> WebView::backList() const {
    std::vector<std::string> out;
    for (int i = index_ - 1; i >= 0; --i) out.push_back(history_[static_cast<std::size_t>(i)].request.url);
    return out;
}

std::vector<std::string> WebView::forwardList() const {
    std::vector<std::string> out;
    for (int i = index_ + 1; i < static_cast<int>(history_.size()); ++i)
        out.push_back(history_[static_cast<std::size_t>(i)].request.url);
    return out;
}

void WebView::loadRequest(const URLRequest& request) {
    startNavigation(request, WebViewNavigationType::Other, HistoryMove::Push);
}

void WebView::reload() {
    if (auto current = this->request()) {
        startNavigation(*current, WebViewNavigationType::Reload, HistoryMove::Replace);
    } else if (failedRequest_) {
        startNavigation(*failedRequest_, WebViewNavigationType::Reload, HistoryMove::Push);
    }
}

void WebView::stopLoading() {
    refreshTimer_.invalidate();
    cancelLoad(true);
}

void WebView::goBack() {
    if (!canGoBack()) return;
    const auto& entry = history_[static_cast<std::size_t>(index_ - 1)];
    startNavigation(entry.request, WebViewNavigationType::BackForward, HistoryMove::Back, entry.page);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    const auto& entry = history_[static_cast<std::size_t>(index_ + 1)];
    startNavigation(entry.request, WebViewNavigationType::BackForward, HistoryMove::Forward, entry.page);
}

bool WebView::followLink(int number) {
    if (!page_ || number < 1 || number > static_cast<int>(page_->links.size())) return false;
    const WebLink& link = page_->links[static_cast<std::size_t>(number - 1)];
    startNavigation({link.url, page_->url}, WebViewNavigationType::LinkClicked, HistoryMove::Push);
    return true;
}

void WebView::startNavigation(URLRequest request, WebViewNavigationType type, HistoryMove move,
                              std::shared_ptr<const WebPage> cached) {
    refreshTimer_.invalidate();
    cancelLoad(true);
    auto load = std::make_shared<Load>();
    load->request = request;
    load->first = request;
    load->type = type;
    load->move = move;
    load->cached = std::move(cached);
    load->target = move == HistoryMove::Back ? index_ - 1 : move == HistoryMove::Forward ? index_ + 1 : index_;
    loading_ = load;
    // The delegate is asked on the next turn, never inside the call that asked for the load.
    std::weak_ptr<WebView> weak = self();
    RunLoop::main().post([weak, load] {
        auto me = weak.lock();
        if (!me || me->loading_ != load) return;
        if (!me->ask(load->request, load->type)) {
            if (me->loading_ == load) me->loading_ = nullptr;
            return;
        }
        if (me->loading_ != load) return;
        load->started = true;
        if (auto d = me->delegate()) d->webViewDidStartLoad(*me);
        if (me->loading_ != load) return;
        if (load->cached)
            me->finish(load, load->cached);
        else
            me->fetch(load);
    });
}

bool WebView::ask(const URLRequest& request, WebViewNavigationType type) {
    auto d = delegate();
    return !d || d->webViewShouldStartLoadWithRequest(*this, request, type);
}

void WebView::fetch(const std::shared_ptr<Load>& load) {
    const std::string url = load->request.url;
    const std::string scheme = urlScheme(url);
    if (scheme == "http" || scheme == "https") {
        if (!mayConnect(url)) {
            fail(load, makeWebError(WebErrorCode::NotConnectedToInternet, url));
            return;
        }
        net::Request r;
        r.url = url;
        r.headers = {{"User-Agent", "Tesmora/1.0 (text web view)"},
                     {"Accept", "text/html,application/xhtml+xml,text/plain;q=0.9,*/*;q=0.8"}};
        r.maxBodyBytes = kMaxPageBytes;
        std::weak_ptr<WebView> weak = self();
        load->transfer = net::Http::start(
            std::move(r), load->request.timeoutInterval, [weak, load, url](Expected<net::Response> answer) {
                auto me = weak.lock();
                if (!me || me->loading_ != load) return;
                if (!answer) {
                    me->fail(load, makeWebError(errorCodeFor(answer.error()), url));
                    return;
                }
                me->answered(load, url, answer->status, answer->header("Location").value_or(""),
                             answer->header("Content-Type").value_or(""), answer->body);
            });
        return;
    }
    if (scheme == "data") {
        // Only a load of the application or a link of a page shows a data document.
        if (load->redirects > 0) {
            fail(load, makeWebError(WebErrorCode::UnsupportedURL, url));
            return;
        }
        std::string media;
        auto bytes = dataURLBytes(url, &media);
        if (!bytes) {
            fail(load, makeWebError(WebErrorCode::BadURL, url));
            return;
        }
        finish(load, std::make_shared<WebPage>(readWebPage(url, *bytes, media)));
        return;
    }
    if (scheme == "file") {
        auto file = permittedFile(url, load->request.originURL, fileRoot());
        if (!file) {
            fail(load, makeWebError(WebErrorCode::NoPermissionsToReadFile, url));
            return;
        }
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*file, ec)) {
            fail(load, makeWebError(WebErrorCode::FileDoesNotExist, url));
            return;
        }
        if (std::filesystem::file_size(*file, ec) > kMaxPageBytes) {
            fail(load, makeWebError(WebErrorCode::DataLengthExceedsMaximum, url));
            return;
        }
        std::ifstream in(*file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            fail(load, makeWebError(WebErrorCode::NoPermissionsToReadFile, url));
            return;
        }
        finish(load, std::make_shared<WebPage>(readWebPage(url, bytes, contentTypeForFile(*file))));
        return;
    }
    if (lower(url) == "about:blank") {
        finish(load, std::make_shared<WebPage>(readWebPage(url, "", "text/html")));
        return;
    }
    fail(load, makeWebError(WebErrorCode::UnsupportedURL, url));
}

void WebView::answered(const std::shared_ptr<Load>& load, const std::string& url, int status,
                       const std::string& location, const std::string& contentType, const std::string& body) {
    if (isRedirect(status) && !location.empty()) {
        redirect(load, url, location);
        return;
    }
    finish(load, std::make_shared<WebPage>(readWebPage(url, body, contentType)));
}

void WebView::redirect(const std::shared_ptr<Load>& load, const std::string& from, const std::string& to) {
    // An address of a scheme without a hierarchy (about:, another program's) stands as it is.
    const std::string cleaned = cleanHref(to);
    const std::string scheme = urlScheme(cleaned);
    auto target = !scheme.empty() && scheme != "http" && scheme != "https" && scheme != "file"
                      ? std::optional<std::string>(cleaned)
                      : net::Http::resolveReference(from, cleaned);
    if (!target) {
        fail(load, makeWebError(WebErrorCode::BadURL, to));
        return;
    }
    if (++load->redirects > kMaxRedirects) {
        fail(load, makeWebError(WebErrorCode::HTTPTooManyRedirects, *target));
        return;
    }
    URLRequest next{*target, from, load->request.timeoutInterval};
    auto keep = self();
    if (!ask(next, WebViewNavigationType::Other)) {
        if (loading_ == load) fail(load, makeWebError(WebErrorCode::Cancelled, *target));
        return;
    }
    if (loading_ != load) return;
    load->request = next;
    fetch(load);
}

void WebView::finish(const std::shared_ptr<Load>& load, std::shared_ptr<const WebPage> page) {
    auto keep = self();
    loading_ = nullptr;
    failedRequest_.reset();
    // The page's frames are loads of their own that the delegate may refuse; those it lets
    // through are offered as links.
    if (!page->frames.empty() && !load->cached) {
        auto copy = std::make_shared<WebPage>(*page);
        copy->frames.clear();
        for (const auto& frame : page->frames) {
            if (!ask({frame, page->url, load->request.timeoutInterval}, WebViewNavigationType::Other)) continue;
            copy->frames.push_back(frame);
            copy->links.push_back({static_cast<int>(copy->links.size()) + 1,
                                   formatString(L("Frame %@"), {static_cast<long long>(copy->frames.size())}), frame});
        }
        page = copy;
        if (loading_) return;  // the delegate started another load meanwhile
    }
    Entry entry{load->request, page};
    switch (load->move) {
    case HistoryMove::Back:
    case HistoryMove::Forward:
        if (load->target >= 0 && load->target < static_cast<int>(history_.size())) {
            index_ = load->target;
            history_[static_cast<std::size_t>(index_)] = entry;
            break;
        }
        [[fallthrough]];
    case HistoryMove::Push:
        if (index_ >= 0 && history_[static_cast<std::size_t>(index_)].request.url == entry.request.url) {
            history_[static_cast<std::size_t>(index_)] = entry;
            break;
        }
        history_.resize(static_cast<std::size_t>(index_ + 1));
        history_.push_back(entry);
        index_ = static_cast<int>(history_.size()) - 1;
        break;
    case HistoryMove::Replace:
        if (index_ >= 0)
            history_[static_cast<std::size_t>(index_)] = entry;
        else {
            history_.push_back(entry);
            index_ = 0;
        }
        break;
    }
    showPage(page);
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
    if (!loading_) scheduleRefresh();
}

void WebView::fail(const std::shared_ptr<Load>& load, const WebError& error) {
    auto keep = self();
    if (loading_ == load) loading_ = nullptr;
    if (!page_) failedRequest_ = load->first;
    if (!load->started) return;
    if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, error);
}

void WebView::cancelLoad(bool report) {
    if (!loading_) return;
    auto load = loading_;
    loading_ = nullptr;
    if (load->transfer) load->transfer->cancel();
    if (report && load->started) {
        if (!page_) failedRequest_ = load->first;
        if (auto d = delegate())
            d->webViewDidFailLoadWithError(*this, makeWebError(WebErrorCode::Cancelled, load->request.url));
    }
}

void WebView::showPage(std::shared_ptr<const WebPage> page) {
    page_ = std::move(page);
    for (auto& b : linkButtons_) b->removeFromSuperview();
    linkButtons_.clear();
    std::weak_ptr<WebView> weak = self();
    for (const auto& link : page_->links) {
        auto button = std::make_shared<WebLinkButton>();
        button->setTitle(link.text);
        const int number = link.number;
        button->addTarget(
            [weak, number] {
                if (auto me = weak.lock()) me->followLink(number);
            },
            ControlEvent::TouchUpInside);
        addSubview(button);
        linkButtons_.push_back(button);
    }
}

void WebView::scheduleRefresh() {
    if (!page_ || !page_->refresh) return;
    const auto [delay, url] = *page_->refresh;
    const std::string from = page_->url;
    std::weak_ptr<WebView> weak = self();
    // Captured by name: clang before 16 cannot capture a structured binding.
    refreshTimer_ = RunLoop::main().after(delay, [weak, url = url, from] {
        if (auto me = weak.lock(); me && me->page_ && me->page_->url == from)
            me->startNavigation({url, from}, WebViewNavigationType::Other, HistoryMove::Replace);
    });
}

void WebView::render(RenderContext& ctx) const {
    if (loading_) ctx.line(formatString(L("Loading %@ …"), {loading_->request.url}));
    if (!page_) {
        if (!loading_)
            ctx.line(failedRequest_ ? formatString(L("Web page: (not loaded) %@"), {failedRequest_->url})
                                    : L("Web page: (blank)"));
        return;
    }
    ctx.line(L("Web page") + " \"" + (page_->title.empty() ? L("(no title)") : page_->title) + "\"");
    ctx.indent();
    ctx.line(page_->url);
    for (const auto& l : page_->lines) {
        if (l.empty()) {
            ctx.line(" ");
            continue;
        }
        for (const auto& part : wrap(l)) ctx.line(part);
    }
    if (!page_->links.empty()) {
        ctx.line(L("Links:"));
        ctx.indent();
        for (const auto& link : page_->links)
            ctx.line(std::to_string(link.number) + " [" + link.text + "] " + cleanText(link.url));
        ctx.outdent();
    }
    int n = 0;
    for (const auto& form : page_->forms) {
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
