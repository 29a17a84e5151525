#pragma once
// Shows the warning of a contact or event card that the parser had to repair: the screen that
// parsed the text calls this with the result, and the alert appears at once with its one button,
// nothing waiting for the answer.
#include "parsing/CodeParser.h"

namespace tesmora {

// True when the result carried a warning (which is then shown).
bool showRepairWarning(const ParseResult& result);

}  // namespace tesmora
