#include "shell/Options.h"

namespace tesmora::shell {

ParseOutcome parseOptions(const std::vector<std::string>& args, const char* envHome) {
    Options o;
    if (envHome && *envHome) o.dataDir = envHome;
    size_t i = 0;
    auto needValue = [&](const std::string& name, std::string& out) -> std::optional<std::string> {
        if (i + 1 >= args.size()) return "option " + name + " needs a value";
        out = args[++i];
        return std::nullopt;
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--device" || a.rfind("--device=", 0) == 0) {
            std::string v;
            if (a == "--device") {
                if (auto e = needValue(a, v)) return {std::nullopt, *e};
            } else {
                v = a.substr(9);
            }
            if (v != "phone" && v != "tablet")
                return {std::nullopt, "unknown device '" + v + "' (use phone or tablet)"};
            o.device = v;
        } else if (a == "--data" || a.rfind("--data=", 0) == 0) {
            std::string v;
            if (a == "--data") {
                if (auto e = needValue(a, v)) return {std::nullopt, *e};
            } else {
                v = a.substr(7);
            }
            if (v.empty()) return {std::nullopt, "option --data needs a folder"};
            o.dataDir = v;
        } else if (a.size() > 1 && a[0] == '-' && o.command.empty()) {
            return {std::nullopt, "unknown option '" + a + "'"};
        } else {
            o.command = a;
            o.arguments.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
    }
    return {o, {}};
}

std::string usageText() {
    return "usage: tesmora [--device phone|tablet] [--data DIR] COMMAND [ARGS...]\n"
           "\n"
           "Reads and makes QR Code, Data Matrix and Aztec symbols on a simulated phone or tablet.\n"
           "\n"
           "options:\n"
           "  --device phone|tablet  the simulated device (default: phone)\n"
           "  --data DIR             keep the history, settings and files in DIR\n"
           "                         (default: $TESMORA_HOME, else the XDG folders)\n"
           "  --help                 show this text\n"
           "  --version              show the version\n";
}

}  // namespace tesmora::shell
