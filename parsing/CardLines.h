#pragma once
// The property lines of a card or event text, read by hand: the shapes of lines that the vCard
// and VEVENT readers look for, matched over the lines of the text as their regular expressions
// (case-insensitive, "^" and "$" at line ends) match them, group for group.
//
// The hand reading covers texts written in ASCII without vertical tab, form feed or carriage
// return, where a line is what a line feed ends and letters differ from each other only in case.
// Other texts (plain() is false) are left to the regular expressions: case folding lets some
// characters outside ASCII stand for ASCII letters of a property name, and the expressions end
// lines at more characters than the line feed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/TextPattern.h"

namespace tesmora::vcard {

// What follows the colon of a property line.
enum class ValueShape {
    Rest,          // (.*)$
    RestNonEmpty,  // (.+)$
    Name,          // ([^;\n]*);([^;\n]*);?([^;\n]*)?;?([^;\n]*)?;?(.*)?$
    Organisation,  // ([^;\n]*);?([^;\n]*)?$
    Address,       // ([^;\n]*);([^;\n]*);([^;\n]*);([^;\n]*);([^;\n]*);([^;\n]*);(.*)
    Date,          // ([0-9]{8})(Z)?$
    DateTime,      // ([0-9]{8})T([0-9]{6})(Z)?$
};

// ^(group prefix)?NAME(;parameters)?:VALUE, the parts in brackets only where the shape has them.
// Groups are numbered as in the pattern: the prefix (when the shape has it), the parameters
// (when it has them), then the value's groups.
struct LineShape {
    bool groupPrefix = false;             // ([a-zA-Z0-9]+\.)?
    std::vector<std::string_view> names;  // alternatives, tried in order (lower case)
    bool parameters = true;               // (;[^:\n]+)?
    ValueShape value = ValueShape::Rest;
};

class CardLines {
public:
    explicit CardLines(std::string_view text);

    // Whether the hand reading covers the text (see above).
    bool plain() const { return plain_; }

    // The first match of the shape, and every match (one per line at most), in text order.
    std::optional<MatchGroups> first(const LineShape& shape) const;
    std::vector<MatchGroups> every(const LineShape& shape) const;

    // ^X-([a-z-]+)(;[^:\n]+)?:(.*)$ with the group prefix: every match.
    std::vector<MatchGroups> extensions() const;
    // ^X-SOCIALPROFILE;type=([^:\n]+):(x-apple:)?(.*)$: every match.
    std::vector<MatchGroups> socialProfiles() const;
    // The first of ^X-ABShowAs:COMPANY$.
    bool companyCard() const;
    // ^PREFIX X-A?B?Label:([^\n]+) for a group prefix (letters and digits, then a dot).
    std::optional<MatchGroups> groupLabel(std::string_view prefix) const;
    // BDAY;?[^:\n]*:([0-9-]{10}) anywhere: the first match.
    std::optional<MatchGroups> birthday() const;
    // ([a-zA-Z0-9]+\.)?(X-ANNIVERSARY|X-ABDATE);?[^:\n]*:([0-9-]{10}) anywhere: every match.
    std::vector<MatchGroups> dates() const;
    // ^(PHOTO|LOGO|X-MS-CARDPICTURE)[^:]+(BASE64|ENCODING=b)(;[^:\n]*)?:([a-zA-Z0-9/+=]+)$
    std::optional<MatchGroups> inlinePhoto() const;
    // ^(PHOTO|LOGO|X-MS-CARDPICTURE);[^:\n]*VALUE=(uri|url)\b[^:\n]*:(.+)$
    std::optional<MatchGroups> photoAddress() const;

private:
    struct Line {
        std::size_t start;
        std::size_t end;  // the line feed's position, or the text's end
    };
    std::string_view lineText(const Line& line) const { return text_.substr(line.start, line.end - line.start); }
    std::optional<MatchGroups> matchLine(const Line& line, const LineShape& shape) const;

    std::string_view text_;
    std::vector<Line> lines_;
    bool plain_ = true;
};

// Whether a text is plain in the sense above.
bool isPlainCardText(std::string_view text);

// For a text wholly in ASCII, the blocks from BEGIN:... to END:... that the classification looks
// for (words in lower case: "begin:vcard", "end:vcard"):
// - firstBlock: BEGIN:VCARD.*?END:VCARD as it is found case-insensitively with "." matching line
//   ends too: the first such block, or nothing;
// - blockOnOneLine: BEGIN:VCARD.*?END:VCARD$ with "^" and "$" at line ends and "." not matching
//   them: whether a block stands on one line and ends it.
bool isAsciiText(std::string_view text);
std::optional<std::string_view> firstBlock(std::string_view text, std::string_view begin, std::string_view end);
bool blockOnOneLine(std::string_view text, std::string_view begin, std::string_view end);

// The first "KEY=value" of a recurrence rule, as \bKEY=([^;\n]*) finds it (key: letters, digits
// and "-"), for a plain text: nullopt when there is none.
std::optional<std::string> ruleValue(std::string_view rule, std::string_view key);

}  // namespace tesmora::vcard
