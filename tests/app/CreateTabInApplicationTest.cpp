// The Create tab inside the application, with the real delegate and navigator: every creatable
// kind goes from its form to its preview (the detail screen, or the contact or event screen), and
// "Create" stores it as a created code and opens the generator for it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/TesmoraAppDelegateLaunch.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "core/Code.h"
#include "creation/CodeGeneratorViewController_iPhone.h"
#include "creation/CreateDetailViewController.h"
#include "creation/CreateViewController_iPhone.h"
#include "creation/EditorMapView.h"
#include "detail/CodeDetailViewController.h"
#include "platform/data/Context.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/people/AddressBook.h"
#include "platform/people/EventStore.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ApplicationTest.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace people = platform::people;

// Event times in the roads are offsets from this clock value.
constexpr double kNow = ScreenTest::kEpoch;  // the fixture's clock

// Each test launches the phone application into app. The helpers query its object context for
// stored Code entities.
class CreateTabInApplicationTest : public ApplicationTest {
protected:
    // Returns null unless exactly one code has this raw text, so storing the same text twice also
    // fails the ASSERT after Create.
    std::shared_ptr<Code> stored(const std::string& raw) {
        platform::data::FetchRequest r(Code::kEntityName);
        r.predicate = platform::data::Predicate::equal("rawData", raw);
        auto found = app->managedObjectContext()->executeFetchRequest(r).value();
        return found.size() == 1 ? Code::from(found.front()) : nullptr;
    }
    // Counts every stored code of any kind, with no predicate.
    std::size_t storedCount() {
        platform::data::FetchRequest r(Code::kEntityName);
        return app->managedObjectContext()->executeFetchRequest(r).value().size();
    }

    std::shared_ptr<TesmoraAppDelegate_iPhone> app;
};

// One kind's road: how the form is reached and filled, what previews it, what is stored.
struct Road {
    // This title is matched against the titles from createKindRows by selectKind.
    std::string row;
    // When this is not empty, the kind's action sheet is dismissed with this button before
    // filling.
    std::string source;  // the source sheet's button ("" for an editor)
    // The fill reaches the form through the driver; only the Location road uses the tab, to get at
    // its editor's map.
    std::function<void(ui::Driver&, CreateViewController_iPhone&)> fill;
    std::string previewScreen;  // the class of the preview
    std::string kind;           // the stored kind label
    std::string raw;            // the stored text
    // When this is empty, no preview line is checked.
    std::string shows = "";     // a line of the preview
};

// The fill lambdas return void, so a failure here is only recorded as fatal. The loop checks
// HasFatalFailure after each fill.
void type(ui::Driver& d, const std::string& entry, const std::string& text) {
    ASSERT_TRUE(d.typeText(entry, text)) << d.render();
}

// Taps the row of a kind by its place in the list.
::testing::AssertionResult selectKind(ui::Driver& d, const std::string& title) {
    // Sections are searched in order, and the first matching title wins. For example, a title at
    // row 2 of section 1 leads to selectRowAtIndex(2, 1).
    const auto& sections = createKindRows();
    for (std::size_t s = 0; s < sections.size(); ++s)
        for (std::size_t r = 0; r < sections[s].size(); ++r)
            if (title == sections[s][r].title) {
                // The driver's own message explains why the row could not be selected.
                auto done = d.selectRowAtIndex(static_cast<int>(r), static_cast<int>(s));
                if (!done) return ::testing::AssertionFailure() << done.message;
                return ::testing::AssertionSuccess();
            }
    return ::testing::AssertionFailure() << "no kind " << title;
}

// Returns null when the navigation's top screen is not the editor. The Location fill calls it
// while the editor is on top.
std::shared_ptr<CreateDetailViewController> editorOf(CreateViewController_iPhone& tab) {
    return std::dynamic_pointer_cast<CreateDetailViewController>(tab.navigationController()->topViewController());
}

