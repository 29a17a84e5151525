// libFuzzer target: any lines as steps of `tesmora shell`, run against the application on the
// simulated phone (or tablet) as a script would run them: each is split into words, checked,
// and done or refused with one error. The application is started again when a step ended it,
// and every few hundred inputs. Waits are kept short (the virtual clock still jumps them).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Paths.h"
#include "shell/AppHost.h"
#include "shell/Options.h"
#include "shell/ShellSession.h"

namespace {

std::unique_ptr<tesmora::shell::AppHost> gHost;
int gInputs = 0;
bool gTablet = false;

void launch() {
    gHost.reset();
    gHost = std::make_unique<tesmora::shell::AppHost>(gTablet, true);
    (void)gHost->launch();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TESMORA_LOG", "quiet", 1);
    platform::setHostTimeZone("UTC");
    unsetenv("TESMORA_CAMERA");
    tesmora::shell::Options options;
    options.dataDir = makeFuzzFolder("shell").string();
    if (tesmora::shell::AppHost::useDataFolder(options)) std::abort();
    launch();
    // The application ends at exit before the platform's objects it uses, which were made after
    // gHost and so would go before it.
    std::atexit([] { gHost.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    if (++gInputs % 300 == 0 || !gHost->isRunning()) {
        gTablet = !gTablet;
        launch();
    }
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out, err;
    tesmora::shell::ShellSession session(*gHost, out, err, true);
    std::string line;
    for (int steps = 0; steps < 16 && std::getline(in, line); ++steps) {
        std::vector<std::string> words;
        std::string error;
        if (tesmora::shell::splitWords(line, words, &error) && !words.empty() && words[0] == "wait") line = "wait 1";
        session.step(line);
        if (session.quitRequested() || !gHost->isRunning()) break;
    }
    return 0;
}
