// The tesmora program: hosts the application on a simulated phone or tablet.
#include <cstdlib>
#include <iostream>

#include "platform/foundation/LargePages.h"
#include "platform/foundation/RunLoop.h"
#include "shell/AppHost.h"
#include "shell/Commands.h"
#include "shell/Options.h"
#include "shell/StandardOutput.h"

namespace {

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = tesmora::shell::parseOptions(args, std::getenv("TESMORA_HOME"), std::getenv("TESMORA_CLOUD"));
    if (!parsed.options) {
        std::cerr << "tesmora: " << tesmora::shell::displayText(parsed.error) << " (see tesmora --help)\n";
        return 2;
    }
    const auto& o = *parsed.options;
    if (o.help) {
        std::cout << tesmora::shell::helpText(o);
        return 0;
    }
    if (o.version) {
        std::cout << "tesmora " << TESMORA_VERSION << "\n";
        return 0;
    }
    if (o.command.empty()) {
        std::cerr << "tesmora: no command given (see tesmora --help)\n";
        return 2;
    }
    return tesmora::shell::runCommand(o, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    // A decode makes and drops pictures of a few hundred kilobytes to a few megabytes, pass after
    // pass: they come from the heap and stay there when freed, for the next pass to reuse.
    platform::keepHeapForReuse();
    tesmora::shell::keepOutputFailures();
    int status = run(argc, argv);
    // As the core utilities do: what could not be written fails the run, whatever else it did.
    if (!tesmora::shell::outputWritten(std::cout)) {
        if (auto failure = tesmora::shell::unreportedOutputFailure()) std::cerr << "tesmora: " << *failure << "\n";
        if (status == 0) status = 1;
    }
    // Work abandoned as the application ended (a page still being read) may still run and use
    // the process's static objects: the program ends here, without taking them down under it.
    if (platform::RunLoop::abandonedWorkRunning()) {
        std::cerr.flush();
        std::_Exit(status);
    }
    return status;
}
