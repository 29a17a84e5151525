/*
 * Shows one settings schema as a grouped table, writes each change into a shared SettingsStore and
 * announces it, and acts on row selections. The schema reader is built lazily from the bundle path
 * and file and is rebuilt after either changes. The store is the screen's own unless a parent pane
 * hands it one. Each row type gets its cell, and the controls in those cells call back through
 * weak pointers with the row's key. The Relay passes navigation, text-field and mail-composer
 * delegate calls on to this screen until the destructor detaches it. Observers are added in
 * viewDidAppear and removed as the screen disappears; on the phone the table also shrinks while
 * the keyboard is shown.
 */
#include "settings/SettingsViewController.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/CodeStore.h"
#include "core/Keys.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Window.h"

namespace tesmora {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using platform::L;
using platform::Rect;
using platform::Value;

namespace {

// The bar tint of the phone's settings navigation bar.
constexpr platform::Color kNavigationBarTint{0.0588, 0.2235, 0.3725, 1.0};
// Section headers: the title in the bold system font of the label size, wrapped within the
// table's width less the margins, plus the space around it.
constexpr double kHeaderFontSize = 17;
constexpr double kHeaderMargins = 38;
constexpr double kHeaderPadding = 15;
// Added to the fitted table height when the popover's size is reported.
constexpr double kPopoverExtraHeight = 39;
// The height used when measuring: the frame given to the popover's table while it lays out, and
// the height limit of the box that header titles are measured in.
constexpr double kFittingBoxHeight = 2000;

// Numeric comparison of version texts ("4.3" < "5.0" < "10.0"): negative, zero or positive.
int compareVersions(const std::string& a, const std::string& b) {
    // Splits the text on dots and turns each piece into a number; "10.0.1" gives 10, 0, 1.
    auto parts = [](const std::string& v) {
        std::vector<long long> out;
        for (const std::string& piece : platform::split(v, ".")) {
            long long n = 0;
            // The result is ignored: a piece that starts with no digit stays 0, and only the
            // leading digits count, so "3b" reads as 3.
            std::from_chars(piece.data(), piece.data() + piece.size(), n);
            out.push_back(n);
        }
        return out;
    };
    auto x = parts(a), y = parts(b);
    // A part missing from the shorter text counts as 0, so "5" equals "5.0". For "4.3" against
    // "5.0", the first parts give 4 < 5, so the result is -1. For "10.0" against "5.0", 10 > 5, so
    // the result is 1.
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        long long p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

// The height of the keyboard from its notification's end frame ("{{x, y}, {w, h}}").
std::optional<double> keyboardHeightFrom(const platform::Notification& n) {
    auto it = n.userInfo.find(ui::kKeyboardFrameEndUserInfoKey);
    // With no end frame, or one that is not text, the caller falls back to the window's keyboard
    // frame.
    if (it == n.userInfo.end() || !it->second.isString()) return std::nullopt;
    std::vector<double> numbers;
    const std::string& text = it->second.asString();
    const char* p = text.data();
    const char* end = p + text.size();
    // Reads every number that starts with a digit or '-' and skips braces, commas and spaces.
    // "{{0, 264}, {320, 216}}" gives 0, 264, 320, 216.
    while (p < end) {
        if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-') {
            double v = 0;
            auto [next, ec] = std::from_chars(p, end, v);
            // A '-' that no number follows makes from_chars fail, and the whole frame is then
            // rejected.
            if (ec != std::errc()) return std::nullopt;
            numbers.push_back(v);
            p = next;
        } else {
            ++p;
        }
    }
    // Only a full frame of four numbers is accepted, and its fourth number, the height, is
    // returned: 216 in the example above.
    if (numbers.size() != 4) return std::nullopt;
    return numbers[3];
}

// The notification's animation duration when it is a number, else the platform's keyboard
// duration.
double keyboardDuration(const platform::Notification& n) {
    auto it = n.userInfo.find(ui::kKeyboardAnimationDurationUserInfoKey);
    return it != n.userInfo.end() && it->second.isNumber() ? it->second.asReal() : ui::kKeyboardAnimationDuration;
}

// The fixed table of the button rows' operations: a row runs one of these or nothing.
struct ButtonOperation {
    // The class name a button row must name, matched exactly.
    const char* buttonClass;
    // The action name a button row must name, matched exactly.
    const char* action;
    // The member called with this screen and the row's key.
    SettingsViewController::ButtonAction run;
};

// Only these five pairs run anything; every entry names this class.
const ButtonOperation kButtonOperations[] = {
    {"SettingsViewController", "twitterButtonAction", &SettingsViewController::twitterButtonAction},
    {"SettingsViewController", "facebookButtonAction", &SettingsViewController::facebookButtonAction},
    {"SettingsViewController", "reviewButtonAction", &SettingsViewController::reviewButtonAction},
    {"SettingsViewController", "goFacebookButtonAction", &SettingsViewController::goFacebookButtonAction},
    {"SettingsViewController", "goTwitterButtonAction", &SettingsViewController::goTwitterButtonAction},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The relay: the screen's part as delegate of its navigation stack, its text fields and the mail
// composer it presents.

class SettingsViewController::Relay : public ui::NavigationControllerDelegate,
                                      public ui::TextFieldDelegate,
                                      public ui::MailComposeViewControllerDelegate {
public:
    // Holds a plain pointer to the owner, because the navigation controller, the text fields or
    // the composer may keep the shared relay after the screen is gone. Once detached, every
    // forwarded call does nothing.
    explicit Relay(SettingsViewController* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

    void navigationControllerWillShowViewController(ui::NavigationController&,
                                                    const std::shared_ptr<ui::ViewController>& vc, bool) override {
        if (owner_) owner_->navigationControllerWillShow(vc);
    }
    void textFieldDidBeginEditing(ui::TextField& f) override {
        if (owner_) owner_->textFieldDidBeginEditing(f);
    }
    void textFieldDidEndEditing(ui::TextField& f) override {
        if (owner_) owner_->textFieldDidEndEditing(f);
    }
    // Needs no owner: giving up first responder ends editing, and that reaches
    // textFieldDidEndEditing on its own.
    bool textFieldShouldReturn(ui::TextField& f) override {
        f.resignFirstResponder();
        return true;
    }
    void mailComposeControllerDidFinish(ui::MailComposeViewController& composer, ui::MailComposeResult,
                                        const std::string&) override {
        // Only the composer is handed on; the result and the error are not used.
        if (owner_) owner_->mailComposeFinished(composer);
    }

private:
    SettingsViewController* owner_;
};

// ---------------------------------------------------------------------------------------------
// Life

SettingsViewController::SettingsViewController(std::shared_ptr<Navigator> navigator)
    : navigator_(std::move(navigator)), relay_(std::make_shared<Relay>(this)) {}

// Detaches the relay first, so delegate calls still held elsewhere stop here. The timers are
// invalidated so their closures never run, and every observation registered for this screen is
// removed.
SettingsViewController::~SettingsViewController() {
    relay_->detach();
    reloadTimer_.invalidate();
    scrollTimer_.invalidate();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Dropping the reader makes the next settingsReader call build it from the new file.
void SettingsViewController::setFile(const std::string& file) {
    file_ = file;
    reader_.reset();
}

// An explicit file wins. Otherwise the device's system version picks the root schema: "4.3"
// compares below "5.0" and gets the old-system schema, while "5.0" and later get kRootSchema.
std::string SettingsViewController::file() const {
    if (file_) return *file_;
    return compareVersions(platform::DeviceProfile::current().systemVersion, "5.0") < 0 ? kOldSystemRootSchema
                                                                                        : kRootSchema;
}

void SettingsViewController::setBundlePath(fs::path bundle) {
    bundle_ = std::move(bundle);
    // Dropping the reader makes the next settingsReader call read from the new bundle.
    reader_.reset();
}

fs::path SettingsViewController::bundlePath() const {
    // Without an explicit path, the bundle is read from the app's resources directory.
    return bundle_ ? *bundle_ : platform::Paths::resourcesDir() / "AppSettings.bundle";
}

// Built on first use with the tablet flag of that moment, and cached until setFile or
// setBundlePath drops it.
std::shared_ptr<const SettingsSchemaReader> SettingsViewController::settingsReader() {
    if (!reader_)
        reader_ =
            std::make_shared<SettingsSchemaReader>(bundlePath(), file(), platform::DeviceProfile::current().isTablet);
    return reader_;
}

// Created on first use unless a store was set beforehand, as child panes get their parent's store.
std::shared_ptr<SettingsStore> SettingsViewController::settingsStore() {
    if (!store_) store_ = std::make_shared<SettingsStore>();
    return store_;
}

std::shared_ptr<ui::TableView> SettingsViewController::tableView() {
    // Asking for the view loads it if needed, so tableView_ exists before it is returned.
    view();
    return tableView_;
}

// The root takes the application frame's size at the origin, and the table fills the root. The
// screen registers itself as the table's data source and delegate through sharedAs, so it must
// already be owned by a shared pointer.
void SettingsViewController::loadView() {
    const Rect frame = ui::Screen::main().applicationFrame();
    auto root = std::make_shared<ui::View>(Rect(0, 0, frame.width(), frame.height()));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    tableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->addSubview(tableView_);
    setView(root);
    tableView_->setDataSource(sharedAs<ui::TableViewDataSource>());
    tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
}

void SettingsViewController::viewDidLoad() {
    isIPad_ = platform::DeviceProfile::current().isTablet;
    screenName_ = isIPad_ ? "Settings - iPad" : "Settings - iPhone";
}

void SettingsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Holds a strong reference to this screen for the rest of the call.
    auto keep = shared_from_this();
    tableView_->reloadData();
    tableView_->setFrame(view()->bounds());
    // Cleared first, so the Done button appears only while showDoneButton_ is set.
    navigationItem()->setRightBarButtonItem(nullptr);
    auto nav = navigationController();
    if (nav && !isIPad_) nav->navigationBar()->setTintColor(kNavigationBarTint);
    // With the relay as delegate, each screen the stack is about to show reaches
    // navigationControllerWillShow.
    if (nav) nav->setDelegate(relay_);
    if (showDoneButton_) {
        std::weak_ptr<SettingsViewController> weak = std::static_pointer_cast<SettingsViewController>(keep);
        navigationItem()->setRightBarButtonItem(
            ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, [weak] {
                // The button holds the screen weakly, so the bar item does not keep it alive.
                if (auto self = weak.lock()) self->dismiss();
            }));
    }
    if (title().empty()) setTitle(L("Settings"));
    if (nav) nav->updateBars();
    // The row that opened a value list or child pane is selected without animation and then
    // deselected, so returning shows it fade, and it is then forgotten.
    if (openRow_) {
        tableView_->selectRowAtIndexPath(*openRow_, false, ui::TableViewScrollPosition::None);
        tableView_->deselectRowAtIndexPath(*openRow_, animated);
        openRow_.reset();
    }
}

void SettingsViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // On a tablet, or for QR settings, the table fills the view; on a phone it gets the fixed
    // phone size.
    if (isIPad_ || qrSettings_)
        tableView_->setFrame(view()->bounds());
    else
        tableView_->setFrame(Rect(0, 0, kPhoneTableWidth, kPhoneTableHeight));
    platform::AnalyticsTracker::shared().trackPageview(screenName_);
    // Called on every appearance; the observing flags stop the same notification from being
    // registered twice.
    startObservingLifeCycle();
}

void SettingsViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Only the keyboard-show observer goes here. The hide observer stays until viewDidDisappear,
    // so resigning the field below can still reach keyboardWillHide.
    if (observingKeyboardShow_) {
        platform::NotificationCenter::defaultCenter().removeObserver(this, ui::kKeyboardWillShowNotification);
        observingKeyboardShow_ = false;
    }
    if (auto field = editedField()) field->resignFirstResponder();
}

void SettingsViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // Holds a strong reference to this screen for the rest of the call.
    auto keep = shared_from_this();
    // The cloud switch may have changed: the store is rebuilt in the new mode.
    if (navigator_) navigator_->codeStore().reloadCoreDataObjects();
    stopObserving();
}

