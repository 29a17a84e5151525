// The history screens inside the application: the phone's History tab reopens every content
// kind through the real navigator, and the tablet's master hands codes to the main screen.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/TesmoraAppDelegateLaunch.h"
#include "app/TesmoraAppDelegate_iPad.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "core/Code.h"
#include "core/CodeStore.h"
#include "core/Keys.h"
#include "detail/CodeDetailViewController.h"
#include "history/HistoryViewController_iPad.h"
#include "history/HistoryViewController_iPhone.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"
#include "tablet/TabletMainScreen.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ApplicationTest.h"

using namespace tesmora;
using namespace platform::ui;
using platform::UserDefaults;

namespace {

class HistoryInApplicationTest : public test::ApplicationTest {
protected:
    static void settle() {
        settleAnimations(30);
        platform::RunLoop::main().runUntilIdle();
        settleAnimations(30);
    }
    static std::shared_ptr<Code> stored(TesmoraAppDelegate& d, const std::string& raw) {
        platform::data::FetchRequest r(Code::kEntityName);
        r.predicate = platform::data::Predicate::equal("rawData", raw);
        auto found = d.managedObjectContext()->executeFetchRequest(r).value();
        return found.empty() ? nullptr : Code::from(found.front());
    }
};

TEST_F(HistoryInApplicationTest, TheHistoryTabReopensEveryContentKindAsAScanResultIsShown) {
    auto d = launchPhone();
    ASSERT_TRUE(d);
    auto history = std::dynamic_pointer_cast<HistoryViewController_iPhone>(
        d->tabRootViewController(TesmoraAppDelegate_iPhone::kHistoryTab));
    ASSERT_TRUE(history);
    EXPECT_EQ(UserDefaults::standard().integerForKey(kPurgeAfterKey), 3);  // the schema's default

    struct Case {
        std::string raw;
        std::string screen;  // what the tab's stack shows
        std::string title;
    };
    const Case cases[] = {
        {"http://example.com/welcome", "CodeDetailViewController", "URL"},
        {"geo:43.07,-70.76", "CodeDetailViewController", "Location"},
        {"WIFI:S:Harbour Guest;T:WPA;P:lantern-42;;", "CodeDetailViewController", "Wi-Fi Network"},
        {"tel:+15551234567", "CodeDetailViewController", "Phone Call"},
        {"mailto:ana@example.com", "CodeDetailViewController", "Email"},
        {"SMSTO:+15551234567:See you", "CodeDetailViewController", "Text Message"},
        {"just some words", "CodeDetailViewController", "Text"},
        {"MECARD:N:Rivera,Ana;TEL:5551234;;", "UnknownPersonViewController", "Ana Rivera"},
        {"BEGIN:VEVENT\nSUMMARY:Harbour walk\nDTSTART:20251224T100000Z\nDTEND:20251224T110000Z\nEND:VEVENT",
         "EventViewController", ""},
    };
    d->tabBarController()->setSelectedIndex(TesmoraAppDelegate_iPhone::kHistoryTab);
    settle();
    auto stack = history->navigationController();
    ASSERT_TRUE(stack);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        // Stored with a stale kind label: the reopening brings it up to date.
        d->saveCodeToHistoryWithRawData(c.raw, "Text", "stale summary", true);
        settle();
        ASSERT_TRUE(history->tableView()->userTapRow({0, 0}));
        settle();
        auto top = stack->topViewController();
        ASSERT_NE(top, history);
        EXPECT_EQ(top->className(), c.screen);
        if (!c.title.empty()) {
            EXPECT_EQ(top->title(), c.title);
        }
        auto code = stored(*d, c.raw);
        ASSERT_TRUE(code);
        EXPECT_NE(code->summary(), "stale summary");
        EXPECT_EQ(code->rawData(), c.raw);
        if (c.screen == "CodeDetailViewController") {
            EXPECT_EQ(code->codeType(), c.title);
        }
        stack->popToRootViewControllerAnimated(false);
        settle();
    }
    // Nothing was stored again by opening.
    platform::data::FetchRequest all(Code::kEntityName);
    EXPECT_EQ(d->managedObjectContext()->countForFetchRequest(all), std::size(cases));
}

