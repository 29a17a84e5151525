// What the screens in the main screen's panes ask of it: the detail screen, the browser, the
// contact panes and the Create pane. The panes never present anything themselves.
//
// The composers and the Create pane's created codes are answered by the hand-offs' object, which
// asks this screen for what only it does.
#include "creation/CreateViewController_iPad.h"
#include "detail/BrowserPresentation.h"
#include "detail/CodeDetailViewController.h"
#include "history/HistoryViewController.h"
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
// The Create pane and the hand-offs' answers

std::shared_ptr<TabletHandOffs> ScanViewController_iPad::handOffs() {
    if (!handOffs_)
        handOffs_ =
            std::make_shared<TabletHandOffs>(std::static_pointer_cast<ScanViewController_iPad>(shared_from_this()));
    return handOffs_;
}

std::shared_ptr<ui::ViewController> ScanViewController_iPad::makeCreatePane() {
    auto pane = std::make_shared<CreateViewController_iPad>(navigator());
    pane->setDelegate(handOffs());
    pane->setIsIPad(true);
    return pane;
}

void ScanViewController_iPad::closeCreatePaneSheets() {
    if (auto pane = std::dynamic_pointer_cast<CreateViewController_iPad>(createViewController_))
        pane->closeSourcesForBackground();
}

void ScanViewController_iPad::handOffParse(const std::string& text, bool scanned) {
    // A decrypted text is shown and never stored in the clear; a created code is stored as created.
    if (scanned)
        parseDecryptedText(text);
    else
        parseCode(text, false, false);
}

void ScanViewController_iPad::showFullScreenCode(const std::shared_ptr<platform::Image>& image) {
    codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(image);
}

void ScanViewController_iPad::showContactPane(const std::shared_ptr<people::Person>& person) {
    codeDetailViewModalContactViewRequested(nullptr, person);
}

void ScanViewController_iPad::closeHistorySideSwipe() {
    auto history = history_.lock();
    if (history && history->sideSwipeView()) history->removeSideSwipeView(false);
}

// ---------------------------------------------------------------------------------------------
// The detail screen

void ScanViewController_iPad::codeDetailViewModalWebViewRequested(CodeDetailViewController* /*detail*/,
                                                                  CodeContentType codeType,
                                                                  const std::vector<std::string>& codeValues,
                                                                  const std::vector<std::string>& codeActionSheet) {
    if (!navigator()) return;
    navigator()->showBrowser(*this, {codeType, codeValues, codeActionSheet});
}

void ScanViewController_iPad::codeDetailViewModalMailViewRequested(CodeDetailViewController* detail,
                                                                   const std::optional<std::string>& recipient,
                                                                   const std::optional<std::string>& subject,
                                                                   const std::optional<std::string>& body) {
    handOffs()->codeDetailViewModalMailViewRequested(detail, recipient, subject, body);
}

void ScanViewController_iPad::codeDetailViewModalExtendedMailViewRequested(CodeDetailViewController* detail,
                                                                           const std::optional<std::string>& recipient,
                                                                           const std::optional<std::string>& cc,
                                                                           const std::optional<std::string>& subject,
                                                                           const std::optional<std::string>& body) {
    handOffs()->codeDetailViewModalExtendedMailViewRequested(detail, recipient, cc, subject, body);
}

void ScanViewController_iPad::codeDetailViewModalMessageViewRequested(CodeDetailViewController* detail,
                                                                      const std::optional<std::string>& recipient,
                                                                      const std::optional<std::string>& body) {
    handOffs()->codeDetailViewModalMessageViewRequested(detail, recipient, body);
}

void ScanViewController_iPad::codeDetailViewParseCodeRequested(CodeDetailViewController* /*detail*/,
                                                               const std::string& text) {
    // A decrypted text: shown, never stored in the clear.
    parseDecryptedText(text);
}

// ---------------------------------------------------------------------------------------------
// The browser

void ScanViewController_iPad::dismissContactModalView() {
    closeBrowser(this);
}

void ScanViewController_iPad::tesmoraWebViewExternalURLCallRequested(const std::string& url) {
    closeBrowserAndOpenOutside(this, url);
}

}  // namespace tesmora