void SettingsViewController::startObservingLifeCycle() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<SettingsViewController> weak = std::static_pointer_cast<SettingsViewController>(shared_from_this());
    // Going to the background or terminating writes the values out; coming back to the foreground
    // schedules a reload of the table.
    if (!observingLifeCycle_) {
        observingLifeCycle_ = true;
        auto synchronize = [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->synchronizeSettings();
        };
        center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification, nullptr, synchronize);
        center.addObserver(this, platform::kApplicationWillTerminateNotification, nullptr, synchronize);
        center.addObserver(this, platform::kApplicationWillEnterForegroundNotification, nullptr,
                           [weak](const platform::Notification&) {
                               if (auto self = weak.lock()) self->reload();
                           });
    }
    // The keyboard observers exist only on the phone, where the table is resized around the
    // keyboard.
    if (isIPad_) return;
    if (!observingKeyboardShow_) {
        observingKeyboardShow_ = true;
        center.addObserver(this, ui::kKeyboardWillShowNotification, nullptr, [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillShow(n);
        });
    }
    if (!observingKeyboardHide_) {
        observingKeyboardHide_ = true;
        center.addObserver(this, ui::kKeyboardWillHideNotification, nullptr, [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillHide(n);
        });
    }
}

// Removes all but the keyboard-show observer, which viewWillDisappear has already removed, and
// clears the matching flags so the next appearance registers again.
void SettingsViewController::stopObserving() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, platform::kApplicationDidEnterBackgroundNotification);
    center.removeObserver(this, platform::kApplicationWillTerminateNotification);
    center.removeObserver(this, platform::kApplicationWillEnterForegroundNotification);
    center.removeObserver(this, ui::kKeyboardWillHideNotification);
    observingLifeCycle_ = false;
    observingKeyboardHide_ = false;
}

