/*
 * Tests the process-wide NotificationCenter. Observers register under a name and an optional
 * sender, and postNotification calls each matching callback with the notification and its
 * userInfo. removeObserver drops either one name or all of an observer's entries. The last test
 * pins what happens when callbacks change the observer list during a delivery.
 */
#include "platform/foundation/Notification.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {
// The default center is one object for the whole process, so each test starts and ends with no
// observers.
class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override { center().removeAllObserversForTesting(); }
    void TearDown() override { center().removeAllObserversForTesting(); }
    static NotificationCenter& center() { return NotificationCenter::defaultCenter(); }
};
}  // namespace

// An observer given a sender hears only that sender's posts, while a null sender hears every post
// of the name. So the two Changed posts reach a once and anyObject twice, and Other is never
// posted.
TEST_F(NotificationTest, DeliversByNameAndObject) {
    int a = 0, b = 0, anyObject = 0;
    int sender1 = 0, sender2 = 0;
    std::string seenInfo;
    center().addObserver(&a, "Changed", &sender1, [&](const Notification& n) {
        ++a;
        seenInfo = n.userInfo.at("key").asString();
    });
    center().addObserver(&b, "Other", nullptr, [&](const Notification&) { ++b; });
    center().addObserver(&anyObject, "Changed", nullptr, [&](const Notification&) { ++anyObject; });
    center().postNotification("Changed", &sender1, {{"key", Value("v")}});
    center().postNotification("Changed", &sender2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(anyObject, 2);
    EXPECT_EQ(seenInfo, "v");
}

// Removing with a name drops only that entry, so B still counts once. Removing without a name
// drops the rest and leaves the center empty.
TEST_F(NotificationTest, RemoveAllEntriesOrOneName) {
    int observer = 0, count = 0;
    center().addObserver(&observer, "A", nullptr, [&](const Notification&) { ++count; });
    center().addObserver(&observer, "B", nullptr, [&](const Notification&) { ++count; });
    center().removeObserver(&observer, "A");
    center().postNotification("A");
    center().postNotification("B");
    EXPECT_EQ(count, 1);
    center().removeObserver(&observer);
    center().postNotification("B");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(center().observerCount(), 0u);
}

// Callbacks run in registration order. first removes itself and second, so second is skipped in
// the same delivery. third adds another entry for the same observer. On the next post only third's
// two entries remain, giving 3 and then x.
TEST_F(NotificationTest, ObserverRemovingItselfOrAnotherDuringDelivery) {
    int first = 0, second = 0, third = 0;
    std::string order;
    center().addObserver(&first, "N", nullptr, [&](const Notification&) {
        order += "1";
        center().removeObserver(&first);   // itself
        center().removeObserver(&second);  // a later observer of the same notification
    });
    center().addObserver(&second, "N", nullptr, [&](const Notification&) { order += "2"; });
    center().addObserver(&third, "N", nullptr, [&](const Notification&) {
        order += "3";
        center().addObserver(&third, "N", nullptr, [&](const Notification&) { order += "x"; });
    });
    center().postNotification("N");
    EXPECT_EQ(order, "13");  // the observer added during delivery waits for the next one
    center().postNotification("N");
    EXPECT_EQ(order, "133x");
}
