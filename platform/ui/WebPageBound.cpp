// The bound on the markup the page reader gives the HTML parser (see WebPageReader.h): a pass
// that follows, roughly, how the parser nests elements and leaves out what would nest too deep.
#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Text.h"
#include "platform/ui/WebPageReader.h"

namespace platform::ui {

namespace {

std::string lower(std::string_view s) {
    return toLower(s);
}

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// What the HTML parser does with an element, as far as its nesting goes.
enum ElementFlag : unsigned {
    kVoid = 1u << 0,        // has no content and no end tag
    kRawText = 1u << 1,     // its content is text up to its own end tag
    kFormatting = 1u << 2,  // kept in the list of formatting elements, opened again after a block
    kSpecial = 1u << 3,     // an end tag that does not match stops at it
    kClosesP = 1u << 4,     // its start tag ends an open paragraph
    kHeading = 1u << 5,
    kMarker = 1u << 6,      // ends the formatting elements opened inside it
    kScopeBound = 1u << 7,  // bounds the scope an end tag looks in
    kTablePart = 1u << 8,   // a table's row, cell or section: ignored outside a table
    kForeign = 1u << 9,     // starts SVG or MathML content
    kReopens = 1u << 10,    // special, yet its start tag opens again the formatting elements a block closed
};

unsigned elementFlags(const std::string& name) {
    static const std::unordered_map<std::string, unsigned> table = [] {
        std::unordered_map<std::string, unsigned> t;
        auto add = [&t](std::initializer_list<const char*> names, unsigned flag) {
            for (const char* n : names) t[n] |= flag;
        };
        add({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
             "keygen", "link", "meta", "param", "source", "track", "wbr"},
            kVoid);
        add({"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"}, kRawText);
        add({"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"},
            kFormatting);
        add({"address",    "applet",  "area",   "article", "aside",     "base",     "basefont", "bgsound",
             "blockquote", "body",    "br",     "button",  "caption",   "center",   "col",      "colgroup",
             "dd",         "details", "dir",    "div",     "dl",        "dt",       "embed",    "fieldset",
             "figcaption", "figure",  "footer", "form",    "frame",     "frameset", "h1",       "h2",
             "h3",         "h4",      "h5",     "h6",      "head",      "header",   "hgroup",   "hr",
             "html",       "iframe",  "img",    "input",   "keygen",    "li",       "link",     "listing",
             "main",       "marquee", "menu",   "meta",    "nav",       "noembed",  "noframes", "noscript",
             "object",     "ol",      "p",      "param",   "plaintext", "pre",      "script",   "section",
             "select",     "source",  "style",  "summary", "table",     "tbody",    "td",       "template",
             "textarea",   "tfoot",   "th",     "thead",   "title",     "tr",       "track",    "ul",
             "wbr",        "xmp",     "svg",    "math"},
            kSpecial);
        add({"address", "article",  "aside",      "blockquote", "center",  "details", "dialog",    "dir",  "div",
             "dl",      "fieldset", "figcaption", "figure",     "footer",  "header",  "hgroup",    "main", "menu",
             "nav",     "ol",       "p",          "section",    "summary", "ul",      "h1",        "h2",   "h3",
             "h4",      "h5",       "h6",         "pre",        "listing", "form",    "plaintext", "xmp",  "hr"},
            kClosesP);
        add({"h1", "h2", "h3", "h4", "h5", "h6"}, kHeading);
        add({"td", "th", "caption", "applet", "object", "marquee", "template"}, kMarker);
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "svg", "math",
             "foreignobject", "desc", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"},
            kScopeBound);
        add({"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"}, kTablePart);
        add({"svg", "math"}, kForeign);
        add({"applet", "marquee", "object", "area", "br", "embed", "img", "keygen", "wbr", "input", "select", "button",
             "xmp", "svg", "math"},
            kReopens);
        return t;
    }();
    auto it = table.find(name);
    return it == table.end() ? 0u : it->second;
}

// The scopes in which an end tag or an implied end looks for its element.
enum class Scope { Default, ListItem, Button, Table, Select };

// A pass over the markup that follows, roughly, how the HTML parser nests elements: a stack of
// open elements with the common implied ends (paragraphs, list items, options, table cells and
// rows), end tags that close what is in scope, and the formatting elements counted apart, since
// the parser opens them again after a block has closed them. Where it cannot tell what the
// parser does, it counts more elements open, not fewer. A start tag that would go past
// kMaxNesting is left out, and so is the end tag that closes it. It also counts the nodes the
// parser makes (elements with their attributes, texts, the formatting elements it opens again);
// past kMaxStructureNodes, as past kMaxStructureBytes, only the text goes on.
//
// Its work is linear in the markup: every search starts where the one before it stopped (or
// stops where the construct it looks for ends), and every walk over the open elements is bounded
// by kMaxNesting. With a budget it counts that work (each byte looked at, each step of a walk)
// and stops once the budget's time is up.
class MarkupBound {
public:
    MarkupBound(std::string_view in, bool textOnly, PageReadBudget* budget)
        : in_(in), textOnly_(textOnly), budget_(budget) {
        out_.reserve(in.size());
    }

