#pragma once
// WebView: a headless browser view. It loads http, https, data and file addresses (the HTTP
// layer, platform/net/Http), follows redirections itself, reads HTML with an HTML5 parser and
// keeps the page as text: its title, its readable text, its links (numbered) and its forms. No
// script is run. The delegate is asked before every load — the first one, each redirection,
// each link followed, back, forward and reload — with the navigation type, and hears when a
// load starts, finishes or fails (with the platform's URL error codes).
//
//   auto web = std::make_shared<WebView>(Rect{0, 0, 320, 416});
//   web->setDelegate(myDelegate);
//   web->loadRequest({"https://example.com/"});
//   ... webViewDidFinishLoad: web->title(), web->links(), web->canGoBack()
//   web->followLink(1);   // what a tap on the first link does
//
// Every load is asynchronous: the delegate is asked on a later turn of the main run loop, the
// document is read on the worker queue, and the answer arrives on the main run loop. A newer
// load, stopLoading() and the view's end cancel the one under way (reported as a failure with
// code -999, the platform's "cancelled"). A page's frames and its automatic refresh are asked
// for with their cause, so the delegate can tell them from the user's taps; a page refreshes
// itself at most kMaxAutomaticLoads times in a row.
//
// Rendering: the title and address, the text (links shown as [text]), the numbered list of
// links and the forms' fields. Each link is also a button the Driver can tap by its text.
//
// Safety: a file address is read only when it lies inside the file root (the application's
// resources unless set) and the load did not come from a page or redirection of http, https or
// data. With networkReach LoopbackOnly (tests; the environment variable TESMORA_NETWORK set to
// "loopback" selects it) only addresses of this machine are reached, by the web view and by
// every other request of the process.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/Http.h"
#include "platform/ui/View.h"

namespace platform::ui {

class WebView;

// How a load came about (the platform's numbers).
enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// Error codes of failed loads: the platform's URL loading codes (domain kURLErrorDomain) and
// two of the web view's own (kWebKitErrorDomain).
namespace WebErrorCode {
inline constexpr int Cancelled = -999;
inline constexpr int BadURL = -1000;
inline constexpr int TimedOut = -1001;
inline constexpr int UnsupportedURL = -1002;
inline constexpr int CannotFindHost = -1003;
inline constexpr int CannotConnectToHost = -1004;
inline constexpr int NetworkConnectionLost = -1005;
inline constexpr int HTTPTooManyRedirects = -1007;
inline constexpr int NotConnectedToInternet = -1009;
inline constexpr int FileDoesNotExist = -1100;
inline constexpr int NoPermissionsToReadFile = -1102;
inline constexpr int DataLengthExceedsMaximum = -1103;
inline constexpr int SecureConnectionFailed = -1200;
inline constexpr int FrameLoadInterrupted = 102;
inline constexpr int PlugInHandledLoad = 204;
}  // namespace WebErrorCode
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";

struct WebError {
    std::string domain = kURLErrorDomain;
    int code = 0;
    std::string localizedDescription;
    std::string failingURL;
};

// The error with the platform's description of the code ("Could not connect to the server.").
WebError makeWebError(int code, const std::string& failingURL);

// What asked for a load: the application (loadRequest), the user (a link tapped, back, forward,
// reload), or the page itself (one of its frames, an automatic refresh).
enum class LoadCause { Application, User, Frame, Refresh };

struct URLRequest {
    URLRequest() = default;
    URLRequest(std::string address, std::string origin = "", double timeout = 60)
        : url(std::move(address)), originURL(std::move(origin)), timeoutInterval(timeout) {}
    std::string url;
    // The page or redirection this load comes from ("" for a load the application asked for).
    std::string originURL;
    double timeoutInterval = 60;
    // A redirection carries the cause of the load it belongs to.
    LoadCause cause = LoadCause::Application;
    bool isRedirection = false;
    // Whether the page asked for it on its own (a frame, a refresh), with no tap of the user's.
    bool fromPageItself() const { return cause == LoadCause::Frame || cause == LoadCause::Refresh; }
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // False refuses the load (nothing further is reported for a load that had not started; a
    // refused redirection ends its load as cancelled).
    virtual bool webViewShouldStartLoadWithRequest(WebView& /*webView*/, const URLRequest& /*request*/,
                                                   WebViewNavigationType /*navigationType*/) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView& /*webView*/) {}
    virtual void webViewDidFinishLoad(WebView& /*webView*/) {}
    virtual void webViewDidFailLoadWithError(WebView& /*webView*/, const WebError& /*error*/) {}
};

// A link of the page; numbers count from 1 in page order.
struct WebLink {
    int number = 0;
    std::string text;
    std::string url;  // absolute
};

struct WebFormField {
    std::string kind;  // "text", "password", "checkbox", "radio", "select", "textarea", "submit" ...
    std::string name;
    std::string value;        // text, chosen option, button title
    std::string placeholder;  // text fields
    bool checked = false;     // checkboxes and radio buttons
    std::vector<std::string> options;
};

struct WebForm {
    std::string method;  // "GET" or "POST"
    std::string action;  // absolute
    std::vector<WebFormField> fields;
};

