/*
 * Drives the detail screen for one parsed code. forResult copies the parse result into parallel
 * key, value, action and info lists. The grouped table shows the values after the first codeShift_
 * ones, then the action titles, then any info rows. Selecting an action row dispatches on its
 * CodeActionConstant to open, call, mail, share, copy or decrypt, or to ask the delegate for a
 * modal view; a dangerous URL first requires a Yes in a warning alert. One alert-dismiss method
 * serves the password prompt, the danger confirmation and the call prompt.
 */
#include "detail/CodeDetailViewController.h"

#include "core/Keys.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "detail/PhoneNumberFormatter.h"
#include "detail/ShareTexts.h"
#include "detail/TesmoraWebViewController.h"
#include "parsing/SBPunyCode.h"
#include "parsing/TesmoraCommons.h"
#include "parsing/TesmoraCrypt.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/people/Person.h"
#include "platform/ui/Containers.h"
#include "platform/ui/TextInput.h"

namespace tesmora {

using platform::Color;
using platform::L;
using platform::Rect;
namespace ui = platform::ui;

namespace {

// Gives the enum's integer so content types can be compared by order, as openOutside does against
// YouTubeVideo.
constexpr int kType(CodeContentType t) {
    return static_cast<int>(t);
}

const Color kActionTitleColor(0.196, 0.31, 0.522, 1);
const Color kDangerColor(0.78, 0, 0, 1);
// Values longer than this many UTF-16 units are cut for display and get "..." appended.
constexpr std::size_t kFieldCutLength = 60;

// The bundle picture "warning": a small amber square named for assistive technology.
std::shared_ptr<platform::Image> warningImage() {
    return platform::Image::named("warning");
}

// Turning the warning off clears both the picture and its accessibility label, so a reused cell
// carries no stale warning.
void setWarningPicture(ui::TableViewCell& cell, bool on) {
    auto imageView = cell.imageView();
    imageView->setImage(on ? warningImage() : nullptr);
    imageView->setAccessibilityLabel(on ? "warning" : "");
}

// A text read as a decimal number the way the platform's doubleValue reads it: leading blanks,
// the longest number prefix, 0 when there is none.
double decimalValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    // from_chars does not accept a leading '+', hence this skip. " +12.5x" gives 12.5 and "abc"
    // gives 0.
    if (i < text.size() && text[i] == '+') ++i;
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    (void)ptr;
    // A missing or out-of-range number falls back to 0.
    return ec == std::errc() ? v : 0.0;
}

std::string cutForDisplay(const std::string& value) {
    // A 70-unit value shows its first 60 units plus "...", 63 in all.
    if (platform::utf16Length(value) > kFieldCutLength) return platform::utf16Prefix(value, kFieldCutLength) + "...";
    return value;
}

double measuredHeight(const std::string& text, const ui::Font& font, double width) {
    // Width is clamped to at least 1 before measuring and height to at least 19, so empty text
    // still gets a 19-point line.
    double h = ui::measureText(text, font, std::max(width, 1.0)).height;
    return std::max(h, 19.0);
}

// A telephone number or FaceTime target made safe for a URL: letters, digits and "+-._~*@()"
// stay, every other byte (blanks, "#", "/", "?" ...) is percent-escaped.
std::string encodeCallTarget(const std::string& target) {
    return platform::percentEncode(target, "+*@()");
}

}  // namespace

CodeDetailViewController::CodeDetailViewController()
    : ui::TableViewController(static_cast<int>(ui::TableViewStyle::Grouped)) {}

CodeDetailViewController::~CodeDetailViewController() {
    // Pending delayed requests are cancelled with the screen. Their callbacks also hold only a
    // weak reference.
    for (auto& t : timers_) t.invalidate();
}

std::shared_ptr<CodeDetailViewController> CodeDetailViewController::forResult(
    const CodeParseResult& result, const std::shared_ptr<CodeDetailDelegate>& delegate,
    std::shared_ptr<CodeDetailServices> services, bool iPad, bool noScanAndGo) {
    auto detail = std::make_shared<CodeDetailViewController>();
    detail->setDelegate(delegate);
    detail->setServices(std::move(services));
    detail->setIsIPad(iPad);
    detail->setNoScanAndGo(noScanAndGo);
    // Delegate and services are set before the parse result. The title is read after
    // setCodeParseResult has filled codeKeys_, and no keys give an empty localized title.
    detail->setCodeParseResult(result);
    detail->setTitle(L(detail->codeKeys().empty() ? std::string() : detail->codeKeys().front()));
    return detail;
}

