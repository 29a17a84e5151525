#pragma once
// The settings screen: a grouped table built from a settings schema (SettingsSchema.h) whose
// every change goes straight into the user defaults and is announced with "kAppSettingChanged".
// The same screen serves the phone's Settings tab, the tablet's settings pop-over (both with the
// main schema, "Root", or "Root-ios4" on systems before 5.0) and the generator's QR code
// settings ("Qrcode", with a Done button on the phone). A child pane pushes another settings
// screen sharing the same store; a multi-value row pushes the value list.
//
// Rows by entry type: toggles (switch), multi-value lists (title and the current value's title,
// the value list on selection), title-value rows, text fields, sliders, child panes, and the
// screen's own rows: buttons, open-address rows, mail rows and custom rows (a delegate's cell).
//
// Button rows run only the screen's own operations, looked up in a fixed table by the row's
// button class and action; no schema or stored value can name other code to run. Open-address
// rows open only web and mail addresses.
//
// Each time the screen disappears it asks the store of codes to rebuild itself when the cloud
// switch ("icloud_integration") no longer matches the store in use.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Navigator.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "settings/SettingsCells.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsStore.h"

namespace tesmora {

class SettingsViewController;

// Told when a settings screen ends with Done. The optional hooks are used only when the
// delegate gives an answer.
class SettingsViewControllerDelegate {
public:
    virtual ~SettingsViewControllerDelegate() = default;
    // Sent after Done, once the values are written; the delegate closes the screen.
    virtual void settingsViewControllerDidEnd(SettingsViewController& sender) = 0;

    // A custom row's cell and height.
    virtual std::shared_ptr<platform::ui::TableViewCell> cellForSpecifier(SettingsViewController& /*sender*/,
                                                                          const SettingsSpecifier& /*entry*/) {
        return nullptr;
    }
    virtual std::optional<double> heightForSpecifier(SettingsViewController& /*sender*/,
                                                     const SettingsSpecifier& /*entry*/) {
        return std::nullopt;
    }
    // A section header of its own for the section's key, and its height.
    virtual std::shared_ptr<platform::ui::View> viewForHeaderForKey(SettingsViewController& /*sender*/,
                                                                    const std::string& /*key*/) {
        return nullptr;
    }
    virtual std::optional<double> heightForHeaderForKey(SettingsViewController& /*sender*/,
                                                        const std::string& /*key*/) {
        return std::nullopt;
    }
    // The body of a mail row's message (in place of the entry's) and the screen that presents
    // its composer (in place of the settings screen).
    virtual std::optional<std::string> mailComposeBodyForSpecifier(SettingsViewController& /*sender*/,
                                                                   const SettingsSpecifier& /*entry*/) {
        return std::nullopt;
    }
    virtual std::shared_ptr<platform::ui::ViewController> viewControllerForMailComposeView(
        SettingsViewController& /*sender*/, const SettingsSpecifier& /*entry*/) {
        return nullptr;
    }
};

class SettingsViewController : public platform::ui::ViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
public:
    // Schema names.
    static constexpr const char* kRootSchema = "Root";
    static constexpr const char* kOldSystemRootSchema = "Root-ios4";
    static constexpr const char* kQRCodeSchema = "Qrcode";
    // The phone's table outside the QR code settings (the tab's content area).
    static constexpr double kPhoneTableWidth = 320;
    static constexpr double kPhoneTableHeight = 367;
    static constexpr double kPopoverWidth = 320;
    static constexpr double kReloadDelay = 0.5;
    static constexpr double kScrollBackDelay = 0.1;

    // A button row's operation: the screen and the row's key.
    using ButtonAction = void (*)(SettingsViewController& sender, const std::string& key);

    // Done button off; the navigator answers the button rows and rebuilds the store on closing.
    explicit SettingsViewController(std::shared_ptr<Navigator> navigator);
    ~SettingsViewController() override;

