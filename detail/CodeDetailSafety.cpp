// The detail screen's side of the URL safety check: the rows and the information text it adds
// while the lookup runs, what each outcome changes, and the close of the scan-and-go browser
// after a dangerous outcome.
#include "core/Keys.h"
#include "detail/CodeDetailViewController.h"
#include "detail/TesmoraWebViewController.h"
#include "detail/UnderWayCount.h"
#include "parsing/SBPunyCode.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"

namespace tesmora {

using platform::L;

namespace {

// Public information sites named at the end of the warning texts.
constexpr const char* kHarmfulContentInformationSite = "www.cisa.gov";
constexpr const char* kPhishingInformationSite = "www.antiphishing.org";

// Seconds between a dangerous outcome and the close of the scan-and-go browser.
constexpr double kDangerCloseDelay = 0.6;

UnderWayCount gSafetyChecksUnderWay;

std::string malwareText() {
    return L("This page appears to contain malicious code that could be downloaded to your device without your "
             "consent. You can learn more about harmful web content including viruses and other malicious code and "
             "how to protect your device at ") +
           kHarmfulContentInformationSite + ".";
}

std::string phishingWarning() {
    return L("WARNING: This page may be a forgery or imitation of another website, designed to trick users into "
             "sharing personal or financial information. Entering any personal information on this page may result in "
             "identity theft or other abuse. You can find out more about phishing from ") +
           kPhishingInformationSite + ".";
}

// The address with its scheme and host in lower case, which name the same place in any case.
std::string withLowerCaseSchemeAndHost(const std::string& address) {
    std::string out = address;
    const std::size_t sep = out.find("://");
    if (sep == std::string::npos) return out;
    const std::size_t end = out.find_first_of("/?#", sep + 3);
    const std::size_t authorityEnd = end == std::string::npos ? out.size() : end;
    const std::size_t at = out.rfind('@', authorityEnd);
    const std::size_t hostStart = at != std::string::npos && at > sep ? at + 1 : sep + 3;
    auto lowerRange = [&out](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    };
    lowerRange(0, sep);
    lowerRange(hostStart, authorityEnd);
    return out;
}

// Whether the final address of the lookup is the code's own (perhaps with a trailing "/").
bool isSameAddress(const std::string& finalAddress, const std::string& address) {
    if (address.empty()) return false;
    const std::string a = withLowerCaseSchemeAndHost(finalAddress);
    const std::string b = withLowerCaseSchemeAndHost(address);
    return a == b || a == b + "/";
}

}  // namespace

int CodeDetailViewController::safetyChecksUnderWay() {
    return gSafetyChecksUnderWay.count();
}

std::string CodeDetailViewController::safetyInformationText(const std::string& advisoryURL) {
    const std::string intro =
        L("Tesmora has a built-in safety feature that checks URLs in scanned codes for malicious sites. This feature "
          "aims to protect you from harmful content.");
    const std::string advisory = L("Advisory provided by Google.");
    const std::string caveat =
        L("Be aware that Google works to provide the most accurate and up-to-date phishing and malware information. "
          "However, it cannot guarantee that its information is comprehensive and error-free. Some risky sites may "
          "not be identified, and some safe sites may be identified in error.");
    // Without an advisory page set, its paragraph is left out rather than shown empty.
    if (advisoryURL.empty()) return platform::formatString("%@\n\n%@\n\n%@", {intro, advisory, caveat});
    return platform::formatString("%@\n\n%@\n\n%@\n\n%@", {intro, advisory, advisoryURL, caveat});
}

std::string CodeDetailViewController::warningTextForOutcome(int type) {
    switch (type) {
    case 1: return L("WARNING: ") + malwareText();
    case 2: return phishingWarning();
    case 3: return platform::formatString("%@\n\n%@", {phishingWarning(), malwareText()});
    default: return {};
    }
}

void CodeDetailViewController::safeBrowsingLookup() {
    if (codeType_ != CodeContentType::URL && codeType_ != CodeContentType::Bookmark) return;
    // The parser's information texts show the warning picture.
    codeInfoWarning_.assign(codeInfo_.size(), true);
    if (!platform::UserDefaults::standard().boolForKey(kSafeBrowsingLookupKey)) return;

    const std::string address = valueAt(codeType_ == CodeContentType::Bookmark ? 2 : 0);
    const std::string encoded = urlEncodeWithPunyCode(address, true, false, false);
    const std::string scheme = platform::urlScheme(encoded);
    if (!platform::isWellFormedUrl(encoded) || (scheme != "http" && scheme != "https")) return;

    auto services = this->services();
    auto lookup = services->makeSafeBrowsingLookup();
    if (!lookup) {
        // No lookup service: the check says so, and everything else works as usual.
        codeKeys_.push_back("Safety");
        codeValues_.push_back(L("Service not set up"));
        return;
    }
    lookup->setDelegate(sharedAs<platform::services::TesmoraSafeBrowsingLookupDelegate>());
    sbLookup_ = lookup;
    lookedUpAddress_ = encoded;
    codeKeys_.push_back("Safety");
    codeValues_.push_back(L("Checking..."));
    codeInfo_.push_back(safetyInformationText(services->settings().safeBrowsingAdvisoryURL));
    codeInfoWarning_.push_back(false);
    safetyCheck_ = gSafetyChecksUnderWay.begin();
    lookup->safeBrowsingLookupForURLString(encoded);
}

void CodeDetailViewController::lookupDidCompleteQueryWithType(int type, const std::optional<std::string>& urlString) {
    auto keep = shared_from_this();
    // The "Checking..." row goes.
    if (!codeKeys_.empty()) codeKeys_.pop_back();
    if (!codeValues_.empty()) codeValues_.pop_back();

    // A redirect row when the final address is another one than the code's (the address as the
    // code holds it, or as it was looked up, each also with a trailing "/").
    if (urlString && !codeValues_.empty()) {
        const bool same = isSameAddress(*urlString, codeValues_.back()) || isSameAddress(*urlString, lookedUpAddress_);
        if (!same) {
            codeKeys_.push_back("->");
            codeValues_.push_back(*urlString);
        }
    }

    switch (type) {
    case 0:
        codeKeys_.push_back("Safety");
        codeValues_.push_back(L("No problems detected"));
        break;
    case 1:
    case 2:
    case 3: {
        dangerousURLDetected_ = true;
        codeKeys_.push_back(platform::formatString("%@!", {L("Warning")}));
        codeValues_.push_back(type == 1   ? L("Suspected malware URL!")
                              : type == 2 ? L("Suspected phishing URL!")
                                          : L("Suspected malware and phishing URL!"));
        // Before the safety information text, which stays last.
        const std::size_t at = codeInfo_.empty() ? 0 : codeInfo_.size() - 1;
        codeInfo_.insert(codeInfo_.begin() + static_cast<std::ptrdiff_t>(at), warningTextForOutcome(type));
        if (codeInfoWarning_.size() < at) codeInfoWarning_.resize(at, true);
        codeInfoWarning_.insert(codeInfoWarning_.begin() + static_cast<std::ptrdiff_t>(at), true);
        break;
    }
    default:
        codeKeys_.push_back("Safety");
        codeValues_.push_back(L("No information"));
        break;
    }

    if (dangerousURLDetected_ && delegate()) {
        std::weak_ptr<CodeDetailViewController> weak =
            std::static_pointer_cast<CodeDetailViewController>(shared_from_this());
        // The check is under way until the browser has closed.
        timers_.push_back(platform::RunLoop::main().after(kDangerCloseDelay, [weak, check = safetyCheck_] {
            auto self = weak.lock();
            if (self && self->delegate()) self->closeScanAndGoBrowser();
        }));
    }
    safetyCheck_.reset();
    if (isViewLoaded()) tableView()->reloadData();
}

void CodeDetailViewController::closeScanAndGoBrowser() {
    auto browser = scanAndGoBrowser_.lock();
    auto presenter = delegateViewController();
    if (!browser || !presenter) return;
    // Only the browser: not another screen the presenter shows now.
    if (presenter->modalViewController() != browser) return;
    // The browser goes with what it presents when that is the card or event of a file its page
    // gave; a screen the user opened over it (a composer with a draft) keeps both.
    if (browser->modalViewController()) {
        auto web = std::dynamic_pointer_cast<TesmoraWebViewController>(browser);
        if (!web || !web->showsDownloadedFile()) return;
    }
    presenter->dismissModalViewControllerAnimated(true);
}

}  // namespace tesmora
