// The main of a fuzz target built without the fuzzer: runs the target over the inputs it is given
// (files, or folders whose files are each one input, in name order), as the fuzzer runs a corpus
// again, so that the normal build compiles every target and its checks run on its seed inputs.
// A check that fails ends the program as it ends a fuzzer's run (abort or trap). The target's
// files go into a folder of this run (TMPDIR), removed at exit. No input at all is a failure:
// a folder of seeds that went missing is not a clean run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" [[gnu::weak]] int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::string gFolder;

// At exit, after what the target ends then (it registers that later): the application of the
// shell steps writes its settings as it ends.
void removeFolder() {
    std::error_code ignored;
    fs::remove_all(gFolder, ignored);
}

std::vector<fs::path> inputsOf(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path given = argv[i];
        if (!fs::is_directory(given)) {
            inputs.push_back(given);
            continue;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(given))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INPUT-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    gFolder = (fs::temp_directory_path() / "tesmora-replay-XXXXXX").string();
    if (!mkdtemp(gFolder.data())) {
        std::perror("replay: no temporary folder");
        return 1;
    }
    std::atexit(removeFolder);
    setenv("TMPDIR", gFolder.c_str(), 1);
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    const std::vector<fs::path> inputs = inputsOf(argc, argv);
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
            return 1;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // In a block of its own size, as the fuzzer gives it, so that a read past its end is caught
        // under AddressSanitizer.
        const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
