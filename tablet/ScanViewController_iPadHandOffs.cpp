// What the screens in the main screen's panes ask of it: the detail screen, the browser, the
// contact panes and the Create pane. The panes never present anything themselves.
//
// Still plain here: the Create pane (a plain screen in the left area until the tablet's Create
// list takes its place) and the mail and message composers (not offered yet on the tablet).
#include "detail/BrowserPresentation.h"
#include "detail/CodeDetailViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Controls.h"
#include "tablet/ScanViewController_iPad.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::L;

// ---------------------------------------------------------------------------------------------
// The Create pane

namespace {

// The Create side of the left area until the tablet's Create list is there: its title only.
class CreatePanePlaceholder : public ui::ViewController {
public:
    CreatePanePlaceholder() { setTitle(L("Create")); }
    void loadView() override {
        ViewController::loadView();
        auto label = std::make_shared<ui::Label>(platform::Rect{20, 20, view()->bounds().width() - 40, 21});
        label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setText(title());
        view()->addSubview(label);
    }
    std::string className() const override { return "CreatePanePlaceholder"; }
};

}  // namespace

std::shared_ptr<ui::ViewController> ScanViewController_iPad::makeCreatePane() {
    return std::make_shared<CreatePanePlaceholder>();
}

void ScanViewController_iPad::closeCreatePaneSheets() {}

// ---------------------------------------------------------------------------------------------
// The detail screen

void ScanViewController_iPad::codeDetailViewModalWebViewRequested(CodeDetailViewController* /*detail*/,
                                                                  CodeContentType codeType,
                                                                  const std::vector<std::string>& codeValues,
                                                                  const std::vector<std::string>& codeActionSheet) {
    if (!navigator()) return;
    navigator()->showBrowser(*this, {codeType, codeValues, codeActionSheet});
}

void ScanViewController_iPad::codeDetailViewModalMailViewRequested(CodeDetailViewController* /*detail*/,
                                                                   const std::optional<std::string>& /*recipient*/,
                                                                   const std::optional<std::string>& /*subject*/,
                                                                   const std::optional<std::string>& /*body*/) {
    platform::log("main screen: mail is not offered on the tablet yet");
}

void ScanViewController_iPad::codeDetailViewModalMessageViewRequested(CodeDetailViewController* /*detail*/,
                                                                      const std::optional<std::string>& /*recipient*/,
                                                                      const std::optional<std::string>& /*body*/) {
    platform::log("main screen: messages are not offered on the tablet yet");
}

void ScanViewController_iPad::codeDetailViewParseCodeRequested(CodeDetailViewController* /*detail*/,
                                                               const std::string& text) {
    // A decrypted text: shown, never stored in the clear.
    parseDecryptedText(text);
}

// ---------------------------------------------------------------------------------------------
// The browser and the contact panes

void ScanViewController_iPad::dismissContactModalView() {
    closeBrowser(this);
}

void ScanViewController_iPad::tesmoraWebViewExternalURLCallRequested(const std::string& url) {
    closeBrowserAndOpenOutside(this, url);
}

void ScanViewController_iPad::unknownPersonViewControllerDidResolveToPerson(
    people::UnknownPersonViewController& /*screen*/, const std::shared_ptr<people::Person>& /*person*/) {
    (void)dismissModalViewControllerAnimated(true);
}

bool ScanViewController_iPad::unknownPersonViewControllerShouldPerformDefaultAction(
    people::UnknownPersonViewController& /*screen*/, const std::shared_ptr<people::Person>& /*person*/,
    const std::string& /*property*/, int /*identifier*/) {
    return true;
}

}  // namespace tesmora