    // The markup as bounded; the part read before the time was up when outOfTime().
    std::string run() {
        std::size_t textStart = 0;
        while (pos_ < in_.size() && !outOfTime_) {
            const std::size_t lt = find('<', pos_);
            if (lt == std::string_view::npos) break;
            text(textStart, lt);
            pos_ = lt;
            markup();
            textStart = pos_;
        }
        if (!outOfTime_) text(textStart, in_.size());
        return std::move(out_);
    }
    bool outOfTime() const { return outOfTime_; }

private:
    struct Tag {
        std::string name;  // lower case
        unsigned flags = 0;
        bool end = false;
        bool selfClosing = false;
        std::size_t from = 0, to = 0;    // its bytes
        std::size_t attributesFrom = 0;  // where its attributes start
        std::size_t attributesTo = 0;    // where those kept end (the tag's end when all are)
        std::size_t attributes = 0;      // how many (a name given twice counted twice)

        std::size_t kept() const { return std::min(attributes, kMaxAttributes); }
        std::string_view keptAttributes(std::string_view in) const {
            return in.substr(attributesFrom, attributesTo - attributesFrom);
        }
        // What the parser makes of it: the element and its attributes, long values counted as
        // more (a node of the tree takes about 128 bytes).
        std::size_t nodes() const { return 1 + kept() + (attributesTo - attributesFrom) / 128; }
    };
    struct Open {
        std::string name;
        unsigned flags = 0;
    };
    // A formatting element the parser was given: on its stack, in its list of formatting
    // elements (to be opened again after a block closed it), or both.
    struct Formatting {
        std::string name;
        std::string_view attributes;  // as written (those kept)
        std::size_t attributeCount = 0;
        std::size_t nodes = 1;          // what the parser makes of it (Tag::nodes)
        unsigned long long serial = 0;  // order of opening
        std::size_t openBelow = 0;      // how many other elements were open when it opened
        bool inList = true;
        bool onStack = true;  // false once a block around it closed, until it is opened again
    };

    bool structured() const {
        return !textOnly_ && pos_ < kMaxStructureBytes && nodes_ + compared_ / kComparisonsPerNode < kMaxStructureNodes;
    }
    int depth() const { return static_cast<int>(open_.size() + formatting_.size()); }
    bool foreign() const { return foreignDepth_ > 0; }
    bool topIs(const char* name) const { return !open_.empty() && open_.back().name == name; }
    int top() const { return static_cast<int>(open_.size()) - 1; }

    // Counts work done; past the budget's time the pass stops.
    void count(std::size_t units) {
        if (budget_ && budget_->spend(units)) outOfTime_ = true;
    }
    // The first `c` (or `s`) at or after `from` (npos: none), the bytes up to it counted.
    std::size_t find(char c, std::size_t from) { return counted(in_.find(c, from), from, 1); }
    std::size_t find(std::string_view s, std::size_t from) { return counted(in_.find(s, from), from, s.size()); }
    std::size_t counted(std::size_t at, std::size_t from, std::size_t length) {
        const std::size_t end = at == std::string_view::npos ? in_.size() : at + length;
        if (end > from) count(end - from);
        return at;
    }

    // Text between tags: a node of its own, in the formatting elements a block closed (opened
    // again for it).
    void text(std::size_t from, std::size_t to) {
        if (from >= to) return;
        out_.append(in_.substr(from, to - from));
        if (!structured()) return;
        ++nodes_;
        if (!foreign() && selectDepth_ == 0) reopenFormatting();
    }

