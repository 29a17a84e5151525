// A small demo screen rendered to text: what the shell prints and what screen tests compare.
#include <gtest/gtest.h>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/UI.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

// A detail-like screen: a grouped table with fields and actions.
class DemoDetail : public TableViewController {
public:
    // The base constructor takes the table style as an int.
    DemoDetail() : TableViewController(static_cast<int>(TableViewStyle::Grouped)) {}
    void viewDidLoad() override {
        setTitle("URL");
        navigationItem()->setRightBarButtonItem(BarButtonItem::withSystemItem(BarButtonSystemItem::Done));
    }
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    // Two rows in each section.
    int numberOfRowsInSection(TableView&, int s) override { return s == 0 ? 2 : 2; }
    std::optional<std::string> titleForHeaderInSection(TableView&, int s) override {
        return s == 0 ? std::optional<std::string>("Fields") : std::optional<std::string>("Actions");
    }
    // Section 0 uses Value2 cells, which render as "label: detail". Section 1 uses Default cells,
    // and the disclosure indicator renders as a trailing ">".
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        if (ip.section == 0) {
            auto c = std::make_shared<TableViewCell>(TableViewCellStyle::Value2, "Cell1");
            c->textLabel()->setText(ip.row == 0 ? "URL" : "Title");
            c->detailTextLabel()->setText(ip.row == 0 ? "http://example.com" : "Example");
            return c;
        }
        auto c = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell2");
        c->textLabel()->setText(ip.row == 0 ? "Open in Browser" : "Copy URL");
        if (ip.row == 0) c->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return c;
    }
    std::string className() const override { return "DemoDetail"; }
};

class DemoForm : public ViewController {
public:
    std::shared_ptr<TextField> field;
    std::shared_ptr<Switch> sw;
    void loadView() override {
        // The base loadView runs first, so view() exists before the subviews are added.
        ViewController::loadView();
        setTitle("Scan");
        auto label = std::make_shared<Label>(Rect{10, 10, 300, 21});
        label->setText("Center the QR Code to be scanned in the viewfinder below.");
        view()->addSubview(label);
        field = std::make_shared<TextField>(Rect{10, 40, 300, 31});
        field->setPlaceholder("Password");
        // The driver finds the field by its accessibility label. The render shows it as "Key:",
        // with the placeholder in parentheses while the field is empty.
        field->setAccessibilityLabel("Key");
        view()->addSubview(field);
        sw = std::make_shared<Switch>(Rect{10, 80, 0, 0});
        // The switch is found and rendered under this label, followed by its state.
        sw->setAccessibilityLabel("Batch Scan");
        view()->addSubview(sw);
        auto button = std::make_shared<Button>(ButtonType::RoundedRect, Rect{10, 120, 300, 44});
        button->setTitle("Scan with Camera");
        view()->addSubview(button);
        auto hiddenLabel = std::make_shared<Label>(Rect{10, 170, 300, 21});
        hiddenLabel->setText("never shown");
        // Alpha 0 keeps this label out of the rendered text, though it is in the view tree.
        hiddenLabel->setAlpha(0);
        view()->addSubview(hiddenLabel);
    }
    std::string className() const override { return "DemoForm"; }
};

TEST_F(UiTest, DemoScreenRendersAsText) {
    auto form = std::make_shared<DemoForm>();
    auto scanNav = NavigationController::withRoot(form);
    auto detail = std::make_shared<DemoDetail>();
    auto historyNav = NavigationController::withRoot(detail);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({scanNav, historyNav});
    window->setRootViewController(tabs);
    // The tab titles are set after the window has its root. The render still shows them, as it
    // reads them each time.
    scanNav->tabBarItem()->setTitle("Scan");
    historyNav->tabBarItem()->setTitle("History");
    form->navigationItem()->setLeftBarButtonItem(BarButtonItem::withTitle("Close", BarButtonItemStyle::Bordered));

    // Only the selected tab's screen is rendered: its title frame, the bar with the left item
    // before the title, the subviews in order, then the tab bar with the selected tab between
    // asterisks.
    EXPECT_EQ(driver.render(),
              "┌ Scan ─────────────────────────────────\n"
              "[Close]  Scan\n"
              "Center the QR Code to be scanned in the viewfinder below.\n"
              "Key: {(Password)}\n"
              "Batch Scan (off)\n"
              "[Scan with Camera]\n"
              "Tabs: [*Scan*] [History]\n");

    ASSERT_TRUE(driver.typeText("Key", "abc"));
    ASSERT_TRUE(driver.setSwitch("Batch Scan", true));
    // Switching to History shows the detail table. The typed text and the switch state stay with
    // the Scan screen.
    ASSERT_TRUE(driver.tap("History"));
    auto alert = AlertView::make("Warning", "Your device cannot send text messages.", nullptr, "OK");
    alert->show();
    std::string screen = driver.render();
    // The alert is rendered as the last line, below the tab bar, with its buttons in brackets.
    EXPECT_EQ(screen,
              "┌ URL ──────────────────────────────────\n"
              "URL  [Done]\n"
              "Section \"Fields\"\n"
              "  URL: http://example.com\n"
              "  Title: Example\n"
              "Section \"Actions\"\n"
              "  Open in Browser >\n"
              "  Copy URL\n"
              "Tabs: [Scan] [*History*]\n"
              "Alert \"Warning\": Your device cannot send text messages. [OK]\n");
    // A person reading the test output sees the screen as the shell prints it.
    std::cout << screen;
    ASSERT_TRUE(driver.dismissAlert("OK"));
    ASSERT_TRUE(driver.tap("Scan"));
    // Back on Scan, the field shows the typed text without parentheses, and the switch shows ON.
    EXPECT_NE(driver.render().find("Key: {abc}"), std::string::npos);
    EXPECT_NE(driver.render().find("Batch Scan (ON)"), std::string::npos);
    EXPECT_EQ(form->field->text(), "abc");
}

}  // namespace
}  // namespace platform::ui::test
