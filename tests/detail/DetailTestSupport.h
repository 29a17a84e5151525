/*
 * Provides the base fixture of the detail-screen tests and a presenter that records every delegate
 * request. DetailTest turns mail and text sending on, fixes the country to "us" and the language
 * to "en", and makes a visible window; TearDown clears both overrides. show pushes a new detail
 * screen on a fresh navigation stack, installed as the window's root, then advances the virtual
 * clock two seconds. showRecorded uses a new RecordingDetailPresenter as both the stack's root and
 * the delegate, so each screen's calls start empty. tapAction and opened then let tests act on the
 * action rows and read the addresses the application was asked to open.
 */
#pragma once
// Fixture of the detail tests: the screen fixture's phone, clock and data folder, with a window
// made at once and the United States as the current country.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/CodeDetailViewController.h"
#include "detail/PhoneNumberFormatter.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/people/Person.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/screens/ParseResults.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {

// A presenter screen that records what the detail screen asks of it.
class RecordingDetailPresenter : public platform::ui::ViewController, public CodeDetailDelegate {
public:
    // Which fields are filled depends on op. "web" fills type, values and sheet, "contact" fills
    // person, and every other op fills only args.
    struct Call {
        std::string op;
        std::vector<std::optional<std::string>> args;
        CodeContentType type = CodeContentType::Text;
        std::vector<std::string> values, sheet;
        std::shared_ptr<platform::people::Person> person;
    };
    // Requests in the order the screen made them.
    std::vector<Call> calls;
    bool displayingModalView = false;

    void add(std::string op, std::vector<std::optional<std::string>> args = {}) {
        Call c;
        c.op = std::move(op);
        c.args = std::move(args);
        calls.push_back(std::move(c));
    }

    void codeDetailViewModalWebViewRequested(CodeDetailViewController*, CodeContentType t,
                                             const std::vector<std::string>& v,
                                             const std::vector<std::string>& s) override {
        Call c;
        c.op = "web";
        c.type = t;
        c.values = v;
        c.sheet = s;
        calls.push_back(c);
    }
    // The args order is recipient, subject, body.
    void codeDetailViewModalMailViewRequested(CodeDetailViewController*, const std::optional<std::string>& r,
                                              const std::optional<std::string>& s,
                                              const std::optional<std::string>& b) override {
        add("mail", {r, s, b});
    }
    // The args order is recipient, cc, subject, body.
    void codeDetailViewModalExtendedMailViewRequested(CodeDetailViewController*, const std::optional<std::string>& r,
                                                      const std::optional<std::string>& cc,
                                                      const std::optional<std::string>& s,
                                                      const std::optional<std::string>& b) override {
        add("extendedMail", {r, cc, s, b});
    }
    void codeDetailViewModalMessageViewRequested(CodeDetailViewController*, const std::optional<std::string>& r,
                                                 const std::optional<std::string>& b) override {
        add("message", {r, b});
    }
    void codeDetailViewModalContactViewRequested(CodeDetailViewController*,
                                                 const std::shared_ptr<platform::people::Person>& p) override {
        Call c;
        c.op = "contact";
        c.person = p;
        calls.push_back(c);
    }
    void codeDetailViewParseCodeRequested(CodeDetailViewController*, const std::string& text) override {
        add("parse", {text});
    }
    void codeDetailViewGeneratorViewRequested() override { add("generator"); }
    void setDisplayingModalView(bool v) override { displayingModalView = v; }
};

class DetailTest : public ScreenTest {
protected:
    // Mail and text sending are reported available, so those composers are not refused.
    void SetUp() override {
        ScreenTest::SetUp();
        platform::ui::MailComposeViewController::setCanSendMail(true);
        platform::ui::MessageComposeViewController::setCanSendText(true);
        PhoneNumberFormatter::setCountryCodeOverride("us");
        PhoneNumberFormatter::setPreferredLanguageOverride("en");
        window = platform::ui::Window::create();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        PhoneNumberFormatter::setCountryCodeOverride(std::nullopt);
        PhoneNumberFormatter::setPreferredLanguageOverride(std::nullopt);
        ScreenTest::TearDown();
    }
    // Lets two seconds pass: animations, delayed requests and the alerts they show.
    void settle() { platform::RunLoop::main().advance(2.0); }

    // A detail screen for the result, pushed on a navigation stack whose root is `presenter`.
    std::shared_ptr<CodeDetailViewController> show(const CodeParseResult& r,
                                                   const std::shared_ptr<platform::ui::ViewController>& presenter,
                                                   const std::shared_ptr<CodeDetailDelegate>& delegate,
                                                   std::shared_ptr<CodeDetailServices> services = nullptr) {
        // Each call replaces the window's root, so the previous screen leaves the window.
        nav = platform::ui::NavigationController::withRoot(presenter);
        window->setRootViewController(nav);
        auto detail = std::make_shared<CodeDetailViewController>();
        detail->setDelegate(delegate);
        // Services may be null; the screen then runs without them.
        detail->setServices(std::move(services));
        detail->setCodeParseResult(r);
        // The title is the first key, or "" when the result has no keys.
        detail->setTitle(codeKeysOrEmpty(r));
        nav->pushViewController(detail, false);
        // Anything the screen delays by up to two seconds runs before it is returned.
        settle();
        return detail;
    }
    std::shared_ptr<CodeDetailViewController> showRecorded(const CodeParseResult& r,
                                                           std::shared_ptr<CodeDetailServices> services = nullptr) {
        // The previous recorder and its calls are dropped.
        recorder = std::make_shared<RecordingDetailPresenter>();
        return show(r, recorder, recorder, std::move(services));
    }
    static std::string codeKeysOrEmpty(const CodeParseResult& r) { return r.codeKeys.empty() ? "" : r.codeKeys[0]; }
    // Taps the action row with that title.
    void tapAction(CodeDetailViewController& d, const std::string& title) {
        // The search covers the action section only and taps the first row whose text matches.
        // ASSERT and FAIL here stop this helper, not the test.
        auto table = d.tableView();
        for (int r = 0; r < table->numberOfRowsInSection(1); ++r) {
            if (table->cellForRowAtIndexPath({1, r})->rowText() == title) {
                ASSERT_TRUE(table->userTapRow({1, r}).ok);
                return;
            }
        }
        FAIL() << "no action row " << title;
    }
    // The application-wide list grows across screens until a test clears it.
    const std::vector<std::string>& opened() { return platform::Application::shared().openedURLs(); }

    std::shared_ptr<platform::ui::NavigationController> nav;
    std::shared_ptr<RecordingDetailPresenter> recorder;
};

}  // namespace tesmora::test