    // --- set-up
    // The schema's name; setting it drops the schema read so far.
    void setFile(const std::string& file);
    // The set name, else "Root" ("Root-ios4" on systems before 5.0).
    std::string file() const;
    bool showDoneButton() const { return showDoneButton_; }
    // Shows the Done button from the next appearance.
    void setShowDoneButton(bool show) { showDoneButton_ = show; }
    bool qrSettings() const { return qrSettings_; }
    void setQrSettings(bool qr) { qrSettings_ = qr; }
    bool isIPad() const { return isIPad_; }
    std::shared_ptr<SettingsViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SettingsViewControllerDelegate> d) { delegate_ = std::move(d); }
    // The folder of the schemas (the resources' "AppSettings.bundle" unless set).
    void setBundlePath(std::filesystem::path bundle);
    std::filesystem::path bundlePath() const;
    const std::shared_ptr<Navigator>& navigator() const { return navigator_; }

    // --- the kit's pieces (each made on first use)
    std::shared_ptr<const SettingsSchemaReader> settingsReader();
    std::shared_ptr<SettingsStore> settingsStore();
    void setSettingsStore(std::shared_ptr<SettingsStore> store) { store_ = std::move(store); }

    // --- operations
    // Width 320; height the table's height for its rows in a box 320 wide, plus 39.
    platform::Size tesmoraContentSizeForViewInPopover();
    // Writes the store's values out.
    void synchronizeSettings();
    // Reloads the table 0.5 s later.
    void reload();
    // Done: the edited field resigns, the values are written, the screen stops being its
    // stack's delegate and the delegate is told (the screen does not close itself).
    void dismiss();

    // --- the button rows' operations
    // Forgets the stored micro-blogging login, then "Authentication Cleared".
    static void twitterButtonAction(SettingsViewController& sender, const std::string& key);
    // Logs out of the social network, then "Authentication Cleared".
    static void facebookButtonAction(SettingsViewController& sender, const std::string& key);
    // The analytics event, then the review page.
    static void reviewButtonAction(SettingsViewController& sender, const std::string& key);
    // The product's social-network page / the maker's micro-blogging profile.
    static void goFacebookButtonAction(SettingsViewController& sender, const std::string& key);
    static void goTwitterButtonAction(SettingsViewController& sender, const std::string& key);
    // The operation a button row names (none when its class and action are not in the table).
    static ButtonAction buttonActionNamed(const std::string& buttonClass, const std::string& action);

    // --- state
    std::shared_ptr<platform::ui::TableView> tableView();
    std::optional<platform::ui::IndexPath> openRow() const { return openRow_; }
    std::shared_ptr<platform::ui::TextField> editedField() const { return editedField_.lock(); }
    // The value list and the child settings screen, once made.
    std::shared_ptr<SettingsValueListViewController> valueListScreen() const { return valueList_; }
    std::shared_ptr<SettingsViewController> childScreen() const { return child_; }

    // --- view controller
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }
    std::string className() const override { return "SettingsViewController"; }

    // --- table
    int numberOfSectionsInTableView(platform::ui::TableView& t) override;
    int numberOfRowsInSection(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                       const platform::ui::IndexPath& ip) override;
    std::optional<std::string> titleForHeaderInSection(platform::ui::TableView& t, int section) override;
    std::optional<std::string> titleForFooterInSection(platform::ui::TableView& t, int section) override;
    std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& t,
                                                  const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForHeaderInSection(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView& t, int section) override;
    // Toggles and title-value rows are not selectable.
    std::optional<platform::ui::IndexPath> willSelectRowAtIndexPath(platform::ui::TableView& t,
                                                                    const platform::ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& t, const platform::ui::IndexPath& ip) override;

private:
    class Relay;
    friend class Relay;

    // Rows.
    std::shared_ptr<platform::ui::TableViewCell> toggleCell(platform::ui::TableView& t, const SettingsSpecifier& entry);
    std::shared_ptr<platform::ui::TableViewCell> textFieldCell(platform::ui::TableView& t,
                                                               const SettingsSpecifier& entry);
    std::shared_ptr<platform::ui::TableViewCell> sliderCell(platform::ui::TableView& t, const SettingsSpecifier& entry);
    std::shared_ptr<platform::ui::TableViewCell> titleValueCell(platform::ui::TableView& t,
                                                                const std::string& identifier);
    void toggleChanged(platform::ui::Switch& toggle, const std::string& key);
    void textChanged(platform::ui::TextField& field, const std::string& key);
    void sliderChanged(platform::ui::Slider& slider, const std::string& key);
    // Selections.
    void showValueList(const platform::ui::IndexPath& ip, const SettingsSpecifier& entry);
    void showChildPane(const platform::ui::IndexPath& ip, const SettingsSpecifier& entry);
    void openAddress(const SettingsSpecifier& entry);
    void composeMail(const SettingsSpecifier& entry);
    void runButton(const SettingsSpecifier& entry);
    // The navigation stack's delegate, the text fields' and the mail composer's.
    void navigationControllerWillShow(const std::shared_ptr<platform::ui::ViewController>& vc);
    void textFieldDidBeginEditing(platform::ui::TextField& field);
    void textFieldDidEndEditing(platform::ui::TextField& field);
    void mailComposeFinished(platform::ui::MailComposeViewController& composer);
    // Keyboard (phone).
    void keyboardWillShow(const platform::Notification& n);
    void keyboardWillHide(const platform::Notification& n);
    std::optional<platform::ui::IndexPath> firstVisibleRow();
    void startObservingLifeCycle();
    void stopObserving();
    // The alert of the login buttons.
    static void showAlert(const std::string& title, const std::string& message);

    std::shared_ptr<Navigator> navigator_;
    std::weak_ptr<SettingsViewControllerDelegate> delegate_;
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::optional<std::string> file_;
    std::optional<std::filesystem::path> bundle_;
    std::shared_ptr<SettingsSchemaReader> reader_;
    std::shared_ptr<SettingsStore> store_;
    std::optional<platform::ui::IndexPath> openRow_;
    std::weak_ptr<platform::ui::TextField> editedField_;
    std::optional<platform::ui::IndexPath> topmostRow_;
    // The view list: slot 0 the value list, slot 1 the child settings screen.
    std::shared_ptr<SettingsValueListViewController> valueList_;
    std::shared_ptr<SettingsViewController> child_;
    bool showDoneButton_ = false;
    bool qrSettings_ = false;
    bool isIPad_ = false;
    std::string screenName_;
    bool observingLifeCycle_ = false;
    bool observingKeyboardShow_ = false;
    bool observingKeyboardHide_ = false;
    bool keyboardShown_ = false;
    platform::TimerHandle reloadTimer_;
    platform::TimerHandle scrollTimer_;
};

}  // namespace tesmora
