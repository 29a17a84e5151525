#pragma once
// Checks one web address against the safe-browsing lookup service (protocol version 3.0) and
// reports one of five outcomes to its delegate. A HEAD request first follows the address's
// redirections, so that the address looked up is the one a browser would finally reach; then
// the lookup service is asked about that address. Both requests run in the background; every
// callback and the outcome arrive on the main run loop. Lookup errors are counted by the
// analytics tracker and reported to the companion service.
//
//   auto lookup = std::make_shared<TesmoraSafeBrowsingLookup>(settings, encoder);
//   lookup->setDelegate(screen);                     // held weakly
//   lookup->safeBrowsingLookupForURLString(address); // percent- and IDN-encoded already
//
// The API key and the addresses looked up are never written to the log.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/Http.h"
#include "platform/services/ServiceAddress.h"

namespace platform::services {

class TesmoraSafeBrowsingLookupDelegate {
public:
    virtual ~TesmoraSafeBrowsingLookupDelegate() = default;
    // Sent once per lookup on the main run loop: the outcome (0 clean, 1 malware, 2 phishing,
    // 3 both, 4 no information) and the final address after redirections, or nothing.
    virtual void lookupDidCompleteQueryWithType(int type, const std::optional<std::string>& urlString) = 0;
};

struct SafeBrowsingSettings {
    std::string lookupURL;            // scheme and host of the lookup service (https)
    std::string apiKey;               // a secret: sent to the service only
    std::string companionServiceURL;  // where lookup errors are reported (https; else not reported)
    double timeoutSeconds = 8;        // of each request
    // An address and a key, and the address reached over https: the key and the address looked
    // up never travel in the clear.
    bool isSetUp() const;
};

class TesmoraSafeBrowsingLookup : public std::enable_shared_from_this<TesmoraSafeBrowsingLookup> {
public:
    enum Outcome { Clean = 0, Malware = 1, Phishing = 2, MalwareAndPhishing = 3, NoInformation = 4 };
    // Longest lookup address sent; a longer one is cut, never inside a %XX escape.
    static constexpr std::size_t kMaxLookupAddressLength = 2068;
    // Redirections the HEAD request follows.
    static constexpr int kMaxRedirects = 16;
    static constexpr const char* kAnalyticsCategory = "Safe Browsing API";

    explicit TesmoraSafeBrowsingLookup(SafeBrowsingSettings settings, AddressEncoder encoder = {});
    // Turns the network activity indicator off and cancels the running request.
    ~TesmoraSafeBrowsingLookup();
    TesmoraSafeBrowsingLookup(const TesmoraSafeBrowsingLookup&) = delete;
    TesmoraSafeBrowsingLookup& operator=(const TesmoraSafeBrowsingLookup&) = delete;

    std::shared_ptr<TesmoraSafeBrowsingLookupDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TesmoraSafeBrowsingLookupDelegate> d) { delegate_ = std::move(d); }

    // Starts the lookup of an address (already percent- and IDN-encoded); returns at once. An
    // object serves one lookup. The HEAD request reaches public addresses only: a code cannot
    // make the device send requests into its own network.
    void safeBrowsingLookupForURLString(const std::string& urlString);

    // The final address after redirections while it is known (cleared when the lookup ends).
    const std::optional<std::string>& checkURLString() const { return checkURLString_; }
    // True while the lookup request (the second one) runs.
    bool checkingSafeBrowsingStatus() const { return checkingSafeBrowsingStatus_; }
    // True from the start until the outcome was delivered.
    bool isRunning() const { return running_; }

    // The lookup request's address for a final address: at most kMaxLookupAddressLength
    // characters, a cut never inside a %XX escape; nothing when not even one character of the
    // looked-up address would fit.
    std::optional<std::string> lookupAddress(const std::string& finalAddress) const;

private:
    void headFinished(Expected<net::Response> answer);
    void lookupFinished(Expected<net::Response> answer);
    void finish(int outcome, const std::optional<std::string>& address);
    void track(const std::string& action) const;

    SafeBrowsingSettings settings_;
    AddressEncoder encoder_;
    std::weak_ptr<TesmoraSafeBrowsingLookupDelegate> delegate_;
    std::shared_ptr<net::Transfer> connection_;
    std::optional<std::string> checkURLString_;
    bool checkingSafeBrowsingStatus_ = false;
    bool running_ = false;
};

}  // namespace platform::services
