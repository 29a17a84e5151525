// The editor's pieces that deal with dates, places and the address book: the event's date screen
// (defaults, the end kept after the start, the red start, all-day), the location map (the first
// position, aiming by hand, the keyboard's room, refused access) and the numbers and addresses
// taken from the address book.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "creation/CreateDetailViewController_iPhone.h"
#include "creation/CreateEventDatePickerController.h"
#include "creation/CreationText.h"
#include "creation/EditorMapView.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/RunLoop.h"
#include "platform/people/Person.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Window.h"
#include "tests/creation/CreateTestSupport.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace people = platform::people;
using T = CodeContentType;

// 2025-12-06 14:03:00 UTC.
constexpr double kAt1403 = 1765029780;
// Durations in seconds, matching the picker's date values.
constexpr double kHour = 3600;
constexpr double kDay = 86400;

class RecordingDateDelegate : public CreateEventDatePickerDelegate {
public:
    // Each report holds the start, the end and the all-day flag, appended once per delegate
    // callback.
    std::vector<std::tuple<double, double, bool>> reports;
    void createEventDatePickerDateChangedWithStartDate(double start, double end, bool allDay) override {
        reports.emplace_back(start, end, allDay);
    }
};

class CreateDatePickerTest : public ScreenTest {
protected:
    // Leaving start and end empty makes the screen pick its own dates; every setter runs before
    // the screen is shown, so it loads with these values.
    std::shared_ptr<CreateEventDatePickerController> open(std::optional<double> start = std::nullopt,
                                                          std::optional<double> end = std::nullopt,
                                                          bool allDay = false) {
        picker = std::make_shared<CreateEventDatePickerController>();
        picker->setDelegate(delegate);
        picker->setTimeZone("UTC");
        picker->setStartDate(start);
        picker->setEndDate(end);
        picker->setAllDay(allDay);
        showInNavigation(picker);
        return picker;
    }
    std::string rowDate(int row) {
        auto cell = std::dynamic_pointer_cast<CreateEventDatePickerTableViewCell>(
            picker->dateTableView()->cellForRowAtIndexPath({0, row}));
        // A missing or other-type cell yields an empty string, so the comparison fails instead of
        // crashing.
        return cell ? cell->dateLabel()->text() : std::string();
    }
    platform::Color startColor() {
        auto cell = std::dynamic_pointer_cast<CreateEventDatePickerTableViewCell>(
            picker->dateTableView()->cellForRowAtIndexPath({0, 0}));
        // Clear is the fallback, and it matches neither the alert colour nor the start colour.
        return cell ? cell->dateLabel()->textColor() : platform::Color::clear();
    }

    std::shared_ptr<RecordingDateDelegate> delegate = std::make_shared<RecordingDateDelegate>();
    std::shared_ptr<CreateEventDatePickerController> picker;
};

TEST_F(CreateDatePickerTest, ANewEventStartsAtTheLastFullFiveMinutesForAnHourAndIsReportedAtOnce) {
    platform::RunLoop::main().setVirtualTime(kAt1403);
    open();
    // 14:03 minus 180 seconds is 14:00, the last full five minutes, and the end falls one hour
    // later.
    const double start = kAt1403 - 180;  // 14:00
    // The default dates are reported at load, before the user changes anything.
    ASSERT_EQ(delegate->reports.size(), 1u);
    EXPECT_EQ(delegate->reports[0], std::make_tuple(start, start + kHour, false));
    EXPECT_EQ(picker->currentlySelected(), 0);
    EXPECT_EQ(picker->dateTableView()->indexPathForSelectedRow(), (ui::IndexPath{0, 0}));
    EXPECT_EQ(picker->datePicker()->date(), start);
    EXPECT_EQ(picker->datePicker()->datePickerMode(), ui::DatePickerMode::DateAndTime);
    EXPECT_EQ(rowDate(0), "Dec 6, 2025, 2:00 PM");
    EXPECT_EQ(rowDate(1), "Dec 6, 2025, 3:00 PM");
    EXPECT_TRUE(driver.isShowing("Starts")) << driver.render();
    EXPECT_TRUE(driver.isShowing("All-day"));
}

