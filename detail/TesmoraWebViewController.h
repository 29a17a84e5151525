#pragma once
// The in-app browser: the modal screen that shows a web address inside the application, or for a
// location code a map with one pin. The presenter creates TesmoraWebViewController_iPhone or
// _iPad, sets the delegate, the content type, the field values and the short action titles
// (which may stay unset), and presents it.
//
// Web mode loads codeValues[2] for a bookmark and codeValues[0] for every other type; its
// navigation filter hands addresses of other programs' schemes to the delegate, downloads
// contact and calendar files (shown as the contact card or the event editor), and lets the rest
// load. Map mode (type 1) shows codeValues[4] at the latitude codeValues[2] and longitude
// codeValues[3]; its address is the maps address codeValues[1]. The toolbar has the action sheet
// (open outside, mail, Facebook, Twitter), back, forward, stop or reload, and Close.
//
// The closing rule: after an alert of the browser, a browser whose first address was never shown
// (a scheme nothing handles, a failed file download) closes itself, once.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/BrowserFileDownload.h"
#include "detail/BrowserSharing.h"
#include "detail/LoadingOverlay.h"
#include "detail/TesmoraWebViewDelegate.h"
#include "parsing/CodeTypes.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MapView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace platform::ui {
class AlertView;
class ActionSheet;
class MailComposeViewController;
enum class MailComposeResult;
}  // namespace platform::ui
namespace platform::people {
class EventEditViewController;
enum class EventEditViewAction;
}  // namespace platform::people

namespace tesmora {

class AddressAnnotation;

class TesmoraWebViewController : public platform::ui::ViewController {
public:
    // Toolbar states.
    static constexpr int kToolbarMap = 0;
    static constexpr int kToolbarLoading = 1;
    static constexpr int kToolbarLoaded = 2;

    TesmoraWebViewController();
    ~TesmoraWebViewController() override;

    // --- set by the presenter before presentation
    std::shared_ptr<TesmoraWebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TesmoraWebViewDelegate>& d) { delegate_ = d; }
    CodeContentType codeType() const { return codeType_; }
    void setCodeType(CodeContentType t) { codeType_ = t; }
    const std::vector<std::string>& codeValues() const { return codeValues_; }
    void setCodeValues(std::vector<std::string> v) { codeValues_ = std::move(v); }
    // The titles of the action sheet; none: the action button does nothing.
    const std::optional<std::vector<std::string>>& codeActionSheet() const { return codeActionSheet_; }
    void setCodeActionSheet(std::optional<std::vector<std::string>> v) { codeActionSheet_ = std::move(v); }
    // The tablet's browser (set by the subclass).
    virtual bool isIPad() const { return false; }
    // A browser opened without the user's tap (scan-and-go: the user only scanned). Where its
    // first address redirects is the site's doing, like a page's frames and refreshes: another
    // program's address or a contact or calendar file reached that way is refused quietly.
    bool openedWithoutTap() const { return openedWithoutTap_; }
    void setOpenedWithoutTap(bool v) { openedWithoutTap_ = v; }
    // The link shortener and the composers (default: none set up).
    std::shared_ptr<BrowserSharingServices> sharingServices() const { return sharing_; }
    void setSharingServices(std::shared_ptr<BrowserSharingServices> s);
    // Where file addresses may be read from (default: the application's resources).
    void setFileRoot(std::filesystem::path root) { fileRoot_ = std::move(root); }
    std::filesystem::path fileRoot() const;

    // --- what the screen shows and its state
    const std::string& theURL() const { return theURL_; }
    std::shared_ptr<platform::ui::WebView> theWebView() const { return theWebView_; }
    std::shared_ptr<platform::ui::MapView> theMapView() const { return theMapView_; }
    std::shared_ptr<AddressAnnotation> annotation() const { return annotation_; }
    std::shared_ptr<platform::ui::Toolbar> toolbar() const { return toolbar_; }
    std::shared_ptr<platform::ui::Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<platform::ui::BarButtonItem> closeButton() const { return closeButton_; }
    std::shared_ptr<platform::ui::BarButtonItem> actionButton() const { return actionButton_; }
    std::shared_ptr<platform::ui::BarButtonItem> backButton() const { return backButton_; }
    std::shared_ptr<platform::ui::BarButtonItem> forwardButton() const { return forwardButton_; }
    std::shared_ptr<platform::ui::BarButtonItem> reloadButton() const { return reloadButton_; }
    std::shared_ptr<platform::ui::BarButtonItem> stopButton() const { return stopButton_; }
    std::shared_ptr<platform::ui::View> loadingView() const { return loading_.panel(); }
    std::shared_ptr<platform::ui::Label> loadingLabel() const { return loading_.caption(); }
    bool firstLoadTry() const { return firstLoadTry_; }
    bool shouldDismiss() const { return shouldDismiss_; }
    bool alreadyDismissed() const { return alreadyDismissed_; }
    bool stopTappedStatus() const { return stopTappedStatus_; }
    bool viewDisplaysLocation() const { return viewDisplaysLocation_; }
    int toolbarState() const { return toolbarState_; }
    // "Web - iPhone", "Map - iPad" ...
    std::string screenName() const;
    // The address shared by the action sheet: theURL while no page has finished loading (always
    // in map mode), afterwards the address of the page shown.
    std::string link() const;