TEST_F(HistoryInApplicationTest, ContactAndEventScreensOfferTheirActionsFromTheHistoryTab) {
    auto d = launchPhone();
    auto history = std::dynamic_pointer_cast<HistoryViewController_iPhone>(
        d->tabRootViewController(TesmoraAppDelegate_iPhone::kHistoryTab));
    d->tabBarController()->setSelectedIndex(TesmoraAppDelegate_iPhone::kHistoryTab);
    settle();
    auto stack = history->navigationController();

    // The contact card: its action button offers the code as a QR code.
    const std::string card = "MECARD:N:Rivera,Ana;TEL:5551234;;";
    d->saveCodeToHistoryWithRawData(card, "Contact Card", "Ana Rivera", true);
    settle();
    ASSERT_TRUE(history->tableView()->userTapRow({0, 0}));
    settle();
    ASSERT_EQ(stack->topViewController()->className(), "UnknownPersonViewController");
    EXPECT_TRUE(history->displayingModalView());
    ASSERT_TRUE(driver.tap("Action")) << driver.render();
    settle();
    ASSERT_TRUE(driver.dismissSheet("Display QR Code")) << driver.render();
    settle();
    auto generator = d->tabBarController()->presentedViewController();
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->className(), "CodeGeneratorViewController_iPhone");
    EXPECT_EQ(history->codeForGenerator(), card);
    d->tabBarController()->dismissModalViewControllerAnimated(false);
    settle();
    stack->popToRootViewControllerAnimated(false);
    settle();

    // The event: its action button, once the screen is shown, offers the event editor.
    d->saveCodeToHistoryWithRawData(
        "BEGIN:VEVENT\nSUMMARY:Harbour walk\nDTSTART:20251224T100000Z\nDTEND:20251224T110000Z\nEND:VEVENT", "Event",
        "Harbour walk", true);
    settle();
    ASSERT_TRUE(history->tableView()->userTapRow({0, 0}));
    settle();
    auto event = std::dynamic_pointer_cast<platform::people::EventViewController>(stack->topViewController());
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(driver.tap("Action")) << driver.render();
    settle();
    ASSERT_TRUE(driver.dismissSheet("Add to Calendar")) << driver.render();
    settle();
    auto editor = std::dynamic_pointer_cast<platform::people::EventEditViewController>(
        d->tabBarController()->presentedViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->event(), history->theEventCard());
    EXPECT_TRUE(history->displayingModalView());
    history->eventEditViewControllerDidCompleteWithAction(*editor, platform::people::EventEditViewAction::Saved);
    settle();
    // Saving from the editor also takes the event screen away.
    EXPECT_EQ(stack->topViewController(), history);
    EXPECT_FALSE(history->displayingModalView());
}

TEST_F(HistoryInApplicationTest, AStoreRebuiltInTheOtherModeIsListedAgain) {
    auto d = launchPhone();
    auto history = std::dynamic_pointer_cast<HistoryViewController_iPhone>(
        d->tabRootViewController(TesmoraAppDelegate_iPhone::kHistoryTab));
    d->saveCodeToHistoryWithRawData("one", "Text", "one", true);
    d->saveCodeToHistoryWithRawData("two", "Text", "two", true);
    d->tabBarController()->setSelectedIndex(TesmoraAppDelegate_iPhone::kHistoryTab);
    settle();
    auto before = history->resultsController();
    ASSERT_TRUE(before);
    auto oldContext = d->managedObjectContext();
    UserDefaults::standard().setBool(kICloudIntegrationKey, true);
    d->reloadCoreDataObjects();
    platform::RunLoop::main().worker().waitUntilIdle();
    settle();
    ASSERT_TRUE(history->resultsController());
    EXPECT_NE(history->resultsController(), before);
    EXPECT_NE(history->resultsController()->managedObjectContext(), oldContext);
    EXPECT_EQ(history->tableView()->numberOfRowsInSection(0), 2);
}