TEST_F(CreateTabInApplicationTest, EveryKindGoesFromItsFormThroughItsPreviewToTheStoreAndTheGenerator) {
    // The iTunes road's expected text uses the itms-apps scheme, which is registered before
    // launch.
    platform::Application::shared().registerScheme("itms-apps");
    // The Clipboard Contents road expects exactly this text as its raw code and stores it as Text.
    platform::Pasteboard::general().setString("Kept on the clipboard");
    {
        // The block releases the book and the calendar before the application is launched. Ann Lee
        // and the Harbour tour are then picked by the two "Select from" roads.
        people::AddressBook book;
        auto ann = std::make_shared<people::Person>();
        ann->firstName = "Ann";
        ann->lastName = "Lee";
        // The work label reappears as EMAIL;WORK in the expected card.
        ann->emails = {{people::kWorkLabel, "ann@example.com"}};
        ASSERT_TRUE(book.addRecord(ann));
        ASSERT_TRUE(book.save());
        people::EventStore calendar;
        auto tour = calendar.newEvent();
        tour->title = "Harbour tour";
        tour->location = "Pier 4";
        // The tour starts 3600 s (one hour) after kNow and ends 7200 s after it, so the event
        // lasts an hour, as the DTSTART and DTEND in its expected text do.
        tour->startDate = kNow + 3600;
        tour->endDate = kNow + 7200;
        ASSERT_TRUE(calendar.saveEvent(tour));
    }
    const std::string detail = "CodeDetailViewController";
    // Contact Card and Event each appear twice, once for each source of their sheets.
    const std::vector<Road> roads = {
        {"URL", "", [](ui::Driver& d, CreateViewController_iPhone&) { type(d, "URL", "example.com/a b"); }, detail,
         "URL", "http://example.com/a%20b"},
        {"Location", "",
         [](ui::Driver& d, CreateViewController_iPhone& tab) {
             // The coordinate reaches the raw text with six decimals: 48.858 becomes 48.858000,
             // and 2.2945 becomes 2.294500. The comma becomes %2C, and the name is wrapped in %28
             // and %29.
             editorOf(tab)->theMapView()->locateUser(ui::LocationCoordinate2D{48.858, 2.2945});
             type(d, "Name", "Tower");
         },
         detail, "Location", "http://maps.google.com/maps?f=q&q=48.858000%2C2.294500+%28Tower%29"},
        {"Contact Card", "Create New",
         [](ui::Driver& d, CreateViewController_iPhone&) {
             // The expected card's N field lists the last name before the first, giving
             // Rivera;Ana.
             type(d, "First", "Ana");
             type(d, "Last", "Rivera");
             type(d, "Phone", "+1 555 0100");
         },
         "UnknownPersonViewController", "Contact Card",
         "BEGIN:VCARD\nVERSION:3.0\nN:Rivera;Ana;;;\nTEL:+1 555 0100\nEND:VCARD"},
        {"Contact Card", "Select from Address Book",
         [](ui::Driver& d, CreateViewController_iPhone&) {
             ASSERT_TRUE(d.selectRow("Ann Lee")) << d.render();
             d.settle();
         },
         "UnknownPersonViewController", "Contact Card",
         "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\nEMAIL;WORK:ann@example.com\nEND:VCARD"},
        {"Event", "Create New",
         [](ui::Driver& d, CreateViewController_iPhone&) {
             // No dates are typed here, but the expected start and end are still an hour apart.
             type(d, "Title", "Launch");
             type(d, "Location", "Dock");
         },
         "EventViewController", "Event",
         "BEGIN:VEVENT\r\nSUMMARY:Launch\r\nLOCATION:Dock\r\nDTSTART:20251206T054500\r\nDTEND:20251206T064500\r\n"
         "END:VEVENT"},
        {"Event", "Select from Calendar",
         [](ui::Driver& d, CreateViewController_iPhone&) {
             // Picking the event shows its preview at once, which is why the loop skips "Preview
             // Content" for this source.
             ASSERT_TRUE(d.selectRow("Harbour tour")) << d.render();
             d.settle();
         },
         "EventViewController", "Event",
         "BEGIN:VEVENT\r\nSUMMARY:Harbour tour\r\nLOCATION:Pier 4\r\nDTSTART:20251206T064640\r\n"
         "DTEND:20251206T074640\r\nEND:VEVENT"},
        {"Phone Call", "", [](ui::Driver& d, CreateViewController_iPhone&) { type(d, "Phone", "+1 555 0100"); }, detail,
         "Phone Call", "TEL:+1 555 0100"},
        {"Text Message", "",
         [](ui::Driver& d, CreateViewController_iPhone&) {
             // The recipient and the message end up colon-separated after SMSTO, and the message
             // is also checked as a visible preview line.
             type(d, "To", "5550100");
             type(d, "Message", "How are you?");
         },
         detail, "Text Message", "SMSTO:5550100:How are you?", "Message: How are you?"},
        {"Email", "",
         [](ui::Driver& d, CreateViewController_iPhone&) {
             // The stored text joins recipient, subject and body with colons after SMTP.
             type(d, "To", "ann@example.com");
             type(d, "Subject", "Hello");
             type(d, "Body", "See you");
         },
         detail, "Email", "SMTP:ann@example.com:Hello:See you"},
        {"Tweet", "", [](ui::Driver& d, CreateViewController_iPhone&) { type(d, "Tweet", "Hello world!"); }, detail,
         "Tweet", "http://twitter.com/home?status=Hello%20world%21"},
        {"Wi-Fi Network", "",
         [](ui::Driver& d, CreateViewController_iPhone&) {
             // WPA appears as the security type even though none is typed.
             type(d, "SSID", "Harbour Guest");
             type(d, "Password", "lantern-42");
         },
         detail, "Wi-Fi Network", "WIFI:S:Harbour Guest;T:WPA;P:lantern-42;;", "Password: lantern-42"},
        {"iTunes App URL", "", [](ui::Driver& d, CreateViewController_iPhone&) { type(d, "App ID", "284882215"); },
         detail, "iTunes URL", "itms-apps://apps.example.com/app/id284882215"},
        {"Foursquare Venue URL", "",
         [](ui::Driver& d, CreateViewController_iPhone&) { type(d, "Venue ID", "4b0588c1f964a520f2c122e3"); }, detail,
         "Foursquare Venue", "https://foursquare.com/v/4b0588c1f964a520f2c122e3"},
        {"Text", "", [](ui::Driver& d, CreateViewController_iPhone&) { type(d, "Text", "Plain words"); }, detail,
         "Text", "Plain words"},
        {"Clipboard Contents", "", [](ui::Driver&, CreateViewController_iPhone&) {}, detail, "Text",
         "Kept on the clipboard"},
    };

    // The launch happens only after the address book, calendar and clipboard are seeded.
    app = launchPhone();
    ASSERT_TRUE(app);
    auto tab = std::dynamic_pointer_cast<CreateViewController_iPhone>(
        app->tabRootViewController(TesmoraAppDelegate_iPhone::kCreateTab));
    ASSERT_TRUE(tab);
    app->tabBarController()->setSelectedIndex(TesmoraAppDelegate_iPhone::kCreateTab);
    settle();
    EXPECT_TRUE(driver.isShowing("Select Type")) << driver.render();
    const int peopleBefore = static_cast<int>(people::AddressBook().personCount());

    // The count follows the expected store size and rises only after each Create.
    std::size_t count = 0;
    for (const Road& road : roads) {
        // Failures are labelled with the road's kind and source, because two roads share each of
        // the kinds Contact Card and Event.
        SCOPED_TRACE(road.row + " " + road.source);
        auto nav = tab->navigationController();
        ASSERT_TRUE(selectKind(driver, road.row)) << driver.render();
        settle();
        if (!road.source.empty()) {
            ASSERT_TRUE(driver.dismissSheet(road.source)) << driver.render();
            settle();
        }
        road.fill(driver, *tab);
        // This stops the test when a fill's ASSERT failed, which the lambda itself cannot do.
        ASSERT_FALSE(HasFatalFailure());
        // The editors' and the selection screen's button; the calendar previews at once.
        if (road.source != "Select from Calendar") {
            ASSERT_TRUE(driver.tap("Preview Content")) << driver.render();
            settle();
        }

        auto preview = nav->topViewController();
        ASSERT_TRUE(preview);
        // The preview's class is checked by name against the road's expected class.
        EXPECT_EQ(preview->className(), road.previewScreen);
        if (auto shown = std::dynamic_pointer_cast<CodeDetailViewController>(preview)) {
            // Detail previews have noScanAndGo set.
            EXPECT_TRUE(shown->noScanAndGo());
        }
        if (auto person = std::dynamic_pointer_cast<people::UnknownPersonViewController>(preview)) {
            // The contact preview offers neither adding to the address book nor actions.
            EXPECT_FALSE(person->allowsAddingToAddressBook());
            EXPECT_FALSE(person->allowsActions());
        }
        EXPECT_EQ(tab->rawCode(), road.raw);
        if (!road.shows.empty()) {
            EXPECT_TRUE(driver.isShowing(road.shows)) << driver.render();
        }
        // Between the preview and Create, the store still holds only the codes of earlier roads.
        EXPECT_EQ(storedCount(), count);  // nothing is stored by the preview

        // Create is the preview's right bar button, whichever of the three preview screens is
        // shown.
        auto create = preview->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(create) << driver.render();
        EXPECT_EQ(create->title(), "Create");
        ASSERT_TRUE(create->userTap());
        settle();
        auto code = stored(road.raw);
        ASSERT_TRUE(code);
        EXPECT_EQ(code->codeType(), road.kind);
        // Created codes are stored with scanned set to false.
        EXPECT_EQ(code->scanned(), false);
        EXPECT_EQ(storedCount(), ++count);

        auto generator = std::dynamic_pointer_cast<CodeGeneratorViewController_iPhone>(tab->modalViewController());
        ASSERT_TRUE(generator) << driver.render();
        EXPECT_EQ(generator->code(), road.raw);
        // Reading the generated image's symbol gives back the raw text, so the picture holds the
        // same code that was stored.
        EXPECT_EQ(readSymbol(*generator->codeImage()), road.raw);
        ASSERT_TRUE(driver.tap("Close"));
        settle();
        EXPECT_FALSE(tab->modalViewController());
        // Popping to the root without animation leaves the kind list on top for the next road.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    EXPECT_EQ(count, roads.size());
    // The contact entered for its card left the address book as it was.
    EXPECT_EQ(static_cast<int>(people::AddressBook().personCount()), peopleBefore);
    // Creating does not switch the user away from the Create tab.
    EXPECT_EQ(app->tabBarController()->selectedIndex(), TesmoraAppDelegate_iPhone::kCreateTab);
}

TEST_F(CreateTabInApplicationTest, TheTabIsTheCreateScreenWithItsSourceSheet) {
    app = launchPhone();
    ASSERT_TRUE(app);
    auto tab = std::dynamic_pointer_cast<CreateViewController_iPhone>(
        app->tabRootViewController(TesmoraAppDelegate_iPhone::kCreateTab));
    ASSERT_TRUE(tab);
    // The second tab is titled "Create", and it is the one the tap below selects.
    EXPECT_EQ(app->tabBarController()->viewControllers()[1]->tabBarItem()->title(), "Create");
    ASSERT_TRUE(driver.tap("Create")) << driver.render();
    settle();
    ASSERT_TRUE(driver.selectRow("Contact Card"));
    settle();
    // The Contact Card row offers two sources, with Cancel as button 2.
    auto sheet = app->window()->visibleActionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Select from Address Book");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Create New");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    ASSERT_TRUE(driver.dismissSheet("Cancel"));
    const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
    bool tracked = false;
    // The loop ORs over every recorded hit, so any one Create pageview is enough.
    for (const auto& h : hits)
        tracked |= h.kind == platform::AnalyticsHit::Kind::Pageview && h.action == "Create - iPhone";
    EXPECT_TRUE(tracked);
}

}  // namespace
}  // namespace tesmora::test