    // Handles the markup at pos_ (a '<'); leaves pos_ after it.
    void markup() {
        const std::string_view rest = in_.substr(pos_);
        if (rest.size() >= 2 &&
            (isAsciiAlpha(rest[1]) || (rest[1] == '/' && rest.size() >= 3 && isAsciiAlpha(rest[2])))) {
            Tag tag;
            if (!readTag(tag)) {
                pos_ = in_.size();  // a tag cut off by the end of the document is no tag
                return;
            }
            if (tag.end)
                endTag(tag);
            else
                startTag(tag);
            return;
        }
        if (rest.rfind("<!--", 0) == 0) {
            skipComment();
            return;
        }
        if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?' || rest[1] == '/')) {
            // A doctype (kept with the structure), "</>", or a bogus comment: up to the next '>'.
            const std::size_t close = find('>', pos_ + 1);
            const std::size_t end = close == std::string_view::npos ? in_.size() : close + 1;
            if (structured() &&
                lower(std::string(rest.substr(0, std::min<std::size_t>(rest.size(), 9)))) == "<!doctype")
                out_.append(in_.substr(pos_, end - pos_));
            pos_ = end;
            return;
        }
        out_ += '<';  // a '<' that starts nothing is text
        ++pos_;
    }

    // Reads a start or end tag with its attributes; false when the document ends inside it.
    bool readTag(Tag& tag) {
        const std::size_t p = readTagTo(tag);
        count(p - pos_);
        if (p >= in_.size()) return false;
        tag.to = p + 1;
        if (tag.attributes <= kMaxAttributes) tag.attributesTo = tag.to;
        pos_ = tag.to;
        return true;
    }
    // Where the tag ends (its '>'), or the end of the document.
    std::size_t readTagTo(Tag& tag) {
        std::size_t p = pos_ + 1;
        tag.from = pos_;
        if (in_[p] == '/') {
            tag.end = true;
            ++p;
        }
        const std::size_t nameStart = p;
        while (p < in_.size() && !isTagSpace(in_[p]) && in_[p] != '/' && in_[p] != '>') ++p;
        tag.name = lower(std::string(in_.substr(nameStart, p - nameStart)));
        tag.flags = elementFlags(tag.name);
        tag.attributesFrom = tag.attributesTo = p;
        while (true) {
            while (p < in_.size() && (isTagSpace(in_[p]) || in_[p] == '/')) {
                if (in_[p] == '/' && p + 1 < in_.size() && in_[p + 1] == '>') tag.selfClosing = true;
                ++p;
            }
            if (p >= in_.size()) return p;
            if (in_[p] == '>') break;
            tag.selfClosing = false;
            ++tag.attributes;
            // An attribute's name (its first character may be '='), then perhaps its value.
            ++p;
            while (p < in_.size() && !isTagSpace(in_[p]) && in_[p] != '/' && in_[p] != '>' && in_[p] != '=') ++p;
            while (p < in_.size() && isTagSpace(in_[p])) ++p;
            if (p < in_.size() && in_[p] == '=') {
                ++p;
                while (p < in_.size() && isTagSpace(in_[p])) ++p;
                if (p < in_.size() && (in_[p] == '"' || in_[p] == '\'')) {
                    const std::size_t close = in_.find(in_[p], p + 1);
                    if (close == std::string_view::npos) return in_.size();
                    p = close + 1;
                } else {
                    while (p < in_.size() && !isTagSpace(in_[p]) && in_[p] != '>') ++p;
                }
            }
            if (tag.attributes == kMaxAttributes) tag.attributesTo = p;
        }
        return p;
    }

    void skipComment() {
        // "<!-->" and "<!--->" end at once; otherwise at the first "-->" or "--!>", else at the
        // end. One pass from the comment's start: each '-' is looked at once.
        std::size_t p = pos_ + 4;
        if (in_.substr(p, 1) == ">") {
            pos_ = p + 1;
            return;
        }
        if (in_.substr(p, 2) == "->") {
            pos_ = p + 2;
            return;
        }
        while ((p = find('-', p)) != std::string_view::npos) {
            if (in_.compare(p, 3, "-->") == 0) {
                pos_ = p + 3;
                return;
            }
            if (in_.compare(p, 4, "--!>") == 0) {
                pos_ = p + 4;
                return;
            }
            ++p;
        }
        pos_ = in_.size();
    }

