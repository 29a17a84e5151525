/*
 * Test helpers that reach outside the process: a temporary folder made with mkdtemp and removed
 * recursively, and shell commands run through popen whose standard output is collected. The
 * barcode and PDF helpers build their command lines from shellQuoted paths and pass them to
 * runCommand, so a path with spaces or quotes stays one argument.
 */
#include "tests/support/TestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tesmora::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tesmora-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so path_ takes the name it chose.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

CommandRun runCommand(const std::string& command) {
    CommandRun r;
    FILE* pipe = popen(command.c_str(), "r");
    // When the shell cannot be started, the result keeps status -1 and empty output.
    if (!pipe) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string shellQuoted(const std::string& word) {
    std::string out = "'";
    // Each quote closes the quoted run, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

OutsideReadings readWithOutsideReaders(const std::filesystem::path& picture) {
    OutsideReadings r;
    r.zxing = runCommand("ZXingReader -bytes " + shellQuoted(picture) + " 2>/dev/null").out;
    // Binary: the bytes as the symbol holds them, with no guess at their character set.
    r.zbar = runCommand("zbarimg --raw -q -Sbinary " + shellQuoted(picture) + " 2>/dev/null").out;
    return r;
}

std::filesystem::path rasterizePdf(const std::filesystem::path& pdf, int dpi) {
    const std::filesystem::path stem = pdf.parent_path() / (pdf.stem().string() + "-" + std::to_string(dpi));
    const CommandRun run = runCommand("pdftoppm -r " + std::to_string(dpi) + " -png -singlefile " + shellQuoted(pdf) +
                                      " " + shellQuoted(stem) + " 2>&1");
    std::filesystem::path png = stem;
    png += ".png";
    std::error_code ec;
    // The tool's own messages go to the unused output; only its exit status and the file it should
    // have written decide. For a.pdf at 150 dpi that file is a-150.png beside it.
    if (run.status != 0 || !std::filesystem::exists(png, ec)) return {};
    return png;
}

}  // namespace tesmora::test
