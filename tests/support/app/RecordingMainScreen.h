#pragma once
// A tablet main screen for tests of what the application asks of it: a plain screen that records
// the calls of the application delegate and the tablet's navigator (tab switches, scanner
// openings, the codes handed to its parse operation) and presents and closes the in-app browser
// as the main screen does. Install it with the tablet's navigator:
//
//   auto main = std::make_shared<RecordingMainScreen>();
//   tablet->tabletNavigator()->setMainScreen(main);
#include <memory>
#include <string>
#include <vector>

#include "core/Code.h"
#include "detail/BrowserPresentation.h"
#include "detail/TesmoraWebViewDelegate.h"
#include "platform/ui/ViewController.h"
#include "tablet/TabletMainScreen.h"

namespace tesmora::test {

class RecordingMainScreen : public platform::ui::ViewController,
                            public PresentingScreen,
                            public TabletMainScreen,
                            public TesmoraWebViewDelegate {
public:
    // --- TabletMainScreen
    int selectedTabbarItemTag() const override { return selectedTag; }
    void selectFirstTabbarItem() override { selectedTag = kScanTabTag; }
    void switchBetweenScanAndCreateViews(int tag) override { shownTags.push_back(tag); }
    void scanWithCameraTapped() override { ++scannerOpenings; }
    std::shared_ptr<platform::ui::PopoverController> settingsPopoverController() const override {
        return settingsPopover;
    }
    void setSettingsPopoverController(std::shared_ptr<platform::ui::PopoverController> p) override {
        settingsPopover = std::move(p);
    }
    std::shared_ptr<platform::ui::PopoverController> infoPopoverController() const override { return nullptr; }
    void parseCode(const ParseInput& input, bool scanned, bool batchMode) override {
        const auto* code = std::get_if<std::shared_ptr<Code>>(&input);
        parsed.push_back({code ? (*code)->rawData().value_or("") : std::get<std::string>(input), code != nullptr,
                          scanned, batchMode});
    }
    PresentingScreen& presentingScreen() override { return *this; }
    std::shared_ptr<TesmoraWebViewDelegate> browserDelegate() override { return sharedAs<TesmoraWebViewDelegate>(); }

    // --- PresentingScreen
    std::shared_ptr<platform::ui::ViewController> presentingViewController() override { return shared_from_this(); }
    void setDisplayingModalView(bool v) override { displayingModalView = v; }
    void parseDecryptedText(const std::string&) override {}
    std::string codeForGenerator() const override { return {}; }

    // --- TesmoraWebViewDelegate
    void dismissContactModalView() override { closeBrowser(this); }

    struct Parse {
        std::string text;  // the text, or the stored code's text
        bool storedCode = false;
        bool scanned = false;
        bool batchMode = false;
    };
    std::vector<Parse> parsed;
    std::vector<int> shownTags;
    int selectedTag = kScanTabTag;
    int scannerOpenings = 0;
    bool displayingModalView = false;
    std::shared_ptr<platform::ui::PopoverController> settingsPopover;
};

}  // namespace tesmora::test
