#pragma once
// Small text helpers shared by the texts the create screens write (contact cards, events and the
// editors' payloads): line ends, card-value escaping, numbers and dates independent of the
// process's locale.
#include <string>
#include <string_view>

namespace tesmora {

// Every carriage return with its line feed, and every lone carriage return, as one line feed.
std::string withLineFeeds(std::string_view text);

// Every character that ends a line for the readers of cards and events (CR LF, CR, LF, vertical
// tab, form feed, U+0085, U+2028, U+2029) as one line feed.
std::string withAnyLineBreakAsLineFeed(std::string_view text);

// Every line end (CR LF, lone CR, lone LF) as one carriage return and line feed; a text that
// already holds CR LF keeps exactly one CR before each LF.
std::string withCRLF(std::string_view text);

// Every backslash doubled, so that the readers, which take "\n" for a line break and two
// backslashes for one, give back exactly the text that was typed.
std::string withBackslashesEscaped(std::string_view text);

// The escaping of a value in a contact card or event line: every backslash doubled, then ":",
// ",", ";" get a backslash and every line break becomes the two characters "\n". The reader gives
// back the value as it was, backslashes included ("C:\new" stays five characters).
std::string escapeForVCard(std::string_view value);

// A real number with six digits after the point ("%f" in the C locale, whatever the process's
// locale): 48.858 gives "48.858000", -0.5 gives "-0.500000".
std::string fixedSixDecimals(double value);

}  // namespace tesmora
