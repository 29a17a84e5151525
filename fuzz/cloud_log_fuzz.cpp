// libFuzzer target: any bytes as a cloud log of another device, applied to a store of the
// application's own model as the import applies it. A log that cannot be read is an error with
// nothing of it kept; nothing may crash, hang or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzFolder.h"
#include "core/Code.h"
#include "platform/data/SQLiteStore.h"

namespace {

namespace fs = std::filesystem;
fs::path gFolder;
std::unique_ptr<platform::data::SQLiteStore> gStore;
int gApplied = 0;
int64_t gSequence = 0;

void openStore() {
    gStore.reset();
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(gFolder / (std::string("Fuzz.sqlite") + suffix), ec);
    auto store = platform::data::SQLiteStore::open(gFolder / "Fuzz.sqlite", tesmora::Code::model());
    if (!store) std::abort();
    gStore = std::move(*store);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TESMORA_LOG", "quiet", 1);
    gFolder = makeFuzzFolder("cloud");
    openStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    // A fresh store now and then keeps the runs alike (and the file small).
    if (++gApplied % 2000 == 0) openStore();
    const std::string log(reinterpret_cast<const char*>(data), size);
    // The same log applied twice changes nothing the second time.
    const auto sequence = ++gSequence;
    auto first = gStore->applyLog("fuzz-device", sequence, log);
    if (first) {
        auto again = gStore->applyLog("fuzz-device", sequence, log);
        if (!again || !again->inserted.empty()) std::abort();
    }
    (void)gStore->importedSequence("fuzz-device");
    return 0;
}