// With cloud synchronisation on, the store is added on the worker queue after the launch:
// "Export All" chosen before it is there waits for it behind the waiting overlay, then exports
// every code, rather than saying the history is empty.
TEST_F(HistoryInApplicationTest, ExportAllChosenWhileTheCloudStoreIsAddedWaitsForIt) {
    {
        // Codes a run before this one kept (in local mode).
        CodeStore earlier;
        ASSERT_TRUE(earlier.saveCodeToHistoryWithRawData("Locker 1", "Text", "Locker 1", true));
        ASSERT_TRUE(earlier.saveCodeToHistoryWithRawData("Locker 2", "Text", "Locker 2", true));
    }
    UserDefaults::standard().setBool(kICloudIntegrationKey, true);
    // The worker queue is held, so that the store is still being added when the user exports.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    auto release = [&] {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    };
    struct Release {
        std::function<void()> fn;
        ~Release() {
            fn();
            platform::RunLoop::main().worker().waitUntilIdle();
        }
    } releaseAtEnd{release};
    platform::RunLoop::main().worker().post([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
    });
    // (The clock is stepped meanwhile: a settle would wait for the held worker.)
    auto& loop = platform::RunLoop::main();
    auto d = launchPhone();
    loop.advance(0.5);
    ASSERT_TRUE(d->codeStore().isAddingStore());
    auto history = std::dynamic_pointer_cast<HistoryViewController_iPhone>(
        d->tabRootViewController(TesmoraAppDelegate_iPhone::kHistoryTab));
    d->tabBarController()->setSelectedIndex(TesmoraAppDelegate_iPhone::kHistoryTab);
    loop.advance(0.5);
    history->prepareHistoryFileWithType(HistoryViewController::kExportAll);
    loop.advance(0.5);
    EXPECT_EQ(alertText(), "");
    EXPECT_TRUE(history->isBusy());
    EXPECT_EQ(history->loadingLabel()->text(), "Waiting for the history...");

    release();
    ASSERT_TRUE(loop.runUntil([&] { return !history->isBusy(); }, 20));
    settle();
    EXPECT_EQ(alertText(), "");
    auto sheet = Window::keyWindowShared()->visibleActionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Send by Email");
    const std::string& csv = history->csvFileString();
    EXPECT_NE(csv.find("\"Locker 1\""), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"Locker 2\""), std::string::npos) << csv;
}

TEST_F(HistoryInApplicationTest, TheTabletMasterHandsCodesToTheMainScreenWhichRefreshesAndShowsThem) {
    platform::DeviceProfile::setCurrent(platform::DeviceProfile::tablet());
    Screen::main().configureFromDeviceProfile();
    auto d = launchTablet();
    ASSERT_TRUE(d);
    auto history = std::dynamic_pointer_cast<HistoryViewController_iPad>(d->rootViewController());
    ASSERT_TRUE(history);
    EXPECT_EQ(UserDefaults::standard().integerForKey(kPurgeAfterKey), 3);
    d->saveCodeToHistoryWithRawData("http://example.com/tablet", "Text", "stale", false);
    settle();
    history->view();
    history->reinitFetchedResultsController();
    ASSERT_TRUE(history->tableView()->userTapRow({0, 0}));
    settle();
    // The main screen's parse operation took it: its result is the one shown.
    ASSERT_TRUE(std::dynamic_pointer_cast<TabletMainScreen>(d->detailViewController()));
    auto shown = std::dynamic_pointer_cast<PresentingScreen>(d->detailViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->codeForGenerator(), "http://example.com/tablet");
    auto code = stored(*d, "http://example.com/tablet");
    EXPECT_EQ(code->codeType(), "URL");
    EXPECT_NE(code->summary(), "stale");
    // Created codes keep their origin; nothing new was stored.
    EXPECT_EQ(code->scanned(), false);
    platform::data::FetchRequest all(Code::kEntityName);
    EXPECT_EQ(d->managedObjectContext()->countForFetchRequest(all), 1u);
}

// Held upright, the tablet shows the history in the pop-over of the main screen's History button:
// the pop-over on screen has the list's size, so every row's menu lies on screen, the oldest's
// too, and its buttons work.
TEST_F(HistoryInApplicationTest, TheTabletsHistoryPopoverHasTheListsSizeAndEveryRowsMenuIsReached) {
    platform::DeviceProfile::setCurrent(platform::DeviceProfile::tablet());
    Screen::main().configureFromDeviceProfile();
    auto d = launchTablet();
    ASSERT_TRUE(d);
    auto name = [](int i) { return std::string(i < 10 ? "Code 0" : "Code ") + std::to_string(i); };
    for (int i = 1; i <= 20; ++i) d->saveCodeToHistoryWithRawData(name(i), "Text", name(i), false);
    settle();
    auto window = Window::keyWindowShared();
    ASSERT_TRUE(driver.tap("History"));
    settle();
    const auto popovers = window->visiblePopovers();
    ASSERT_EQ(popovers.size(), 1u);
    EXPECT_EQ(popovers.front()->frameInWindow().size, (platform::Size{320, 576}));
    EXPECT_LE(popovers.front()->frameInWindow().maxY(), window->bounds().height());
    for (const auto& code : {name(20), name(14), name(1)}) {
        SCOPED_TRACE(code);
        // The first menu of the list only shows itself and closes again; a second swipe keeps it.
        for (int swipes = 0; swipes < 2 && !driver.isShowing("[Star]"); ++swipes) {
            ASSERT_TRUE(driver.swipeRow(code));
            settle();
        }
        ASSERT_TRUE(driver.tap("Star")) << driver.render();
        settle();
        EXPECT_EQ(stored(*d, code)->starred(), true);
    }
}

