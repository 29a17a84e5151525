/*
 * Tests the recipient splitter and the helpers that present the mail and message composers over a
 * given screen. The fixture shows a plain screen in tablet form, and each test hands the helpers a
 * fresh form-sheet presentation whose hook counts how often it runs. A helper that presents runs
 * the hook once and shows its composer in the caller's style. Finishing a composer dismisses it; a
 * failed mail then leaves an alert. When the device cannot send, the helpers return false and show
 * a warning, and nothing is presented.
 */
#include <gtest/gtest.h>

#include "detail/ComposerPresentation.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Window.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;

// Runs of commas, semicolons and blanks count as one break, and breaks at either end make no empty
// entry, so text of only separators, or no text at all, gives an empty list.
TEST(ComposerRecipientsTest, SplitsAtCommasSemicolonsAndBlanks) {
    struct Case {
        std::optional<std::string> text;
        std::vector<std::string> expected;
    } cases[] = {
        {",a@x.example b@x.example;;c@x.example", {"a@x.example", "b@x.example", "c@x.example"}},
        {"a@x.example, b@x.example;;c@x.example ", {"a@x.example", "b@x.example", "c@x.example"}},
        {"   ", {}},
        {",;", {}},
        {std::nullopt, {}},
        {"one", {"one"}},
    };
    // The streamed text names the failing input, with "(none)" standing for the absent one.
    for (const auto& c : cases) EXPECT_EQ(composerRecipients(c.text), c.expected) << c.text.value_or("(none)");
}

class ComposerPresentationTest : public ScreenTest {
protected:
    bool tablet() const override { return true; }
    void SetUp() override {
        ScreenTest::SetUp();
        show(presenter);
    }
    // Gives "" when there is no key window or it shows no alert, so tests can check that nothing
    // was raised.
    std::string alertText() {
        auto* window = ui::Window::keyWindow();
        auto alert = window ? window->visibleAlert() : nullptr;
        return alert ? alert->title() + " / " + alert->message() : std::string();
    }
    // A new presentation for each call; its hook raises willPresentCalls, which lets the tests
    // count presentations.
    ComposerPresentation formSheet() {
        return {presenter, ui::ModalPresentationStyle::FormSheet, [this] { ++willPresentCalls; }};
    }

    std::shared_ptr<ui::ViewController> presenter = std::make_shared<ui::ViewController>();
    int willPresentCalls = 0;
};

TEST_F(ComposerPresentationTest, TheComposersComeInTheCallersStyleAfterItsHook) {
    ui::MailComposeViewController::setCanSendMail(true);
    ui::MessageComposeViewController::setCanSendText(true);
    // The recipient text splits like composerRecipients. An empty second field gives no cc
    // recipients, and the absent last field gives an empty body.
    ASSERT_TRUE(presentMailComposer(formSheet(), {"a@x.example; b@x.example", "", "Hi", std::nullopt}, nullptr));
    settle();
    auto mail = std::dynamic_pointer_cast<ui::MailComposeViewController>(presenter->modalViewController());
    ASSERT_TRUE(mail);
    EXPECT_EQ(willPresentCalls, 1);
    EXPECT_EQ(mail->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(mail->navigationBar()->tintColor(), std::optional<platform::Color>(kSystemScreenBarTint));
    EXPECT_EQ(mail->toRecipients(), (std::vector<std::string>{"a@x.example", "b@x.example"}));
    EXPECT_TRUE(mail->ccRecipients().empty());
    EXPECT_EQ(mail->messageBody(), "");
    // A failed send dismisses the composer and then raises the account-settings alert.
    mailComposerFinished(presenter.get(), ui::MailComposeResult::Failed);
    settle();
    EXPECT_FALSE(presenter->modalViewController());
    EXPECT_EQ(alertText(), "Sending Failed / Please check your email account settings.");
    ASSERT_TRUE(driver.dismissAlert("OK"));

    // The blank in "555 1234" splits it into two recipients, by the same rule as the mail
    // addresses.
    ASSERT_TRUE(presentMessageComposer(formSheet(), "555 1234", std::nullopt, nullptr));
    settle();
    auto message = std::dynamic_pointer_cast<ui::MessageComposeViewController>(presenter->modalViewController());
    ASSERT_TRUE(message);
    EXPECT_EQ(willPresentCalls, 2);
    EXPECT_EQ(message->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(message->recipients(), (std::vector<std::string>{"555", "1234"}));
    // A sent message only dismisses the composer and raises no alert.
    messageComposerFinished(presenter.get(), ui::MessageComposeResult::Sent);
    settle();
    EXPECT_FALSE(presenter->modalViewController());
    EXPECT_EQ(alertText(), "");
}

// Neither helper presents, so the hook never runs and willPresentCalls stays 0.
TEST_F(ComposerPresentationTest, ADeviceThatCannotSendWarnsAndPresentsNothing) {
    ui::MailComposeViewController::setCanSendMail(false);
    ui::MessageComposeViewController::setCanSendText(false);
    EXPECT_FALSE(presentMailComposer(formSheet(), {"a@x.example", std::nullopt, "Hi", "Body"}, nullptr));
    EXPECT_EQ(alertText(),
              "Warning / No email accounts are configured on the device. You can't send email unless "
              "you configure at least one account.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    EXPECT_FALSE(presentMessageComposer(formSheet(), "555", "Body", nullptr));
    EXPECT_EQ(alertText(), "Warning / Your device cannot send text messages.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    settle();
    EXPECT_FALSE(presenter->modalViewController());
    EXPECT_EQ(willPresentCalls, 0);
}

}  // namespace
}  // namespace tesmora::test