TEST_F(CreateDatePickerTest, TheEndMovesWithTheStartAndAnEndBeforeTheStartPaintsItRed) {
    const double start = kAt1403 - 180;
    open(start, start + 2 * kHour);
    // A two-hour event moved forward by a day keeps its two hours.
    ASSERT_TRUE(driver.setDate("", start + kDay));
    EXPECT_EQ(picker->startDate(), start + kDay);
    EXPECT_EQ(picker->endDate(), start + kDay + 2 * kHour);
    EXPECT_EQ(std::get<1>(delegate->reports.back()), start + kDay + 2 * kHour);

    // The end set an hour before the start: the start turns red, the end stays where it was put.
    ASSERT_TRUE(driver.selectRowAtIndex(1));
    EXPECT_EQ(picker->currentlySelected(), 1);
    // Selecting the end row loads the end date into the picker.
    EXPECT_EQ(picker->datePicker()->date(), start + kDay + 2 * kHour);
    // The end at start + day − 1 h lies before the start at start + day, so the start turns red
    // while the end keeps its value.
    ASSERT_TRUE(driver.setDate("", start + kDay - kHour));
    EXPECT_TRUE(picker->redAlert());
    EXPECT_EQ(startColor(), CreateEventDatePickerController::kAlertColor);
    // The screen's text, as a terminal shows it, says so too.
    EXPECT_TRUE(driver.isShowing("\nStarts: Dec 7, 2025, 2:00 PM (red)\n")) << driver.render();
    EXPECT_EQ(picker->dateTableView()->indexPathForSelectedRow(), (ui::IndexPath{0, 1}));
    // Moving the start while the end lies before it leaves the end alone.
    ASSERT_TRUE(driver.selectRowAtIndex(0));
    // The new start, start + day − 2 h, now lies before the kept end at start + day − 1 h, so the
    // red clears.
    ASSERT_TRUE(driver.setDate("", start + kDay - 2 * kHour));
    EXPECT_EQ(picker->endDate(), start + kDay - kHour);
    EXPECT_FALSE(picker->redAlert());
    EXPECT_EQ(startColor(), CreateEventDatePickerController::kStartColor);
    EXPECT_FALSE(driver.isShowing("(red)")) << driver.render();
    // The end moved back after the start clears the red as well.
    ASSERT_TRUE(driver.selectRowAtIndex(1));
    // An end at start + day − 3 h is before the start again and turns it red; setting it to start
    // + day puts it after the start and clears the red.
    ASSERT_TRUE(driver.setDate("", start + kDay - 3 * kHour));
    EXPECT_TRUE(picker->redAlert());
    ASSERT_TRUE(driver.setDate("", start + kDay));
    EXPECT_FALSE(picker->redAlert());
    // Six reports: one at load plus the five setDate calls in this test.
    EXPECT_EQ(delegate->reports.size(), 6u);  // at loading and after every turn
}

TEST_F(CreateDatePickerTest, AllDayShowsDatesOnlyAndTheAllDayRowIsNoTarget) {
    const double start = kAt1403 - 180;
    open(start, start + kHour);
    // Turning all-day on switches the picker to dates only and shortens the rows' text, while the
    // stored start and end stay the same; turning it off brings the time back unchanged.
    ASSERT_TRUE(driver.setSwitch("All-day", true));
    EXPECT_TRUE(picker->allDay());
    EXPECT_EQ(picker->datePicker()->datePickerMode(), ui::DatePickerMode::Date);
    EXPECT_EQ(rowDate(0), "Dec 6, 2025");
    EXPECT_EQ(delegate->reports.back(), std::make_tuple(start, start + kHour, true));
    ASSERT_TRUE(driver.setSwitch("All-day", false));
    EXPECT_EQ(picker->datePicker()->datePickerMode(), ui::DatePickerMode::DateAndTime);
    EXPECT_EQ(rowDate(0), "Dec 6, 2025, 2:00 PM");
    EXPECT_EQ(picker->startDate(), start);

    // Row 2 holds the All-day switch, so selecting it leaves the start row as the target.
    ASSERT_TRUE(driver.selectRowAtIndex(2));
    EXPECT_EQ(picker->currentlySelected(), 0);
    EXPECT_EQ(picker->dateTableView()->indexPathForSelectedRow(), (ui::IndexPath{0, 0}));
}

class CreateEditorPicksTest : public PhoneEditorTest {
protected:
    // The user picks a person's entry in the editor's picker.
    bool pick(const people::Person& person, const char* property, int identifier) {
        auto picker = editor->makePeoplePicker(editor->codeType());
        return picker->peoplePickerDelegate()->peoplePickerShouldContinueAfterSelectingPersonProperty(
            *picker, std::make_shared<people::Person>(person), property, identifier);
    }
};

