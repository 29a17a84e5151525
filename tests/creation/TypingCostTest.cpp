// Typing costs what the typed characters cost, however long the text already is. Told without a
// clock by the bytes the program allocates while the characters are typed: a copy of the whole
// text per character (in the field or in the screen that watches it) makes them grow with the
// square of the characters typed, so that twice the characters take four times the bytes; typing
// that does not copy the text takes twice the bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/creation/CreateTestSupport.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gAllocated{0};

void* allocate(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocated.fetch_add(n, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every allocation of this test program goes through these while the test counts (each form
// that allocates is here, and each that frees, so that none is paired with another's).
void* operator new(std::size_t n) {
    return allocate(n);
}
void* operator new[](std::size_t n) {
    return allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& nothrow) noexcept {
    return operator new(n, nothrow);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace tesmora::test {
namespace {

using T = CodeContentType;

class TypingCostTest : public PhoneEditorTest {
protected:
    // The bytes allocated while n characters are typed into the entry of a new editor of the kind.
    std::size_t bytesToType(T kind, const std::string& entry, std::size_t n) {
        open(kind);
        const std::string typed(n, 'a');
        gAllocated = 0;
        gCounting = true;
        const bool done = static_cast<bool>(driver.typeText(entry, typed));
        gCounting = false;
        EXPECT_TRUE(done) << driver.render();
        return gAllocated;
    }
};

TEST_F(TypingCostTest, TwiceTheCharactersTakeTwiceTheWork) {
    struct Case {
        T kind;
        const char* entry;
    };
    const Case cases[] = {
        {T::URL, "URL"},           // a text view
        {T::PhoneCall, "Phone"},   // a text field the form watches
        {T::WiFiNetwork, "SSID"},  // the same, beside another field
        {T::WiFiNetwork, "Password"},
    };
    const std::size_t n = 4000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::size_t once = bytesToType(c.kind, c.entry, n);
        const std::size_t twice = bytesToType(c.kind, c.entry, 2 * n);
        ASSERT_GT(once, 0u);
        EXPECT_LT(static_cast<double>(twice) / static_cast<double>(once), 3.0) << once << " then " << twice;
    }
}

}  // namespace
}  // namespace tesmora::test