// Each row's menu opens on that row, in the list beside the main screen (landscape) and in the
// History button's pop-over (portrait), for rows stored before the launch, rows stored while the
// application runs (into an empty list on screen, whose first menu shows itself as its first row
// comes) and rows stored before a turn of the device: the user's first swipe opens a menu that
// stays, its Star stars the row's code, and the Delete step deletes it.
enum class MenuRows { AtLaunch, AddedWhileRunning, AddedBeforeATurn };
struct MenuCase {
    bool popover;
    MenuRows rows;
};

std::string menuCaseName(const testing::TestParamInfo<MenuCase>& info) {
    const char* rows[] = {"RowsAtLaunch", "RowsAddedWhileRunning", "RowsAddedBeforeATurn"};
    return std::string(info.param.popover ? "Popover" : "LandscapeList") + rows[static_cast<int>(info.param.rows)];
}

void PrintTo(const MenuCase& c, std::ostream* out) {
    *out << menuCaseName({c, 0});
}

class TabletHistoryRowMenuTest : public HistoryInApplicationTest, public testing::WithParamInterface<MenuCase> {
protected:
    bool tablet() const override { return true; }
};

TEST_P(TabletHistoryRowMenuTest, TheMenuOpensOnItsRowStarsAndDeletes) {
    const MenuCase& c = GetParam();
    const char* newer = "Newer note";
    if (c.rows == MenuRows::AtLaunch) {
        CodeStore store;
        ASSERT_TRUE(store.saveCodeToHistoryWithRawData("Older note", "Text", "Older note", true));
        ASSERT_TRUE(store.saveCodeToHistoryWithRawData(newer, "Text", newer, true));
    }
    auto d = launchTablet();
    ASSERT_TRUE(d);
    auto history = std::dynamic_pointer_cast<HistoryViewController_iPad>(d->rootViewController());
    ASSERT_TRUE(history);
    const auto held = c.popover ? InterfaceOrientation::Portrait : InterfaceOrientation::LandscapeLeft;
    const auto other = c.popover ? InterfaceOrientation::LandscapeLeft : InterfaceOrientation::Portrait;
    ASSERT_TRUE(driver.rotate(c.rows == MenuRows::AddedBeforeATurn ? other : held));
    settle();
    if (c.rows != MenuRows::AtLaunch) {
        d->saveCodeToHistoryWithRawData("Older note", "Text", "Older note", true);
        d->saveCodeToHistoryWithRawData(newer, "Text", newer, true);
        settle();
    }
    ASSERT_TRUE(driver.rotate(held));
    settle();
    if (c.popover) {
        ASSERT_TRUE(driver.tap("History"));
        settle();
    }

    ASSERT_TRUE(history->demoSwipeAnimationDone());
    ASSERT_TRUE(driver.swipeRow(newer));
    settle();
    ASSERT_TRUE(history->sideSwipeCell()) << driver.render();
    // The menu lies over the newest row, and the screen shows it right under that row.
    EXPECT_EQ(history->sideSwipeView()->frame(), history->tableView()->rectForRowAtIndexPath({0, 0}));
    const std::string screen = driver.render();
    const auto row = screen.find(newer);
    ASSERT_NE(row, std::string::npos) << screen;
    const auto next = screen.find('\n', row) + 1;
    EXPECT_EQ(platform::trimWhitespaceAndNewlines(screen.substr(next, screen.find('\n', next) - next)), "[Rename]")
        << screen;

    ASSERT_TRUE(driver.tap("Star"));
    settle();
    ASSERT_TRUE(stored(*d, newer));
    EXPECT_EQ(stored(*d, newer)->starred(), true);
    EXPECT_EQ(stored(*d, "Older note")->starred(), false);
    ASSERT_TRUE(driver.swipeToDeleteRow(newer)) << driver.render();
    settle();
    EXPECT_FALSE(stored(*d, newer));
    EXPECT_TRUE(stored(*d, "Older note"));
}

INSTANTIATE_TEST_SUITE_P(
    EveryPlace, TabletHistoryRowMenuTest,
    testing::Values(MenuCase{false, MenuRows::AtLaunch}, MenuCase{false, MenuRows::AddedWhileRunning},
                    MenuCase{false, MenuRows::AddedBeforeATurn}, MenuCase{true, MenuRows::AtLaunch},
                    MenuCase{true, MenuRows::AddedWhileRunning}, MenuCase{true, MenuRows::AddedBeforeATurn}),
    menuCaseName);

}  // namespace