void CodeDetailViewController::setCodeParseResult(const CodeParseResult& result) {
    codeType_ = result.codeType;
    codeKeys_ = result.codeKeys;
    codeValues_ = result.codeValues;
    // Actions and action constants are parallel lists indexed by the selected action row.
    codeActions_ = toStrings(result.codeActions);
    codeActionConstants_ = result.codeActionConstants;
    codeActionSheet_ = toStrings(result.codeActionSheet);
    codeInfo_ = toStrings(result.codeInfo);
}

std::shared_ptr<CodeDetailServices> CodeDetailViewController::services() const {
    // Without injected services, one shared default instance that reads the current settings
    // serves every screen.
    static const auto fromSettings = std::make_shared<CodeDetailServices>();
    return services_ ? services_ : fromSettings;
}

std::shared_ptr<ui::ViewController> CodeDetailViewController::delegateViewController() const {
    auto d = delegate();
    if (!d) return nullptr;
    // The delegate's own presenting screen wins; otherwise the delegate itself if it is a view
    // controller, else null.
    if (auto screen = d->presentingScreenForDetail()) return screen;
    return std::dynamic_pointer_cast<ui::ViewController>(d);
}

std::string CodeDetailViewController::valueAt(std::size_t i) const {
    // A missing index reads as an empty string, so callers need no bounds check.
    return i < codeValues_.size() ? codeValues_[i] : std::string();
}

// --- life cycle

void CodeDetailViewController::viewDidLoad() {
    // codeShift_ is how many leading values section 0 hides: one for the listed types, two for
    // Location, none otherwise. Every row-to-value mapping adds it.
    switch (codeType_) {
    case CodeContentType::Bookmark:
    case CodeContentType::PhoneCall:
    case CodeContentType::TextMessage:
    case CodeContentType::Email:
    case CodeContentType::EncryptedText:
    case CodeContentType::Tweet:
    case CodeContentType::BlackBerryPIN:
    case CodeContentType::WiFiNetwork: codeShift_ = 1; break;
    case CodeContentType::Location: codeShift_ = 2; break;
    default: codeShift_ = 0; break;
    }

    auto keep = shared_from_this();  // the delegate may drop this screen while it is asked
    // The safety lookup starts before any scan-and-go browser is opened.
    safeBrowsingLookup();

    // Scan-and-go opens the browser at once for link-like types, unless it is disabled for this
    // screen or in user defaults.
    if (!noScanAndGo_ && platform::UserDefaults::standard().boolForKey(kScanAndGoKey)) {
        switch (codeType_) {
        case CodeContentType::URL:
        case CodeContentType::Location:
        case CodeContentType::Bookmark:
        case CodeContentType::DataURL:
        case CodeContentType::YouTubeVideo:
            if (auto d = delegate()) {
                // The browser the request presents is the one a dangerous outcome may close.
                auto presenter = delegateViewController();
                // The browser is recognised by comparing the presenter's modal controller before
                // and after the request. Only a newly presented one is remembered.
                auto before = presenter ? presenter->modalViewController() : nullptr;
                d->codeDetailViewModalWebViewRequested(this, codeType_, codeValues_, codeActionSheet_);
                auto after = presenter ? presenter->modalViewController() : nullptr;
                if (after && after != before) {
                    scanAndGoBrowser_ = after;
                    // The user only scanned: where the first address leads is the page's doing.
                    if (auto browser = std::dynamic_pointer_cast<TesmoraWebViewController>(after))
                        browser->setOpenedWithoutTap(true);
                }
            }
            break;
        default: break;
        }
    }
    ui::TableViewController::viewDidLoad();
}

void CodeDetailViewController::viewDidAppear(bool animated) {
    if (!isIPad_) {
        if (auto nav = navigationController()) {
            // On a phone the navigation view and bar are set to fixed frames each time the screen
            // appears.
            nav->view()->setFrame(Rect(0, 0, 320, 411));
            nav->navigationBar()->setFrame(Rect(0, 0, 320, 44));
        }
    }
    ui::TableViewController::viewDidAppear(animated);
}

