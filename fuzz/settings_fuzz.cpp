// libFuzzer target: any bytes as the settings file (defaults.json) and as the secrets file
// (secrets.json) of a configuration folder, read as the program reads them at start and again
// before each write. A damaged file is moved aside; nothing may crash, hang or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"

namespace {

namespace fs = std::filesystem;
fs::path gFolder;

void writeBytes(const fs::path& file, const uint8_t* data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TESMORA_LOG", "quiet", 1);
    gFolder = makeFuzzFolder("settings");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    std::error_code ec;
    fs::remove_all(gFolder / "config", ec);
    fs::create_directory(gFolder / "config", ec);
    const fs::path defaultsFile = gFolder / "config" / "defaults.json";
    const fs::path secretsFile = gFolder / "config" / "secrets.json";

    // The defaults: every typed reading of every key, as the screens read them.
    writeBytes(defaultsFile, data, size);
    {
        platform::UserDefaults defaults(defaultsFile);
        for (const auto& [key, value] : defaults.persistentValues()) {
            (void)defaults.stringForKey(key);
            (void)defaults.integerForKey(key);
            (void)defaults.doubleForKey(key);
            (void)defaults.boolForKey(key);
            (void)defaults.dataForKey(key);
            (void)defaults.dateForKey(key);
            (void)defaults.arrayForKey(key);
            (void)defaults.dictionaryForKey(key);
            (void)value.asString();
        }
        // A write reads the file again and merges (here: one that is whole by then).
        if (size % 7 == 0) {
            writeBytes(defaultsFile, data, size);
            defaults.incrementInteger("launch_count");
        }
    }

    // The secrets: read, then a write that reads the file again first.
    writeBytes(secretsFile, data, size);
    {
        platform::SecretStore secrets(secretsFile);
        (void)secrets.get("safeBrowsingAPIKey");
        if (size % 5 == 0) {
            writeBytes(secretsFile, data, size);
            (void)secrets.set("token", "value");
        }
    }
    return 0;
}