// A loaded document as text.
struct WebPage {
    std::string url;
    std::string title;
    std::string contentType;         // e.g. "text/html"
    std::vector<std::string> lines;  // the readable text, one block per line
    std::vector<WebLink> links;
    std::vector<WebForm> forms;
    std::vector<std::string> frames;  // addresses of the page's frames (absolute)
    // <meta http-equiv="refresh">: the address and the delay in seconds.
    std::optional<std::pair<double, std::string>> refresh;
};

// Reads a document (the answer's bytes and its Content-Type) into a page: the character set
// from the type, a byte-order mark or the document's own declaration, else UTF-8, else
// Windows-1252; HTML through the HTML5 parser (within the bounds of WebPageReader.h), other
// text as it is. Any thread may call it.
WebPage readWebPage(const std::string& url, const std::string& bytes, const std::string& contentType);
using WebPageReader =
    std::function<WebPage(const std::string& url, const std::string& bytes, const std::string& contentType)>;

class RenderContext;
// The page as the web view renders it: title, address, text, links and forms.
void renderWebPage(const WebPage& page, RenderContext& ctx);

// Where the web view (and every other client of platform::net::Http) may connect.
using NetworkReach = net::NetworkReach;

class WebView : public View {
public:
    // Automatic refreshes followed in a row (a ping-pong of two pages stops there).
    static constexpr int kMaxAutomaticLoads = 5;

    explicit WebView(Rect frame = {});
    ~WebView() override;

    void setDelegate(const std::shared_ptr<WebViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    // --- loading
    void loadRequest(const URLRequest& request);
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const { return loading_ != nullptr; }
    // The request of the page shown (after its redirections); none before the first page.
    std::optional<URLRequest> request() const;
    // The page shown (null before the first one).
    std::shared_ptr<const WebPage> page() const { return page_; }
    // The document's title ("" when none): what `document.title` gives.
    std::string title() const { return page_ ? page_->title : std::string(); }
    // The addresses of the back and forward history, nearest first.
    std::vector<std::string> backList() const;
    std::vector<std::string> forwardList() const;
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool v) { scalesPageToFit_ = v; }

    // The user's tap on the link with that number (false when there is none).
    bool followLink(int number);

    // --- policy
    // Where file addresses may be read from (default: Paths::resourcesDir()).
    void setFileRoot(std::filesystem::path root) { fileRoot_ = std::move(root); }
    const std::filesystem::path& fileRoot() const;
    // The file a file address names when a load from `originURL` may read it: inside the root,
    // and not asked for by an http, https or data page or redirection.
    static std::optional<std::filesystem::path> permittedFile(const std::string& fileURL, const std::string& originURL,
                                                              const std::filesystem::path& root);
    // The reader the views use from now on (tests; null: readWebPage).
    static void setPageReaderForTesting(WebPageReader reader);
    static void setNetworkReach(NetworkReach reach);
    static NetworkReach networkReach();
    // Whether an http or https address may be reached under the current reach.
    static bool mayConnect(const std::string& url);

    void render(RenderContext& ctx) const override;
    std::string className() const override { return "WebView"; }

private:
    struct Load;
    enum class HistoryMove { Push, Back, Forward, Replace };

    void startNavigation(URLRequest request, WebViewNavigationType type, HistoryMove move,
                         std::shared_ptr<const WebPage> cached = nullptr);
    bool ask(const URLRequest& request, WebViewNavigationType type);
    void fetch(const std::shared_ptr<Load>& load);
    void answered(const std::shared_ptr<Load>& load, const std::string& url, int status, const std::string& location,
                  const std::string& contentType, const std::string& body);
    void redirect(const std::shared_ptr<Load>& load, const std::string& from, const std::string& to);
    void finish(const std::shared_ptr<Load>& load, std::shared_ptr<const WebPage> page);
    // Reads the document on the worker queue; the load finishes on the main run loop.
    void read(const std::shared_ptr<Load>& load, std::string bytes, std::string contentType);
    void fail(const std::shared_ptr<Load>& load, const WebError& error);
    void cancelLoad(bool report);
    void showPage(std::shared_ptr<const WebPage> page);
    void scheduleRefresh();
    std::shared_ptr<WebView> self() { return std::static_pointer_cast<WebView>(shared_from_this()); }

    std::weak_ptr<WebViewDelegate> delegate_;
    std::shared_ptr<Load> loading_;
    std::shared_ptr<const WebPage> page_;
    struct Entry {
        URLRequest request;
        std::shared_ptr<const WebPage> page;
    };
    std::vector<Entry> history_;
    int index_ = -1;
    std::optional<URLRequest> failedRequest_;  // the last load that failed before any page
    std::optional<std::filesystem::path> fileRoot_;
    mutable std::filesystem::path defaultRoot_;
    bool scalesPageToFit_ = false;
    TimerHandle refreshTimer_;
    int automaticLoads_ = 0;  // refreshes since the last load the user or the application asked for
    std::vector<std::shared_ptr<View>> linkButtons_;
};

}  // namespace platform::ui