bool CodeDetailViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
    // Phones stay portrait; tablets accept any orientation.
    return isIPad_ || o == ui::InterfaceOrientation::Portrait;
}

// --- table

int CodeDetailViewController::numberOfSectionsInTableView(ui::TableView& /*t*/) {
    // The info section exists only when there is info to show.
    return codeInfo_.empty() ? 2 : 3;
}

int CodeDetailViewController::numberOfRowsInSection(ui::TableView& /*t*/, int section) {
    switch (section) {
    // With 3 values and a shift of 1, two rows show. Fewer values than the shift give zero rows
    // rather than a wrapped unsigned count.
    case 0: return codeValues_.size() > codeShift_ ? static_cast<int>(codeValues_.size() - codeShift_) : 0;
    case 1: return static_cast<int>(codeActions_.size());
    case 2: return static_cast<int>(codeInfo_.size());
    default: return 0;
    }
}

std::optional<std::string> CodeDetailViewController::titleForHeaderInSection(ui::TableView& /*t*/, int section) {
    if (section == 1) return L("Actions");
    if (section == 2) return L("Additional Info");
    return std::nullopt;
}

std::optional<std::string> CodeDetailViewController::titleForFooterInSection(ui::TableView& /*t*/, int section) {
    // The safety-check footer appears only under the first section, for URLs and bookmarks, and
    // only while the lookup setting is on.
    if (section == 0 && (codeType_ == CodeContentType::URL || codeType_ == CodeContentType::Bookmark) &&
        platform::UserDefaults::standard().boolForKey(kSafeBrowsingLookupKey)) {
        return L(
            "URL Safety Check uses the advisory services of Google to protect you from malicious sites. See the "
            "bottom of this page for more information.");
    }
    return std::nullopt;
}

// The value index is the row plus codeShift_, so Location row 0 reads value 2.
std::string CodeDetailViewController::fieldDisplayText(int row) const {
    const std::size_t index = static_cast<std::size_t>(row) + codeShift_;
    const std::string value = valueAt(index);
    // The first phone or message row is formatted for the locale. Location rows 0 and 1 become
    // degrees, minutes and seconds, with the flag true for row 1. Tweets stay whole and everything
    // else is cut to 60 units.
    if ((codeType_ == CodeContentType::PhoneCall || codeType_ == CodeContentType::TextMessage) && row == 0)
        return formatForCurrentLocale(value);
    if (codeType_ == CodeContentType::Location && (row == 0 || row == 1))
        return CodeParser::convertDecimalCoordinateToDegreesMinutesSeconds(decimalValue(value), row == 1);
    if (codeType_ == CodeContentType::Tweet) return value;
    return cutForDisplay(value);
}

std::vector<std::pair<std::string, std::string>> CodeDetailViewController::shownFields() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::size_t r = 0; r + codeShift_ < codeValues_.size(); ++r) {
        const std::size_t keyIndex = r + codeShift_;
        const std::string label = keyIndex < codeKeys_.size() ? L(codeKeys_[keyIndex]) : std::string();
        const int row = static_cast<int>(r);
        // Text codes list their values uncut, as the text-view cell in cellForRowAtIndexPath shows
        // them.
        rows.emplace_back(label, codeType_ == CodeContentType::Text ? valueAt(r) : fieldDisplayText(row));
    }
    return rows;
}

