#pragma once
// Helpers shared by the test programs: a temporary data folder per test, and shell commands run
// for their output.
#include <filesystem>
#include <string>

namespace tesmora::test {

// A fresh folder under the system's temporary folder, removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// What a shell command printed on its standard output, and its exit status (-1 when it could not
// be started or did not exit).
struct CommandRun {
    int status = -1;
    std::string out;
};
// Runs a command line with /bin/sh and waits for it.
CommandRun runCommand(const std::string& command);
// A word (a path, say) as one word of a /bin/sh command line, whatever it holds.
std::string shellQuoted(const std::string& word);

// What the barcode readers of other makers read in a picture file, byte for byte: ZXingReader
// (zxing-cpp-tools) and zbarimg (zbar-tools); empty when one reads nothing.
struct OutsideReadings {
    std::string zxing;
    std::string zbar;
};
OutsideReadings readWithOutsideReaders(const std::filesystem::path& picture);

// The one page of a PDF file as a PNG file rasterised at `dpi` (poppler-utils' pdftoppm), written
// beside it as "<stem>-<dpi>.png"; an empty path when it cannot be made.
std::filesystem::path rasterizePdf(const std::filesystem::path& pdf, int dpi);

}  // namespace tesmora::test
