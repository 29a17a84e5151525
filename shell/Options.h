#pragma once
// Command-line options of the tesmora program.
#include <optional>
#include <string>
#include <vector>

namespace tesmora::shell {

struct Options {
    std::string device = "phone";        // "phone" or "tablet"
    std::string dataDir;                 // empty: XDG folders
    std::string command;                 // first word after the options
    std::vector<std::string> arguments;  // the rest
    bool help = false;
    bool version = false;
};

struct ParseOutcome {
    std::optional<Options> options;
    std::string error;  // one line when options is empty
};

// Reads argv; TESMORA_HOME stands for --data when the option is absent.
ParseOutcome parseOptions(const std::vector<std::string>& args, const char* envHome);

std::string usageText();

}  // namespace tesmora::shell
