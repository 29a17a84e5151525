/*
 * Builds the in-app browser screen and drives it: a map with one pin for a location code, or a web
 * view for every other code, chosen in viewDidLoad after loadView has laid out the root view, the
 * toolbar and, on the tablet, the title label. Web, map and alert callbacks reach the controller
 * through relay_, which every view gets as its delegate and which is detached first on
 * destruction. Each load event rebuilds the toolbar through changeToolbar.
 * webViewShouldStartLoadWithRequest sorts each request into refused, handed to the delegate,
 * downloaded as a contact or calendar file, or loaded. firstLoadTry_ and shouldDismiss_ together
 * decide whether dismissing an alert also closes the browser.
 */
#include "detail/TesmoraWebViewController.h"

#include <charconv>

#include "detail/AddressAnnotation.h"
#include "detail/BrowserFileDownload.h"
#include "detail/TesmoraWebViewRelay.h"
#include "parsing/CodeParser.h"
#include "parsing/SBPunyCode.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Window.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;
using platform::Rect;

namespace {

double number(const std::vector<std::string>& values, std::size_t i) {
    if (i >= values.size()) return 0;
    const std::string text = platform::trimWhitespaceAndNewlines(values[i]);
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() ? v : 0;
}

// An index past the end gives an empty string, so a code with too few fields never throws here.
std::string value(const std::vector<std::string>& values, std::size_t i) {
    return i < values.size() ? values[i] : std::string();
}

}  // namespace

// sharing_ starts as an empty services object so it is never null, and relay_ is bound to this
// controller from the start.
TesmoraWebViewController::TesmoraWebViewController()
    : sharing_(std::make_shared<BrowserSharingServices>()), relay_(std::make_shared<Relay>(this)) {}

// The relay is detached before anything else is torn down. The views lose their delegate links and
// the page stops loading, and the activity indicator is hidden because a load or map fetch may
// have left it on.
TesmoraWebViewController::~TesmoraWebViewController() {
    relay_->detach();
    if (download_) download_->cancel();
    parseTimer_.invalidate();
    if (theWebView_) {
        theWebView_->setDelegate(nullptr);
        theWebView_->stopLoading();
    }
    if (theMapView_) theMapView_->setDelegate(nullptr);
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
}

void TesmoraWebViewController::setSharingServices(std::shared_ptr<BrowserSharingServices> s) {
    // A null argument restores the default object, which keeps sharing_ non-null.
    sharing_ = s ? std::move(s) : std::make_shared<BrowserSharingServices>();
}

std::filesystem::path TesmoraWebViewController::fileRoot() const {
    // With no root set, the application's resources directory is used.
    return fileRoot_ ? *fileRoot_ : platform::Paths::resourcesDir();
}

std::string TesmoraWebViewController::screenName() const {
    // For example, the map screen on a tablet gives "Map - iPad".
    return std::string(viewDisplaysLocation_ ? "Map - " : "Web - ") + (isIPad() ? "iPad" : "iPhone");
}

std::string TesmoraWebViewController::link() const {
    // Before any page has finished, and always in map mode (no web view), this is the code's own
    // address; afterwards it is the current request's URL, falling back to theURL_ when the web
    // view has none.
    if (firstLoadTry_ || !theWebView_) return theURL_;
    auto request = theWebView_->request();
    return request ? request->url : theURL_;
}

// ---- set-up

void TesmoraWebViewController::loadView() {
    const bool pad = isIPad();
    // Phone sizes put the 44-point toolbar at the bottom (416 + 44 = 460), while tablet sizes put
    // it at the top.
    const Rect frame = pad ? Rect(0, 0, 768, 1004) : Rect(0, 0, 320, 460);
    auto root = std::make_shared<ui::View>(frame);
    root->setBackgroundColor(platform::Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    // The toolbar comes first among the views, so that its buttons win over a page's links of
    // the same name.
    toolbar_ = std::make_shared<ui::Toolbar>(pad ? Rect(0, 0, 768, 44) : Rect(0, 416, 320, 44));
    // The flexible margin on the far side keeps the toolbar pinned to its edge when the root
    // resizes.
    toolbar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                  (pad ? ui::Autoresizing::FlexibleBottomMargin : ui::Autoresizing::FlexibleTopMargin));
    root->addSubview(toolbar_);
    if (pad) {
        // The label is centred: 234 + 300 / 2 = 384, half of 768.
        titleLabel_ = std::make_shared<ui::Label>(Rect(234, 11, 300, 22));
        titleLabel_->setTextAlignment(ui::TextAlignment::Center);
        titleLabel_->setFont(ui::Font::boldSystemFont(17));
        titleLabel_->setBackgroundColor(platform::Color::clear());
        titleLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
        root->addSubview(titleLabel_);
    }
    setView(root);
}