// ---------------------------------------------------------------------------------------------
// Operations

platform::Size SettingsViewController::tesmoraContentSizeForViewInPopover() {
    // Lays the table out at the popover's width in a tall frame, reads the content height, then
    // restores the frame and reloads at the old size. A content height of 300 gives a size of
    // kPopoverWidth by 339.
    auto table = tableView();
    const Rect frame = table->frame();
    table->setFrame(Rect(0, 0, kPopoverWidth, kFittingBoxHeight));
    table->reloadData();
    // The returned rectangle is not used; asking for it makes the table lay its rows out, so
    // contentSize is current.
    table->rectForSection(0);  // lays the rows out
    const double height = table->contentSize().height;
    table->setFrame(frame);
    table->reloadData();
    return {kPopoverWidth, height + kPopoverExtraHeight};
}

void SettingsViewController::synchronizeSettings() {
    // A failed write is logged and nothing else happens.
    if (!settingsStore()->synchronize()) platform::log("settings: the values could not be written");
}

void SettingsViewController::reload() {
    std::weak_ptr<SettingsViewController> weak = std::static_pointer_cast<SettingsViewController>(shared_from_this());
    // Each call cancels the pending reload, so calls closer together than kReloadDelay give one
    // reload.
    reloadTimer_.invalidate();
    reloadTimer_ = platform::RunLoop::main().after(kReloadDelay, [weak] {
        // The timer holds the screen weakly and does nothing once the screen or its table is gone.
        if (auto self = weak.lock(); self && self->tableView_) self->tableView_->reloadData();
    });
}

void SettingsViewController::dismiss() {
    // Holds a strong reference, because the delegate told below may release this screen.
    auto keep = shared_from_this();
    // Ends editing first; each keystroke has already been stored, so the write below includes the
    // field's text.
    if (auto field = editedField()) field->resignFirstResponder();
    synchronizeSettings();
    // The delegate is cleared only while it is still this screen's relay, so a pane pushed after
    // it keeps its own.
    if (auto nav = navigationController(); nav && nav->delegate() == relay_) nav->setDelegate(nullptr);
    if (auto d = delegate()) d->settingsViewControllerDidEnd(*this);
}

