/*
 * Holds one in-process clipboard, either text or PNG bytes, never both, under one mutex.
 * changeCount_ counts writes so callers can tell the content was replaced.
 */
#include "platform/foundation/Pasteboard.h"

namespace platform {

Pasteboard& Pasteboard::general() {
    static Pasteboard p;
    return p;
}

void Pasteboard::setString(const std::string& s) {
    std::lock_guard lock(mutex_);
    string_ = s;
    image_.reset();
    // Rises on every set and clear, even one that leaves the content equal.
    ++changeCount_;
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard lock(mutex_);
    return string_;
}

void Pasteboard::setImageData(const std::vector<uint8_t>& png) {
    std::lock_guard lock(mutex_);
    image_ = png;
    string_.reset();
    ++changeCount_;
}

std::optional<std::vector<uint8_t>> Pasteboard::imageData() const {
    std::lock_guard lock(mutex_);
    return image_;
}

void Pasteboard::clear() {
    std::lock_guard lock(mutex_);
    string_.reset();
    image_.reset();
    ++changeCount_;
}

int Pasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

}  // namespace platform