TEST_F(CreateEditorPicksTest, TheEventsDateScreenReportsToTheEditorAndReopensWhereTheUserLeftOff) {
    // The virtual time is set before opening, so the date screen's defaults derive from it.
    platform::RunLoop::main().setVirtualTime(kAt1403);
    auto e = open(T::Event);
    ASSERT_TRUE(driver.typeText("Title", "Launch"));
    ASSERT_TRUE(driver.tap("Date/Time Settings"));
    settle();
    auto screen = std::dynamic_pointer_cast<CreateEventDatePickerController>(nav->topViewController());
    ASSERT_TRUE(screen);
    // Opened without dates: the screen made its own and the editor has them.
    EXPECT_EQ(e->startDate(), kAt1403 - 180);
    EXPECT_EQ(e->endDate(), kAt1403 - 180 + kHour);
    ASSERT_TRUE(driver.setSwitch("All-day", true));
    ASSERT_TRUE(driver.setDate("", "2025-12-24"));
    ASSERT_TRUE(driver.goBack());
    settle();

    ASSERT_TRUE(driver.tap("Date/Time Settings"));
    settle();
    auto again = std::dynamic_pointer_cast<CreateEventDatePickerController>(nav->topViewController());
    ASSERT_TRUE(again);
    // Reopening shows the date and the all-day flag the user left, taken back from the editor.
    EXPECT_EQ(again->startDate(), e->startDate());
    EXPECT_TRUE(again->allDay());
    ASSERT_TRUE(driver.goBack());
    settle();

    ASSERT_TRUE(driver.tap("Preview Content"));
    ASSERT_EQ(delegate->previews.size(), 1u);
    // All-day gives date-only DTSTART and DTEND on the chosen day, and these lines end in CRLF
    // rather than the contact card's bare newline.
    EXPECT_EQ(delegate->previews[0],
              "BEGIN:VEVENT\r\nSUMMARY:Launch\r\nDTSTART:20251224\r\nDTEND:20251224\r\nEND:VEVENT");
}

TEST_F(CreateEditorPicksTest, TheMapGoesToTheUserOnceAndIsThenAimedByHand) {
    auto e = open(T::Location);
    auto map = e->theMapView();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->frame(), platform::Rect(0, 33, 320, 334));
    EXPECT_TRUE(map->showsUserLocation());
    // The crosshair sits at the map's centre, so the map centre is the chosen point.
    EXPECT_EQ(e->crosshairImageView()->center(), map->frame().center());

    // The first fix centres the map on the user with about 3000 m each way and sets
    // locationUpdated, so the later fix below does not move it.
    map->locateUser(ui::LocationCoordinate2D{48.858, 2.2945});
    settle();
    EXPECT_TRUE(e->locationUpdated());
    EXPECT_EQ(map->centerCoordinate(), (ui::LocationCoordinate2D{48.858, 2.2945}));
    const auto [northSouth, eastWest] = ui::metersOfSpan(map->region());
    EXPECT_NEAR(northSouth, 3000, 1);
    EXPECT_NEAR(eastWest, 3000, 1);
    // Later fixes leave the map alone.
    map->locateUser(ui::LocationCoordinate2D{51.5, -0.12});
    EXPECT_EQ(map->centerCoordinate(), (ui::LocationCoordinate2D{48.858, 2.2945}));

    // Dragged a quarter of its height down: the centre moves north by a quarter of the span.
    const double span = map->region().span.latitudeDelta;
    // The map is 334 points tall, so a drag of 334/4 points down moves the centre north by a
    // quarter of latitudeDelta, while the longitude stays put.
    ASSERT_TRUE(driver.drag("Map", {160, 100}, {160, 100 + 334.0 / 4}));
    EXPECT_NEAR(map->centerCoordinate().latitude, 48.858 + span / 4, 1e-9);
    EXPECT_NEAR(map->centerCoordinate().longitude, 2.2945, 1e-9);
    settle();
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());

    ASSERT_TRUE(driver.typeText("Name", "Café & Bar"));
    ASSERT_TRUE(driver.tap("Preview Content"));
    ASSERT_EQ(delegate->previews.size(), 1u);
    const std::string latitude = fixedSixDecimals(48.858 + span / 4);
    EXPECT_EQ(delegate->previews[0],
              "http://maps.google.com/maps?f=q&q=" + latitude + "%2C2.294500+%28Caf%C3%A9%20%26%20Bar%29");
    EXPECT_EQ(fixedSixDecimals(e->latitude()), latitude);
}

TEST_F(CreateEditorPicksTest, TheNameFieldMakesRoomForTheKeyboardOnThePhone) {
    auto e = open(T::Location);
    auto map = e->theMapView();
    ASSERT_TRUE(driver.tap("Name"));
    // Focusing Name halves the map from 334 to 167 points and re-centres the crosshair; Return
    // restores the full height and the field loses focus.
    EXPECT_EQ(map->frame(), platform::Rect(0, 33, 320, 167));
    EXPECT_EQ(e->crosshairImageView()->center(), map->frame().center());
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(map->frame(), platform::Rect(0, 33, 320, 334));
    EXPECT_EQ(e->crosshairImageView()->center(), map->frame().center());
    EXPECT_FALSE(e->recipientTextField()->isFirstResponder());
}