// Reached through the relay before the stack shows any screen.
void SettingsViewController::navigationControllerWillShow(const std::shared_ptr<ui::ViewController>& vc) {
    // Leaving the settings for another kind of screen ends them as Done does.
    if (std::dynamic_pointer_cast<SettingsViewController>(vc) ||
        std::dynamic_pointer_cast<SettingsValueListViewController>(vc))
        return;
    dismiss();
}

// ---------------------------------------------------------------------------------------------
// Table

int SettingsViewController::numberOfSectionsInTableView(ui::TableView&) {
    // Sections and rows come straight from the schema reader.
    return settingsReader()->numberOfSections();
}

int SettingsViewController::numberOfRowsInSection(ui::TableView&, int section) {
    return settingsReader()->numberOfRowsForSection(section);
}

std::optional<std::string> SettingsViewController::titleForHeaderInSection(ui::TableView&, int section) {
    std::string title = settingsReader()->titleForSection(section);
    // An empty title gives no header title.
    if (title.empty()) return std::nullopt;
    return title;
}

std::optional<std::string> SettingsViewController::titleForFooterInSection(ui::TableView&, int section) {
    std::string footer = settingsReader()->footerTextForSection(section);
    // An empty footer gives no footer text.
    if (footer.empty()) return std::nullopt;
    return footer;
}

std::shared_ptr<ui::View> SettingsViewController::viewForHeaderInSection(ui::TableView&, int section) {
    auto d = delegate();
    const std::string key = settingsReader()->keyForSection(section);
    // A custom header view is asked for only when there is a delegate and the section has a key.
    if (!d || key.empty()) return nullptr;
    return d->viewForHeaderForKey(*this, key);
}

std::optional<double> SettingsViewController::heightForHeaderInSection(ui::TableView& t, int section) {
    auto d = delegate();
    const std::string key = settingsReader()->keyForSection(section);
    // The delegate's height counts only when it also supplies a view for that key; otherwise the
    // height comes from measuring the title.
    if (d && !key.empty() && d->viewForHeaderForKey(*this, key))
        if (auto h = d->heightForHeaderForKey(*this, key)) return h;
    const std::string title = settingsReader()->titleForSection(section);
    // No title leaves the header at the table's default height.
    if (title.empty()) return std::nullopt;
    ui::Label measure;
    measure.setFont(ui::Font::boldSystemFont(kHeaderFontSize));
    measure.setNumberOfLines(0);
    measure.setLineBreakMode(ui::LineBreakMode::WordWrap);
    measure.setText(title);
    // Wraps within the table's width less the margins, never below 0. A 320-wide table wraps at
    // 282, and a title measured h tall gives h + 15.
    const double width = std::max(0.0, t.frame().width() - kHeaderMargins);
    return measure.sizeThatFits({width, kFittingBoxHeight}).height + kHeaderPadding;
}

std::optional<double> SettingsViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    const SettingsSpecifier& entry = settingsReader()->specifierForIndexPath(ip);
    // Only custom-view rows ask the delegate for a height; every other row keeps the default.
    if (entry.type() != kTesmoraCustomViewSpecifier) return std::nullopt;
    if (auto d = delegate()) return d->heightForSpecifier(*this, entry);
    return std::nullopt;
}

std::optional<ui::IndexPath> SettingsViewController::willSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    const std::string type = settingsReader()->specifierForIndexPath(ip).type();
    // Switch and title-value rows cannot be selected; any other row keeps its index path.
    if (type == kPSToggleSwitchSpecifier || type == kPSTitleValueSpecifier) return std::nullopt;
    return ip;
}

