/*
 * Checks platform::Expected: it holds either a value or an Error with a kind and a message, tests
 * true only with a value, falls back through valueOr, has a void form that carries only the error,
 * and can move out a value that cannot be copied.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Expected.h"

using platform::Error;
using platform::Expected;

namespace {

Expected<int> parsePositive(int v) {
    // unexpected builds the error side from a kind and a message.
    if (v <= 0) return platform::unexpected(Error::Kind::Invalid, "not positive");
    return v;
}

Expected<void> writeSomething(bool ok) {
    // A bare Error converts to the failed state of Expected<void>.
    if (!ok) return Error(Error::Kind::DiskFull, "disk full");
    // Empty braces give the successful void result.
    return {};
}

}  // namespace

TEST(ExpectedTest, HoldsAValueOrAnError) {
    auto good = parsePositive(3);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 3);
    EXPECT_EQ(good.valueOr(9), 3);

    auto bad = parsePositive(-1);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, Error::Kind::Invalid);
    EXPECT_EQ(bad.error().message, "not positive");
    EXPECT_EQ(bad.valueOr(9), 9);
}

TEST(ExpectedTest, VoidCarriesOnlyTheError) {
    EXPECT_TRUE(writeSomething(true));
    auto failed = writeSomething(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Error::Kind::DiskFull);
}

TEST(ExpectedTest, MovesOutValuesThatCannotBeCopied) {
    Expected<std::unique_ptr<std::string>> e = std::make_unique<std::string>("kept");
    ASSERT_TRUE(e);
    // Called on an rvalue, value() moves the pointer out, which a unique_ptr needs because it
    // cannot be copied.
    std::unique_ptr<std::string> taken = std::move(e).value();
    EXPECT_EQ(*taken, "kept");
}
