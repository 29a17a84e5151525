#include "shell/Commands.h"

namespace tesmora::shell {

std::string commandsHelp() {
    return "\ncommands:\n"
           "  (none yet)\n";
}

int runCommand(const Options& o, std::ostream&, std::ostream& err) {
    err << "tesmora: unknown command '" << o.command << "' (see tesmora --help)\n";
    return 2;
}

} // namespace tesmora::shell
