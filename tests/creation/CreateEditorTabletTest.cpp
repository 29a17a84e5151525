// The tablet's content editor in its form sheet: its own "Cancel" and "Create", the links' Create
// waiting for the identifier, the pop-overs of the date screen and the pickers (kept in place
// through a turn, forgotten after a tap outside) and the text view's height by orientation.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "creation/CreateDetailViewController_iPad.h"
#include "creation/CreateEventDatePickerController.h"
#include "platform/people/Person.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Window.h"
#include "tests/creation/CreateTestSupport.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace people = platform::people;
using T = CodeContentType;

// The screen the editor's form sheet is presented on: like the tablet's main screen, it turns to
// every orientation (a sheet turns with the screen under it).
class TurningScreen : public ui::ViewController {
public:
    // Returning true for every orientation lets the sheet turn along with its presenter, so
    // driver.rotate can reach the editor in these tests.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return true; }
};

class CreateEditorTabletTest : public ScreenTest {
protected:
    // The fixture reports a tablet to ScreenTest, so the editor is laid out with the tablet's
    // geometry.
    bool tablet() const override { return true; }
    // The presenter is shown once per test, and every editor opened later is presented modally on
    // top of it.
    void SetUp() override {
        ScreenTest::SetUp();
        presenter = std::make_shared<TurningScreen>();
        show(presenter);
    }
    std::shared_ptr<CreateDetailViewController_iPad> open(T kind) {
        // Each open replaces the editor on screen: any sheet still up is dismissed without
        // animation before the new one is presented, so one test can open several kinds in a row.
        if (presenter->modalViewController()) presenter->dismissModalViewControllerAnimated(false);
        editor = std::make_shared<CreateDetailViewController_iPad>();
        editor->setDelegate(delegate);
        editor->setCodeType(kind);
        // Besides the kind, the editor gets the delegate, a tablet flag and a UTC time zone before
        // presentation, so its form is built for the tablet from the start.
        editor->setIsIPad(true);
        editor->setTimeZone("UTC");
        editor->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        EXPECT_TRUE(presenter->presentModalViewController(editor, true));
        // The presentation is animated, so settle() runs before the caller inspects the returned
        // editor.
        settle();
        return editor;
    }
    // On the tablet the previewButton carries the title "Create" with the Done style, which the
    // first test checks.
    std::shared_ptr<ui::BarButtonItem> create() { return editor->previewButton(); }

    // The delegate records each payload handed over and each dismissal it is asked for, which the
    // tests read back.
    std::shared_ptr<RecordingDetailDelegate> delegate = std::make_shared<RecordingDetailDelegate>();
    std::shared_ptr<ui::ViewController> presenter;
    std::shared_ptr<CreateDetailViewController_iPad> editor;
};

TEST_F(CreateEditorTabletTest, CreateStartsAsThePrimaryEntryAllowsAndLinksWaitForTheirIdentifier) {
    struct Case {
        T kind;
        bool enabled;
    };
    // URL and Location start enabled; every kind whose entry starts empty (message, call, venue,
    // store link, network) starts disabled.
    for (const Case& c :
         {Case{T::URL, true}, Case{T::Location, true}, Case{T::TextMessage, false}, Case{T::PhoneCall, false},
          Case{T::FoursquareVenueWebURL, false}, Case{T::iTunesURL, false}, Case{T::WiFiNetwork, false}}) {
        SCOPED_TRACE(codeKindLabelFor(c.kind));
        auto e = open(c.kind);
        auto button = create();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->title(), "Create");
        EXPECT_EQ(button->style(), ui::BarButtonItemStyle::Done);
        EXPECT_EQ(button->isEnabled(), c.enabled);
        // The Cancel button sits on the form screen's navigation item, not on the editor itself.
        EXPECT_EQ(e->formScreen()->navigationItem()->leftBarButtonItem()->title(), "Cancel");
    }
    auto venue = open(T::FoursquareVenueWebURL);
    // The venue's link text starts as the prefix alone, and typing the identifier appends to it.
    EXPECT_EQ(venue->commonTextView()->text(), "https://foursquare.com/v/");
    ASSERT_TRUE(driver.typeText("Venue ID", "4b0588c1f964a520f2c122e3")) << driver.render();
    EXPECT_TRUE(create()->isEnabled());
    ASSERT_TRUE(driver.tap("Create"));
    ASSERT_EQ(delegate->previews.size(), 1u);
    // Tapping Create hands over the prefix followed by the typed identifier, the same payload the
    // phone's Preview produces.
    EXPECT_EQ(delegate->previews[0], "https://foursquare.com/v/4b0588c1f964a520f2c122e3");

    // The tablet's geometry: rows of 47 points.
    auto sms = open(T::TextMessage);
    // The text view starts at y=47, right under one 47-point recipient row, and is 540 points
    // wide.
    EXPECT_EQ(sms->commonTextView()->frame(), platform::Rect(0, 47, 540, 259));
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    // Cancel dismisses the sheet itself, leaving the presenter with no modal controller.
    EXPECT_FALSE(presenter->modalViewController());
}

