/*
 * Checks that bindWeak turns a shared pointer, a weak pointer or this into a callable that runs
 * the member only while the object is still owned by a shared pointer, without keeping it alive.
 */
#include <gtest/gtest.h>

#include "platform/ui/BindWeak.h"
#include "platform/ui/Controls.h"

namespace platform::ui::test {
namespace {

struct Target : std::enable_shared_from_this<Target> {
    std::vector<std::string> calls;
    void ping() { calls.push_back("ping"); }
    int add(int a, const std::string& b) {
        calls.push_back(std::to_string(a) + b);
        return a;
    }
    // peek is const, so its counter must be mutable; binding it shows const members are accepted.
    void peek() const { ++peeks; }
    mutable int peeks = 0;
    // Binding from this goes through enable_shared_from_this, so it can only reach an object that
    // a shared_ptr owns.
    std::function<void()> fromThis() { return bindWeak(this, &Target::ping); }
};

TEST(BindWeak, CallsTheMemberWhileTheTargetLivesAndNothingAfter) {
    auto t = std::make_shared<Target>();
    auto viaShared = bindWeak(t, &Target::ping);
    auto viaThis = t->fromThis();
    auto withArgs = bindWeak(std::weak_ptr<Target>(t), &Target::add, 7, std::string("x"));
    auto constMember = bindWeak(t, &Target::peek);
    viaShared();
    viaThis();
    withArgs();
    // The bound arguments are kept and reused, so two calls give two 7x entries.
    withArgs();
    constMember();
    EXPECT_EQ(t->calls, (std::vector<std::string>{"ping", "ping", "7x", "7x"}));
    EXPECT_EQ(t->peeks, 1);
    std::weak_ptr<Target> gone = t;
    t.reset();  // the bindings did not keep it alive
    EXPECT_TRUE(gone.expired());
    viaShared();
    viaThis();
    withArgs();
    constMember();  // no crash, no call
}

TEST(BindWeak, AnObjectNotOwnedByASharedPointerIsNeverCalled) {
    Target onStack;
    // No shared_ptr owns the stack object, so the binding made from this has nothing to lock and f
    // does nothing.
    auto f = onStack.fromThis();
    f();
    EXPECT_TRUE(onStack.calls.empty());
}

TEST(BindWeak, AControlDoesNotKeepItsTargetAlive) {
    auto button = std::make_shared<Button>();
    auto t = std::make_shared<Target>();
    button->addTarget(bindWeak(t, &Target::ping), ControlEvent::TouchUpInside);
    button->userTap();
    EXPECT_EQ(t->calls.size(), 1u);
    std::weak_ptr<Target> gone = t;
    t.reset();
    EXPECT_TRUE(gone.expired());
    // The button still holds the binding, but this tap after the target expired must be a no-op.
    button->userTap();
}

}  // namespace
}  // namespace platform::ui::test