void TesmoraWebViewController::viewDidLoad() {
    // The buttons hold the controller only weakly, so a button never keeps a closed browser alive,
    // and a tap after it is gone does nothing.
    std::weak_ptr<TesmoraWebViewController> weak = self();
    auto tap = [weak](void (TesmoraWebViewController::*action)()) {
        return [weak, action] {
            if (auto me = weak.lock()) ((*me).*action)();
        };
    };
    closeButton_ = ui::BarButtonItem::withTitle(L("Close"), ui::BarButtonItemStyle::Bordered,
                                                tap(&TesmoraWebViewController::closeTapped));
    actionButton_ = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action,
                                                      tap(&TesmoraWebViewController::actionTapped));
    // The flags are reset on every load of the view, before a setup method may set them again.
    firstLoadTry_ = true;
    shouldDismiss_ = false;
    viewDisplaysLocation_ = false;
    // Only the Location type gets the map; every other type, including an unknown one, gets the
    // web view.
    if (codeType_ == CodeContentType::Location)
        setUpMap();
    else
        setUpWeb();
}

void TesmoraWebViewController::setUpMap() {
    viewDisplaysLocation_ = true;
    // Map fields: 1 is the maps address, 2 the latitude, 3 the longitude and 4 the pin's title;
    // missing ones become "" or 0.
    theURL_ = value(codeValues_, 1);
    const double latitude = number(codeValues_, 2);
    const double longitude = number(codeValues_, 3);
    const bool pad = isIPad();
    theMapView_ = std::make_shared<ui::MapView>(pad ? Rect(0, 44, 768, 960) : Rect(0, 0, 320, 416));
    theMapView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    theMapView_->setDelegate(relay_);
    annotation_ = std::make_shared<AddressAnnotation>(ui::LocationCoordinate2D{latitude, longitude});
    annotation_->setATitle(value(codeValues_, 4));
    annotation_->setASubtitle(platform::formatString(
        "%@, %@", {CodeParser::convertDecimalCoordinateToDegreesMinutesSeconds(latitude, false),
                   CodeParser::convertDecimalCoordinateToDegreesMinutesSeconds(longitude, true)}));
    theMapView_->addAnnotation(annotation_);
    // The visible region spans 2000 by 2000 metres around the pin, animated.
    theMapView_->setRegion(ui::coordinateRegionMakeWithDistance(annotation_->coordinate(), 2000, 2000), true);
    setTitle(L("Map"));
    auto root = view();
    root->addSubview(theMapView_);
    // The address a map program opens for the place.
    mapsAddressLabel_ = std::make_shared<ui::Label>(pad ? Rect(10, 970, 748, 24) : Rect(10, 388, 300, 24));
    mapsAddressLabel_->setText(platform::formatString(L("Maps address: %@"), {theURL_}));
    mapsAddressLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    root->addSubview(mapsAddressLabel_);
}

