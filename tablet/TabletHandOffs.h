#pragma once
// The tablet main screen's answers to the screens it shows in its panes, which never present
// anything themselves: the detail pane (composers as form sheets through the presentation the
// phone shares, the in-app browser full screen, a contact card in the second-level pane, a
// decrypted text through the one parse operation), the browser (closing, or handing an address
// out), the generator pane (its code's rectangle, the code full screen), the Create pane (a
// created code through the parse operation, without scan-and-go) and the contact panes (a
// contact added closes the modal screen; a tap on a field does the system's action).
//
// These are the only answers the tablet gives: the main screen owns one object and hands it out
// as the delegate of every pane, of the browser and of the contact screens; the object asks the
// main screen (held weakly) for the few things only the main screen does.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Navigator.h"
#include "creation/CodeGeneratorDelegate.h"
#include "creation/CreateViewController_iPad.h"
#include "detail/CodeDetailDelegate.h"
#include "detail/ComposerPresentation.h"
#include "detail/TesmoraWebViewDelegate.h"
#include "platform/foundation/Geometry.h"

namespace platform {
class Image;
}
namespace platform::people {
class Person;
class UnknownPersonViewControllerDelegate;
}  // namespace platform::people
namespace platform::ui {
class ViewController;
}

namespace tesmora {

// What only the main screen does for its hand-offs.
class TabletHandOffHost {
public:
    virtual ~TabletHandOffHost() = default;
    // The main screen as the screen modal screens are presented on, with its modal flag.
    virtual PresentingScreen& handOffScreen() = 0;
    // The scan screens' one parse operation, never in batch mode, for a text a pane hands over:
    // with `scanned` a decrypted text (shown as a scanned code's result but not stored, so that
    // the secret never reaches the history in the clear), else a created code (stored as
    // created).
    virtual void handOffParse(const std::string& text, bool scanned) = 0;
    // The detail pane of the next result does not open web addresses by itself.
    virtual void setNoScanAndGo(bool v) = 0;
    // The frame of the generator pane's code, where the full-screen code starts from.
    virtual void setCodeRect(const platform::Rect& rect) = 0;
    // The code full screen.
    virtual void showFullScreenCode(const std::shared_ptr<platform::Image>& image) = 0;
    // A contact card in a new second-level pane (actions not allowed, adding allowed).
    virtual void showContactPane(const std::shared_ptr<platform::people::Person>& person) = 0;
    // Closes the history list's side-swipe menu without animation, when it is open.
    virtual void closeHistorySideSwipe() = 0;
    // The in-app browser for the request, full screen on the main screen and answering these
    // hand-offs (the navigator presents it, with the services it shares through).
    virtual void showBrowser(const BrowserRequest& request) = 0;
};

class TabletHandOffs : public CodeDetailDelegate,
                       public TesmoraWebViewDelegate,
                       public CodeGeneratorDelegate,
                       public CreateViewDelegate_iPad,
                       public std::enable_shared_from_this<TabletHandOffs> {
public:
    explicit TabletHandOffs(std::weak_ptr<TabletHandOffHost> host);
    ~TabletHandOffs() override;
    TabletHandOffs(const TabletHandOffs&) = delete;
    TabletHandOffs& operator=(const TabletHandOffs&) = delete;

    // The main screen's view controller (null once it is gone).
    std::shared_ptr<platform::ui::ViewController> presenter() const;
    // The delegate of the contact screens shown in the panes.
    std::shared_ptr<platform::people::UnknownPersonViewControllerDelegate> personScreenDelegate() const;
    // The delegate of every composer presented on the main screen (the information screen's
    // feedback mail too): the main screen dismisses it, and a failure is told.
    std::shared_ptr<platform::ui::MailComposeViewControllerDelegate> systemScreenDelegate() const;

    // --- CodeDetailDelegate
    // The tablet's browser, full screen on the main screen, answering this (TabletHandOffHost).
    void codeDetailViewModalWebViewRequested(CodeDetailViewController* detail, CodeContentType codeType,
                                             const std::vector<std::string>& codeValues,
                                             const std::vector<std::string>& codeActionSheet) override;
    // The composers, as form sheets.
    void codeDetailViewModalMailViewRequested(CodeDetailViewController* detail,
                                              const std::optional<std::string>& recipient,
                                              const std::optional<std::string>& subject,
                                              const std::optional<std::string>& body) override;
    void codeDetailViewModalExtendedMailViewRequested(CodeDetailViewController* detail,
                                                      const std::optional<std::string>& recipient,
                                                      const std::optional<std::string>& cc,
                                                      const std::optional<std::string>& subject,
                                                      const std::optional<std::string>& body) override;
    void codeDetailViewModalMessageViewRequested(CodeDetailViewController* detail,
                                                 const std::optional<std::string>& recipient,
                                                 const std::optional<std::string>& body) override;
    // The second-level pane.
    void codeDetailViewModalContactViewRequested(CodeDetailViewController* detail,
                                                 const std::shared_ptr<platform::people::Person>& contactCard) override;
    // The parse operation, as a scanned code.
    void codeDetailViewParseCodeRequested(CodeDetailViewController* detail, const std::string& text) override;
    // Nothing: the generator pane is always shown.
    void codeDetailViewGeneratorViewRequested() override {}
    void setDisplayingModalView(bool displaying) override;
    std::shared_ptr<platform::ui::ViewController> presentingScreenForDetail() override { return presenter(); }

    // --- TesmoraWebViewDelegate
    void dismissContactModalView() override;
    void tesmoraWebViewExternalURLCallRequested(const std::string& url) override;
    bool implementsExternalURLCallRequested() const override { return true; }

    // --- CodeGeneratorDelegate
    void codeGeneratorSetCodeDisplayRect(const platform::Rect& rect) override;
    void codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(std::shared_ptr<platform::Image> image) override;

    // --- CreateViewDelegate_iPad
    // The side-swipe menu closes, the editor's form sheet goes, and the text is parsed as a
    // created code whose detail pane does not open web addresses by itself.
    void createView_iPadCreateCodeWithString(const std::string& text) override;
    std::shared_ptr<platform::ui::ViewController> createViewPresenter() override { return presenter(); }

private:
    std::shared_ptr<TabletHandOffHost> host() const { return host_.lock(); }
    // The composers: form sheets on the main screen, which is marked as showing a modal screen.
    ComposerPresentation composerPresentation() const;

    std::weak_ptr<TabletHandOffHost> host_;
    // The composers' and the contact screens' delegate (the main screen dismisses them).
    std::shared_ptr<SystemScreenRelay> relay_;
};

}  // namespace tesmora
