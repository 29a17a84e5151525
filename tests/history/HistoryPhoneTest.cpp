// The phone's History tab: reopening a stored code, storing a decrypted text, the event editor
// of old systems, and the modal screen on entering the background.
#include "core/CodeHistory.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "tests/history/HistoryScreenFixture.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;

class HistoryPhoneTest : public HistoryScreenTest {
protected:
    // This is a reference cast, so it throws std::bad_cast if the fixture's screen is not the
    // phone controller.
    HistoryViewController_iPhone& phone() { return dynamic_cast<HistoryViewController_iPhone&>(*screen); }
};

TEST_F(HistoryPhoneTest, OpeningAStoredCodeRefreshesItsKindAndSummaryAndShowsIt) {
    struct Case {
        CodeFields stored;
        std::string kind, summary;  // after the opening
    };
    // Each case lists the stored fields, then the kind and summary expected after the code is
    // opened.
    const Case cases[] = {
        // Unchanged: nothing rewritten (the store is saved all the same).
        {{.raw = "http://example.com/page", .kind = "URL", .summary = "http://example.com/page", .time = 10},
         "URL",
         "http://example.com/page"},
        // The summary differs: both fields are rewritten, the own title and the star stay.
        {{.raw = "http://example.com/page",
          .kind = "URL",
          .summary = "stale",
          .time = 10,
          .starred = true,
          .userSummary = std::string("Mine")},
         "URL",
         "http://example.com/page"},
        // The kind differs (an older parser's label).
        {{.raw = "tel:+15551234", .kind = "Text", .summary = "tel:+15551234", .time = 10}, "Phone Call", "+15551234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.summary);
        // The store is emptied before each case so that row 0 is that case's only code.
        ASSERT_TRUE(CodeHistory::deleteCodes(context(), true));
        ASSERT_TRUE(context().save().hasValue());
        navigator->results.clear();
        addCodes({c.stored});
        showHistory();
        // Each opening makes exactly one save attempt, even when nothing was rewritten, as in the
        // first case.
        const int saves = screen->saveAttemptCount();
        ASSERT_TRUE(table().userTapRow({0, 0}));
        settle();
        EXPECT_EQ(screen->saveAttemptCount(), saves + 1);
        // The reset makes stored() read the saved values instead of unsaved changes in memory.
        navigator->store.managedObjectContext()->reset();
        auto code = stored(c.stored.raw);
        ASSERT_TRUE(code);
        EXPECT_EQ(code->codeType(), c.kind);
        EXPECT_EQ(code->summary(), c.summary);
        // A code stored with no own title must read back as an empty one.
        EXPECT_EQ(code->userSummary(), c.stored.userSummary.value_or(""));
        EXPECT_EQ(code->starred(), c.stored.starred);
        ASSERT_EQ(navigator->results.size(), 1u);
        EXPECT_EQ(navigator->results[0].kind, c.kind);
        // The phone keeps the same raw text it handed to the result screen.
        EXPECT_EQ(phone().rawCode(), navigator->results[0].rawText);
        EXPECT_EQ(stack->topViewController()->className(), "RecordedResultScreen");
    }
}

TEST_F(HistoryPhoneTest, TheStoredTextStaysWhenTheCanonicalTextDiffers) {
    // The code is stored in capitals. Reopening rewrites the summary but must leave this raw text
    // as it was saved.
    addCodes({{.raw = "HTTP://EXAMPLE.COM/", .kind = "URL", .summary = "old", .time = 10}});
    showHistory();
    ASSERT_TRUE(table().userTapRow({0, 0}));
    settle();
    ASSERT_EQ(navigator->results.size(), 1u);
    auto code = stored("HTTP://EXAMPLE.COM/");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->rawData(), "HTTP://EXAMPLE.COM/");
    EXPECT_NE(code->summary(), "old");
    EXPECT_EQ(phone().rawCode(), navigator->results[0].rawText);
    // Both the shown code and the code for the generator follow the result's text.
    EXPECT_EQ(phone().codeForGenerator(), navigator->results[0].rawText);
}

// A decrypted text is a secret: it is shown, but not kept in the history in the clear.
TEST_F(HistoryPhoneTest, ADecryptedTextIsShownButNotStored) {
    showHistory();
    // The text is parsed directly, with no row tapped. It must reach the display yet leave both
    // the store and the list empty.
    phone().parseDecryptedText("secret one");
    settle();
    EXPECT_TRUE(navigator->stored().empty());
    EXPECT_EQ(navigator->lastShownText(), "secret one");
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(HistoryPhoneTest, SystemsBefore42OpenAnEventInTheEditorAtOnce) {
    auto profile = platform::DeviceProfile::phone();
    // System 4.1 is below 4.2, which makes olderThan42 true.
    profile.systemVersion = "4.1";
    platform::DeviceProfile::setCurrent(profile);
    addCodes({{.raw = "BEGIN:VEVENT\nSUMMARY:Launch\nDTSTART:20251224T100000Z\nDTEND:20251224T110000Z\nEND:VEVENT",
               .kind = "Event",
               .time = 10}});
    showHistory();
    EXPECT_TRUE(phone().olderThan42());
    ASSERT_TRUE(table().userTapRow({0, 0}));
    settle();
    // No result screen is pushed, because the event editor is presented at once.
    EXPECT_TRUE(navigator->results.empty());
    auto editor =
        std::dynamic_pointer_cast<platform::people::EventEditViewController>(screen->presentedViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(phone().displayingModalView());
    // The editor works on the event card kept by the phone screen and uses the normal bar tint.
    EXPECT_EQ(editor->event(), phone().theEventCard());
    EXPECT_EQ(editor->navigationBar()->tintColor(), HistoryViewController::kNormalBarTint);
    // Cancelling closes it and clears the flag.
    phone().eventEditViewControllerDidCompleteWithAction(*editor, platform::people::EventEditViewAction::Canceled);
    settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(phone().displayingModalView());
}

TEST_F(HistoryPhoneTest, EnteringTheBackgroundClosesTheModalScreenUnlessAnOutsideLoginRuns) {
    addCodes({{.raw = "charlie", .time = 10}});
    showHistory();
    // With an outside login running, the modal screen and its flag must survive the background.
    // Without one, both must be cleared.
    for (bool login : {true, false}) {
        SCOPED_TRACE(login);
        navigator->externalLogin = login;
        phone().displayQRCodeIPhone(stored("charlie"));
        settle();
        ASSERT_TRUE(screen->presentedViewController());
        EXPECT_EQ(navigator->generators.back(), "charlie");
        // The flag is set so that the background handling has a modal state to clear.
        phone().setDisplayingModalView(true);
        ASSERT_TRUE(driver.enterBackground());
        settle();
        EXPECT_EQ(bool(screen->presentedViewController()), login);
        EXPECT_EQ(phone().displayingModalView(), login);
        ASSERT_TRUE(driver.enterForeground());
        // Only when the screen stayed up is it closed by hand, so that the next round starts with
        // nothing presented.
        if (login) {
            screen->dismissModalViewControllerAnimated(false);
            phone().setDisplayingModalView(false);
        }
    }
}

}  // namespace
}  // namespace tesmora::test