TEST_F(CreateEditorTabletTest, TheDatePopoverClosesDuringATurnAndComesBackAtItsAnchor) {
    auto e = open(T::Event);
    ASSERT_TRUE(driver.tap("Date/Time Settings"));
    settle();
    auto popover = e->popoverController();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    // The pop-over's content is the date screen, and it is sized 320 by 367.
    EXPECT_TRUE(std::dynamic_pointer_cast<CreateEventDatePickerController>(popover->contentViewController()));
    EXPECT_EQ(popover->popoverContentSize(), (platform::Size{320, 367}));
    const platform::Rect anchor = popover->anchorRectInWindow();
    // The anchor is a 1-by-1 point rect, so the arrow points at a single spot rather than at a
    // control's frame.
    EXPECT_EQ(anchor.size, (platform::Size{1, 1}));
    // Opening the date screen already sets the editor's start date, before the user picks
    // anything.
    EXPECT_TRUE(e->startDate());  // the screen reported its dates

    ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::LandscapeLeft));
    settle();
    // The same pop-over object survives the turn; it is shown again, not rebuilt.
    EXPECT_EQ(e->popoverController(), popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    // After the turn, the anchor is the point (270, 360) in the editor's view converted to window
    // coordinates, so it follows the editor to its new place.
    EXPECT_EQ(popover->anchorRectInWindow(), e->view()->convertRectToView(platform::Rect(270, 360, 1, 1), nullptr));

    // A tap outside closes it and forgets it: the next turn brings nothing back.
    ASSERT_TRUE(driver.tapOutsidePopover());
    settle();
    EXPECT_FALSE(popover->isPopoverVisible());
    // The editor drops its reference once the pop-over is closed from outside, and that reference
    // is what a turn would bring back.
    EXPECT_FALSE(e->popoverController());
    ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::Portrait));
    settle();
    // With the reference gone, turning back to portrait leaves the pop-over hidden.
    EXPECT_FALSE(popover->isPopoverVisible());
}

TEST_F(CreateEditorTabletTest, TheMailBodyFitsTheOrientationWhileItIsEdited) {
    auto e = open(T::Email);
    ASSERT_TRUE(driver.typeText("Body", "x"));
    // While the body is being edited its height is 410 in portrait, 258 in landscape, and 410
    // again upside down; only landscape shrinks it.
    EXPECT_EQ(e->commonTextView()->frame().height(), 410);
    ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::LandscapeRight));
    settle();
    EXPECT_EQ(e->commonTextView()->frame().height(), 258);
    ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::PortraitUpsideDown));
    settle();
    EXPECT_EQ(e->commonTextView()->frame().height(), 410);

    auto text = open(T::Text);
    // The Text kind takes the focus as soon as it opens, so its 504-point edited height applies
    // without typing anything.
    EXPECT_EQ(text->commonTextView()->frame().height(), 504);  // focused at once
}

TEST_F(CreateEditorTabletTest, ThePickersPopoverClosesWithTheChoice) {
    auto e = open(T::Email);
    ASSERT_TRUE(driver.tap("Add from Address Book"));
    settle();
    auto popover = e->popoverController();
    ASSERT_TRUE(popover);
    auto picker = std::dynamic_pointer_cast<people::PeoplePickerNavigationController>(popover->contentViewController());
    ASSERT_TRUE(picker);
    // The people picker offers only the email property for the mail form.
    EXPECT_EQ(picker->displayedProperties(), std::vector<std::string>{people::PersonProperty::Email});
    // For mail, the anchor is the point (499, 68) of the editor's view, converted to window
    // coordinates.
    EXPECT_EQ(popover->anchorRectInWindow(), e->view()->convertRectToView(platform::Rect(499, 68, 1, 1), nullptr));

    auto ann = std::make_shared<people::Person>();
    ann->emails = {{people::kHomeLabel, "ann@example.com"}};
    // Choosing the first email of the person fills the recipient and closes the pop-over in one
    // step.
    picker->selectProperty(ann, people::PersonProperty::Email, 0);
    settle();
    EXPECT_EQ(e->recipientTextField()->text(), "ann@example.com");
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(e->popoverController());
    // The chosen address counts as a recipient, so Create turns on.
    EXPECT_TRUE(create()->isEnabled());
    EXPECT_EQ(delegate->dismissals, 0);  // the tablet closes its own pop-over

    auto call = open(T::PhoneCall);
    ASSERT_TRUE(driver.tap("Add from Address Book"));
    settle();
    ASSERT_TRUE(call->popoverController());
    EXPECT_EQ(call->popoverController()->anchorRectInWindow(),
              call->view()->convertRectToView(platform::Rect(254, 194, 1, 1), nullptr));
}

}  // namespace
}  // namespace tesmora::test
