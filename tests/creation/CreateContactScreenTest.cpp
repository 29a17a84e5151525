// The contact field selection screen: its sections and rows, the switches (found by their row,
// also past a hundred rows and after the cells were reused), the card it hands over, full mode,
// and what it allows (no selection, orientations, Cancel).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "creation/ContactCardRows.h"
#include "creation/CreateContactViewController.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/people/Person.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace people = platform::people;
namespace ui = platform::ui;

// Keeps every card string the screen hands over, in order, so a test can check both how many cards
// were produced and their exact text.
class RecordingContactDelegate : public CreateContactDelegate {
public:
    std::vector<std::string> cards;
    void createContactViewPreviewViewRequestedWithString(const std::string& card) override { cards.push_back(card); }
};

// Ann has name, company and department, two phones and a note but no e-mail, which is why her
// screen has exactly three sections.
people::Person ann() {
    people::Person p;
    p.firstName = "Ann";
    p.lastName = "Smith";
    p.organization = "Acme";
    p.department = "Sales";
    // One phone uses the library's mobile label and one a custom label, so the cards show both
    // forms: "TEL;CELL" for the first and a grouped "item1.TEL" with "item1.X-ABLabel:Boat" for
    // the second.
    p.phones = {{people::kPersonPhoneMobileLabel, "+1 555 0100"}, {"Boat", "+1 555 0199"}};
    p.note = "Met at the fair";
    return p;
}

class CreateContactScreenTest : public ::testing::Test {
protected:
    // Platform state is reset before anything is configured, and the virtual clock lets advance()
    // move time at once instead of waiting in real time.
    void SetUp() override {
        resetPlatformForTesting();
        platform::RunLoop::main().useVirtualClock(true);
        platform::Paths::setDataFolder(dir_.path());
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        delegate_ = std::make_shared<RecordingContactDelegate>();
    }
    void TearDown() override {
        // The root controller is detached before the window is released, and the platform is reset
        // again, so no screen or setting carries over into the next test.
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        resetPlatformForTesting();
    }

    // The screen for the person, pushed as on the phone.
    std::shared_ptr<CreateContactViewController> show(const people::Person& person) {
        auto screen = std::make_shared<CreateContactViewController>();
        screen->setRows(contactCardRowsForPerson(person, "UTC"));
        screen->setDelegate(delegate_);
        window_->setRootViewController(ui::NavigationController::withRoot(screen));
        // Two virtual seconds let the push and its layout finish before the table is inspected.
        platform::RunLoop::main().advance(2.0);
        return screen;
    }

    // The cell of a row, scrolled into view as the user would see it before tapping.
    static std::shared_ptr<CreateContactViewCell> cellAt(CreateContactViewController& s, int section, int row) {
        // visibleCellForRowAtIndexPath only returns on-screen cells, so rows below the first
        // screenful need this unanimated scroll; the cast yields null for any other cell type,
        // which callers guard with ASSERT_TRUE.
        s.tableView()->scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::Middle, false);
        return std::dynamic_pointer_cast<CreateContactViewCell>(
            s.tableView()->visibleCellForRowAtIndexPath({section, row}));
    }

    TempDir dir_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<RecordingContactDelegate> delegate_;
    // The driver finds switches by their row's text, written as "header: value", as in
    // "department: Sales".
    ui::Driver driver_;
};