std::shared_ptr<ui::TableViewCell> CodeDetailViewController::textViewCell(ui::TableView& t,
                                                                          const std::string& identifier,
                                                                          const std::string& text, bool warning,
                                                                          double top) {
    // A warning shifts the text view 40 points right to leave room for the picture.
    const double indent = warning ? 40 : 0;
    auto cell = t.dequeueReusableCellWithIdentifier(identifier);
    // The text view is built only for a new cell, and its height comes from the first text it
    // gets. A reused cell keeps that height and only has its indent, width and text updated.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        const ui::Font font = ui::Font::systemFont(15);
        const double width = view()->bounds().width() - 40 - indent;
        const double h = measuredHeight(text, font, width);
        auto textView = std::make_shared<ui::TextView>(Rect(indent + 10, top, 300 - indent, h + 26));
        // The tag lets a reused cell find its text view again.
        textView->setTag(kTextViewTag);
        textView->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
        textView->setFont(font);
        textView->setEditable(false);
        textView->setDataDetectorTypes(ui::DataDetector::All);
        textView->setBackgroundColor(Color::clear());
        cell->contentView()->addSubview(textView);
    }
    if (auto textView = std::dynamic_pointer_cast<ui::TextView>(cell->viewWithTag(kTextViewTag))) {
        Rect f = textView->frame();
        f.origin.x = indent + 10;
        f.size.width = 300 - indent;
        textView->setFrame(f);
        textView->setText(text);
    }
    setWarningPicture(*cell, warning);
    return cell;
}

std::shared_ptr<ui::TableViewCell> CodeDetailViewController::cellForRowAtIndexPath(ui::TableView& t,
                                                                                   const ui::IndexPath& ip) {
    const auto r = static_cast<std::size_t>(ip.row);
    if (ip.section == 0) {
        if (codeType_ == CodeContentType::Text) return textViewCell(t, "Cell1", valueAt(r), false, 5);
        auto cell = t.dequeueReusableCellWithIdentifier("Cell1");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value2, "Cell1");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        const std::size_t keyIndex = r + codeShift_;
        cell->textLabel()->setText(keyIndex < codeKeys_.size() ? L(codeKeys_[keyIndex]) : std::string());
        auto detail = cell->detailTextLabel();
        detail->setNumberOfLines(0);
        detail->setLineBreakMode(ui::LineBreakMode::WordWrap);
        detail->setText(fieldDisplayText(ip.row));
        const bool lastRow = ip.row == numberOfRowsInSection(t, 0) - 1;
        // When the URL was flagged dangerous, the last value row is drawn in the danger colour.
        // Every other row is reset to black because cells are reused.
        detail->setTextColor(dangerousURLDetected_ && lastRow ? kDangerColor : Color::black());
        return cell;
    }
    if (ip.section == 1) {
        auto cell = t.dequeueReusableCellWithIdentifier("Cell2");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell2");
        auto label = cell->textLabel();
        label->setText(r < codeActions_.size() ? codeActions_[r] : std::string());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::boldSystemFont(15));
        label->setTextColor(kActionTitleColor);
        return cell;
    }
    const std::string info = r < codeInfo_.size() ? codeInfo_[r] : std::string();
    // URL and bookmark info rows use text views with a per-row warning picture. Other types use
    // plain wrapped labels that always carry the warning picture.
    if (codeType_ == CodeContentType::URL || codeType_ == CodeContentType::Bookmark) {
        const bool warning = r < codeInfoWarning_.size() && codeInfoWarning_[r];
        return textViewCell(t, "Cell3", info, warning, 0);
    }
    auto cell = t.dequeueReusableCellWithIdentifier("Cell3");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell3");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto label = cell->textLabel();
    label->setText(info);
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    label->setFont(ui::Font::systemFont(15));
    setWarningPicture(*cell, true);
    return cell;
}

std::optional<double> CodeDetailViewController::heightForRowAtIndexPath(ui::TableView& /*t*/, const ui::IndexPath& ip) {
    const double width = view()->bounds().width();
    const auto r = static_cast<std::size_t>(ip.row);
    // Action rows have a fixed height of 37.
    if (ip.section == 1) return 37.0;
    if (ip.section == 0) {
        std::string text = valueAt(r + codeShift_);
        if (codeType_ == CodeContentType::Text) {
            const std::string& raw = codeValues_.empty() ? text : codeValues_[0];
            // Text codes are measured at 17 points when the first value contains any of the listed
            // marks, otherwise at 15. The width is the view width minus 40, and 26 is added, the
            // same padding the text view's frame gets.
            bool wide = false;
            for (const char* mark : {"。", "す", "の", "ン", "と"})
                if (raw.find(mark) != std::string::npos) wide = true;
            return measuredHeight(text, ui::Font::systemFont(wide ? 17 : 15), width - 40) + 26;
        }
        if (codeType_ != CodeContentType::Tweet) text = cutForDisplay(text);
        // Other values get the same cut as their display text, are measured in bold across the
        // width minus 114, and get 20 added.
        return measuredHeight(text, ui::Font::boldSystemFont(15), width - 114) + 20;
    }
    const std::string info = r < codeInfo_.size() ? codeInfo_[r] : std::string();
    // Info rows use 17 points when the preferred language is "ja". Warning rows and non-URL rows
    // measure 40 points narrower, for the picture.
    const ui::Font font = ui::Font::systemFont(PhoneNumberFormatter::preferredLanguage() == "ja" ? 17 : 15);
    const bool urlKind = codeType_ == CodeContentType::URL || codeType_ == CodeContentType::Bookmark;
    const bool warning = r < codeInfoWarning_.size() && codeInfoWarning_[r];
    const double measureWidth = urlKind && !warning ? width - 40 : width - 80;
    return measuredHeight(info, font, measureWidth) + 20;
}

