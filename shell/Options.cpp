/*
 * Parses the program's command line. Options from a fixed table are recognized anywhere before
 * "--", written "--name value" or "--name=value". The first other word is the command, later words
 * are its arguments, and the indexes of those after "--" are recorded. Environment values seed
 * dataDir and cloudDir, and an option read later overrides them. An error comes back as one line
 * in a ParseOutcome with no Options.
 */
#include "shell/Options.h"

namespace tesmora::shell {

namespace {

// The options of the program itself: read before or after the command, up to "--".
struct GlobalOption {
    const char* name;
    bool takesValue;
};
// takesValue marks the options that consume a value; only those accept the "=" form.
constexpr GlobalOption kGlobalOptions[] = {
    {"--device", true}, {"--data", true}, {"--cloud", true}, {"--help", false}, {"-h", false}, {"--version", false},
};

// Returns the matching entry or null; for "--data=x" it sets inlineValue to "x" and hasInline,
// while "--help=x" matches nothing because flags take no inline value. rfind at position 0 tests
// for a prefix.
const GlobalOption* globalOption(const std::string& word, std::string* inlineValue, bool* hasInline) {
    *hasInline = false;
    for (const auto& option : kGlobalOptions) {
        const std::string name = option.name;
        if (word == name) return &option;
        if (option.takesValue && word.rfind(name + "=", 0) == 0) {
            *inlineValue = word.substr(name.size() + 1);
            *hasInline = true;
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

ParseOutcome parseOptions(const std::vector<std::string>& args, const char* envHome, const char* envCloud) {
    Options o;
    // An empty environment value counts as absent, unlike "--data=", which is rejected below.
    if (envHome && *envHome) o.dataDir = envHome;
    if (envCloud && *envCloud) o.cloudDir = envCloud;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool hasInline = false;
        const GlobalOption* option = optionsEnded ? nullptr : globalOption(a, &value, &hasInline);
        if (option) {
            const std::string name = option->name;
            // A separate value word is consumed by advancing i, so "--data dir cmd" takes "dir"
            // even if it started with "-"; a value option as the last word is an error.
            if (option->takesValue && !hasInline) {
                if (i + 1 >= args.size()) return {std::nullopt, "option " + name + " needs a value"};
                value = args[++i];
            }
            if (name == "--help" || name == "-h") {
                o.help = true;
            } else if (name == "--version") {
                o.version = true;
            } else if (name == "--device") {
                if (value != "phone" && value != "tablet")
                    return {std::nullopt, "unknown device '" + value + "' (use phone or tablet)"};
                o.device = value;
            } else if (name == "--data") {
                if (value.empty()) return {std::nullopt, "option --data needs a folder"};
                o.dataDir = value;
            } else if (name == "--cloud") {
                if (value.empty()) return {std::nullopt, "option --cloud needs a folder"};
                o.cloudDir = value;
            }
            continue;
        }
        // Once the command is set, every word that is no global option goes to arguments unparsed,
        // including ones starting with "-".
        if (o.command.empty()) {
            // Before the command every word that starts with "-" must be an option of the program.
            if (!optionsEnded && a.size() > 1 && a[0] == '-') return {std::nullopt, "unknown option '" + a + "'"};
            o.command = a;
            continue;
        }
        // After the command: the command's own words and options (it reads them itself); after
        // "--" they are taken as they are.
        o.arguments.push_back(a);
        // The index of the argument just pushed, which isOptionArgument reads so that the command
        // takes that word literally.
        if (optionsEnded) o.literalArguments.insert(o.arguments.size() - 1);
    }
    return {o, {}};
}

std::string usageText() {
    return "usage: tesmora [--device phone|tablet] [--data DIR] [--cloud DIR] COMMAND [ARGS...]\n"
           "\n"
           "Reads and makes QR Code, Data Matrix and Aztec symbols on a simulated phone or tablet.\n"
           "\n"
           "options (before or after the command; -- ends them):\n"
           "  --device phone|tablet  the simulated device (default: phone)\n"
           "  --data DIR             keep the history, settings and files in DIR\n"
           "                         (default: $TESMORA_HOME, else the XDG folders)\n"
           "  --cloud DIR            the device has a cloud account whose container is DIR: data\n"
           "                         folders that share it share their history once the cloud\n"
           "                         switch is on in the settings (default: $TESMORA_CLOUD)\n"
           "  --help                 show this text (with create: the kinds and their fields)\n"
           "  --version              show the version\n"
           "\n"
           "environment:\n"
           "  TESMORA_HOME           the data folder when --data is not given\n"
           "  TESMORA_CLOUD          the cloud container when --cloud is not given\n"
           "  TESMORA_CAMERA         what the back camera sees: a V4L2 device (/dev/videoN), a .y4m\n"
           "                         file, or pictures separated by ':'\n"
           "  TESMORA_RESOURCES      the folder of the application's resources (default: beside\n"
           "                         the program, ../share/tesmora)\n"
           "  XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME\n"
           "                         where the history, the settings and the cache are kept\n"
           "                         without a data folder\n"
           "  XDG_RUNTIME_DIR        where the running shell listens for `tesmora open` (else the\n"
           "                         data folder's run/ folder)\n";
}

}  // namespace tesmora::shell
