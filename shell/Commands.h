#pragma once
// The commands of the tesmora program.
#include <ostream>
#include <string>

#include "shell/Options.h"

namespace tesmora::shell {

// Runs o.command; returns the process exit code (2 for an unknown command).
int runCommand(const Options& o, std::ostream& out, std::ostream& err);

// The command list appended to the usage text.
std::string commandsHelp();

// What --help prints: the command's own help (create), else the usage and the commands.
std::string helpText(const Options& o);

}  // namespace tesmora::shell