std::optional<ui::IndexPath> CodeDetailViewController::willSelectRowAtIndexPath(ui::TableView& /*t*/,
                                                                                const ui::IndexPath& ip) {
    // Only action rows can be selected.
    if (ip.section == 1) return ip;
    return std::nullopt;
}

void CodeDetailViewController::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) {
    if (ip.section != 1) return;
    auto keep = shared_from_this();
    // The row is saved so the danger confirmation can rerun the same action.
    codeRow_ = static_cast<unsigned>(ip.row);
    t.deselectRowAtIndexPath(ip, true);
    performCodeAction(codeRow_, false);
}

// --- own operations

std::string CodeDetailViewController::formatForCurrentLocale(const std::string& number) const {
    return PhoneNumberFormatter::shared().formatForCurrentLocale(number);
}

bool CodeDetailViewController::canBeInputByPhonePad(char c) {
    return PhoneNumberFormatter::canBeInputByPhonePad(c);
}

void CodeDetailViewController::toggleLoadingViewDisplay(bool show, int type) {
    if (!show) {
        loading_.hide();
        return;
    }
    auto root = view();
    // The overlay is built once and centred horizontally in the width at that time; after that
    // only its caption changes.
    if (!loading_.made()) {
        const double width = root->bounds().width();
        loading_.make(Rect(0, 116, width, 118), Rect(141, 187, 37, 37), Rect(20, 126, 280, 50));
        loading_.indicator()->setCenter({width / 2, loading_.indicator()->center().y});
        loading_.caption()->setCenter({width / 2, loading_.caption()->center().y});
    }
    // ConnectWiFi gets the Wi-Fi caption, and any other type the Foursquare caption.
    loading_.caption()->setText(type == toInt(CodeActionConstant::ConnectWiFi)
                                    ? L("Preparing Configuration for Wi-Fi Connection...")
                                    : L("Preparing Foursquare Check-in URL..."));
    loading_.show(*root);
}

// --- actions

void CodeDetailViewController::showAlert(const std::string& title, const std::string& message) {
    ui::AlertView::make(title, message, nullptr, L("OK"))->show();
}

void CodeDetailViewController::showNotInstalledAlert(const std::string& appName) {
    showAlert(L("Error"),
              platform::formatString(
                  L("The %@ app is not installed on your device. Please install it to use this option."), {appName}));
}

void CodeDetailViewController::afterShortDelay(std::function<void(CodeDetailViewController&)> fn) {
    // Only a weak reference enters the timer, so a closed screen is not kept alive and the
    // callback is skipped. The timer is kept in timers_ for the destructor.
    std::weak_ptr<CodeDetailViewController> weak =
        std::static_pointer_cast<CodeDetailViewController>(shared_from_this());
    timers_.push_back(platform::RunLoop::main().after(0.1, [weak, fn = std::move(fn)] {
        if (auto self = weak.lock()) fn(*self);
    }));
}

