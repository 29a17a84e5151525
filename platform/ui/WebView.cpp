/*
 * Loads and shows pages for a text-only web view, one load at a time, tracked by `loading_`.
 * `loadRequest`, `reload`, `goBack`, `goForward`, `followLink` and page refreshes all go through
 * `startNavigation`. On a later run-loop turn it asks the delegate, then either reuses a page
 * stored in history or fetches by scheme: http(s) through `net::Http` with redirects, data URLs
 * decoded here, files under a root, or about:blank. The bytes are read into a `WebPage` on a
 * worker thread and handed back to the main loop, where `finish` updates `history_`/`index_`,
 * builds link buttons and may schedule a refresh. Every asynchronous step drops its result unless
 * the view is still alive and `loading_` is still the same `Load`.
 */
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/net/Http.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Render.h"
#include "platform/ui/WebPageReader.h"

namespace platform::ui {

namespace {

// Longest page read (a longer answer fails with DataLengthExceedsMaximum).
constexpr std::size_t kMaxPageBytes = 8 * 1024 * 1024;
// Redirections followed for one load.
constexpr int kMaxRedirects = 16;

// Lowercases ASCII letters only. The cast to unsigned char keeps bytes above 127 valid input for
// `std::tolower`.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- addresses --------------------------------------------------------------------------------

std::mutex gReaderMutex;
// Shared by every web view. It is set by `setPageReaderForTesting` and read by `readPage` on the
// worker thread, hence the mutex.
WebPageReader gReader;  // null: readWebPage

// Copies the reader under the lock and calls it outside, so a slow reader never holds
// `gReaderMutex`. A reader set meanwhile applies only to later reads.
WebPage readPage(const std::string& url, const std::string& bytes, const std::string& contentType) {
    WebPageReader reader;
    {
        std::lock_guard lock(gReaderMutex);
        reader = gReader;
    }
    return reader ? reader(url, bytes, contentType) : readWebPage(url, bytes, contentType);
}

// Expects `url` to begin with "data:", since the media type is taken from index 5 up to the first
// comma. With no ";base64" suffix the media type is as written, or text/plain with US-ASCII when
// empty. Returns nullopt when there is no comma or the base64 holds a byte outside its alphabet.
std::optional<std::string> dataURLBytes(const std::string& url, std::string* mediaType) {
    const std::size_t comma = url.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::string meta = url.substr(5, comma - 5);
    bool base64 = false;
    // The ";base64" suffix is matched in any case and removed from the media type.
    if (meta.size() >= 7 && lower(meta.substr(meta.size() - 7)) == ";base64") {
        base64 = true;
        meta.resize(meta.size() - 7);
    }
    *mediaType = meta.empty() ? "text/plain;charset=US-ASCII" : meta;
    // Percent escapes are bytes (the text after them need not be UTF-8).
    std::string raw;
    const std::string payload = url.substr(comma + 1);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // A '%' becomes one byte only when two hex digits follow it. Otherwise it is kept as a
        // literal '%', so "50%" or a trailing "%4" pass through unchanged.
        if (payload[i] == '%' && i + 2 < payload.size() && std::isxdigit(static_cast<unsigned char>(payload[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(payload[i + 2]))) {
            raw += static_cast<char>(std::stoi(payload.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            raw += payload[i];
        }
    }
    if (!base64) return raw;
    std::string out;
    // Each accepted character adds 6 bits to `acc`, and a byte is emitted whenever 8 or more are
    // waiting. Four characters give 24 bits and three bytes: after the 2nd `bits`=4, after the 3rd
    // 2, after the 4th 0. Bits left under 8 at the end are dropped.
    int bits = 0, acc = 0;
    for (char c : raw) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == '=' || c == ' ' || c == '\n' || c == '\r')
            continue;
        else
            return std::nullopt;
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// The extension is compared in lowercase, so "PAGE.HTM" is text/html. Unknown extensions give an
// empty type, which is left for the reader to handle.
std::string contentTypeForFile(const std::filesystem::path& p) {
    const std::string ext = lower(p.extension().string());
    if (ext == ".html" || ext == ".htm" || ext == ".xhtml") return "text/html";
    if (ext == ".txt" || ext == ".vcf" || ext == ".ics" || ext == ".csv") return "text/plain";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    return "";
}

// Error kinds with a fixed meaning are mapped first; the rest are classified by their lowercased
// message. The order of tests matters: a message mentioning both "redirect" and "connect" gives
// HTTPTooManyRedirects, and anything unrecognised counts as a lost connection.
int errorCodeFor(const Error& e) {
    switch (e.kind) {
    case Error::Kind::Timeout: return WebErrorCode::TimedOut;
    case Error::Kind::TooLarge: return WebErrorCode::DataLengthExceedsMaximum;
    case Error::Kind::Invalid: return WebErrorCode::BadURL;
    case Error::Kind::Cancelled: return WebErrorCode::Cancelled;
    default: break;
    }
    const std::string m = lower(e.message);
    if (m.rfind(net::kSecureConnectionFailed, 0) == 0) return WebErrorCode::SecureConnectionFailed;
    if (m.find("resolve") != std::string::npos) return WebErrorCode::CannotFindHost;
    if (m.find("redirect") != std::string::npos) return WebErrorCode::HTTPTooManyRedirects;
    if (m.find("connect") != std::string::npos) return WebErrorCode::CannotConnectToHost;
    return WebErrorCode::NetworkConnectionLost;
}

// 300, 304 and 305 are not followed. `answered` also requires a non-empty Location before
// redirecting.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A link of the page as the Driver sees it: a button with the link's text. The web view draws
// the page itself, so the button shows nothing of its own.
class WebLinkButton : public Button {
public:
    // Custom buttons carry only the link's title and target. `render` draws nothing, since
    // `renderWebPage` draws the page.
    WebLinkButton() : Button(ButtonType::Custom) {}
    void render(RenderContext&) const override {}
    std::string className() const override { return "WebLink"; }
};

}  // namespace

// ---- free functions -----------------------------------------------------------------------------

WebError makeWebError(int code, const std::string& failingURL) {
    // Built once per process. Codes without an entry get the generic "couldn't be completed" text.
    static const std::map<int, const char*> descriptions = {
        {WebErrorCode::Cancelled, "cancelled"},
        {WebErrorCode::BadURL, "bad URL"},
        {WebErrorCode::TimedOut, "The request timed out."},
        {WebErrorCode::UnsupportedURL, "unsupported URL"},
        {WebErrorCode::CannotFindHost, "A server with the specified hostname could not be found."},
        {WebErrorCode::CannotConnectToHost, "Could not connect to the server."},
        {WebErrorCode::NetworkConnectionLost, "The network connection was lost."},
        {WebErrorCode::SecureConnectionFailed,
         "An SSL error has occurred and a secure connection to the server cannot be made."},
        {WebErrorCode::HTTPTooManyRedirects, "too many HTTP redirects"},
        {WebErrorCode::NotConnectedToInternet, "The Internet connection appears to be offline."},
        {WebErrorCode::FileDoesNotExist, "The requested URL was not found on this server."},
        {WebErrorCode::NoPermissionsToReadFile, "You do not have permission to access the requested resource."},
        {WebErrorCode::DataLengthExceedsMaximum, "resource exceeds maximum size"},
        {WebErrorCode::FrameLoadInterrupted, "Frame load interrupted"},
        {WebErrorCode::PlugInHandledLoad, "Plug-in handled load"},
    };
    WebError e;
    e.code = code;
    // The domain follows the sign of the code: positive codes belong to `kWebKitErrorDomain`, zero
    // and negative ones to `kURLErrorDomain`.
    e.domain = code > 0 ? kWebKitErrorDomain : kURLErrorDomain;
    auto it = descriptions.find(code);
    e.localizedDescription = L(it != descriptions.end() ? it->second : "The operation couldn't be completed.");
    e.failingURL = failingURL;
    return e;
}

// ---- the view ---------------------------------------------------------------------------------

struct WebView::Load {
    // Replaced by `redirect` on each hop, while `first` stays as asked; `fail` and `cancelLoad`
    // remember `first` for a retry.
    URLRequest request;  // the address being loaded (after the redirections so far)
    URLRequest first;    // as asked
    WebViewNavigationType type = WebViewNavigationType::Other;
    HistoryMove move = HistoryMove::Push;
    std::shared_ptr<const WebPage> cached;
    // Computed from `index_` when the navigation starts; `finish` checks it is still in range
    // before using it.
    int target = -1;  // the history entry of a back or forward load
    int redirects = 0;
    // Set once the delegate has agreed and been told the load started. Failures and cancellations
    // are reported to the delegate only after that.
    bool started = false;
    // Held so `cancelLoad` and the destructor can cancel an HTTP request in flight.
    std::shared_ptr<net::Transfer> transfer;
};

WebView::WebView(Rect frame) : View(frame) {
    setBackgroundColor(Color::white());
}

// Stops a pending refresh and an HTTP request in flight. Callbacks still queued find the view gone
// through their weak pointers.
WebView::~WebView() {
    refreshTimer_.invalidate();
    if (loading_ && loading_->transfer) loading_->transfer->cancel();
}

// Applies to every web view's later reads, not just this one's.
void WebView::setPageReaderForTesting(WebPageReader reader) {
    std::lock_guard lock(gReaderMutex);
    gReader = std::move(reader);
}

void WebView::setNetworkReach(NetworkReach reach) {
    net::Http::setNetworkReach(reach);
}

NetworkReach WebView::networkReach() {
    return net::Http::networkReach();
}

bool WebView::mayConnect(const std::string& url) {
    return net::Http::mayReach(url);
}

// Without a root set, falls back to the resources directory, read again on each call into
// `defaultRoot_`.
const std::filesystem::path& WebView::fileRoot() const {
    if (fileRoot_) return *fileRoot_;
    defaultRoot_ = Paths::resourcesDir();
    return defaultRoot_;
}

std::optional<std::filesystem::path> WebView::permittedFile(const std::string& fileURL, const std::string& originURL,
                                                            const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    const std::string origin = urlScheme(originURL);
    if (origin == "http" || origin == "https" || origin == "data") return std::nullopt;
    if (urlScheme(fileURL) != "file" || root.empty()) return std::nullopt;
    std::string rest = fileURL.substr(5);
    if (rest.rfind("//", 0) != 0) return std::nullopt;
    rest = rest.substr(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string host = lower(rest.substr(0, slash));
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path = rest.substr(slash);
    path = path.substr(0, path.find_first_of("?#"));
    auto decoded = percentDecode(path);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(fs::path(*decoded), ec);
    if (ec) return std::nullopt;
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return std::nullopt;
    const fs::path rel = file.lexically_relative(base);
    // An empty relative path means the two paths could not be related, as with different roots,
    // and it is refused too.
    if (rel.empty() || rel == "." || *rel.begin() == "..") return std::nullopt;
    return file;
}

std::optional<URLRequest> WebView::request() const {
    if (index_ < 0 || index_ >= static_cast<int>(history_.size())) return std::nullopt;
    return history_[static_cast<std::size_t>(index_)].request;
}

bool WebView::canGoBack() const {
    return index_ > 0;
}

bool WebView::canGoForward() const {
    return index_ >= 0 && index_ + 1 < static_cast<int>(history_.size());
}

// Nearest entry first, so `backList()[0]` is where `goBack` would go.
std::vector<std::string> WebView::backList() const {
    std::vector<std::string> out;
    for (int i = index_ - 1; i >= 0; --i) out.push_back(history_[static_cast<std::size_t>(i)].request.url);
    return out;
}

std::vector<std::string> WebView::forwardList() const {
    std::vector<std::string> out;
    for (int i = index_ + 1; i < static_cast<int>(history_.size()); ++i)
        out.push_back(history_[static_cast<std::size_t>(i)].request.url);
    return out;
}

void WebView::loadRequest(const URLRequest& request) {
    startNavigation(request, WebViewNavigationType::Other, HistoryMove::Push);
}

// Reloads the current entry in place. When nothing has been shown but a load failed, it retries
// that request as a new entry. The cause and redirection flag are reset so the delegate sees a
// fresh user load.
void WebView::reload() {
    std::optional<URLRequest> again = this->request();
    HistoryMove move = HistoryMove::Replace;
    if (!again && failedRequest_) {
        again = failedRequest_;
        move = HistoryMove::Push;
    }
    if (!again) return;
    again->cause = LoadCause::User;
    again->isRedirection = false;
    startNavigation(*again, WebViewNavigationType::Reload, move);
}

// Cancels with reporting, so a load that had started ends with a Cancelled error to the delegate.
void WebView::stopLoading() {
    refreshTimer_.invalidate();
    cancelLoad(true);
}

// Passes the entry's stored page, so going back shows it again without fetching once the delegate
// agrees.
void WebView::goBack() {
    if (!canGoBack()) return;
    const auto& entry = history_[static_cast<std::size_t>(index_ - 1)];
    URLRequest request = entry.request;
    request.cause = LoadCause::User;
    request.isRedirection = false;
    startNavigation(request, WebViewNavigationType::BackForward, HistoryMove::Back, entry.page);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    const auto& entry = history_[static_cast<std::size_t>(index_ + 1)];
    URLRequest request = entry.request;
    request.cause = LoadCause::User;
    request.isRedirection = false;
    startNavigation(request, WebViewNavigationType::BackForward, HistoryMove::Forward, entry.page);
}

// `number` is 1-based, like `WebLink::number`. The current page becomes the request's origin,
// which `permittedFile` checks for file links.
bool WebView::followLink(int number) {
    if (!page_ || number < 1 || number > static_cast<int>(page_->links.size())) return false;
    const WebLink& link = page_->links[static_cast<std::size_t>(number - 1)];
    URLRequest request{link.url, page_->url};
    request.cause = LoadCause::User;
    startNavigation(request, WebViewNavigationType::LinkClicked, HistoryMove::Push);
    return true;
}

// Cancels and reports any load already running before the new one replaces it.
void WebView::startNavigation(URLRequest request, WebViewNavigationType type, HistoryMove move,
                              std::shared_ptr<const WebPage> cached) {
    refreshTimer_.invalidate();
    cancelLoad(true);
    // Counts consecutive loads caused by page refreshes; any other load resets the count.
    // `scheduleRefresh` stops at `kMaxAutomaticLoads`.
    automaticLoads_ = request.cause == LoadCause::Refresh ? automaticLoads_ + 1 : 0;
    auto load = std::make_shared<Load>();
    load->request = request;
    load->first = request;
    load->type = type;
    load->move = move;
    load->cached = std::move(cached);
    load->target = move == HistoryMove::Back ? index_ - 1 : move == HistoryMove::Forward ? index_ + 1 : index_;
    loading_ = load;
    // The delegate is asked on the next turn, never inside the call that asked for the load.
    std::weak_ptr<WebView> weak = self();
    // `loading_` is checked again after each delegate call, because the delegate may start another
    // navigation or stop this one from inside it.
    RunLoop::main().post([weak, load] {
        auto me = weak.lock();
        if (!me || me->loading_ != load) return;
        // A refused load just ends; it has not started, so nothing is reported as failed.
        if (!me->ask(load->request, load->type)) {
            if (me->loading_ == load) me->loading_ = nullptr;
            return;
        }
        if (me->loading_ != load) return;
        load->started = true;
        if (auto d = me->delegate()) d->webViewDidStartLoad(*me);
        if (me->loading_ != load) return;
        if (load->cached)
            me->finish(load, load->cached);
        else
            me->fetch(load);
    });
}

// With no delegate, every load is allowed.
bool WebView::ask(const URLRequest& request, WebViewNavigationType type) {
    auto d = delegate();
    return !d || d->webViewShouldStartLoadWithRequest(*this, request, type);
}

void WebView::fetch(const std::shared_ptr<Load>& load) {
    const std::string url = load->request.url;
    const std::string scheme = urlScheme(url);
    if (scheme == "http" || scheme == "https") {
        // When the network is marked unreachable, the load fails without sending a request.
        if (!mayConnect(url)) {
            fail(load, makeWebError(WebErrorCode::NotConnectedToInternet, url));
            return;
        }
        net::Request r;
        r.url = url;
        r.headers = {{"User-Agent", "Tesmora/1.0 (text web view)"},
                     {"Accept", "text/html,application/xhtml+xml,text/plain;q=0.9,*/*;q=0.8"}};
        // A longer body fails with `TooLarge`, which `errorCodeFor` turns into
        // DataLengthExceedsMaximum.
        r.maxBodyBytes = kMaxPageBytes;
        std::weak_ptr<WebView> weak = self();
        load->transfer = net::Http::start(
            std::move(r), load->request.timeoutInterval, [weak, load, url](Expected<net::Response> answer) {
                auto me = weak.lock();
                // Answers for a view that is gone or a load that was replaced are dropped.
                if (!me || me->loading_ != load) return;
                if (!answer) {
                    me->fail(load, makeWebError(errorCodeFor(answer.error()), url));
                    return;
                }
                me->answered(load, url, answer->status, answer->header("Location").value_or(""),
                             answer->header("Content-Type").value_or(""), answer->body);
            });
        return;
    }
    if (scheme == "data") {
        // Only a load of the application or a link of a page shows a data document.
        if (load->redirects > 0) {
            fail(load, makeWebError(WebErrorCode::UnsupportedURL, url));
            return;
        }
        std::string media;
        auto bytes = dataURLBytes(url, &media);
        if (!bytes) {
            fail(load, makeWebError(WebErrorCode::BadURL, url));
            return;
        }
        read(load, std::move(*bytes), media);
        return;
    }
    if (scheme == "file") {
        // For a redirect, the origin is the address that redirected, so an http page cannot
        // redirect to a file.
        auto file = permittedFile(url, load->request.originURL, fileRoot());
        if (!file) {
            fail(load, makeWebError(WebErrorCode::NoPermissionsToReadFile, url));
            return;
        }
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*file, ec)) {
            fail(load, makeWebError(WebErrorCode::FileDoesNotExist, url));
            return;
        }
        // The non-throwing overload returns the maximum uintmax_t on error, so an unreadable size
        // also fails here as too large.
        if (std::filesystem::file_size(*file, ec) > kMaxPageBytes) {
            fail(load, makeWebError(WebErrorCode::DataLengthExceedsMaximum, url));
            return;
        }
        std::ifstream in(*file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Stopping at end of file is normal; any other stream failure is reported as no
        // permission.
        if (!in && !in.eof()) {
            fail(load, makeWebError(WebErrorCode::NoPermissionsToReadFile, url));
            return;
        }
        read(load, std::move(bytes), contentTypeForFile(*file));
        return;
    }
    // Matched in any case; it reads as an empty HTML document.
    if (lower(url) == "about:blank") {
        read(load, "", "text/html");
        return;
    }
    fail(load, makeWebError(WebErrorCode::UnsupportedURL, url));
}

void WebView::answered(const std::shared_ptr<Load>& load, const std::string& url, int status,
                       const std::string& location, const std::string& contentType, const std::string& body) {
    // A redirect status without a Location is read as an ordinary page from its body.
    if (isRedirect(status) && !location.empty()) {
        redirect(load, url, location);
        return;
    }
    read(load, body, contentType);
}

// Parsing runs on the worker thread with its own copies of the address, bytes and type. The page
// is posted back to the main loop, where it is dropped if the view is gone or another load has
// taken over.
void WebView::read(const std::shared_ptr<Load>& load, std::string bytes, std::string contentType) {
    std::weak_ptr<WebView> weak = self();
    RunLoop::main().worker().post(
        [weak, load, url = load->request.url, bytes = std::move(bytes), contentType = std::move(contentType)] {
            auto page = std::make_shared<const WebPage>(readPage(url, bytes, contentType));
            RunLoop::main().post([weak, load, page] {
                auto me = weak.lock();
                if (me && me->loading_ == load) me->finish(load, page);
            });
        });
}

void WebView::redirect(const std::shared_ptr<Load>& load, const std::string& from, const std::string& to) {
    // An address of a scheme without a hierarchy (about:, another program's) stands as it is.
    const std::string cleaned = cleanHref(to);
    // A Location whose scheme is neither web nor file is used as written; the rest, including
    // relative ones, are resolved against the redirecting address.
    const std::string scheme = urlScheme(cleaned);
    auto target = !scheme.empty() && scheme != "http" && scheme != "https" && scheme != "file"
                      ? std::optional<std::string>(cleaned)
                      : net::Http::resolveReference(from, cleaned);
    if (!target) {
        fail(load, makeWebError(WebErrorCode::BadURL, to));
        return;
    }
    // The count goes up before the test, so 16 redirects are followed and the 17th fails.
    if (++load->redirects > kMaxRedirects) {
        fail(load, makeWebError(WebErrorCode::HTTPTooManyRedirects, *target));
        return;
    }
    URLRequest next{*target, from, load->request.timeoutInterval};
    next.cause = load->request.cause;
    next.isRedirection = true;
    // Holds the view alive while the delegate is asked, since the delegate could release it.
    auto keep = self();
    if (!ask(next, WebViewNavigationType::Other)) {
        // A refusal counts as a cancellation, reported only if this load is still the current one.
        if (loading_ == load) fail(load, makeWebError(WebErrorCode::Cancelled, *target));
        return;
    }
    if (loading_ != load) return;
    load->request = next;
    fetch(load);
}

// Clears the current load and any remembered failure first. A delegate that starts a load from
// `webViewDidFinishLoad` then finds a clean state.
void WebView::finish(const std::shared_ptr<Load>& load, std::shared_ptr<const WebPage> page) {
    auto keep = self();
    loading_ = nullptr;
    failedRequest_.reset();
    // The page's frames are loads of their own that the delegate may refuse; those it lets
    // through are offered as links.
    if (!page->frames.empty() && !load->cached) {
        auto copy = std::make_shared<WebPage>(*page);
        copy->frames.clear();
        for (const auto& frame : page->frames) {
            URLRequest request{frame, page->url, load->request.timeoutInterval};
            request.cause = LoadCause::Frame;
            if (!ask(request, WebViewNavigationType::Other)) continue;
            copy->frames.push_back(frame);
            copy->links.push_back({static_cast<int>(copy->links.size()) + 1,
                                   formatString(L("Frame %@"), {static_cast<long long>(copy->frames.size())}), frame});
        }
        page = copy;
        // The filtered page is dropped, leaving history and the shown page unchanged.
        if (loading_) return;  // the delegate started another load meanwhile
    }
    Entry entry{load->request, page};
    // Back and Forward overwrite their target entry if it still exists; otherwise they fall
    // through to Push. Push replaces the current entry when its URL is the same, else it drops
    // forward entries and appends. For example, [A,B,C] at index 0 plus D gives [A,D] at index 1.
    // Replace overwrites the current entry, or creates the first one.
    switch (load->move) {
    case HistoryMove::Back:
    case HistoryMove::Forward:
        if (load->target >= 0 && load->target < static_cast<int>(history_.size())) {
            index_ = load->target;
            history_[static_cast<std::size_t>(index_)] = entry;
            break;
        }
        [[fallthrough]];
    case HistoryMove::Push:
        if (index_ >= 0 && history_[static_cast<std::size_t>(index_)].request.url == entry.request.url) {
            history_[static_cast<std::size_t>(index_)] = entry;
            break;
        }
        history_.resize(static_cast<std::size_t>(index_ + 1));
        history_.push_back(entry);
        index_ = static_cast<int>(history_.size()) - 1;
        break;
    case HistoryMove::Replace:
        if (index_ >= 0)
            history_[static_cast<std::size_t>(index_)] = entry;
        else {
            history_.push_back(entry);
            index_ = 0;
        }
        break;
    }
    showPage(page);
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
    // Refresh is scheduled only if the delegate did not start another load while being told of
    // this one.
    if (!loading_) scheduleRefresh();
}

void WebView::fail(const std::shared_ptr<Load>& load, const WebError& error) {
    auto keep = self();
    if (loading_ == load) loading_ = nullptr;
    // Remembered only while nothing is shown, for `reload` and the placeholder in `render`.
    if (!page_) failedRequest_ = load->first;
    if (!load->started) return;
    if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, error);
}

// `loading_` is cleared before the transfer is cancelled and the delegate is told. Late callbacks
// then see the load as stale, and a load the delegate starts from the error callback is not
// overwritten.
void WebView::cancelLoad(bool report) {
    if (!loading_) return;
    auto load = loading_;
    loading_ = nullptr;
    if (load->transfer) load->transfer->cancel();
    if (report && load->started) {
        if (!page_) failedRequest_ = load->first;
        if (auto d = delegate())
            d->webViewDidFailLoadWithError(*this, makeWebError(WebErrorCode::Cancelled, load->request.url));
    }
}

// Rebuilds one button per link. Each holds only a weak pointer and the link's number, so a tap
// after the page changed follows that number on the page then shown, as bounds-checked by
// `followLink`.
void WebView::showPage(std::shared_ptr<const WebPage> page) {
    page_ = std::move(page);
    for (auto& b : linkButtons_) b->removeFromSuperview();
    linkButtons_.clear();
    std::weak_ptr<WebView> weak = self();
    for (const auto& link : page_->links) {
        auto button = std::make_shared<WebLinkButton>();
        button->setTitle(link.text);
        const int number = link.number;
        button->addTarget(
            [weak, number] {
                if (auto me = weak.lock()) me->followLink(number);
            },
            ControlEvent::TouchUpInside);
        addSubview(button);
        linkButtons_.push_back(button);
    }
}

void WebView::scheduleRefresh() {
    // `refresh` holds the delay in seconds and the address to load.
    if (!page_ || !page_->refresh || automaticLoads_ >= kMaxAutomaticLoads) return;
    const double delay = page_->refresh->first;
    URLRequest request{page_->refresh->second, page_->url};
    request.cause = LoadCause::Refresh;
    std::weak_ptr<WebView> weak = self();
    // Fires only while the page that asked for it, matched by URL, is still shown. It replaces the
    // history entry, so refreshes never lengthen history.
    refreshTimer_ = RunLoop::main().after(delay, [weak, request] {
        if (auto me = weak.lock(); me && me->page_ && me->page_->url == request.originURL)
            me->startNavigation(request, WebViewNavigationType::Other, HistoryMove::Replace);
    });
}

// A load in progress is shown above the current page. Without a page, a placeholder is drawn: the
// failed address or a blank notice, unless a load is running.
void WebView::render(RenderContext& ctx) const {
    if (loading_) ctx.line(formatString(L("Loading %@ …"), {loading_->request.url}));
    if (!page_) {
        if (!loading_)
            ctx.line(failedRequest_ ? formatString(L("Web page: (not loaded) %@"), {failedRequest_->url})
                                    : L("Web page: (blank)"));
        return;
    }
    renderWebPage(*page_, ctx);
}

}  // namespace platform::ui