    void emit(const Tag& tag) {
        if (tag.attributes <= kMaxAttributes) {
            out_.append(in_.substr(tag.from, tag.to - tag.from));
        } else {
            out_.append(in_.substr(tag.from, tag.attributesTo - tag.from));
            out_ += tag.selfClosing ? "/>" : ">";
        }
        if (!tag.end) nodes_ += tag.nodes();
    }

    // Where a raw-text element's content ends: at its own end tag, or at the end.
    std::size_t rawTextEnd(const std::string& name) {
        std::size_t p = pos_;
        while ((p = find("</", p)) != std::string_view::npos) {
            const std::size_t after = p + 2 + name.size();
            if (after <= in_.size() && lower(std::string(in_.substr(p + 2, name.size()))) == name &&
                (after == in_.size() || isTagSpace(in_[after]) || in_[after] == '/' || in_[after] == '>'))
                return p;
            p += 2;
        }
        return in_.size();
    }

    // Past a raw-text element's content and end tag.
    std::size_t afterRawText(const std::string& name) {
        const std::size_t end = rawTextEnd(name);
        if (end >= in_.size()) return in_.size();
        const std::size_t close = find('>', end);
        return close == std::string_view::npos ? in_.size() : close + 1;
    }

    static bool bounds(const Open& e, Scope scope) {
        switch (scope) {
        case Scope::Table: return e.name == "html" || e.name == "table" || e.name == "template";
        case Scope::Select: return e.name != "option" && e.name != "optgroup";
        case Scope::ListItem: return (e.flags & kScopeBound) || e.name == "ol" || e.name == "ul";
        case Scope::Button: return (e.flags & kScopeBound) || e.name == "button";
        case Scope::Default: return (e.flags & kScopeBound) != 0;
        }
        return true;
    }

    bool anyOpen(std::initializer_list<const char*> names) const {
        for (const char* n : names)
            if (auto it = openCount_.find(n); it != openCount_.end() && it->second > 0) return true;
        return false;
    }

    // The steps of a walk over the open elements or the formatting elements, counted when it ends.
    struct Steps {
        explicit Steps(MarkupBound& bound) : bound(bound) {}
        ~Steps() { bound.count(n); }
        Steps(const Steps&) = delete;
        Steps& operator=(const Steps&) = delete;
        MarkupBound& bound;
        std::size_t n = 0;
    };

    // The index of the nearest open element with one of the names, within the scope; -1 if none.
    int inScope(std::initializer_list<const char*> names, Scope scope) {
        if (!anyOpen(names)) return -1;
        Steps steps(*this);
        for (int i = top(); i >= 0; --i, ++steps.n) {
            const Open& e = open_[static_cast<std::size_t>(i)];
            for (const char* n : names)
                if (e.name == n) return i;
            if (bounds(e, scope)) return -1;
        }
        return -1;
    }
    int inScope(const std::string& name, Scope scope) {
        if (auto it = openCount_.find(name); it == openCount_.end() || it->second == 0) return -1;
        Steps steps(*this);
        for (int i = top(); i >= 0; --i, ++steps.n) {
            const Open& e = open_[static_cast<std::size_t>(i)];
            if (e.name == name) return i;
            if (bounds(e, scope)) return -1;
        }
        return -1;
    }
    bool inTable() { return inScope({"table"}, Scope::Table) >= 0; }

    // Closes the open elements down to index i (included); what was left out above them goes too.
    void popTo(int i) {
        if (i < 0) return;
        Steps steps(*this);
        while (top() >= i) {
            ++steps.n;
            const Open& e = open_.back();
            if (e.flags & kForeign) --foreignDepth_;
            if (e.name == "select") --selectDepth_;
            --openCount_[e.name];
            if ((e.flags & kMarker) && !markers_.empty()) {
                // The formatting elements opened inside a cell or the like end with it.
                const unsigned long long marker = markers_.back();
                markers_.pop_back();
                steps.n += formatting_.size();
                std::erase_if(formatting_, [&](const Formatting& f) { return f.serial > marker; });
            }
            open_.pop_back();
        }
        // Those no longer in the parser's list leave its stack with the element around them; the
        // others stay in the list, to be opened again.
        steps.n += 2 * formatting_.size() + dropped_.size();
        std::erase_if(formatting_, [&](const Formatting& f) { return !f.inList && f.openBelow > std::size_t(i); });
        for (Formatting& f : formatting_)
            if (f.openBelow > std::size_t(i)) f.onStack = false;
        for (const unsigned id : dropped_) droppedCount_[id] = 0;
        dropped_.clear();
    }

