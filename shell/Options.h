#pragma once
// Command-line options of the tesmora program.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tesmora::shell {

struct Options {
    std::string device = "phone";            // "phone" or "tablet"
    std::string dataDir;                     // empty: XDG folders
    std::string cloudDir;                    // empty: the device has no cloud account
    std::string command;                     // the first word that is not an option
    std::vector<std::string> arguments;      // the words after it that are not the program's options
    std::set<std::size_t> literalArguments;  // indexes of the arguments that came after "--"
    bool help = false;
    bool version = false;

    // Whether an argument is an option of the command: it starts with "-" and came before "--".
    bool isOptionArgument(std::size_t i) const {
        return i < arguments.size() && !literalArguments.count(i) && arguments[i].size() > 1 && arguments[i][0] == '-';
    }
};

struct ParseOutcome {
    std::optional<Options> options;
    std::string error;  // one line when options is empty
};

// Reads argv: the program's options anywhere up to "--"; TESMORA_HOME stands for --data and
// TESMORA_CLOUD for --cloud when the option is absent.
ParseOutcome parseOptions(const std::vector<std::string>& args, const char* envHome, const char* envCloud = nullptr);

std::string usageText();

}  // namespace tesmora::shell
