// Every composer of the application ends the same way on both devices, through the real screens
// (the phone's tabs, the tablet's main screen): the send closes it, and a sending that failed (the
// outbox cannot be written) is told with "Sending Failed"; a sending that worked says nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/TesmoraAppDelegate.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Driver.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Window.h"
#include "tests/support/app/ApplicationTest.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// The composers, and the codes in the history that offer them.
enum class Composer { FeedbackMail, CodesOwnMail, Message, SharingMail, PictureMail };
const char kMailCode[] = "MATMSG:TO:ann@example.com;SUB:Hello;BODY:Body;;";
const char kMessageCode[] = "SMSTO:5551234:Hello";
const char kTextCode[] = "Harbour notes";

struct Case {
    bool tablet;
    Composer composer;
    bool fails;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    const char* names[] = {"FeedbackMail", "CodesOwnMail", "Message", "SharingMail", "PictureMail"};
    return std::string(info.param.tablet ? "Tablet" : "Phone") + names[static_cast<int>(info.param.composer)] +
           (info.param.fails ? "Fails" : "IsSent");
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << caseName({c, 0});
}

class ComposersInApplicationTest : public ApplicationTest, public testing::WithParamInterface<Case> {
protected:
    bool tablet() const override { return GetParam().tablet; }

    // What a user does to open the composer once the application runs.
    void open(Composer composer) {
        switch (composer) {
        case Composer::FeedbackMail:
            ASSERT_TRUE(driver.tap("Info"));
            settle();
            ASSERT_TRUE(driver.tap("Send us your feedback"));
            settle();
            ASSERT_TRUE(driver.dismissAlert("OK"));  // the note to write in English
            break;
        case Composer::CodesOwnMail:
            openStored(kMailCode);
            ASSERT_TRUE(driver.tap("Send Email"));
            break;
        case Composer::Message:
            openStored(kMessageCode);
            ASSERT_TRUE(driver.tap("Send Text Message"));
            break;
        case Composer::SharingMail:
            openStored(kTextCode);
            ASSERT_TRUE(driver.tap("Send by Email"));
            settle();
            ASSERT_TRUE(driver.typeText("To", "ann@example.com"));
            break;
        case Composer::PictureMail:
            // The generator's picture of the code (the phone opens it from the detail screen).
            openStored(kTextCode);
            if (!GetParam().tablet) {
                ASSERT_TRUE(driver.tap("Display QR Code"));
                settle();
            }
            ASSERT_TRUE(driver.tap("Action")) << driver.render();
            settle();
            ASSERT_TRUE(driver.dismissSheet("Send by Email")) << driver.render();
            settle();
            ASSERT_TRUE(driver.dismissSheet("PNG Image")) << driver.render();
            settle();
            ASSERT_TRUE(driver.typeText("To", "ann@example.com"));
            break;
        }
        settle();
    }
    // A stored code opened from the History (the phone's tab, the tablet's History button).
    void openStored(const std::string& text) {
        ASSERT_TRUE(driver.tap("History"));
        settle();
        ASSERT_TRUE(driver.selectRow(text)) << driver.render();
        settle();
    }

    // Whether a composer is on screen anywhere: presented by a tab, the main screen or a pane.
    static bool composerShown(const std::shared_ptr<ui::ViewController>& vc) {
        if (!vc) return false;
        if (std::dynamic_pointer_cast<ui::MailComposeViewController>(vc) ||
            std::dynamic_pointer_cast<ui::MessageComposeViewController>(vc))
            return true;
        if (composerShown(vc->modalViewController())) return true;
        for (const auto& child : vc->visibleChildViewControllers())
            if (composerShown(child)) return true;
        return false;
    }
    static bool composerShown() {
        auto window = ui::Window::keyWindowShared();
        return window && composerShown(window->rootViewController());
    }
};

TEST_P(ComposersInApplicationTest, TheComposerClosesAndAFailedSendingIsTold) {
    const Case& c = GetParam();
    ui::MailComposeViewController::setCanSendMail(true);
    ui::MessageComposeViewController::setCanSendText(true);
    auto d = c.tablet ? std::static_pointer_cast<TesmoraAppDelegate>(launchTablet())
                      : std::static_pointer_cast<TesmoraAppDelegate>(launchPhone());
    ASSERT_TRUE(d);
    for (const char* code : {kTextCode, kMessageCode, kMailCode})
        d->saveCodeToHistoryWithRawData(code, "Text", code, true);
    settle();

    open(c.composer);
    ASSERT_TRUE(composerShown()) << driver.render();
    if (c.fails) {
        // The outbox is a file: nothing can be written into it.
        const fs::path outbox = platform::Paths::outboxDir();
        fs::remove_all(outbox);
        std::ofstream(outbox) << "not a folder";
    }
    ASSERT_TRUE(driver.tap("Send")) << driver.render();
    settle();
    EXPECT_FALSE(composerShown()) << driver.render();
    const char* failure = c.composer == Composer::Message ? "Text message could not be sent."
                                                          : "Please check your email account settings.";
    EXPECT_EQ(alertText(), c.fails ? std::string("Sending Failed / ") + failure : std::string());
}

std::vector<Case> allCases() {
    std::vector<Case> out;
    for (bool tablet : {false, true})
        for (Composer composer : {Composer::FeedbackMail, Composer::CodesOwnMail, Composer::Message,
                                  Composer::SharingMail, Composer::PictureMail})
            for (bool fails : {true, false}) out.push_back({tablet, composer, fails});
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryComposer, ComposersInApplicationTest, testing::ValuesIn(allCases()), caseName);

}  // namespace
}  // namespace tesmora::test
