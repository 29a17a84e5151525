// Device facts and the e-mail address test.
#include "parsing/TesmoraCommons.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Regex.h"

#include <gtest/gtest.h>

namespace tesmora {
namespace {

// The fixture changes the shared current device profile. setModel and setVersion copy that
// profile, change one field and store it back, so the other fields keep their values.
class CommonsTest : public ::testing::Test {
protected:
    // Resets the profile to the phone profile after each test, so a model or version set by one
    // test does not carry into the next.
    void TearDown() override { platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone()); }
    static void setModel(const std::string& model) {
        auto p = platform::DeviceProfile::current();
        p.model = model;
        platform::DeviceProfile::setCurrent(p);
    }
    static void setVersion(const std::string& version) {
        auto p = platform::DeviceProfile::current();
        p.systemVersion = version;
        platform::DeviceProfile::setCurrent(p);
    }
};

TEST_F(CommonsTest, ModelFacts) {
    struct Case {
        std::string model;
        bool old;
        bool a5;
        std::string family;
    };
    // "iPhone1,10" is expected not to be old even though it begins with "iPhone1,1", so the
    // old-device check must not match by prefix. "x86_64" and the empty model both fall back to
    // the "iPhone" family.
    const std::vector<Case> cases = {
        {"iPhone1,1", true, false, "iPhone"},
        {"iPhone1,2", true, false, "iPhone"},
        {"iPhone2,1", false, false, "iPhone"},
        {"iPhone4,1", false, true, "iPhone"},
        {"iPad2,5", false, true, "iPad"},
        {"iPad3,1", false, false, "iPad"},
        {"iPod4,1", false, false, "iPod Touch"},
        {"x86_64", false, false, "iPhone"},
        {"", false, false, "iPhone"},
        {"iPhone1,10", false, false, "iPhone"},
    };
    for (const auto& c : cases) {
        setModel(c.model);
        // getPlatform is expected to return the model exactly as set, including the empty string.
        EXPECT_EQ(TesmoraCommons::getPlatform(), c.model);
        EXPECT_EQ(TesmoraCommons::oldDevice(), c.old) << c.model;
        EXPECT_EQ(TesmoraCommons::isA5(), c.a5) << c.model;
        EXPECT_EQ(TesmoraCommons::deviceFamily(), c.family) << c.model;
    }
}

// Versions below 4.2 count as old, and the empty version is old too. "10.0" is expected not to be
// old, which rules out comparing by characters: as text, "10.0" sorts before "4.2".
TEST_F(CommonsTest, OldSoftwareIsBeforeFourPointTwo) {
    struct Case {
        std::string version;
        bool old;
    };
    for (const Case& c : std::vector<Case>{{"4.0.2", true},
                                           {"4.1", true},
                                           {"4.2", false},
                                           {"4.3.5", false},
                                           {"5.1", false},
                                           {"3", true},
                                           {"", true},
                                           {"10.0", false}}) {
        setVersion(c.version);
        EXPECT_EQ(TesmoraCommons::oldSoftware(), c.old) << c.version;
    }
}

TEST_F(CommonsTest, FrontCameraFollowsTheDevice) {
    auto p = platform::DeviceProfile::phone();
    p.hasFrontCamera = false;
    platform::DeviceProfile::setCurrent(p);
    EXPECT_FALSE(TesmoraCommons::hasFrontCamera());
    p.hasFrontCamera = true;
    platform::DeviceProfile::setCurrent(p);
    EXPECT_TRUE(TesmoraCommons::hasFrontCamera());
}

TEST_F(CommonsTest, EmailAddressTest) {
    struct Case {
        std::string text;
        bool email;
    };
    const std::vector<Case> cases = {
        {"john.doe+tag@example.com", true},
        {"JOHN_DOE%x@EXAMPLE.ORG", true},
        {"user@localhost", true},                // no dot needed after the at-sign
        {"first line\nuser@example.com", true},  // any line counts
        {"john doe@example.com", false},
        {"john@exa mple.com", false},
        {"@example.com", false},
        {"john@", false},
        {"a@b@c", false},
        {"", false},
        {"+15551234", false},
        {"user@example.com\n", true},
        {"note\r\nuser@example.com\r\nmore", true},
        {"a\vb@c\fd", true},           // vertical tab and form feed end lines too
        {"user@exa+mple.com", false},  // no "+" or "%" after the at-sign
        {"user@example.com\tx", false},
        {"\u212Aate@example.com", true},  // the Kelvin sign folds to "k"
        {"J\xC3\xBCrgen@example.com", false},
    };
    // The streamed text names the failing case.
    for (const auto& c : cases) EXPECT_EQ(TesmoraCommons::isEmailAddress(c.text), c.email) << c.text;
}

// Texts in ASCII are read by hand: the answers are those of the expression on every text made of
// a few pieces, line ends among them.
TEST_F(CommonsTest, EmailAddressTestAnswersAsTheExpression) {
    // The expression requires a run of letters, digits or "_+%.-", then one "@", then a run of
    // letters, digits or "_.-". It ignores case, and its anchors match at line starts and ends, so
    // a single matching line is enough.
    const platform::Regex expression(R"(^([a-zA-Z0-9_+%\.-]+)@([a-zA-Z0-9_\.-]+)$)",
                                     platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines);
    // The pieces mix characters allowed on each side of the "@" with the line-end characters from
    // the cases above, a tab, a space and "#", which neither set allows.
    const std::vector<std::string> pieces = {"a", "Z9", "@",  "+",  "%",  ".",  "-_",
                                             " ", "\n", "\r", "\v", "\f", "\t", "#"};
    // Every sequence of up to four pieces.
    std::vector<std::string> level = {""};
    // Each round appends every piece to every text of the previous round, giving 14, 196, 2744 and
    // 38416 texts, or 41370 comparisons in all. ASSERT_EQ stops at the first disagreement.
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> next;
        for (const std::string& text : level)
            for (const std::string& piece : pieces) next.push_back(text + piece);
        for (const std::string& text : next)
            ASSERT_EQ(TesmoraCommons::isEmailAddress(text), expression.matches(text)) << text;
        // level keeps only the texts of the current length, so each longer text is built exactly
        // once from its shorter prefix.
        level = std::move(next);
    }
}

}  // namespace
}  // namespace tesmora
