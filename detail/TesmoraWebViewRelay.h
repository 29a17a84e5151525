/*
 * Implements seven platform delegate interfaces in one object that the browser hands out as
 * relay_. Each forwarding method turns the raw back-pointer into a shared pointer through owner(),
 * then calls the browser's method of the same name while holding it. After detach() clears the
 * pointer, calls with a result answer neutrally: a load is allowed and no annotation view is
 * given. The two contact-card callbacks and the default calendar are answered here without
 * reaching the browser.
 */
#pragma once
// The browser's one delegate object for the views and system screens it uses: it forwards
// each call to the browser (nothing once the browser is gone) and keeps the browser alive until
// the call returns, since a call may close it.
#include "detail/TesmoraWebViewController.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MailCompose.h"

namespace tesmora {

class TesmoraWebViewController::Relay : public platform::ui::WebViewDelegate,
                                        public platform::ui::MapViewDelegate,
                                        public platform::ui::AlertViewDelegate,
                                        public platform::ui::ActionSheetDelegate,
                                        public platform::ui::MailComposeViewControllerDelegate,
                                        public platform::people::UnknownPersonViewControllerDelegate,
                                        public platform::people::EventEditViewDelegate {
public:
    // owner_ is a plain pointer with no ownership; the relay never keeps the browser alive beyond
    // a single call.
    explicit Relay(TesmoraWebViewController* owner) : owner_(owner) {}
    // After this, owner() returns null and every forwarded call falls back to its default.
    void detach() { owner_ = nullptr; }

    bool webViewShouldStartLoadWithRequest(platform::ui::WebView& w, const platform::ui::URLRequest& r,
                                           platform::ui::WebViewNavigationType t) override {
        auto keep = owner();
        // With no browser the load is allowed (true); otherwise the browser decides.
        return !keep || keep->webViewShouldStartLoadWithRequest(w, r, t);
    }
    void webViewDidStartLoad(platform::ui::WebView& w) override {
        if (auto keep = owner()) keep->webViewDidStartLoad(w);
    }
    void webViewDidFinishLoad(platform::ui::WebView& w) override {
        if (auto keep = owner()) keep->webViewDidFinishLoad(w);
    }
    void webViewDidFailLoadWithError(platform::ui::WebView& w, const platform::ui::WebError& e) override {
        if (auto keep = owner()) keep->webViewDidFailLoadWithError(w, e);
    }

    std::shared_ptr<platform::ui::AnnotationView> mapViewViewForAnnotation(
        platform::ui::MapView& m, const std::shared_ptr<platform::ui::MapAnnotation>& a) override {
        auto keep = owner();
        // Null when the browser is gone, so no custom view is given.
        return keep ? keep->mapViewViewForAnnotation(m, a) : nullptr;
    }
    void mapViewDidAddAnnotationViews(platform::ui::MapView& m,
                                      const std::vector<std::shared_ptr<platform::ui::AnnotationView>>& v) override {
        if (auto keep = owner()) keep->mapViewDidAddAnnotationViews(m, v);
    }
    void mapViewWillStartLoadingMap(platform::ui::MapView& m) override {
        if (auto keep = owner()) keep->mapViewWillStartLoadingMap(m);
    }
    void mapViewDidFinishLoadingMap(platform::ui::MapView& m) override {
        if (auto keep = owner()) keep->mapViewDidFinishLoadingMap(m);
    }
    void mapViewDidFailLoadingMap(platform::ui::MapView& m, const std::string& e) override {
        if (auto keep = owner()) keep->mapViewDidFailLoadingMap(m, e);
    }

    void alertViewDidDismissWithButtonIndex(platform::ui::AlertView& a, int index) override {
        if (auto keep = owner()) keep->alertViewDidDismissWithButtonIndex(a, index);
    }
    void actionSheetDidDismissWithButtonIndex(platform::ui::ActionSheet& s, int index) override {
        if (auto keep = owner()) keep->actionSheetDidDismissWithButtonIndex(s, index);
    }
    // The third argument is dropped; the browser's handler takes only the controller and the
    // result.
    void mailComposeControllerDidFinish(platform::ui::MailComposeViewController& c, platform::ui::MailComposeResult r,
                                        const std::string&) override {
        if (auto keep = owner()) keep->mailComposeControllerDidFinish(c, r);
    }

    // The contact card: adding it changes nothing here; a tapped field performs no action.
    void unknownPersonViewControllerDidResolveToPerson(platform::people::UnknownPersonViewController&,
                                                       const std::shared_ptr<platform::people::Person>&) override {}
    bool unknownPersonViewControllerShouldPerformDefaultAction(platform::people::UnknownPersonViewController&,
                                                               const std::shared_ptr<platform::people::Person>&,
                                                               const std::string&, int) override {
        // Always false, so tapping a field on the contact card never triggers the system's default
        // action.
        return false;
    }

    void eventEditViewControllerDidCompleteWithAction(platform::people::EventEditViewController& c,
                                                      platform::people::EventEditViewAction a) override {
        if (auto keep = owner()) keep->eventEditViewControllerDidCompleteWithAction(c, a);
    }
    // Answered from the editor's own event store, not from the browser; without a store there is
    // no default calendar.
    std::optional<platform::people::Calendar> eventEditViewControllerDefaultCalendarForNewEvents(
        platform::people::EventEditViewController& c) override {
        if (auto store = c.eventStore()) return store->defaultCalendarForNewEvents();
        return std::nullopt;
    }

private:
    // A fresh strong reference is made on each call from the raw pointer through sharedAs.
    std::shared_ptr<TesmoraWebViewController> owner() const {
        return owner_ ? owner_->sharedAs<TesmoraWebViewController>() : nullptr;
    }
    TesmoraWebViewController* owner_;
};

}  // namespace tesmora
