/*
 * Gets the result's warning from repairWarningOf and, when there is one, shows an alert built from
 * its title, message and button.
 */
#include "core/RepairWarning.h"

#include "platform/ui/Dialogs.h"

namespace tesmora {

bool showRepairWarning(const ParseResult& result) {
    const auto& warning = repairWarningOf(result);
    if (!warning) return false;
    platform::ui::AlertView::make(warning->title, warning->message, nullptr, warning->button)->show();
    return true;
}

}  // namespace tesmora