void CodeDetailViewController::performCodeAction(unsigned row, bool confirmed) {
    auto keep = shared_from_this();
    // While a dangerous URL is flagged, any action first asks for confirmation. Yes (index 1)
    // reruns this with confirmed true through alertViewDidDismissWithButtonIndex.
    if (dangerousURLDetected_ && !confirmed) {
        alertIsDisplayingDangerConfirmation_ = true;
        ui::AlertView::make(L("Warning"),
                            L("This URL can be dangerous for your device. It is strongly recommended that you do not "
                              "continue. Are you sure that you want to continue this action?"),
                            sharedAs<ui::AlertViewDelegate>(), L("No"), {L("Yes")})
            ->show();
        return;
    }
    // A row past the action constants does nothing.
    if (row >= codeActionConstants_.size()) return;
    const auto type = codeType_;
    auto d = delegate();
    switch (codeActionConstants_[row]) {
    case CodeActionConstant::ViewInApp:
        if (d) d->codeDetailViewModalWebViewRequested(this, codeType_, codeValues_, codeActionSheet_);
        break;
    case CodeActionConstant::OpenExternally: openOutside(); break;
    case CodeActionConstant::SendEmail:
        if (type != CodeContentType::Email) {
            sendMail();
        } else if (d) {
            // Five or more values use the extended mail view with values 1 to 4, and exactly four
            // use values 1 to 3. Two or three pass only value 1, and fewer request nothing.
            const auto n = codeValues_.size();
            if (n >= 5) {
                d->codeDetailViewModalExtendedMailViewRequested(this, codeValues_[1], codeValues_[2], codeValues_[3],
                                                                codeValues_[4]);
            } else if (n == 4) {
                d->codeDetailViewModalMailViewRequested(this, codeValues_[1], codeValues_[2], codeValues_[3]);
            } else if (n >= 2) {
                d->codeDetailViewModalMailViewRequested(this, codeValues_[1], std::string(), std::string());
            }
        }
        break;
    case CodeActionConstant::SendTextMessage:
        if (!d || codeValues_.size() < 2) break;
        // The target is value 1. TextMessage also passes value 2, empty if absent, and other types
        // request nothing.
        if (type == CodeContentType::PhoneCall || type == CodeContentType::Email) {
            d->codeDetailViewModalMessageViewRequested(this, codeValues_[1], std::string());
        } else if (type == CodeContentType::TextMessage) {
            d->codeDetailViewModalMessageViewRequested(this, codeValues_[1], valueAt(2));
        }
        break;
    case CodeActionConstant::Call: callPrompt(); break;
    case CodeActionConstant::AddToAddressBook:
        if ((type == CodeContentType::PhoneCall || type == CodeContentType::TextMessage ||
             type == CodeContentType::Email) &&
            codeValues_.size() >= 2)
            displayContactCard(codeValues_[1]);
        break;
    case CodeActionConstant::ShareOnFacebook: shareOnFacebook(); break;
    case CodeActionConstant::ShareOnTwitter: shareOnTwitter(); break;
    case CodeActionConstant::FoursquareCheckIn:
        if (type == CodeContentType::FoursquareVenueWebURL || type == CodeContentType::FoursquareVenueSlugURL)
            venueCheckIn();
        break;
    case CodeActionConstant::DisplayQRCode: displayQRCode(); break;
    case CodeActionConstant::CopyValue0:
    case CodeActionConstant::CopyValue1:
    case CodeActionConstant::CopyValue2:
    case CodeActionConstant::CopyValue3: {
        // The offset from CopyValue0 is the value index, so CopyValue2 copies value 2. An index
        // past the values copies nothing.
        const auto index =
            static_cast<std::size_t>(toInt(codeActionConstants_[row]) - toInt(CodeActionConstant::CopyValue0));
        if (index < codeValues_.size()) platform::Pasteboard::general().setString(codeValues_[index]);
        break;
    }
    case CodeActionConstant::Decrypt: decryptPrompt(); break;
    case CodeActionConstant::ConnectWiFi:
        // The overlay shows now, and the request runs after the short delay.
        toggleLoadingViewDisplay(true, toInt(CodeActionConstant::ConnectWiFi));
        afterShortDelay([](CodeDetailViewController& self) { self.prepareWIFIConnectionMobileConfig(); });
        break;
    }
}

