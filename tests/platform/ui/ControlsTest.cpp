/*
 * Exercises the date picker, picker wheels, month calendar, slider, touches, custom drawing and
 * switches in table cells through the test driver. Each test checks the values controls hold,
 * which changes reach targets and delegates, and the rendered text. ControlsTest puts one root
 * controller titled Editor in the window, and add() attaches each control to its view with an
 * optional accessibility label that the driver looks it up by. Dates are numbers made by
 * parseDate, and at() gives the UTC time of a yyyy-MM-dd HH:mm string.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Date.h"
#include "platform/media/Drawing.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Pickers.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

class ControlsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        root->setTitle("Editor");
        window->setRootViewController(root);
    }
    template <typename T>
    std::shared_ptr<T> add(std::shared_ptr<T> v, const std::string& label = "") {
        if (!label.empty()) v->setAccessibilityLabel(label);
        root->view()->addSubview(v);
        return v;
    }
    std::shared_ptr<ViewController> root;
    std::vector<std::string> events;
};

double at(const std::string& text) {
    // The optional is dereferenced without a check, so text must match the pattern.
    return *parseDate(text, "yyyy-MM-dd HH:mm", "UTC");
}

TEST_F(ControlsTest, DatePickerModesLimitsAndTheirText) {
    auto p = add(std::make_shared<DatePicker>(Rect{0, 0, 320, 216}), "Starts");
    p->addTarget([&](Control& c) { events.push_back(static_cast<DatePicker&>(c).text()); }, ControlEvent::ValueChanged);
    p->setMinuteInterval(15);
    p->setMinimumDate(at("2027-04-01 00:00"));
    p->setMaximumDate(at("2027-04-30 23:59"));
    EXPECT_EQ(p->date(), at("2027-04-01 00:00"));                   // the limit holds for the date set before
    ASSERT_TRUE(driver.setDate("Starts", "2027-04-10 09:07"));      // to the quarter hour
    ASSERT_TRUE(driver.setDate("Starts", at("2028-01-01 10:00")));  // past the maximum
    // Only the driver's changes reach the target: 09:07 snaps down to 09:00 on the 15-minute
    // interval, and the 2028 date clamps to the maximum, 23:59.
    EXPECT_EQ(events, (std::vector<std::string>{"2027-04-10 09:00", "2027-04-30 23:59"}));
    p->setDatePickerMode(DatePickerMode::Time);
    ASSERT_TRUE(driver.setDate("Starts", "07:30"));
    EXPECT_EQ(p->text(), "07:30");
    EXPECT_EQ(p->date(), at("2027-04-30 07:30"));  // the day stays
    // Text that does not read as HH:mm is refused.
    EXPECT_FALSE(driver.setDate("Starts", "7 o'clock"));
    p->setDatePickerMode(DatePickerMode::Date);
    // 07:30 UTC is still 30 April in New York, so the rendered day is unchanged.
    p->setTimeZone("America/New_York");
    EXPECT_NE(driver.render().find("Starts: Date picker: 2027-04-30"), std::string::npos) << driver.render();
    p->setDatePickerMode(DatePickerMode::CountDownTimer);
    ASSERT_TRUE(driver.setDate("Starts", "01:30"));
    // 01:30 is 90 minutes, which is 5400 seconds.
    EXPECT_EQ(p->countDownDuration(), 5400);
    EXPECT_NE(driver.render().find("Count-down: 01:30"), std::string::npos);
    p->setEnabled(false);
    // A disabled picker refuses the driver.
    EXPECT_FALSE(driver.setDate("Starts", "02:00"));
}

// Acts as both data source and delegate for two wheels; didSelectRow logs each picked title with
// its component.
struct Sizes : PickerViewDataSource, PickerViewDelegate {
    std::vector<std::vector<std::string>> wheels{{"Small", "Medium", "Large"}, {"Red", "Green"}};
    std::vector<std::string> picked;
    int numberOfComponentsInPickerView(PickerView&) override { return static_cast<int>(wheels.size()); }
    int numberOfRowsInComponent(PickerView&, int c) override {
        return static_cast<int>(wheels[static_cast<std::size_t>(c)].size());
    }
    std::optional<std::string> titleForRow(PickerView&, int row, int c) override {
        // Indexes with no bounds check, so it relies on being asked only for rows and components
        // it reported.
        return wheels[static_cast<std::size_t>(c)][static_cast<std::size_t>(row)];
    }
    void didSelectRow(PickerView& p, int row, int c) override {
        picked.push_back(p.titleForRow(row, c) + "@" + std::to_string(c));
    }
};

TEST_F(ControlsTest, PickerWheelsReportTheUsersRowsOnly) {
    auto sizes = std::make_shared<Sizes>();
    auto p = add(std::make_shared<PickerView>(), "Size");
    p->setDataSource(sizes);
    p->setDelegate(sizes);
    EXPECT_NE(driver.render().find("Size Picker: *Small* | *Red*"), std::string::npos) << driver.render();
    p->selectRow(1, 0);  // from code: nobody told
    EXPECT_TRUE(sizes->picked.empty());
    // The title is matched without regard to case: large picks Large.
    ASSERT_TRUE(driver.pickRow("Size", "large"));
    ASSERT_TRUE(driver.pickRow("", "Green", 1));
    // Only the two driver picks were logged; the earlier selectRow call from code added nothing.
    EXPECT_EQ(sizes->picked, (std::vector<std::string>{"Large@0", "Green@1"}));
    EXPECT_EQ(p->selectedRowInComponent(0), 2);
    EXPECT_FALSE(driver.pickRow("Size", "Huge"));
    // Out-of-range arguments are refused.
    EXPECT_FALSE(p->userSelectRow(0, 5));
    sizes->wheels[0] = {"One"};
    p->reloadComponent(0);
    EXPECT_EQ(p->selectedRowInComponent(0), 0);  // past the new end: the last row
}

struct CalendarLog : CalendarMonthViewDelegate {
    std::vector<std::string> events;
    void calendarDidSelectDate(CalendarMonthView&, double d) override {
        // Days are logged in Paris time, so a day picked at local midnight shows as 00:00.
        events.push_back("day " + formatDate(d, "yyyy-MM-dd HH:mm", "Europe/Paris"));
    }
    void calendarDidShowMonth(CalendarMonthView&, int y, int m) override {
        events.push_back("month " + std::to_string(y) + "-" + std::to_string(m));
    }
};

TEST_F(ControlsTest, MonthCalendarPicksDaysWithinItsLimits) {
    auto log = std::make_shared<CalendarLog>();
    auto cal = add(std::make_shared<CalendarMonthView>(Rect{0, 0, 320, 260}));
    cal->setDelegate(log);
    cal->setTimeZone("Europe/Paris");
    cal->showMonth(2027, 2);
    // The minimum is the start of 3 February in Paris, so the 1st and 2nd render as -- below.
    cal->setMinimumDate(*parseDate("2027-02-03", "yyyy-MM-dd", "Europe/Paris"));
    int changes = 0;
    // Counts ValueChanged from the user's day picks: the tap on 14 and the set to 29 February make
    // 2, and the month changes add none.
    cal->addTarget([&] { ++changes; }, ControlEvent::ValueChanged);
    EXPECT_EQ(cal->numberOfDaysInDisplayedMonth(), 28);
    ASSERT_TRUE(driver.tap("14"));
    EXPECT_FALSE(cal->userSelectDay(2));   // before the minimum
    EXPECT_FALSE(cal->userSelectDay(29));  // February 2027 has 28 days
    std::string shown = driver.render();
    EXPECT_NE(shown.find("Calendar February 2027 [<] [>]\n"
                         "Su Mo Tu We Th Fr Sa\n"
                         "   -- --  3  4  5  6\n"
                         " 7  8  9 10 11 12 13\n"
                         "[14]15 16 17 18 19 20\n"),
              std::string::npos)
        << shown;
    ASSERT_TRUE(driver.tap("Next Month"));
    // Setting a date in another year moves the calendar there, reported as month 2028-2 before the
    // day; 2028 is a leap year, so the 29th exists.
    ASSERT_TRUE(driver.setDate("", "2028-02-29"));
    EXPECT_EQ(log->events, (std::vector<std::string>{"day 2027-02-14 00:00", "month 2027-3", "month 2028-2",
                                                     "day 2028-02-29 00:00"}));
    EXPECT_EQ(changes, 2);
    // The calendar stays on the month of the date just set.
    EXPECT_EQ(cal->displayedMonth(), 2);
}

TEST_F(ControlsTest, SliderFollowsATapSetAndADragAlongItsTrack) {
    auto s = add(std::make_shared<Slider>(Rect{10, 100, 200, 23}), "Size");
    s->setMinimumValue(10);
    s->setMaximumValue(50);
    std::vector<double> values;
    s->addTarget([&](Control& c) { values.push_back(static_cast<Slider&>(c).value()); }, ControlEvent::ValueChanged);
    // 90 is outside the 10 to 50 range and clamps to 50.
    ASSERT_TRUE(driver.setSlider("Size", 90));
    EXPECT_EQ(values, (std::vector<double>{50}));
    values.clear();
    ASSERT_TRUE(driver.drag("Size", {0, 10}, {100, 10}, 2));
    // The 200-wide track spans 40 units: x 0 gives 10, and the two moves to 50 and 100 give 10 +
    // 50/200 × 40 = 20 and 10 + 100/200 × 40 = 30.
    EXPECT_EQ(values, (std::vector<double>{10, 20, 30}));  // where it began, then each move
    s->setContinuous(false);
    values.clear();
    // With continuous off, only the final value is sent, clamped to 50 past the end of the track.
    ASSERT_TRUE(driver.drag("Size", {100, 10}, {300, 10}, 3));  // past the end: clamped
    EXPECT_EQ(values, (std::vector<double>{50}));
}

// A colour wheel surface: draws a red disc and records where the finger goes.
class Wheel : public View {
public:
    using View::View;
    std::vector<std::string> touches;
    // Fills inside a 10-point inset of r, so the background shows around the red fill.
    void drawRect(BitmapContext& ctx, const Rect& r) const override {
        ctx.setFillColor(1, 0, 0);
        ctx.fillRect(r.x() + 10, r.y() + 10, r.width() - 20, r.height() - 20);
    }
    void note(const char* what, const Touch& t) {
        // Points are measured in the wheel's own coordinates.
        Point p = t.locationInView(this);
        touches.push_back(std::string(what) + " " + std::to_string(static_cast<int>(p.x)) + "," +
                          std::to_string(static_cast<int>(p.y)));
    }
    void touchesBegan(const Touch& t) override { note("began", t); }
    void touchesMoved(const Touch& t) override { note("moved", t); }
    void touchesEnded(const Touch& t) override { note("ended", t); }
};

TEST_F(ControlsTest, DragsReportBeganMovedAndEndedWithTheirPoints) {
    auto wheel = add(std::make_shared<Wheel>(Rect{20, 40, 200, 200}), "Colour wheel");
    // Two steps from 100,100 to 140,60 pass 120,80, and ended repeats the last point.
    ASSERT_TRUE(driver.drag("Colour wheel", {100, 100}, {140, 60}, 2));
    EXPECT_EQ(wheel->touches,
              (std::vector<std::string>{"began 100,100", "moved 120,80", "moved 140,60", "ended 140,60"}));
    // The touch stays with the view it began in, even when the finger leaves it.
    wheel->touches.clear();
    // (The root view starts below the 20-point status bar.)
    ASSERT_TRUE(driver.dragAt({120, 160}, {310, 470}, 1));
    EXPECT_EQ(wheel->touches, (std::vector<std::string>{"began 100,100", "moved 290,410", "ended 290,410"}));
    // An unknown label makes the drag fail.
    EXPECT_FALSE(driver.drag("Nothing", {0, 0}, {1, 1}));
}

TEST_F(ControlsTest, CustomDrawnAndGradientViewsDrawIntoPictures) {
    auto wheel = std::make_shared<Wheel>(Rect{0, 0, 60, 40});
    wheel->setBackgroundColor(Color(0, 0, 1));
    auto gradient = std::make_shared<GradientView>(Rect{0, 40, 60, 20});
    gradient->setColors({Color(1, 1, 1), Color(0, 0, 0)});
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    auto box = std::make_shared<View>(Rect{0, 0, 60, 60});
    box->addSubview(wheel);
    box->addSubview(gradient);
    auto image = drawViewHierarchy(*box);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 60);
    // 2,2 lies in the 10-point inset, so the blue background shows; 30,20 is inside the red fill.
    EXPECT_EQ(image->pixel(2, 2), (Pixel{0, 0, 255, 255}));    // background
    EXPECT_EQ(image->pixel(30, 20), (Pixel{255, 0, 0, 255}));  // drawRect
    Pixel left = image->pixel(1, 50), right = image->pixel(58, 50);
    // The gradient runs horizontally, from near white at the left edge to near black at the right.
    EXPECT_GT(left.r, 240);  // white to black, left to right
    EXPECT_LT(right.r, 15);
    EXPECT_NE(renderView(*box).find("(gradient #ffffff → #000000)"), std::string::npos);
    auto file = dir.path() / "box.png";
    ASSERT_TRUE(writeViewPng(*box, file));
    // Reading the written PNG back shows the red fill survives the round trip.
    auto back = loadImage(file.string());
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->pixel(30, 20), (Pixel{255, 0, 0, 255}));
    // A default-constructed View yields no picture.
    EXPECT_FALSE(drawViewHierarchy(View()));
}

TEST_F(ControlsTest, SwitchesInCellsAreFoundByTheirRow) {
    struct Settings : TableViewController {
        std::shared_ptr<Switch> sound = std::make_shared<Switch>();
        int numberOfRowsInSection(TableView&, int) override { return 1; }
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
            auto cell = std::make_shared<TableViewCell>();
            cell->textLabel()->setText("Scan Sound");
            cell->setAccessoryView(sound);
            return cell;
        }
    };
    auto settings = std::make_shared<Settings>();
    window->setRootViewController(NavigationController::withRoot(settings));
    int flips = 0;
    settings->sound->addTarget([&] { ++flips; }, ControlEvent::ValueChanged);
    // The switch is found through the text of the row that holds it.
    ASSERT_TRUE(driver.setSwitch("Scan Sound", true));
    EXPECT_TRUE(settings->sound->isOn());
    EXPECT_EQ(flips, 1);
    EXPECT_NE(driver.render().find("Scan Sound | (ON)"), std::string::npos) << driver.render();
}

}  // namespace
}  // namespace platform::ui::test
