#include "shell/Commands.h"

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "app/TesmoraAppDelegateLaunch.h"
#include "platform/foundation/Paths.h"
#include "shell/AppHost.h"
#include "shell/ShellSession.h"
#include "shell/UrlChannel.h"

namespace tesmora::shell {

namespace {

constexpr const char* kNobodyListens = "no running tesmora listens for this data folder";

void printScreen(std::ostream& out, std::string screen) {
    if (!screen.empty() && screen.back() != '\n') screen += '\n';
    out << screen;
}

std::filesystem::path socketPathForDataFolder() {
    return urlSocketPath(platform::Paths::dataFolder());
}

int decodeCommand(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.arguments.empty()) {
        err << "tesmora: decode needs at least one photo (see tesmora --help)\n";
        return 2;
    }
    for (const auto& a : o.arguments) {
        if (auto e = checkImageFile(a)) {
            err << "tesmora: " << *e << "\n";
            return 2;
        }
    }
    if (auto e = AppHost::useDataFolder(o)) {
        err << "tesmora: " << *e << "\n";
        return 2;
    }
    AppHost host(o.device == "tablet", true);
    if (auto e = host.launch()) err << "tesmora: " << *e << "\n";
    int status = 0;
    for (const auto& photo : o.arguments) {
        if (o.arguments.size() > 1) out << "── " << photo << "\n";
        PhotoOutcome r = host.decodePhoto(photo);
        printScreen(out, r.screen);
        out.flush();
        if (r.kind == PhotoOutcome::NoCode) {
            err << "tesmora: " << photo << ": " << r.message << "\n";
            status = 1;
        } else if (r.kind == PhotoOutcome::Failed) {
            err << "tesmora: " << photo << ": " << r.message << "\n";
            status = 1;
        }
    }
    host.terminate();
    return status;
}

int openCommand(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.arguments.size() != 1 || o.arguments[0].empty()) {
        err << "tesmora: open needs one URL (see tesmora --help)\n";
        return 2;
    }
    const std::string& url = o.arguments[0];
    if (url.find('\n') != std::string::npos || url.find('\r') != std::string::npos) {
        err << "tesmora: a URL cannot hold a line break\n";
        return 2;
    }
    if (auto e = AppHost::useDataFolder(o)) {
        err << "tesmora: " << *e << "\n";
        return 2;
    }
    std::string error;
    if (sendUrl(socketPathForDataFolder(), url, &error)) {
        out << "sent the URL to the running tesmora\n";
        return 0;
    }
    if (error != kNobodyListens) {
        err << "tesmora: " << error << "\n";
        return 1;
    }
    AppHost host(o.device == "tablet", true);
    if (auto e = host.launch(launchOptionsForURL(url))) err << "tesmora: " << *e << "\n";
    printScreen(out, host.screen());
    host.terminate();
    return 0;
}

int shellCommand(const Options& o, std::ostream& out, std::ostream& err) {
    std::string script;
    for (std::size_t i = 0; i < o.arguments.size(); ++i) {
        const std::string& a = o.arguments[i];
        if (a == "--script" && i + 1 < o.arguments.size() && script.empty()) {
            script = o.arguments[++i];
        } else if (a.rfind("--script=", 0) == 0 && a.size() > 9 && script.empty()) {
            script = a.substr(9);
        } else if (a == "--script") {
            err << "tesmora: option --script needs a file\n";
            return 2;
        } else {
            err << "tesmora: shell: unexpected argument '" << a << "' (see tesmora --help)\n";
            return 2;
        }
    }
    std::ifstream file;
    if (!script.empty()) {
        file.open(script);
        if (!file) {
            err << "tesmora: cannot read the script " << script << "\n";
            return 2;
        }
    }
    if (auto e = AppHost::useDataFolder(o)) {
        err << "tesmora: " << *e << "\n";
        return 2;
    }
    const bool interactive = script.empty() && ::isatty(STDIN_FILENO);

    AppHost host(o.device == "tablet", false);
    ShellSession session(host, out, err, !interactive);
    UrlChannelServer server([&session](const std::string& url) { session.urlArrived(url); });
    std::string error;
    if (!server.listen(socketPathForDataFolder(), &error)) {
        err << "tesmora: " << error << "\n";
        return 1;
    }
    if (auto e = host.launch()) err << "tesmora: " << *e << "\n";
    if (interactive) out << "tesmora shell: type help for the steps, quit to end.\n";
    printScreen(out, host.screen());
    out.flush();
    if (script.empty())
        session.run(std::cin, interactive ? "tesmora> " : "");
    else
        session.run(file, "");
    server.stop();
    if (interactive) return 0;
    return session.failedSteps() > 0 ? 1 : 0;
}

}  // namespace

std::string commandsHelp() {
    return "\ncommands:\n"
           "  decode PHOTO...     read the code in each photo through the Scan screen's photo albums,\n"
           "                      keep it in the history and print the screen that shows it\n"
           "                      (exit 1 when a photo holds no code, 2 for a file that is no picture)\n"
           "  open URL            hand a URL to the tesmora running with the same data folder, or\n"
           "                      start with it and print the screen\n"
           "  shell [--script FILE]\n"
           "                      use the application step by step, from the terminal, a script or\n"
           "                      standard input; URLs sent by `tesmora open` arrive meanwhile\n"
           "                      (a script exits 1 when one of its steps failed)\n"
           "\n" +
           shellStepsHelp();
}

int runCommand(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.command == "decode") return decodeCommand(o, out, err);
    if (o.command == "open") return openCommand(o, out, err);
    if (o.command == "shell") return shellCommand(o, out, err);
    err << "tesmora: unknown command '" << o.command << "' (see tesmora --help)\n";
    return 2;
}

}  // namespace tesmora::shell