void CodeDetailViewController::openOutside() {
    const int t = kType(codeType_);
    auto openEncoded = [&](const std::string& text) {
        openOrSayWhyNot(urlEncodeWithPunyCode(text, true, false, false));
    };
    if (codeValues_.empty()) return;
    // Every type ordered up to YouTubeVideo opens one encoded value: value 1 for Location, value 2
    // for Bookmark, otherwise value 0.
    if (t <= kType(CodeContentType::YouTubeVideo)) {
        std::size_t index = codeType_ == CodeContentType::Location ? 1 : codeType_ == CodeContentType::Bookmark ? 2 : 0;
        if (index < codeValues_.size()) openEncoded(codeValues_[index]);
        return;
    }
    const std::string& value = codeValues_[0];
    switch (codeType_) {
    case CodeContentType::FoursquareURL:
    case CodeContentType::FoursquareVenueAppURL:
    case CodeContentType::FacebookURL:
    case CodeContentType::GowallaURL:
    case CodeContentType::StreamSURL: {
        // These app links open unencoded if some installed program accepts them. Otherwise the
        // missing app is named, and both Foursquare types name Foursquare.
        if (canOpenExternalAppURLWithString(value)) {
            openOrSayWhyNot(value);
        } else {
            const char* name = codeType_ == CodeContentType::FacebookURL  ? "Facebook"
                               : codeType_ == CodeContentType::GowallaURL ? "Gowalla"
                               : codeType_ == CodeContentType::StreamSURL ? "StreamS"
                                                                          : "Foursquare";
            showNotInstalledAlert(name);
        }
        return;
    }
    case CodeContentType::YelpURL:
        // Addresses starting with "yelp4" need the yelp4 scheme; the rest need the yelp scheme.
        if (value.rfind("yelp4", 0) == 0) {
            if (!isYelp4Installed()) {
                showAlert(L("Error"), L("Yelp version 4 or later is not installed on your device. Please install it to "
                                        "use this option."));
                return;
            }
        } else if (!isYelpInstalled()) {
            showNotInstalledAlert("Yelp");
            return;
        }
        openOrSayWhyNot(value);
        return;
    // Remaining types open their first value, encoded.
    default: openEncoded(value); return;
    }
}

// An email target can only be reached by FaceTime, so without a front camera no prompt appears. A
// number gets Call, plus FaceTime when the camera exists. Button 1 is Call or FaceTime and button
// 2 is FaceTime, which alertViewDidDismissWithButtonIndex relies on.
void CodeDetailViewController::callPrompt() {
    if (codeValues_.size() < 2) return;
    const std::string& target = codeValues_[1];
    const bool email = TesmoraCommons::isEmailAddress(target);
    const bool frontCamera = TesmoraCommons::hasFrontCamera();
    // The confirmation names what it will call.
    const std::string message = L("Do you want to call this number now?") + "\n" + target;
    if (email) {
        if (!frontCamera) return;
        ui::AlertView::make(L("Please Confirm"), message, sharedAs<ui::AlertViewDelegate>(), L("No"), {"FaceTime"})
            ->show();
        return;
    }
    std::vector<std::string> others{L("Call")};
    if (frontCamera) others.push_back("FaceTime");
    ui::AlertView::make(L("Please Confirm"), message, sharedAs<ui::AlertViewDelegate>(), L("No"), others)->show();
}

void CodeDetailViewController::decryptPrompt() {
    auto alert = ui::AlertView::make(L("Password"), "", sharedAs<ui::AlertViewDelegate>(), L("Cancel"), {L("OK")});
    alert->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    // The stored text field marks this alert as the password prompt for the dismiss handler. It is
    // cleared if the alert fails to show, so later alerts are not taken for it.
    encryptionKeyTextField_ = alert->textFieldAtIndex(0);
    if (!alert->show()) encryptionKeyTextField_.reset();
}

void CodeDetailViewController::venueCheckIn() {
    if (!isFoursquareInstalled()) {
        showNotInstalledAlert("Foursquare");
        return;
    }
    const std::string value = valueAt(0);
    const auto slash = value.rfind('/');
    // The venue is the text after the last slash, or the whole value when there is none, so
    // "a/b/123" gives "123".
    const std::string venue = slash == std::string::npos ? value : value.substr(slash + 1);
    toggleLoadingViewDisplay(true, toInt(CodeActionConstant::FoursquareCheckIn));
    afterShortDelay([venue](CodeDetailViewController& self) { self.loadFoursquareVenueHash(venue); });
}

