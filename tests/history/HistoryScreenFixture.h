#pragma once
// The fixture of the history screen tests: a recording navigator with a real store in the test's
// data folder, codes put into that store, and the History screen shown at the root of a
// navigation stack (the first appearance's menu demonstration has run and closed).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "history/HistoryViewController_iPad.h"
#include "history/HistoryViewController_iPhone.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {

class HistoryScreenTest : public ScreenTest {
protected:
    std::shared_ptr<RecordingNavigator> navigator;
    std::shared_ptr<HistoryViewController> screen;
    std::shared_ptr<platform::ui::NavigationController> stack;
    std::vector<std::string> databaseAlerts;

    void SetUp() override {
        ScreenTest::SetUp();
        navigator = std::make_shared<RecordingNavigator>();
        navigator->store.setDatabaseErrorHandler([this](const std::string& m) { databaseAlerts.push_back(m); });
    }
    void TearDown() override {
        stack.reset();
        screen.reset();
        ScreenTest::TearDown();
        navigator.reset();
    }

    platform::data::Context& context() { return *navigator->store.managedObjectContext(); }
    std::filesystem::path storeFile() const { return platform::Paths::documentsDir() / "Tesmora.sqlite"; }
    // Codes times are seconds before the test's clock.
    void addCodes(std::vector<CodeFields> codes) {
        for (auto& s : codes) s.time = kEpoch - s.time;
        insertCodes(context(), codes);
    }
    std::shared_ptr<Code> stored(const std::string& raw) {
        platform::data::FetchRequest r(Code::kEntityName);
        r.predicate = platform::data::Predicate::equal("rawData", raw);
        auto found = context().executeFetchRequest(r).value();
        return found.empty() ? nullptr : Code::from(found.front());
    }

    virtual std::shared_ptr<HistoryViewController> makeScreen() {
        if (tablet()) return std::make_shared<HistoryViewController_iPad>(navigator);
        return std::make_shared<HistoryViewController_iPhone>(navigator);
    }
    void showHistory() {
        screen = makeScreen();
        stack = showInNavigation(screen);
    }

    platform::ui::TableView& table() { return *screen->tableView(); }
    int rowCount() { return table().numberOfSections() ? table().numberOfRowsInSection(0) : 0; }
    std::shared_ptr<HistoryViewCell> cell(int row, platform::ui::TableView* t = nullptr) {
        return std::dynamic_pointer_cast<HistoryViewCell>((t ? *t : table()).cellForRowAtIndexPath({0, row}));
    }
    std::vector<std::string> rows(platform::ui::TableView* t = nullptr) {
        auto& tv = t ? *t : table();
        std::vector<std::string> out;
        const int n = tv.numberOfSections() ? tv.numberOfRowsInSection(0) : 0;
        for (int i = 0; i < n; ++i) out.push_back(cell(i, &tv)->rowText());
        return out;
    }
    // The first line of each row (its title).
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (int i = 0; i < rowCount(); ++i) out.push_back(cell(i)->typeLabel()->text());
        return out;
    }
    std::shared_ptr<platform::ui::BarButtonItem> left() { return screen->navigationItem()->leftBarButtonItem(); }
    std::shared_ptr<platform::ui::ActionSheet> sheet() { return window ? window->visibleActionSheet() : nullptr; }
    std::vector<std::string> sheetButtons() {
        std::vector<std::string> out;
        if (auto s = sheet())
            for (int i = 0; i < s->numberOfButtons(); ++i) out.push_back(s->buttonTitleAtIndex(i));
        return out;
    }
    // Runs the run loop's clock on without letting animations jump to their end.
    static void step(double seconds) { platform::RunLoop::main().advance(seconds); }
};

class TabletHistoryScreenTest : public HistoryScreenTest {
protected:
    bool tablet() const override { return true; }
};

}  // namespace tesmora::test