// Reuses cells by the row's type. A reused cell is reset: no accessory, blue selection,
// interaction on and an empty detail text, so nothing carries over from an earlier row.
std::shared_ptr<ui::TableViewCell> SettingsViewController::titleValueCell(ui::TableView& t,
                                                                          const std::string& identifier) {
    auto cell = t.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = std::make_shared<SettingsTitleValueCell>(identifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    cell->setUserInteractionEnabled(true);
    cell->detailTextLabel()->setText("");
    return cell;
}

// Cells are reused across rows: the key and the switch state are set again, and the old targets
// are removed before the new one is added, so a change reaches only this row's key, and only once.
std::shared_ptr<ui::TableViewCell> SettingsViewController::toggleCell(ui::TableView& t,
                                                                      const SettingsSpecifier& entry) {
    auto cell = std::dynamic_pointer_cast<SettingsToggleCell>(
        t.dequeueReusableCellWithIdentifier(SettingsToggleCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<SettingsToggleCell>();
    const std::string key = entry.key();
    cell->setKey(key);
    auto toggle = cell->toggle();
    toggle->setAccessibilityLabel(entry.title());
    // The switch shows the stored value read through the row's true and false values.
    toggle->setOn(settingsStore()->toggleState(entry));
    toggle->removeAllTargets();
    std::weak_ptr<SettingsViewController> weak = std::static_pointer_cast<SettingsViewController>(shared_from_this());
    toggle->addTarget(
        [weak, key](ui::Control& sender) {
            if (auto self = weak.lock()) self->toggleChanged(static_cast<ui::Switch&>(sender), key);
        },
        ui::ControlEvent::ValueChanged);
    return cell;
}

// Configures a reused text-field cell for this row: the text and the keyboard traits come from the
// entry, and the relay becomes the field's delegate. Old targets are removed first; the new one
// stores the text on every edit.
std::shared_ptr<ui::TableViewCell> SettingsViewController::textFieldCell(ui::TableView& t,
                                                                         const SettingsSpecifier& entry) {
    auto cell = std::dynamic_pointer_cast<SettingsTextFieldCell>(
        t.dequeueReusableCellWithIdentifier(SettingsTextFieldCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<SettingsTextFieldCell>();
    const std::string key = entry.key();
    cell->setKey(key);
    auto field = cell->textField();
    field->setAccessibilityLabel(entry.title());
    field->setText(settingsStore()->textFieldText(entry));
    field->setSecureTextEntry(entry.isSecure());
    field->setKeyboardType(entry.keyboardType());
    field->setAutocapitalizationType(entry.autocapitalizationType());
    field->setAutocorrectionType(entry.autocorrectionType());
    field->setDelegate(relay_);
    field->removeAllTargets();
    std::weak_ptr<SettingsViewController> weak = std::static_pointer_cast<SettingsViewController>(shared_from_this());
    field->addTarget(
        [weak, key](ui::Control& sender) {
            if (auto self = weak.lock()) self->textChanged(static_cast<ui::TextField&>(sender), key);
        },
        ui::ControlEvent::EditingChanged);
    return cell;
}

// Configures a reused slider cell. Each end image is looked up by name in the reader's bundle; an
// image that is missing or cannot load hides its view and clears its accessibility label.
std::shared_ptr<ui::TableViewCell> SettingsViewController::sliderCell(ui::TableView& t,
                                                                      const SettingsSpecifier& entry) {
    auto cell = std::dynamic_pointer_cast<SettingsSliderCell>(
        t.dequeueReusableCellWithIdentifier(SettingsSliderCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<SettingsSliderCell>();
    const std::string key = entry.key();
    cell->setKey(key);
    auto reader = settingsReader();
    auto setImage = [&](const std::shared_ptr<ui::ImageView>& view, const std::string& name) {
        std::shared_ptr<platform::Image> image;
        if (auto file = reader->pathForImageNamed(name))
            if (auto loaded = platform::loadImage(*file)) image = *loaded;
        view->setImage(image);
        view->setAccessibilityLabel(image ? name : std::string());
        view->setHidden(!image);
    };
    setImage(cell->minimumImage(), entry.minimumValueImage());
    setImage(cell->maximumImage(), entry.maximumValueImage());
    auto slider = cell->slider();
    slider->setAccessibilityLabel(entry.title());
    // The minimum never exceeds the maximum: with a minimum of 10 and a maximum of 5, the range
    // becomes 5 to 5.
    slider->setMinimumValue(std::min(entry.minimumValue(), entry.maximumValue()));
    slider->setMaximumValue(entry.maximumValue());
    // The position comes from the store, which keeps it within the range.
    slider->setValue(settingsStore()->sliderValue(entry));
    slider->removeAllTargets();
    std::weak_ptr<SettingsViewController> weak = std::static_pointer_cast<SettingsViewController>(shared_from_this());
    slider->addTarget(
        [weak, key](ui::Control& sender) {
            if (auto self = weak.lock()) self->sliderChanged(static_cast<ui::Slider&>(sender), key);
        },
        ui::ControlEvent::ValueChanged);
    cell->setNeedsLayout();
    return cell;
}

// Builds the cell by the row's type. Switch, text-field and slider rows get their own cells;
// multi-value, title-value, child-pane, address and mail rows share the title-value cell with
// their own detail and accessory. Any other type, and a custom-view row the delegate has no cell
// for, falls through to a plain cell.
std::shared_ptr<ui::TableViewCell> SettingsViewController::cellForRowAtIndexPath(ui::TableView& t,
                                                                                 const ui::IndexPath& ip) {
    const SettingsSpecifier& entry = settingsReader()->specifierForIndexPath(ip);
    const std::string type = entry.type();
    auto store = settingsStore();

    if (type == kPSToggleSwitchSpecifier) return toggleCell(t, entry);
    if (type == kPSTextFieldSpecifier) return textFieldCell(t, entry);
    if (type == kPSSliderSpecifier) return sliderCell(t, entry);
    if (type == kPSMultiValueSpecifier) {
        auto cell = titleValueCell(t, type);
        cell->textLabel()->setText(entry.title());
        cell->detailTextLabel()->setText(store->selectedTitle(entry));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    if (type == kPSTitleValueSpecifier) {
        auto cell = titleValueCell(t, type);
        cell->textLabel()->setText(entry.title());
        cell->detailTextLabel()->setText(store->titleValueText(entry));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // Title-value rows display a value and take no touches.
        cell->setUserInteractionEnabled(false);
        return cell;
    }
    if (type == kPSChildPaneSpecifier) {
        auto cell = titleValueCell(t, type);
        cell->textLabel()->setText(entry.title());
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    if (type == kTesmoraOpenURLSpecifier || type == kTesmoraMailSpecifier) {
        auto cell = titleValueCell(t, type);
        cell->textLabel()->setText(entry.title());
        // Address and mail rows show the entry's default text as their detail.
        cell->detailTextLabel()->setText(entry.defaultStringValue());
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    if (type == kTesmoraCustomViewSpecifier)
        if (auto d = delegate())
            if (auto cell = d->cellForSpecifier(*this, entry)) return cell;

    // An empty type reuses the "PlainRow" identifier; button rows center their title.
    auto cell = t.dequeueReusableCellWithIdentifier(type.empty() ? "PlainRow" : type);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, type);
    cell->textLabel()->setText(entry.title());
    cell->textLabel()->setTextAlignment(type == kTesmoraButtonSpecifier ? ui::TextAlignment::Center
                                                                        : ui::TextAlignment::Left);
    return cell;
}

// ---------------------------------------------------------------------------------------------
// Changes

void SettingsViewController::toggleChanged(ui::Switch& toggle, const std::string& key) {
    // A key the reader does not know changes nothing.
    const SettingsSpecifier* entry = settingsReader()->specifierForKey(key);
    if (!entry) return;
    const bool on = toggle.isOn();
    // The entry's own true or false value is stored when it has one, else the plain boolean.
    std::optional<Value> own = on ? entry->trueValue() : entry->falseValue();
    const Value value = own ? *own : Value(on);
    settingsStore()->setObject(key, value);
    postAppSettingChanged(key, value);
}

void SettingsViewController::textChanged(ui::TextField& field, const std::string& key) {
    // Stores the whole text on each edit and announces it.
    const Value value(field.text());
    settingsStore()->setObject(key, value);
    postAppSettingChanged(key, value);
}

void SettingsViewController::sliderChanged(ui::Slider& slider, const std::string& key) {
    // Stored as a double and announced with that same double.
    const Value value(slider.value());
    settingsStore()->setFloat(key, slider.value());
    postAppSettingChanged(key, value);
}

// ---------------------------------------------------------------------------------------------
// Selections

void SettingsViewController::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) {
    // Holds a strong reference, because the operations below may dismiss this screen.
    auto keep = shared_from_this();
    // A copy of the entry, passed on to the operation the row's type selects.
    const SettingsSpecifier entry = settingsReader()->specifierForIndexPath(ip);
    const std::string type = entry.type();
    if (type == kPSMultiValueSpecifier) {
        showValueList(ip, entry);
    } else if (type == kPSTextFieldSpecifier) {
        t.deselectRowAtIndexPath(ip, false);
        // Selecting the row of a visible text field starts editing that field.
        if (auto cell = std::dynamic_pointer_cast<SettingsTextFieldCell>(t.visibleCellForRowAtIndexPath(ip)))
            cell->textField()->becomeFirstResponder();
    } else if (type == kPSSliderSpecifier) {
        t.deselectRowAtIndexPath(ip, false);
    } else if (type == kPSChildPaneSpecifier) {
        showChildPane(ip, entry);
    } else if (type == kTesmoraOpenURLSpecifier) {
        t.deselectRowAtIndexPath(ip, true);
        openAddress(entry);
    } else if (type == kTesmoraMailSpecifier) {
        t.deselectRowAtIndexPath(ip, true);
        composeMail(entry);
    } else if (type == kTesmoraButtonSpecifier) {
        t.deselectRowAtIndexPath(ip, true);
        runButton(entry);
    } else {
        t.deselectRowAtIndexPath(ip, false);
    }
}

void SettingsViewController::showValueList(const ui::IndexPath& ip, const SettingsSpecifier& entry) {
    auto nav = navigationController();
    // Without a navigation stack there is nowhere to push, so the row is only deselected.
    if (!nav) {
        tableView_->deselectRowAtIndexPath(ip, true);
        return;
    }
    // Remembered so viewWillAppear deselects the row when the list is popped.
    openRow_ = ip;
    // One value-list screen is kept and reused; it shares this screen's reader and store and gets
    // the selected entry each time.
    if (!valueList_) valueList_ = std::make_shared<SettingsValueListViewController>();
    valueList_->setSettingsReader(settingsReader());
    valueList_->setSettingsStore(settingsStore());
    valueList_->setCurrentSpecifier(entry);
    nav->pushViewController(valueList_, true);
}

void SettingsViewController::showChildPane(const ui::IndexPath& ip, const SettingsSpecifier& entry) {
    auto nav = navigationController();
    const std::string screenClass = entry.viewControllerClass();
    // A pane that names neither a screen nor a file, or a screen with no stack, is only
    // deselected.
    if (!nav || (screenClass.empty() && entry.file().empty())) {
        tableView_->deselectRowAtIndexPath(ip, true);
        return;
    }
    if (!screenClass.empty()) {
        // A pane names its own screen: only the settings screen itself can be made that way.
        if (screenClass != "SettingsViewController" || entry.file().empty()) {
            platform::log("settings: a child pane names a screen that does not exist: " + screenClass);
            tableView_->deselectRowAtIndexPath(ip, true);
            return;
        }
        // A named pane is built anew for each tap and shares the bundle, store and delegate.
        auto pane = std::make_shared<SettingsViewController>(navigator_);
        pane->setBundlePath(bundlePath());
        pane->setFile(entry.file());
        pane->setSettingsStore(settingsStore());
        pane->setDelegate(delegate_);
        pane->setTitle(entry.title());
        // Cleared before the push; the pushed pane makes its own relay the delegate in
        // viewWillAppear.
        nav->setDelegate(nullptr);
        nav->pushViewController(pane, true);
        return;
    }
    // An unnamed pane reuses one child screen with no Done button; setFile drops its reader, so it
    // reads the new file.
    if (!child_) {
        child_ = std::make_shared<SettingsViewController>(navigator_);
        child_->setShowDoneButton(false);
    }
    child_->setBundlePath(bundlePath());
    child_->setSettingsStore(settingsStore());
    child_->setDelegate(delegate_);
    child_->setQrSettings(qrSettings_);
    child_->setFile(entry.file());
    child_->setTitle(entry.title());
    openRow_ = ip;
    nav->pushViewController(child_, true);
}

void SettingsViewController::openAddress(const SettingsSpecifier& entry) {
    // The row keeps its address in the file field.
    const std::string address = entry.file();
    // The scheme is compared in lower case, so "HTTPS:" passes.
    const std::string scheme = platform::toLower(platform::urlScheme(address));
    // Web pages and mail only: a schema opens no file and starts no other program.
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        platform::log("settings: an open-address row names no web or mail address");
        return;
    }
    platform::Application::shared().openURL(address);
}

void SettingsViewController::composeMail(const SettingsSpecifier& entry) {
    // A device that cannot send mail gets an alert and no composer.
    if (!ui::MailComposeViewController::canSendMail()) {
        showAlert(L("Mail not configured"), L("This device is not configured for sending Email. Please configure the "
                                              "Mail settings in the Settings app."));
        return;
    }
    auto d = delegate();
    auto composer = ui::MailComposeViewController::create();
    composer->setSubject(entry.mailSubject());
    if (auto to = entry.mailToRecipients(); !to.empty()) composer->setToRecipients(to);
    if (auto cc = entry.mailCcRecipients(); !cc.empty()) composer->setCcRecipients(cc);
    if (auto bcc = entry.mailBccRecipients(); !bcc.empty()) composer->setBccRecipients(bcc);
    // The delegate's body, when it gives one, takes the place of the schema's body.
    std::optional<std::string> body = d ? d->mailComposeBodyForSpecifier(*this, entry) : std::nullopt;
    composer->setMessageBody(body.value_or(entry.mailBody()), entry.mailBodyIsHTML());
    // The delegate may name the screen that presents the composer. That screen also receives the
    // composer's result when it is a mail delegate; otherwise the relay does. With no presenter
    // named, this screen presents the composer and the relay receives the result.
    std::shared_ptr<ui::ViewController> presenter = d ? d->viewControllerForMailComposeView(*this, entry) : nullptr;
    if (presenter) {
        auto own = std::dynamic_pointer_cast<ui::MailComposeViewControllerDelegate>(presenter);
        composer->setMailComposeDelegate(own ? own
                                             : std::static_pointer_cast<ui::MailComposeViewControllerDelegate>(relay_));
    } else {
        presenter = shared_from_this();
        composer->setMailComposeDelegate(relay_);
    }
    auto shown = presenter->presentModalViewController(composer, true);
    // A failed presentation is only logged.
    if (!shown) platform::log("settings: cannot show the mail composer: " + shown.message);
}

void SettingsViewController::mailComposeFinished(ui::MailComposeViewController& composer) {
    // Holds a strong reference while the composer is dismissed.
    auto keep = shared_from_this();
    composer.dismissModalViewControllerAnimated(true);
}

void SettingsViewController::runButton(const SettingsSpecifier& entry) {
    // A class and action pair that matches no table entry does nothing.
    if (auto action = buttonActionNamed(entry.buttonClass(), entry.buttonAction())) action(*this, entry.key());
}

// ---------------------------------------------------------------------------------------------
// Button operations

SettingsViewController::ButtonAction SettingsViewController::buttonActionNamed(const std::string& buttonClass,
                                                                               const std::string& action) {
    // A linear search for an exact match on both names.
    for (const auto& op : kButtonOperations)
        if (buttonClass == op.buttonClass && action == op.action) return op.run;
    return nullptr;
}

void SettingsViewController::showAlert(const std::string& title, const std::string& message) {
    // One OK button and no delegate; a failure to show is only logged.
    auto alert = ui::AlertView::make(title, message, nullptr, L("OK"));
    auto shown = alert->show();
    if (!shown) platform::log("settings: cannot show the alert: " + shown.message);
}

void SettingsViewController::twitterButtonAction(SettingsViewController& sender, const std::string&) {
    // No navigator, or a failed clear, shows the not-set-up error instead of the confirmation.
    if (!sender.navigator_ || !sender.navigator_->clearSavedLogin(SavedLogin::Twitter)) {
        showAlert(L("Error"), platform::formatString(L("The %@ service is not set up."), {"Twitter"}));
        return;
    }
    showAlert(L("Authentication Cleared"), L("Twitter username and authentication information has been cleared. You "
                                             "will need to authenticate again when you first use Twitter."));
}

void SettingsViewController::facebookButtonAction(SettingsViewController& sender, const std::string&) {
    if (!sender.navigator_ || !sender.navigator_->clearSavedLogin(SavedLogin::Facebook)) {
        showAlert(L("Error"), platform::formatString(L("The %@ service is not set up."), {"Facebook"}));
        return;
    }
    showAlert(L("Authentication Cleared"), L("Facebook username and authentication information has been cleared. You "
                                             "will need to authenticate again when you first use Facebook."));
}

void SettingsViewController::reviewButtonAction(SettingsViewController& sender, const std::string&) {
    // The event is tracked even when no navigator can open the review.
    platform::AnalyticsTracker::shared().trackEvent("Application", "Review button tapped", "", 0);
    if (sender.navigator_) sender.navigator_->reviewOnAppStore();
}

void SettingsViewController::goFacebookButtonAction(SettingsViewController& sender, const std::string&) {
    if (sender.navigator_) sender.navigator_->goToFacebook();
}

void SettingsViewController::goTwitterButtonAction(SettingsViewController& sender, const std::string&) {
    if (sender.navigator_) sender.navigator_->goToTwitter();
}

// ---------------------------------------------------------------------------------------------
// Text fields and the keyboard (phone)

void SettingsViewController::textFieldDidBeginEditing(ui::TextField& field) {
    // Remembered so dismiss and viewWillDisappear can end the editing.
    editedField_ = std::static_pointer_cast<ui::TextField>(field.shared_from_this());
    // The keyboard, when it came for this field, has remembered the row already.
    if (!keyboardShown_) topmostRow_ = firstVisibleRow();
}

void SettingsViewController::textFieldDidEndEditing(ui::TextField& field) {
    // Cleared only when the ending field is the one remembered, so a field that finishes after
    // another has begun does not clear the newer one.
    if (editedField().get() == &field) editedField_.reset();
}

std::optional<ui::IndexPath> SettingsViewController::firstVisibleRow() {
    // The first of the table's visible rows, or none when no row is visible.
    auto rows = tableView_->indexPathsForVisibleRows();
    return rows.empty() ? std::nullopt : std::optional<ui::IndexPath>(rows.front());
}

void SettingsViewController::keyboardWillShow(const platform::Notification& n) {
    auto nav = navigationController();
    // Only the screen at the top of the stack reacts; a pushed pane handles its own keyboard.
    if (!nav || nav->topViewController().get() != this) return;
    ui::Window* window = view()->window();
    if (!window) return;
    // The keyboard comes before the field hears that it edits: the window knows the field.
    auto field = std::dynamic_pointer_cast<ui::TextField>(window->firstResponder());
    // The row at the top is remembered only on the first show, so a keyboard that only changes
    // size keeps the original row to scroll back to.
    if (!keyboardShown_) topmostRow_ = firstVisibleRow();
    keyboardShown_ = true;
    const double keyboard = keyboardHeightFrom(n).value_or(window->keyboardFrame().height());
    const Rect windowBounds = window->bounds();
    const Rect tableInWindow = tableView_->frameInWindow();
    // The table shrinks by the part of the keyboard that overlaps it. With a window ending at 480,
    // a table ending at 436 and a 216-high keyboard, 44 points lie below the table, and a 416-high
    // table becomes 416 - (216 - 44) = 244 high.
    const double below = windowBounds.maxY() - tableInWindow.maxY();
    Rect frame = tableView_->frame();
    frame.size.height = std::max(0.0, frame.height() - (keyboard - below));
    // A pending reload or scroll-back would move the table while it shrinks.
    reloadTimer_.invalidate();
    scrollTimer_.invalidate();
    // The edited row stays in sight: it goes to the middle of the smaller table first (a row
    // outside the table's bounds gives its cell up, and with it the field's editing).
    std::optional<ui::IndexPath> editedRow;
    // Finds the edited row among the visible cells by comparing each text-field cell's field with
    // the first responder.
    if (field)
        for (auto& cell : tableView_->visibleCells())
            if (auto fieldCell = std::dynamic_pointer_cast<SettingsTextFieldCell>(cell);
                fieldCell && fieldCell->textField() == field)
                editedRow = tableView_->indexPathForCell(*fieldCell);
    if (editedRow) {
        const Rect row = tableView_->rectForRowAtIndexPath(*editedRow);
        // The offset is clamped to the content. With a row centered at 600, a new height of 244
        // and content 900 high, the most is 656, and the offset is 600 - 122 = 478.
        const double most = std::max(0.0, tableView_->contentSize().height - frame.height());
        tableView_->setContentOffset({0, std::clamp(row.midY() - frame.height() / 2, 0.0, most)}, false);
    }
    auto table = tableView_;
    ui::View::animate(keyboardDuration(n), 0, ui::AnimationOption::CurveEaseInOut,
                      [table, frame] { table->setFrame(frame); });
    if (editedRow) tableView_->scrollToRowAtIndexPath(*editedRow, ui::TableViewScrollPosition::Middle, true);
}

void SettingsViewController::keyboardWillHide(const platform::Notification& n) {
    // Reset before the top-of-stack check, so the next show remembers a fresh row even when this
    // hide is ignored.
    keyboardShown_ = false;
    auto nav = navigationController();
    if (!nav || nav->topViewController().get() != this) return;
    auto table = tableView_;
    const Rect bounds = view()->bounds();
    // The table grows back to the view's bounds over the keyboard's duration.
    ui::View::animate(keyboardDuration(n), 0, ui::AnimationOption::CurveEaseInOut,
                      [table, bounds] { table->setFrame(bounds); });
    std::weak_ptr<SettingsViewController> weak = std::static_pointer_cast<SettingsViewController>(shared_from_this());
    scrollTimer_.invalidate();
    // After kScrollBackDelay the table returns to the remembered top row, but only when that row
    // still lies within the table's sections and rows.
    scrollTimer_ = platform::RunLoop::main().after(kScrollBackDelay, [weak] {
        auto self = weak.lock();
        if (!self || !self->topmostRow_) return;
        if (self->topmostRow_->section < self->tableView_->numberOfSections() &&
            self->topmostRow_->row < self->tableView_->numberOfRowsInSection(self->topmostRow_->section))
            self->tableView_->scrollToRowAtIndexPath(*self->topmostRow_, ui::TableViewScrollPosition::Top, true);
    });
}

}  // namespace tesmora