TEST_F(CreateEditorPicksTest, RefusedLocationAccessIsToldAndTheMapStaysUsable) {
    auto e = open(T::Location);
    // Only the denied-access code raises an alert; other failure codes show nothing.
    e->theMapView()->failToLocateUser(2);  // another failure: nothing shown
    EXPECT_FALSE(window->visibleAlert());
    e->theMapView()->failToLocateUser(EditorMapView::kLocationErrorDenied);
    auto alert = window->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), CreateDetailViewController::kLocationDeniedMessage);
    ASSERT_TRUE(driver.dismissAlert("OK"));
    ASSERT_TRUE(driver.drag("Map", {160, 150}, {100, 150}));
    // After the alert the map still follows a drag; the check only needs the longitude after
    // dragging left to be positive.
    EXPECT_GT(e->theMapView()->centerCoordinate().longitude, 0);
}

TEST_F(CreateEditorPicksTest, NumbersAndAddressesFromTheAddressBook) {
    people::Person ann;
    ann.firstName = "Ann";
    // Entry 0 has spaces and parentheses, entry 1 is a plain number and entry 2 is empty, covering
    // cleanup, appending and the no-op case.
    ann.phones = {{people::kPersonPhoneMobileLabel, "(030) 555 12-34"},
                  {people::kHomeLabel, "+1 555 0199"},
                  {people::kWorkLabel, ""}};
    ann.emails = {{people::kHomeLabel, "ann@example.com"}};

    // Phone call: the number without spaces and parentheses replaces what was typed.
    auto call = open(T::PhoneCall);
    ASSERT_TRUE(driver.tap("Add from Address Book"));
    EXPECT_EQ(delegate->phoneNumberRequests, 1);
    ASSERT_TRUE(driver.typeText("Phone", "999"));
    // The picker is told not to go on, and the number replaces the typed "999" with spaces and
    // parentheses removed but the hyphen kept: "(030) 555 12-34" becomes "03055512-34".
    EXPECT_FALSE(pick(ann, people::PersonProperty::Phone, 0));
    EXPECT_EQ(call->phoneNumberTextField()->text(), "03055512-34");
    EXPECT_TRUE(call->previewButton()->isEnabled());
    EXPECT_EQ(delegate->dismissals, 1);

    // Text message: a second number joins the first; a trailing comma leaves no empty entry.
    auto sms = open(T::TextMessage);
    ASSERT_TRUE(driver.tap("Add from Address Book"));
    // For text messages the button asks for a recipient instead of a phone number, passing the
    // code type.
    EXPECT_EQ(delegate->recipientRequests, std::vector<T>{T::TextMessage});
    EXPECT_FALSE(sms->previewButton()->isEnabled());
    pick(ann, people::PersonProperty::Phone, 1);
    EXPECT_EQ(sms->recipientTextField()->text(), "+15550199");
    EXPECT_TRUE(sms->previewButton()->isEnabled());
    sms->recipientTextField()->setText("5550100,");
    pick(ann, people::PersonProperty::Phone, 0);
    // The picked number is joined with ", " after the typed trailing comma, with no empty entry
    // between them.
    EXPECT_EQ(sms->recipientTextField()->text(), "5550100, 03055512-34");
    // An empty entry changes nothing but still closes the picker.
    pick(ann, people::PersonProperty::Phone, 2);
    EXPECT_EQ(sms->recipientTextField()->text(), "5550100, 03055512-34");
    // Four dismissals so far: one from the call, three from the text-message picks, including the
    // empty one.
    EXPECT_EQ(delegate->dismissals, 4);

    // E-mail: the address.
    auto mail = open(T::Email);
    pick(ann, people::PersonProperty::Email, 0);
    EXPECT_EQ(mail->recipientTextField()->text(), "ann@example.com");
    EXPECT_TRUE(mail->previewButton()->isEnabled());

    // Cancel closes the picker too.
    auto picker = mail->makePeoplePicker(T::Email);
    // The e-mail picker offers only e-mail entries.
    EXPECT_EQ(picker->displayedProperties(), std::vector<std::string>{people::PersonProperty::Email});
    picker->cancel();
    // The e-mail pick made five; cancelling makes six.
    EXPECT_EQ(delegate->dismissals, 6);
    // The picker shows a person's entries (it goes on after a person).
    EXPECT_TRUE(picker->peoplePickerDelegate()->peoplePickerShouldContinueAfterSelectingPerson(*picker, nullptr));
}

}  // namespace
}  // namespace tesmora::test