TEST_F(CreateContactScreenTest, ShowsOneSectionPerGroupWithHeaderValueAndSwitch) {
    auto screen = show(ann());
    auto table = screen->tableView();
    EXPECT_EQ(table->style(), ui::TableViewStyle::Grouped);
    // Email has no entries, so its group gets no section and sectionOfGroup reports -1 for it.
    ASSERT_EQ(table->numberOfSections(), 3);  // General, Phone, Note
    EXPECT_EQ(screen->sectionOfGroup(ContactCardGroup::Phone), 1);
    EXPECT_EQ(screen->sectionOfGroup(ContactCardGroup::Email), -1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);  // Name, company, department, Card Type
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    EXPECT_EQ(table->numberOfRowsInSection(2), 1);

    auto boat = cellAt(*screen, 1, 1);
    ASSERT_TRUE(boat);
    EXPECT_EQ(boat->headerLabel()->text(), "Boat");
    EXPECT_EQ(boat->valueLabel()->text(), "+1 555 0199");
    // Phone switches start on and the note's starts off, which the card expectations below rely
    // on.
    EXPECT_TRUE(boat->theSwitch()->isOn());
    EXPECT_EQ(boat->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    auto note = cellAt(*screen, 2, 0);
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->theSwitch()->isOn());

    // Rows cannot be selected.
    table->userTapRow({1, 0});
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(CreateContactScreenTest, SwitchesChooseTheLinesOfTheCard) {
    auto screen = show(ann());
    // Department starts off, mobile starts on and the note starts off, so each call here flips the
    // row's initial state.
    ASSERT_TRUE(driver_.setSwitch("department: Sales", true).ok);
    ASSERT_TRUE(driver_.setSwitch("mobile: +1 555 0100", false).ok);
    ASSERT_TRUE(driver_.setSwitch("notes: Met at the fair", true).ok);
    screen->previewTapped();
    ASSERT_EQ(delegate_->cards.size(), 1u);
    // Sales joins ORG as its second part, the mobile TEL line is gone, and the Boat number keeps
    // its item1 group; name and company are present without being touched, so they start on.
    EXPECT_EQ(delegate_->cards[0],
              "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Ann;;;\nORG:Acme;Sales\nitem1.TEL:+1 555 0199\n"
              "item1.X-ABLabel:Boat\nNOTE:Met at the fair\nEND:VCARD");
    EXPECT_TRUE(screen->isVisible());  // the screen does not close itself
}

TEST_F(CreateContactScreenTest, SwitchesAreFoundByTheirRowPastAHundredRowsAndAfterReuse) {
    people::Person p;
    p.firstName = "Ann";
    // 120 unlabelled phones, numbered 1000 to 1119, are far more than fit on screen, so the table
    // must reuse cells.
    for (int i = 0; i < 120; ++i) p.phones.push_back({"", std::to_string(1000 + i)});
    auto screen = show(p);
    const int phones = screen->sectionOfGroup(ContactCardGroup::Phone);
    // Each tap flips a phone switch from its initial on to off.
    for (int i = 0; i < 120; ++i) cellAt(*screen, phones, i)->theSwitch()->userTap();  // all off

    // The table reloads and hands the cells out again: each shows its own row's state and
    // still changes only that row.
    screen->tableView()->reloadData();
    EXPECT_FALSE(cellAt(*screen, phones, 5)->theSwitch()->isOn());
    // Row 110 is turned back on; after the reload it must be on while row 10 stays off, so the
    // state belongs to the row and not to the reused cell.
    cellAt(*screen, phones, 110)->theSwitch()->userTap();
    screen->tableView()->reloadData();
    EXPECT_TRUE(cellAt(*screen, phones, 110)->theSwitch()->isOn());
    EXPECT_FALSE(cellAt(*screen, phones, 10)->theSwitch()->isOn());

    screen->previewTapped();
    ASSERT_EQ(delegate_->cards.size(), 1u);
    // Only 1000 + 110 = 1110 survives, and a phone without a label gives a bare "TEL:" line with
    // no type or item group.
    EXPECT_EQ(delegate_->cards[0], "BEGIN:VCARD\nVERSION:3.0\nN:;Ann;;;\nTEL:1110\nEND:VCARD");
}

TEST_F(CreateContactScreenTest, FullModeTakesEveryRowWithoutShowingTheScreen) {
    people::Person p = ann();
    // Even with the organisation kind, the expected card keeps the N line, and it also has the
    // department, the mobile number and the note, which the switch test had to turn on or leave.
    p.kind = people::PersonKind::Organization;
    auto screen = std::make_shared<CreateContactViewController>();
    screen->setIsIPad(true);
    screen->setDelegate(delegate_);
    screen->setRows(contactCardRowsForPerson(p, "UTC"));
    screen->setCreateFull(true);
    screen->previewTapped();
    ASSERT_EQ(delegate_->cards.size(), 1u);
    EXPECT_EQ(delegate_->cards[0],
              "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Ann;;;\nORG:Acme;Sales\nTEL;CELL:+1 555 0100\n"
              "item1.TEL:+1 555 0199\nitem1.X-ABLabel:Boat\nNOTE:Met at the fair\nEND:VCARD");
    // The card was built from the rows alone; the view was never loaded.
    EXPECT_FALSE(screen->isViewLoaded());
}

TEST_F(CreateContactScreenTest, OrientationsAndCancel) {
    auto screen = std::make_shared<CreateContactViewController>();
    // Without the iPad flag only portrait is allowed; with it, landscape and upside-down are
    // accepted as well.
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    screen->setIsIPad(true);
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));

    auto presenter = std::make_shared<ui::ViewController>();
    window_->setRootViewController(presenter);
    screen->setRows(contactCardRowsForPerson(ann(), "UTC"));
    auto sheet = ui::NavigationController::withRoot(screen);
    ASSERT_TRUE(presenter->presentModalViewController(sheet, false).ok);
    platform::RunLoop::main().advance(2.0);
    EXPECT_EQ(presenter->modalViewController(), sheet);
    // dismissView removes the sheet from its presenter once the run loop has advanced.
    screen->dismissView();
    platform::RunLoop::main().advance(2.0);
    EXPECT_EQ(presenter->modalViewController(), nullptr);
}

}  // namespace
}  // namespace tesmora::test