void TesmoraWebViewController::setUpWeb() {
    std::weak_ptr<TesmoraWebViewController> weak = self();
    auto tap = [weak](void (TesmoraWebViewController::*action)()) {
        return [weak, action] {
            if (auto me = weak.lock()) ((*me).*action)();
        };
    };
    // Back and forward stay disabled until webViewDidFinishLoad reports the history.
    backButton_ = ui::BarButtonItem::withImage(nullptr, ui::BarButtonItemStyle::Plain,
                                               tap(&TesmoraWebViewController::backTapped));
    backButton_->setAccessibilityLabel(L("Back"));
    backButton_->setEnabled(false);
    forwardButton_ = ui::BarButtonItem::withImage(nullptr, ui::BarButtonItemStyle::Plain,
                                                  tap(&TesmoraWebViewController::forwardTapped));
    forwardButton_->setAccessibilityLabel(L("Forward"));
    forwardButton_->setEnabled(false);
    reloadButton_ = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh,
                                                      tap(&TesmoraWebViewController::reloadTapped));
    reloadButton_->setAccessibilityLabel(L("Reload"));
    stopButton_ =
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, tap(&TesmoraWebViewController::stopTapped));
    stopButton_->setAccessibilityLabel(L("Stop"));

    const bool pad = isIPad();
    theWebView_ = std::make_shared<ui::WebView>(pad ? Rect(0, 44, 768, 960) : Rect(0, 0, 320, 416));
    theWebView_->setScalesPageToFit(true);
    theWebView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    theWebView_->setDelegate(relay_);
    // The web view is only given a root when one was set explicitly.
    if (fileRoot_) theWebView_->setFileRoot(*fileRoot_);
    setTitle(L("Web"));
    view()->addSubview(theWebView_);
    // Until a page loads the toolbar offers what it can (Close above all).
    changeToolbar(kToolbarLoaded);
    // A bookmark's address is field 2; every other type uses field 0.
    theURL_ = value(codeValues_, codeType_ == CodeContentType::Bookmark ? 2 : 0);
    // The encoded address is loaded, while theURL_ keeps the text as read from the code.
    loadFirstAddress(urlEncodeWithPunyCode(theURL_, true, false, false));
}

void TesmoraWebViewController::loadFirstAddress(const std::string& address) {
    // A flag set while an earlier first address was tried must not close the browser after this
    // one's alert.
    shouldDismiss_ = false;
    theWebView_->loadRequest(ui::URLRequest(address));
}

void TesmoraWebViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Map mode sets its toolbar here, because setUpMap leaves it untouched.
    if (viewDisplaysLocation_) changeToolbar(kToolbarMap);
    const bool landscape = ui::isLandscape(interfaceOrientation());
    // On the phone in landscape the content is 480 by 268, which leaves 32 points for the toolbar
    // (268 + 32 = 300).
    Rect content = isIPad() ? (landscape ? Rect(0, 44, 1024, 704) : Rect(0, 44, 768, 960))
                            : (landscape ? Rect(0, 0, 480, 268) : Rect(0, 0, 320, 416));
    if (theWebView_) theWebView_->setFrame(content);
    if (theMapView_) theMapView_->setFrame(content);
}

void TesmoraWebViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    platform::AnalyticsTracker::shared().trackPageview(screenName());
}

void TesmoraWebViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double /*duration*/) {
    // Only the phone moves its toolbar; the tablet's sits at the top and is left to autoresizing.
    if (isIPad() || !toolbar_) return;
    auto content =
        theWebView_ ? std::static_pointer_cast<ui::View>(theWebView_) : std::static_pointer_cast<ui::View>(theMapView_);
    // The automatic resizing of the rotation then brings both to the new orientation's sizes.
    if (ui::isPortrait(to) && toolbar_->frame().height() == 32) {
        toolbar_->setFrame(Rect(0, 256, 480, 44));
        if (content) content->setFrame(Rect(0, 0, 480, 256));
    } else if (ui::isLandscape(to) && toolbar_->frame().height() == 44) {
        toolbar_->setFrame(Rect(0, 428, 320, 32));
        if (content) content->setFrame(Rect(0, 0, 320, 428));
    }
}

// ---- toolbar

void TesmoraWebViewController::changeToolbar(int state) {
    // Before loadView there is no toolbar, and the state is not even recorded.
    if (!toolbar_) return;
    toolbarState_ = state;
    const bool pad = isIPad();
    auto flex = [] { return ui::BarButtonItem::flexibleSpace(); };
    auto fixed = [] { return ui::BarButtonItem::fixedSpace(25); };
    ui::BarButtonItems items;
    if (state == kToolbarMap) {
        items = {actionButton_, flex(), closeButton_};
        if (titleLabel_) titleLabel_->setText(value(codeValues_, 4));
    } else {
        auto stopOrReload = state == kToolbarLoading ? stopButton_ : reloadButton_;
        // The tablet uses fixed 25-point gaps with one flexible space; the phone spreads every
        // item with flexible spaces.
        if (pad)
            items = {actionButton_, fixed(),      backButton_, fixed(),     forwardButton_,
                     flex(),        stopOrReload, fixed(),     closeButton_};
        else
            items = {actionButton_, flex(),       backButton_, flex(),      forwardButton_,
                     flex(),        stopOrReload, flex(),      closeButton_};
        // The tablet title shows "Loading..." during a load and the page title otherwise.
        if (titleLabel_)
            titleLabel_->setText(state == kToolbarLoading ? L("Loading...")
                                                          : (theWebView_ ? theWebView_->title() : std::string()));
    }
    toolbar_->setItems(items, true);
}