    unsigned nameId(const std::string& name) {
        const auto [it, added] = names_.try_emplace(name, static_cast<unsigned>(names_.size()));
        if (added) droppedCount_.push_back(0);
        return it->second;
    }

    unsigned long long lastMarker() const { return markers_.empty() ? 0 : markers_.back(); }

    // The parser opens again, each as a new element with its attributes, the formatting elements
    // of its list that a block closed: those after the last one still open (or the last marker).
    void reopenFormatting() {
        Steps steps(*this);
        for (auto it = formatting_.rbegin(); it != formatting_.rend() && it->serial > lastMarker(); ++it, ++steps.n) {
            if (!it->inList) continue;
            if (it->onStack) break;
            it->onStack = true;
            it->openBelow = open_.size();
            nodes_ += it->nodes;
        }
    }

    // An end tag (or a link's start tag) that closes a formatting element with elements opened
    // inside it still open: the parser moves them out of it and makes new elements for it and
    // for up to three formatting elements inside it. Then it leaves the list.
    void closeFormatting(int index) {
        count(formatting_.size());
        const Formatting& f = formatting_[static_cast<std::size_t>(index)];
        if (f.onStack && open_.size() > f.openBelow) {
            nodes_ += f.nodes;
            int inside = 0;
            for (std::size_t j = static_cast<std::size_t>(index) + 1; j < formatting_.size() && inside < 3; ++j)
                if (formatting_[j].inList) {
                    nodes_ += formatting_[j].nodes;
                    ++inside;
                }
        }
        formatting_.erase(formatting_.begin() + index);
    }

    // The nearest formatting element of that name (-1 if none).
    int findFormatting(const std::string& name) {
        Steps steps(*this);
        for (int i = static_cast<int>(formatting_.size()) - 1; i >= 0; --i, ++steps.n)
            if (formatting_[static_cast<std::size_t>(i)].name == name) return i;
        return -1;
    }

    // A start tag that opens an element: kept while the depth allows.
    void open(const Tag& tag) {
        if (depth() >= kMaxNesting || !dropped_.empty()) {
            // Left out, and its end tag with it.
            if (tag.flags & kFormatting) {
                endTags_[tag.name].push_back(false);
            } else {
                const unsigned id = nameId(tag.name);
                dropped_.push_back(id);
                ++droppedCount_[id];
            }
            return;
        }
        emit(tag);
        if (tag.flags & kFormatting) {
            // The parser's list keeps at most three alike (same name, same attributes) since the
            // last marker: the earliest leaves it. To tell, the parser compares the attributes
            // with those of each element of the same name there, name by name.
            const std::string_view attributes = tag.keptAttributes(in_);
            auto third = formatting_.rend();
            int alike = 0;
            Steps steps(*this);
            for (auto it = formatting_.rbegin(); it != formatting_.rend() && it->serial > lastMarker();
                 ++it, ++steps.n) {
                if (!it->inList || it->name != tag.name) continue;
                compared_ += tag.kept() * it->attributeCount;
                if (it->attributes == attributes && ++alike == 3) third = it;
            }
            if (third != formatting_.rend()) {
                third->inList = false;
                if (!third->onStack) formatting_.erase(std::next(third).base());
            }
            formatting_.push_back({tag.name, attributes, tag.kept(), tag.nodes(), ++serial_, open_.size()});
            endTags_[tag.name].push_back(true);
            return;
        }
        open_.push_back({tag.name, tag.flags});
        ++openCount_[tag.name];
        if (tag.flags & kForeign) ++foreignDepth_;
        if (tag.name == "select") ++selectDepth_;
        if (tag.flags & kMarker) markers_.push_back(serial_);
    }