void CodeDetailViewController::displayContactCard(const std::string& value) {
    auto person = std::make_shared<platform::people::Person>();
    // Email codes, and phone or message targets that look like email addresses, become an email
    // entry; anything else becomes a phone entry. Both get an empty label.
    const bool asEmail = codeType_ == CodeContentType::Email ||
                         ((codeType_ == CodeContentType::PhoneCall || codeType_ == CodeContentType::TextMessage) &&
                          TesmoraCommons::isEmailAddress(value));
    if (asEmail)
        person->emails.push_back({"", value});
    else
        person->phones.push_back({"", value});
    if (auto d = delegate()) d->codeDetailViewModalContactViewRequested(this, person);
}

void CodeDetailViewController::displayQRCode() {
    if (auto d = delegate()) d->codeDetailViewGeneratorViewRequested();
}

void CodeDetailViewController::sendMail() {
    auto d = delegate();
    if (!d) return;
    // Phone codes pass value 1 as the first field, and text messages pass value 1 first and value
    // 2 last. Other types pass only a body built from the code and the product page URL.
    if (codeType_ == CodeContentType::PhoneCall) {
        d->codeDetailViewModalMailViewRequested(this, valueAt(1), std::nullopt, std::nullopt);
        return;
    }
    if (codeType_ == CodeContentType::TextMessage) {
        d->codeDetailViewModalMailViewRequested(this, valueAt(1), std::nullopt, valueAt(2));
        return;
    }
    d->codeDetailViewModalMailViewRequested(
        this, std::nullopt, std::nullopt,
        ShareTexts::mailBody(codeType_, codeValues_, services()->settings().productPageURL));
}

bool CodeDetailViewController::canOpenExternalAppURLWithString(const std::string& text) const {
    return platform::Application::shared().canOpenURL(text);
}
bool CodeDetailViewController::isFoursquareInstalled() const {
    return canOpenExternalAppURLWithString("foursquare:");
}
bool CodeDetailViewController::isYelpInstalled() const {
    return canOpenExternalAppURLWithString("yelp:");
}
bool CodeDetailViewController::isYelp4Installed() const {
    return canOpenExternalAppURLWithString("yelp4:");
}

// The three alerts are told apart by state, checked in this order: a stored password field, then
// the danger flag, then the call prompt. The password field is cleared whatever button was
// pressed, and only OK (index 1) decrypts value 1.
void CodeDetailViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& /*alert*/, int index) {
    auto keep = shared_from_this();
    if (encryptionKeyTextField_) {
        std::string password = encryptionKeyTextField_->text();
        encryptionKeyTextField_.reset();
        if (index != 1) return;
        auto text = TesmoraCrypt::desDecryptStringFromBase64String(valueAt(1), password);
        if (text) {
            // A successful decryption goes to the delegate to be parsed as a new code; a failure
            // shows an error.
            if (auto d = delegate()) d->codeDetailViewParseCodeRequested(this, *text);
        } else {
            showAlert(L("Error"), L("Decryption failed. The password is incorrect or the encryption is broken."));
        }
        return;
    }
    if (alertIsDisplayingDangerConfirmation_) {
        // Either answer ends the prompt; only "Yes" runs the action.
        alertIsDisplayingDangerConfirmation_ = false;
        if (index == 1) performCodeAction(codeRow_, true);
        return;
    }
    // In the call prompt, index 1 calls a number or FaceTimes an email target, index 2 FaceTimes,
    // and No (index 0) does nothing.
    if (codeValues_.size() < 2) return;
    const std::string& target = codeValues_[1];
    const std::string encoded = encodeCallTarget(target);
    if (index == 1) {
        const bool email = TesmoraCommons::isEmailAddress(target);
        openOrSayWhyNot((email ? "facetime://" : "tel://") + encoded);
    } else if (index == 2) {
        openOrSayWhyNot("facetime://" + encoded);
    }
}

// canOpenURL is checked first. If it or openURL reports false, the Cannot Open alert names the
// scheme.
void CodeDetailViewController::openOrSayWhyNot(const std::string& url) {
    auto& app = platform::Application::shared();
    // An address no program on this device opens would otherwise do nothing at all.
    if (!app.canOpenURL(url) || !app.openURL(url))
        showAlert(L("Cannot Open"), CodeDetailServices::cannotOpenMessage(url));
}

}  // namespace tesmora