void TesmoraWebViewController::closeTapped() {
    // The indicator is hidden here because a load may still be running when the screen closes.
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    dismissModalViewControllerAnimated(true);
}

void TesmoraWebViewController::backTapped() {
    if (theWebView_) theWebView_->goBack();
}

void TesmoraWebViewController::forwardTapped() {
    if (theWebView_) theWebView_->goForward();
}

void TesmoraWebViewController::reloadTapped() {
    if (!theWebView_) return;
    // Until the first page has finished, the first address is requested again (which also clears
    // shouldDismiss_) instead of reloading whatever the web view holds.
    if (firstLoadTry_)
        loadFirstAddress(theURL_);
    else
        theWebView_->reload();
}

void TesmoraWebViewController::stopTapped() {
    // This flag keeps the failure that the stop causes from raising an alert; webViewDidStartLoad
    // clears it.
    stopTappedStatus_ = true;
    if (theWebView_) theWebView_->stopLoading();
}

void TesmoraWebViewController::dismissContactModalView() {
    // The browser itself is not dismissed when nothing is presented over it.
    if (modalViewController()) dismissModalViewControllerAnimated(true);
}

// ---- the navigation filter and the load events

bool TesmoraWebViewController::webViewShouldStartLoadWithRequest(ui::WebView& /*webView*/,
                                                                 const ui::URLRequest& request,
                                                                 ui::WebViewNavigationType /*navigationType*/) {
    const std::string scheme = platform::urlScheme(request.url);
    // about: addresses are always refused, with no alert.
    if (scheme == "about") return false;
    // Each navigation the user starts is judged on its own: a flag left by an earlier one (a
    // link to another program's address) must not silence this one's failure.
    if (!request.isRedirection && !request.fromPageItself()) shouldDismiss_ = false;
    const bool web = scheme == "http" || scheme == "https" || scheme == "file" || scheme == "data";
    // A page's frames and its automatic refresh show pages only: another program's address or
    // a file download needs a navigation the user started (the first address, a link, a form,
    // and their redirections). Those of the page itself are refused quietly, and so are the
    // redirections of the first address of a browser the user did not open with a tap.
    const bool withoutTap = request.fromPageItself() ||
                            (openedWithoutTap_ && request.isRedirection && request.cause == ui::LoadCause::Application);
    // A request without a tap quietly drops any non-web scheme and any contact or calendar file
    // that is not a data address.
    if (withoutTap && (!web || (scheme != "data" && isContactOrCalendarFileURL(request.url)))) return false;
    if (!web) {
        // The flag keeps a later load failure silent and, during the first try, makes this alert
        // close the browser when dismissed.
        shouldDismiss_ = true;
        const std::string schemeText = scheme + ":";
        auto& app = platform::Application::shared();
        // The test asks about the bare scheme, for example "tel:"; an empty scheme goes straight
        // to the alert.
        if (!scheme.empty() && app.canOpenURL(schemeText)) {
            app.setNetworkActivityIndicatorVisible(false);
            if (auto d = delegate(); d && d->implementsExternalURLCallRequested())
                d->tesmoraWebViewExternalURLCallRequested(request.url);
            return false;
        }
        showAlert(L("Cannot Open Page"),
                  platform::formatString(L("The page you requested tried to open a URL with a scheme that your device "
                                           "cannot understand.\n\nThe called scheme was %@//."),
                                         {schemeText}));
        return false;
    }
    // A data page is always shown, never downloaded.
    if (scheme == "data" || !isContactOrCalendarFileURL(request.url)) return true;
    if (fileUnderWay()) return false;  // one file at a time
    // During the first try, an alert about the download failing will also close the browser.
    if (firstLoadTry_) shouldDismiss_ = true;
    loadVCard(request.url, request.originURL);
    // The web view itself never navigates to the file.
    return false;
}