    void startTag(const Tag& tag) {
        const std::string& n = tag.name;
        if (!structured()) {
            if (tag.flags & kRawText) pos_ = afterRawText(n);
            return;
        }
        if (n == "html" || n == "body" || n == "head" || n == "frameset") {
            emit(tag);
            return;
        }
        if (!dropped_.empty()) {
            // Inside elements left out: the parser never sees this one either, nor what it
            // would close.
            if ((tag.flags & kRawText) && !foreign())
                pos_ = afterRawText(n);
            else if (!(tag.flags & kVoid) && !(foreign() && tag.selfClosing) && n != "plaintext")
                open(tag);
            return;
        }
        if (selectDepth_ > 0 && !foreign()) {
            // In a list of options the parser takes only a few tags; it ignores the others.
            if (n == "select" || n == "input" || n == "keygen" || n == "textarea") {
                popTo(inScope(std::string("select"), Scope::Select));
                if (n == "select") {
                    emit(tag);
                    return;
                }
            } else if (n != "option" && n != "optgroup" && n != "script" && n != "template") {
                emit(tag);
                return;
            }
        }
        if (!foreign()) impliedEnds(tag);
        if ((tag.flags & kTablePart) && !inTable()) {
            emit(tag);
            return;
        }
        if (!foreign() && (!(tag.flags & kSpecial) || (tag.flags & kReopens))) reopenFormatting();
        if ((tag.flags & kRawText) && !foreign()) {
            if (depth() >= kMaxNesting) {
                pos_ = afterRawText(n);
                return;
            }
            const std::size_t end = rawTextEnd(n);
            emit(tag);
            out_.append(in_.substr(pos_, end - pos_));
            if (end > pos_) ++nodes_;
            pos_ = end;  // its end tag follows as markup of its own
            return;
        }
        if (n == "plaintext" && !foreign()) {
            if (depth() >= kMaxNesting) return;
            emit(tag);
            out_.append(in_.substr(pos_));
            if (pos_ < in_.size()) ++nodes_;
            pos_ = in_.size();
            return;
        }
        if ((tag.flags & kVoid) || (foreign() && tag.selfClosing)) {
            emit(tag);
            return;
        }
        open(tag);
    }

    // What a start tag closes before it opens.
    void impliedEnds(const Tag& tag) {
        const std::string& n = tag.name;
        if (tag.flags & kClosesP) popTo(inScope({"p"}, Scope::Button));
        if ((tag.flags & kHeading) && !open_.empty() && (open_.back().flags & kHeading)) popTo(top());
        if (n == "li" || n == "dd" || n == "dt") {
            Steps steps(*this);
            for (int i = top(); i >= 0; --i, ++steps.n) {
                const Open& e = open_[static_cast<std::size_t>(i)];
                if (n == "li" ? e.name == "li" : (e.name == "dd" || e.name == "dt")) {
                    popTo(i);
                    break;
                }
                if ((e.flags & kSpecial) && e.name != "address" && e.name != "div" && e.name != "p") break;
            }
            popTo(inScope({"p"}, Scope::Button));
        }
        if (n == "option" || n == "optgroup") {
            if (topIs("option")) popTo(top());
            if (n == "optgroup" && selectDepth_ > 0 && topIs("optgroup")) popTo(top());
        }
        if (n == "button") popTo(inScope({"button"}, Scope::Default));
        if (n == "a") {
            // An open link ends where the next one starts.
            if (const int i = findFormatting("a");
                i >= 0 && formatting_[static_cast<std::size_t>(i)].serial > lastMarker())
                closeFormatting(i);
        }
        // A table started right in a table (not in one of its cells) ends the one before.
        if (n == "table" && !open_.empty() && open_.back().name != "td" && open_.back().name != "th" &&
            (open_.back().name == "table" || (open_.back().flags & kTablePart)) && inTable())
            popTo(inScope({"table"}, Scope::Table));
        if ((tag.flags & kTablePart) && n != "caption" && n != "colgroup" && inTable()) {
            popTo(inScope({"td", "th"}, Scope::Table));
            if (n != "td" && n != "th") popTo(inScope({"tr"}, Scope::Table));
            if (n == "tbody" || n == "thead" || n == "tfoot") popTo(inScope({"tbody", "thead", "tfoot"}, Scope::Table));
        }
    }

