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

}  // namespace tesmora::test