void TesmoraWebViewController::webViewDidStartLoad(ui::WebView& /*webView*/) {
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
    // A new load clears the stop flag so that its own failure can raise an alert.
    stopTappedStatus_ = false;
    changeToolbar(kToolbarLoading);
}

void TesmoraWebViewController::webViewDidFinishLoad(ui::WebView& webView) {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    // This is the only place firstLoadTry_ is cleared; after it, alerts no longer close the
    // browser.
    firstLoadTry_ = false;
    if (backButton_) backButton_->setEnabled(webView.canGoBack());
    if (forwardButton_) forwardButton_->setEnabled(webView.canGoForward());
    changeToolbar(kToolbarLoaded);
}

void TesmoraWebViewController::webViewDidFailLoadWithError(ui::WebView& /*webView*/, const ui::WebError& error) {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    // The toolbar goes back to reload even on failure, so the user can try again.
    changeToolbar(kToolbarLoaded);
    // A pending close, a user stop, a cancellation and a load taken over by a plug-in fail
    // silently.
    if (shouldDismiss_ || stopTappedStatus_ || error.code == ui::WebErrorCode::Cancelled ||
        error.code == ui::WebErrorCode::PlugInHandledLoad)
        return;
    if (titleLabel_) titleLabel_->setText(L("Cannot Open Page"));
    showAlert(L("Cannot Open Page"), error.localizedDescription);
}

// ---- map

std::shared_ptr<ui::AnnotationView> TesmoraWebViewController::mapViewViewForAnnotation(
    ui::MapView& /*map*/, const std::shared_ptr<ui::MapAnnotation>& annotation) {
    // Every annotation, whatever its kind, gets a fresh red pin that drops in and can show a
    // callout.
    auto pin = std::make_shared<ui::PinAnnotationView>(annotation, "MapAnnotation");
    pin->setPinColor(ui::PinAnnotationColor::Red);
    pin->setAnimatesDrop(true);
    pin->setCanShowCallout(true);
    pin->setCalloutOffset({-8, -5});
    return pin;
}

void TesmoraWebViewController::mapViewDidAddAnnotationViews(
    ui::MapView& map, const std::vector<std::shared_ptr<ui::AnnotationView>>& /*views*/) {
    // The last annotation is selected so its callout opens without a tap; setUpMap adds only one.
    if (!map.annotations().empty()) map.selectAnnotation(map.annotations().back(), true);
}

void TesmoraWebViewController::mapViewWillStartLoadingMap(ui::MapView& /*map*/) {
    // The indicator follows the map's tile loading, on at the start and off at the end or on
    // failure.
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
}

void TesmoraWebViewController::mapViewDidFinishLoadingMap(ui::MapView& /*map*/) {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
}

void TesmoraWebViewController::mapViewDidFailLoadingMap(ui::MapView& /*map*/, const std::string& /*error*/) {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
}

// ---- alerts

void TesmoraWebViewController::showAlert(const std::string& title, const std::string& message) {
    // relay_ is the alert's delegate, the path by which its dismissal reaches the closing rule.
    ui::AlertView::make(title, message, relay_, L("OK"))->show();
}

void TesmoraWebViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& /*alert*/, int /*index*/) {
    // The browser closes at most once, and only while no page has finished and a close is pending;
    // an unhandled scheme on the first address, for example, sets both flags.
    if (alreadyDismissed_ || !firstLoadTry_ || !shouldDismiss_) return;
    alreadyDismissed_ = true;
    closeTapped();
}

void TesmoraWebViewController::presentOverBrowser(const std::shared_ptr<ui::ViewController>& screen) {
    // On the tablet the screen appears as a form sheet instead of full screen.
    if (isIPad()) screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    auto shown = presentModalViewController(screen, true);
    // A presentation that fails is only logged; the browser stays as it was.
    if (!shown) platform::log("browser: cannot show a screen: " + shown.message);
}

}  // namespace tesmora
