/*
 * Checks the alert and action-sheet dialogs through the test driver. It covers how button indexes
 * follow from the cancel, destructive and other titles, and the order of the delegate's click and
 * dismissal callbacks. It also covers what keeps a shown dialog alive, the tablet pop-over form of
 * a sheet, and typing into an alert's text fields. Each test uses the fixture's window, whose root
 * is a navigation controller around a view controller titled "Home", and records every delegate
 * callback as text in one Log. The driver taps, renders and dismisses as a user would, and its
 * results are checked against the dialogs' own state.
 */
#include <gtest/gtest.h>

#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

// Acts as both alert and sheet delegate and turns each callback into "clicked N", "willDismiss N"
// or "didDismiss N", so a test can compare the whole sequence with one vector. Alert and sheet
// events share the same list and the same words.
struct Log : AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::string> events;
    void alertViewClickedButtonAtIndex(AlertView&, int i) override { events.push_back("clicked " + std::to_string(i)); }
    void alertViewWillDismissWithButtonIndex(AlertView&, int i) override {
        events.push_back("willDismiss " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, int i) override {
        events.push_back("didDismiss " + std::to_string(i));
    }
    void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override {
        events.push_back("clicked " + std::to_string(i));
    }
    void actionSheetWillDismissWithButtonIndex(ActionSheet&, int i) override {
        events.push_back("willDismiss " + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int i) override {
        events.push_back("didDismiss " + std::to_string(i));
    }
};

class DialogsTest : public UiTest {
protected:
    // Calls the base SetUp first, because the window and driver come from UiTest. The "Home" title
    // gives a tap target that the first alert test expects to be blocked.
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        root->setTitle("Home");
        nav = NavigationController::withRoot(root);
        window->setRootViewController(nav);
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<NavigationController> nav;
    // Each test gets a fresh Log. The keep-alive test resets it to show that a shown dialog does
    // not depend on its delegate staying alive.
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

TEST_F(DialogsTest, AlertPutsCancelFirstAndReportsTheUsersTapInOrder) {
    // Cancel takes index 0 and the other titles follow in order, so "Yes" is 1 and "Maybe" is 2.
    // The rendered line lists the buttons in that same order.
    auto alert = AlertView::make("Warning", "No email accounts", log, "No", {"Yes", "Maybe"});
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Maybe");
    ASSERT_TRUE(alert->show());
    EXPECT_NE(driver.render().find("Alert \"Warning\": No email accounts [No] [Yes] [Maybe]"), std::string::npos);
    // While the alert is up, nothing else takes taps.
    EXPECT_FALSE(driver.tap("Home"));
    // A user's tap reports the clicked index first, then willDismiss and didDismiss with that same
    // index, and leaves the window with no visible alert.
    ASSERT_TRUE(driver.dismissAlert("Yes"));
    EXPECT_EQ(log->events, (std::vector<std::string>{"clicked 1", "willDismiss 1", "didDismiss 1"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(window->visibleAlert(), nullptr);
}

TEST_F(DialogsTest, AlertWithoutCancelButtonNumbersFromZero) {
    // With no cancel title the cancel index is -1 and numbering starts at 0 with "OK". A button
    // added later gets the next index, 1.
    auto alert = AlertView::make("Sending Failed", "Please check", log, std::nullopt, {"OK"});
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    EXPECT_EQ(alert->addButtonWithTitle("Retry"), 1);
    alert->show();
    ASSERT_TRUE(driver.tap("Retry"));
    EXPECT_EQ(log->events.front(), "clicked 1");
}

TEST_F(DialogsTest, DismissalFromCodeReportsTheGivenIndexWithoutAClick) {
    auto sheet = ActionSheet::make("Please Confirm", log, "Cancel", "Delete All", {"Delete Unstarred"});
    ASSERT_TRUE(sheet->showInView(root->view()));
    // Index 10 is past the sheet's three buttons (Delete All 0, Delete Unstarred 1, Cancel 2), yet
    // it is reported as given. A dismissal from code sends only the two dismiss callbacks and
    // never a click.
    sheet->dismissWithClickedButtonIndex(10, true);
    EXPECT_EQ(log->events, (std::vector<std::string>{"willDismiss 10", "didDismiss 10"}));
    EXPECT_FALSE(sheet->isVisible());
    sheet->dismissWithClickedButtonIndex(3, false);  // not shown any more: nothing
    EXPECT_EQ(log->events.size(), 2u);
}

TEST_F(DialogsTest, SheetPutsDestructiveFirstAndCancelLast) {
    // Each row gives the titles and the expected indexes: destructive first, the others next,
    // cancel last, and -1 for any that is absent. In the first row Delete All is 0, the two others
    // are 1 and 2, and Cancel is 3. In the third row, with no others, the first other index is -1.
    struct Case {
        std::optional<std::string> cancel, destructive;
        std::vector<std::string> others;
        int cancelIndex, destructiveIndex, first;
    };
    const Case cases[] = {
        {"Cancel", "Delete All", {"Delete Unstarred", "Delete Selected (2)"}, 3, 0, 1},
        {"Cancel", std::nullopt, {"Email", "Upload"}, 2, -1, 0},
        {std::nullopt, "Delete", {}, -1, 0, -1},
    };
    for (auto& c : cases) {
        auto s = ActionSheet::make("", log, c.cancel, c.destructive, c.others);
        EXPECT_EQ(s->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(s->destructiveButtonIndex(), c.destructiveIndex);
        EXPECT_EQ(s->firstOtherButtonIndex(), c.first);
    }
    // Shown in the root view, the sheet renders in index order, and dismissing it by the Cancel
    // title reports index 2.
    auto s = ActionSheet::make("Please Confirm", log, "Cancel", "Delete All", {"Delete Unstarred"});
    ASSERT_TRUE(s->showInView(root->view()));
    EXPECT_NE(driver.render().find("Sheet \"Please Confirm\": [Delete All] [Delete Unstarred] [Cancel]"),
              std::string::npos);
    ASSERT_TRUE(driver.dismissSheet("Cancel"));
    EXPECT_EQ(log->events, (std::vector<std::string>{"clicked 2", "willDismiss 2", "didDismiss 2"}));
}

TEST_F(DialogsTest, SheetFromAViewOffScreenFails) {
    auto s = ActionSheet::make("", log, "Cancel", std::nullopt, {});
    // A View never added to the window is not on screen, so showing from it returns a failing
    // result and leaves the sheet hidden.
    auto r = s->showInView(std::make_shared<View>());
    EXPECT_FALSE(r);
    EXPECT_FALSE(s->isVisible());
}

TEST_F(DialogsTest, ShownDialogKeepsItselfAliveAndToleratesAGoneDelegate) {
    {
        // The test's only strong reference to the alert ends with this block, so afterwards the
        // window must be what keeps the shown alert. Dismissing it once the Log is released must
        // still succeed.
        auto alert = AlertView::make("T", "M", log, "OK");
        alert->show();
    }
    log.reset();  // the delegate goes away
    ASSERT_NE(window->visibleAlert(), nullptr);
    ASSERT_TRUE(driver.dismissAlert("OK"));
    EXPECT_EQ(window->visibleAlert(), nullptr);
}

TEST_F(DialogsTest, DialogsStillShownGoWithTheirWindow) {
    std::weak_ptr<AlertView> alert;
    std::weak_ptr<ActionSheet> sheet;
    {
        // This alert has no button title to dismiss it by, so only the window's teardown can end
        // these dialogs.
        auto a = AlertView::make("Stays", "up", log, std::nullopt, {});  // no button: never dismissed
        ASSERT_TRUE(a->show());
        auto s = ActionSheet::make("Choose", log, "Cancel", std::nullopt, {"One"});
        ASSERT_TRUE(s->showInView(root->view()));
        alert = a;
        sheet = s;
    }
    EXPECT_FALSE(alert.expired());  // the window holds them while it shows them
    EXPECT_FALSE(sheet.expired());
    // Clearing the root and dropping the test's last reference to the window must release both
    // dialogs, which the weak pointers then report as expired.
    window->setRootViewController(nullptr);
    window.reset();
    EXPECT_TRUE(alert.expired());
    EXPECT_TRUE(sheet.expired());
}

TEST_F(DialogsTest, TabletSheetFromABarButtonFloatsAndATapOutsideCancels) {
    // The tablet layout is chosen here, so the root and navigation controller are built again
    // after it and set as the window's root.
    useTablet();
    root = std::make_shared<ViewController>();
    root->setTitle("History");
    nav = NavigationController::withRoot(root);
    auto trash = BarButtonItem::withSystemItem(BarButtonSystemItem::Trash);
    root->navigationItem()->setLeftBarButtonItem(trash);
    window->setRootViewController(nav);
    auto s = ActionSheet::make("Please Confirm", log, "Cancel", "Delete All", {"Delete Unstarred"});
    // From a bar button on a tablet the sheet floats as a pop-over and renders without its Cancel
    // title. The Cancel index still exists, so a tap outside reports 2, the index Cancel has after
    // Delete All (0) and Delete Unstarred (1).
    ASSERT_TRUE(s->showFromBarButtonItem(trash, true));
    EXPECT_TRUE(s->isShownAsPopover());
    std::string screen = driver.render();
    EXPECT_NE(screen.find("Sheet \"Please Confirm\" from [Trash]: [Delete All] [Delete Unstarred]"), std::string::npos)
        << screen;
    EXPECT_FALSE(driver.dismissSheet("Cancel"));  // no cancel button in a pop-over
    ASSERT_TRUE(driver.tapOutsidePopover());
    EXPECT_EQ(log->events, (std::vector<std::string>{"clicked 2", "willDismiss 2", "didDismiss 2"}));
}

TEST_F(DialogsTest, AlertTextFieldTakesTyping) {
    auto alert = AlertView::make("Password", "", log, "Cancel", {"OK"});
    // Secure input gives the alert one text field, at index 0. It must become first responder
    // before plain typeText has a field to go to; the render then shows one bullet per character
    // with the cursor after them.
    alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    alert->show();
    ASSERT_TRUE(alert->textFieldAtIndex(0)->becomeFirstResponder());
    ASSERT_TRUE(driver.typeText("secret"));
    EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "secret");
    EXPECT_NE(driver.render().find("{••••••|}"), std::string::npos) << driver.render();
    // Dismissing the alert also ends editing, so the keyboard is no longer visible.
    ASSERT_TRUE(driver.dismissAlert("OK"));
    EXPECT_FALSE(window->isKeyboardVisible());
}

TEST_F(DialogsTest, ThePasswordPromptIsTypedIntoAtOnce) {
    auto alert = AlertView::make("Password", "This code is encrypted.", log, "Cancel", {"Decrypt"});
    alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    // Typing into an alert fails while no alert is shown.
    EXPECT_FALSE(driver.typeIntoAlert("x"));  // not shown yet
    alert->show();
    // Showing a secure-input alert makes its field first responder at once, so typing needs no tap
    // first. typeIntoAlert then appends to what typeText already put there.
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isFirstResponder());
    ASSERT_TRUE(driver.typeText("open"));
    ASSERT_TRUE(driver.typeIntoAlert(" sesame"));
    EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "open sesame");
    // Secure input has only the field at index 0, so index 1 is refused.
    EXPECT_FALSE(driver.typeIntoAlert("x", 1));
    // The field is found by its label too, as the shell's `type Password ...` does.
    ASSERT_TRUE(driver.clearText("Password"));
    ASSERT_TRUE(driver.typeText("Password", "pw"));
    EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "pw");
    EXPECT_NE(driver.render().find("Password: {••|}"), std::string::npos) << driver.render();
    ASSERT_TRUE(driver.dismissAlert("Decrypt"));
}

TEST_F(DialogsTest, LoginAlertFieldsByIndex) {
    auto alert = AlertView::make("Sign In", "", log, "Cancel", {"OK"});
    alert->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
    alert->show();
    // Login style has two fields. typeIntoAlert with no index goes to field 0, and with index 1 to
    // the second field, which then becomes first responder.
    ASSERT_TRUE(driver.typeIntoAlert("ana"));
    ASSERT_TRUE(driver.typeIntoAlert("pw", 1));
    EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "ana");
    EXPECT_EQ(alert->textFieldAtIndex(1)->text(), "pw");
    EXPECT_TRUE(alert->textFieldAtIndex(1)->isFirstResponder());
}

}  // namespace
}  // namespace platform::ui::test