    void endTag(const Tag& tag) {
        const std::string& n = tag.name;
        if (!structured()) return;
        // The end tag of an element that was left out goes with it.
        if (auto it = names_.find(n); it != names_.end() && droppedCount_[it->second] > 0) {
            while (!dropped_.empty()) {
                const unsigned id = dropped_.back();
                dropped_.pop_back();
                --droppedCount_[id];
                if (id == it->second) break;
            }
            return;
        }
        if ((tag.flags & kFormatting) && !foreign()) {
            auto& ends = endTags_[n];
            if (!ends.empty()) {
                const bool kept = ends.back();
                ends.pop_back();
                if (!kept) return;  // its start tag was left out
            }
            if (const int i = findFormatting(n); i >= 0) closeFormatting(i);
            emit(tag);
            return;
        }
        emit(tag);
        if (foreign()) {
            // In foreign content only the current element surely closes.
            if (topIs(n.c_str())) popTo(top());
            return;
        }
        if (n == "br") ++nodes_;  // the parser makes a line break of it
        if (n == "body" || n == "html" || n == "br") return;
        if (n == "p") {
            // Without a paragraph to close, the parser makes an empty one.
            const int i = inScope({"p"}, Scope::Button);
            if (i < 0) ++nodes_;
            popTo(i);
        } else if (n == "li") {
            popTo(inScope({"li"}, Scope::ListItem));
        } else if (tag.flags & kHeading) {
            popTo(inScope({"h1", "h2", "h3", "h4", "h5", "h6"}, Scope::Default));
        } else if (n == "form") {
            // The form ends; what was opened inside it stays open.
            if (const int i = inScope(n, Scope::Default); i >= 0) {
                open_.erase(open_.begin() + i);
                --openCount_[n];
            }
        } else if (n == "table" || n == "tbody" || n == "thead" || n == "tfoot" || n == "tr" || n == "td" ||
                   n == "th" || n == "caption") {
            popTo(inScope(n, Scope::Table));
        } else if (n == "select") {
            popTo(inScope(n, Scope::Select));
        } else if (n == "option" || n == "optgroup") {
            if (topIs(n.c_str())) popTo(top());
        } else if (selectDepth_ > 0) {
            // Ignored in a list of options.
        } else if (tag.flags & kSpecial) {
            popTo(inScope(n, Scope::Default));
        } else {
            Steps steps(*this);
            for (int i = top(); i >= 0; --i, ++steps.n) {
                const Open& e = open_[static_cast<std::size_t>(i)];
                if (e.name == n) {
                    popTo(i);
                    break;
                }
                if (e.flags & kSpecial) break;
            }
        }
    }

    // The comparisons of attribute names the parser makes that take as long as making a node.
    static constexpr std::size_t kComparisonsPerNode = 64;

    std::string_view in_;
    bool textOnly_;
    PageReadBudget* budget_;  // may be null
    bool outOfTime_ = false;
    std::size_t pos_ = 0;
    std::size_t nodes_ = 0;     // of the parser's tree, as far as it can be told
    std::size_t compared_ = 0;  // attribute names the parser compares with others
    std::string out_;
    std::vector<Open> open_;                            // the open elements but the formatting ones
    std::unordered_map<std::string, int> openCount_;    // of each name in open_
    std::vector<Formatting> formatting_;                // at most kMaxNesting
    std::map<std::string, std::vector<bool>> endTags_;  // per formatting name: kept or left out, innermost last
    unsigned long long serial_ = 0;
    std::vector<unsigned long long> markers_;          // the serial at each open marker element
    std::unordered_map<std::string, unsigned> names_;  // of the elements left out, each numbered once
    std::vector<unsigned> dropped_;                    // elements left out (their names' numbers), innermost last
    std::vector<int> droppedCount_;                    // per name's number
    int foreignDepth_ = 0;
    int selectDepth_ = 0;
};

}  // namespace

std::string boundMarkup(std::string_view html) {
    return MarkupBound(html, false, nullptr).run();
}

std::optional<std::string> boundMarkup(std::string_view html, PageReadBudget& budget) {
    MarkupBound bound(html, false, &budget);
    std::string out = bound.run();
    if (bound.outOfTime()) return std::nullopt;
    return out;
}

std::string markupText(std::string_view html) {
    return MarkupBound(html, true, nullptr).run();
}

std::string markupText(std::string_view html, PageReadBudget& budget) {
    return MarkupBound(html, true, &budget).run();
}

}  // namespace platform::ui
