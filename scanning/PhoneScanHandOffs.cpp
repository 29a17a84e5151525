/*
 * Forwards the Scan tab's detail-screen, browser, composer and contact-card requests to a host
 * held only weakly. Each call that needs the host locks it first and does nothing once the host is
 * gone. The presenter is itself both the detail delegate and the browser's delegate, and presents
 * on the host's screen. Every change of the modal flag goes to the base presenter and then to the
 * host, so the two agree. The contact card raises the flag, and its Close lowers it.
 */
#include "scanning/PhoneScanHandOffs.h"

#include "detail/PhoneCodeDetailPresenter.h"
#include "detail/TesmoraWebViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

// The phone presenter working for the Scan tab: it presents on the tab screen, sets the tab's
// modal flag and sends decrypted texts to the tab's parse. The browser and the contact card
// report to this object.
class ScanTabPresenter : public PhoneCodeDetailPresenter,
                         public PhoneScanHandOffs,
                         public std::enable_shared_from_this<ScanTabPresenter> {
public:
    // Weak so that the presenter never owns the Scan tab; the tab may go away while a browser or
    // card is still open.
    explicit ScanTabPresenter(const std::shared_ptr<PhoneScanHandOffsHost>& host) : host_(host) {}

    // The detail screen talks to the presenter itself, through its presenter base.
    CodeDetailDelegate& codeDetail() override { return *this; }
    // The browser's or the contact card's Close: the screen goes, and with it the modal flag.
    void dismissContactModalView() override {
        // The base dismisses first; the flag is cleared afterwards through the override below, so
        // it also reaches the host.
        PhoneCodeDetailPresenter::dismissContactModalView();
        setDisplayingModalView(false);
    }
    // Both bases declare this operation; overriding it here gives the PhoneScanHandOffs interface
    // the base presenter's behaviour.
    void tesmoraWebViewExternalURLCallRequested(const std::string& url) override {
        PhoneCodeDetailPresenter::tesmoraWebViewExternalURLCallRequested(url);
    }
    void setGeneratorCode(const std::string& code) override { setRawCode(code); }

    std::shared_ptr<ui::ViewController> presenterViewController() override {
        auto host = host_.lock();
        // Null once the tab is gone, which makes both request handlers below return without
        // presenting anything.
        return host ? host->handOffPresenter() : nullptr;
    }
    void setDisplayingModalView(bool displaying) override {
        // The base is updated before the host, so the host never sees a flag the presenter does
        // not hold.
        PhoneCodeDetailPresenter::setDisplayingModalView(displaying);
        if (auto host = host_.lock()) host->handOffSetDisplayingModalView(displaying);
    }
    void parseDecryptedCode(const std::string& text) override {
        // Unlike the modal flag, the text goes only to the host; it is dropped if the host is
        // gone.
        if (auto host = host_.lock()) host->handOffParseDecryptedText(text);
    }

    // The browser and the contact card report to this object.
    void codeDetailViewModalWebViewRequested(CodeDetailViewController* /*detail*/, CodeContentType codeType,
                                             const std::vector<std::string>& codeValues,
                                             const std::vector<std::string>& codeActionSheet) override {
        auto presenter = presenterViewController();
        if (!presenter) return;
        auto browser = std::make_shared<TesmoraWebViewController_iPhone>();
        // shared_from_this needs the presenter to be owned by a shared_ptr, which create always
        // gives.
        browser->setDelegate(shared_from_this());
        browser->setCodeType(codeType);
        browser->setCodeValues(codeValues);
        browser->setCodeActionSheet(codeActionSheet);
        presenter->presentModalViewController(browser, true);
    }

    void codeDetailViewModalContactViewRequested(CodeDetailViewController* /*detail*/,
                                                 const std::shared_ptr<platform::people::Person>& card) override {
        auto presenter = presenterViewController();
        // A missing card is turned away before the modal flag is raised, so the flag never stays
        // set without a screen.
        if (!presenter || !card) return;
        auto person = card;  // held for the duration of the call
        // Raised before presenting; the Close button below lowers it again through
        // dismissContactModalView.
        setDisplayingModalView(true);
        auto screen = std::make_shared<platform::people::UnknownPersonViewController>();
        screen->setUnknownPersonViewDelegate(systemScreenDelegate());
        screen->setDisplayedPerson(person);
        screen->setAllowsAddingToAddressBook(true);
        screen->setAllowsActions(false);
        screen->setTitle(L("Contact Card"));
        auto nav = ui::NavigationController::withRoot(screen);
        nav->navigationBar()->setTintColor(kSystemScreenBarTint);
        // Captured weakly so the bar button does not keep the presenter alive; a tap after it is
        // destroyed does nothing.
        std::weak_ptr<ScanTabPresenter> weak = shared_from_this();
        screen->navigationItem()->setRightBarButtonItem(
            ui::BarButtonItem::withTitle(L("Close"), ui::BarButtonItemStyle::Bordered, [weak] {
                if (auto self = weak.lock()) self->dismissContactModalView();
            }));
        presenter->presentModalViewController(nav, true);
    }

    // The composers report to the Scan screen.
    void mailComposeControllerDidFinish(ui::MailComposeViewController& controller, ui::MailComposeResult result,
                                        const std::string& error) override {
        // The composers' results skip the presenter's base and go straight to the Scan screen.
        if (auto host = host_.lock()) host->handOffMailFinished(controller, result, error);
    }
    void messageComposeViewControllerDidFinish(ui::MessageComposeViewController& controller,
                                               ui::MessageComposeResult result) override {
        if (auto host = host_.lock()) host->handOffMessageFinished(controller, result);
    }

    // A contact added from the card closes it.
    void unknownPersonViewControllerDidResolveToPerson(
        platform::people::UnknownPersonViewController& /*vc*/,
        const std::shared_ptr<platform::people::Person>& /*person*/) override {
        if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(true);
    }

private:
    std::weak_ptr<PhoneScanHandOffsHost> host_;
};

}  // namespace

// Built with make_shared because the presenter hands out shared_from_this to the browser and to
// the Close button.
std::shared_ptr<PhoneScanHandOffs> PhoneScanHandOffs::create(const std::shared_ptr<PhoneScanHandOffsHost>& host) {
    return std::make_shared<ScanTabPresenter>(host);
}

}  // namespace tesmora