    // --- toolbar
    void closeTapped();
    void actionTapped();
    void backTapped();
    void forwardTapped();
    void reloadTapped();
    void stopTapped();
    void changeToolbar(int state);
    // Closes, animated, the screen the browser presents (a contact card, an event, a composer).
    void dismissContactModalView();

    // --- web view delegate: the navigation filter and the load events
    bool webViewShouldStartLoadWithRequest(platform::ui::WebView& webView, const platform::ui::URLRequest& request,
                                           platform::ui::WebViewNavigationType navigationType);
    void webViewDidStartLoad(platform::ui::WebView& webView);
    void webViewDidFinishLoad(platform::ui::WebView& webView);
    void webViewDidFailLoadWithError(platform::ui::WebView& webView, const platform::ui::WebError& error);

    // --- map view delegate
    std::shared_ptr<platform::ui::AnnotationView> mapViewViewForAnnotation(
        platform::ui::MapView& map, const std::shared_ptr<platform::ui::MapAnnotation>& annotation);
    void mapViewDidAddAnnotationViews(platform::ui::MapView& map,
                                      const std::vector<std::shared_ptr<platform::ui::AnnotationView>>& views);
    void mapViewWillStartLoadingMap(platform::ui::MapView& map);
    void mapViewDidFinishLoadingMap(platform::ui::MapView& map);
    void mapViewDidFailLoadingMap(platform::ui::MapView& map, const std::string& error);

    // --- alerts of the browser: the closing rule
    void alertViewDidDismissWithButtonIndex(platform::ui::AlertView& alert, int index);

    // --- contact and calendar files
    // Downloads the file in the background (the overlay shows meanwhile) and parses its text
    // 0.5 s after it arrived, or shows the failure's alert. One file at a time: nothing happens
    // while another is under way.
    void loadVCard(const std::string& url, const std::string& originURL);
    // A file is being downloaded.
    bool isDownloading() const { return download_ != nullptr; }
    // The screen on top of the browser is the contact card or event editor of a downloaded file.
    bool showsDownloadedFile() const;
    // Files of the process's browsers still to show: from the start of the download until the
    // card, the event or the alert is on screen (or the browser went). A program that prints the
    // screen waits for them.
    static int filesUnderWay();
    // Shows the text as a contact card or an event editor; any other text: the invalid-file alert.
    void parseCode(const std::string& text);
    void toggleLoadingViewDisplay(bool show);
    void eventEditViewControllerDidCompleteWithAction(platform::people::EventEditViewController& controller,
                                                      platform::people::EventEditViewAction action);

    // --- sharing
    void actionSheetDidDismissWithButtonIndex(platform::ui::ActionSheet& sheet, int index);
    // Opens the link outside 0.5 s later (the page's address once one was shown, except for a
    // video, whose watch address always opens); "Cannot Open" when nothing on the device can.
    void openLinkInSafari();
    // The address openLinkInSafari opens.
    std::string outsideAddress() const;
    void sendLinkAsMail();
    void shareOnFacebook();
    void shareOnTwitter();
    void mailComposeControllerDidFinish(platform::ui::MailComposeViewController& controller,
                                        platform::ui::MailComposeResult result);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    std::string className() const override { return "TesmoraWebViewController"; }

private:
    class Relay;

    void setUpMap();
    void setUpWeb();
    // Loads the address as the browser's first page (shouldDismiss starts again).
    void loadFirstAddress(const std::string& address);
    void vCardDownloaded(FileDownloadOutcome outcome);
    // A file is being downloaded or about to be shown.
    bool fileUnderWay() const { return download_ || parseTimer_.isValid(); }
    void showAlert(const std::string& title, const std::string& message);
    void presentOverBrowser(const std::shared_ptr<platform::ui::ViewController>& screen);
    std::shared_ptr<TesmoraWebViewController> self() { return sharedAs<TesmoraWebViewController>(); }

    std::weak_ptr<TesmoraWebViewDelegate> delegate_;
    CodeContentType codeType_ = CodeContentType::URL;
    std::vector<std::string> codeValues_;
    std::optional<std::vector<std::string>> codeActionSheet_;
    std::shared_ptr<BrowserSharingServices> sharing_;
    std::optional<std::filesystem::path> fileRoot_;
    std::shared_ptr<Relay> relay_;

    std::string theURL_;
    std::shared_ptr<platform::ui::WebView> theWebView_;
    std::shared_ptr<platform::ui::MapView> theMapView_;
    std::shared_ptr<AddressAnnotation> annotation_;
    std::shared_ptr<platform::ui::Label> mapsAddressLabel_;
    std::shared_ptr<platform::ui::Toolbar> toolbar_;
    std::shared_ptr<platform::ui::Label> titleLabel_;
    std::shared_ptr<platform::ui::BarButtonItem> closeButton_, actionButton_, backButton_, forwardButton_,
        reloadButton_, stopButton_;
    LoadingOverlay loading_;
    std::shared_ptr<FileDownload> download_;
    platform::TimerHandle parseTimer_;
    std::shared_ptr<void> fileUnderWay_;  // counted in filesUnderWay() while it lives
    std::weak_ptr<platform::ui::ViewController> fileScreen_;

    bool firstLoadTry_ = true;
    bool shouldDismiss_ = false;
    bool alreadyDismissed_ = false;
    bool stopTappedStatus_ = false;
    bool viewDisplaysLocation_ = false;
    bool openedWithoutTap_ = false;
    int toolbarState_ = -1;
};

}  // namespace tesmora
