#pragma once
// Work whose outcome the user sees on screen a moment after it ends (a safety check's warning, a
// card the browser downloaded), counted while it is under way, so that a program that prints the
// screen can wait until none is left.
#include <atomic>
#include <memory>

namespace tesmora {

class UnderWayCount {
public:
    // Counts one piece of work for as long as the token (or a copy of it) lives.
    std::shared_ptr<void> begin() {
        ++count_;
        return std::make_shared<Token>(count_);
    }
    int count() const { return count_.load(); }

private:
    struct Token {
        explicit Token(std::atomic<int>& c) : count(c) {}
        ~Token() { --count; }
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        std::atomic<int>& count;
    };
    std::atomic<int> count_{0};
};

}  // namespace tesmora
