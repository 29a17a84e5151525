#pragma once
// The general pasteboard: text or image bytes (PNG).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Pasteboard {
public:
    static Pasteboard& general();
    // Each setter replaces the whole content.
    void setString(const std::string& s);
    std::optional<std::string> string() const;
    void setImageData(const std::vector<uint8_t>& png);
    std::optional<std::vector<uint8_t>> imageData() const;
    void clear();
    int changeCount() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> string_;
    std::optional<std::vector<uint8_t>> image_;
    int changeCount_ = 0;
};

}  // namespace platform
