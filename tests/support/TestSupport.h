#pragma once
// Helpers shared by the test programs: a temporary data folder per test.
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

}  // namespace tesmora::test
