// The settings screen driven as a user would: every kind of row read and written, value lists,
// child panes, the button rows' fixed operations, Done, leaving the settings, the store rebuilt
// when the cloud switch changed, the keyboard, and the pop-over size.
#include <gtest/gtest.h>

#include "core/Keys.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MailCompose.h"
#include "settings/SettingsViewController.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using platform::UserDefaults;
using platform::Value;

// A schema with a row of every kind.
std::vector<Entry> everyKindOfRow() {
    // Three group entries split these rows into three sections: Switches with 2 rows, Values with
    // 5 (Interval, Version, Name, PIN, Volume) and More with 8. The tests' index paths count on
    // that split, for example {1,2} is Name and {1,3} is PIN. The fifteen non-group entries are
    // the fifteen row texts that EveryKindOfRowShowsItsValue expects, in this order.
    return {
        {{"Type", "PSGroupSpecifier"}, {"Title", "Switches"}, {"FooterText", "Both kinds of switch."}},
        {{"Type", "PSToggleSwitchSpecifier"},
         {"Title", "Plain Switch"},
         {"Key", "plain_switch"},
         {"DefaultValue", true}},
        {{"Type", "PSToggleSwitchSpecifier"},
         {"Title", "Word Switch"},
         {"Key", "word_switch"},
         {"TrueValue", "YES"},
         {"FalseValue", "NO"},
         {"DefaultValue", "NO"}},
        {{"Type", "PSGroupSpecifier"}, {"Title", "Values"}},
        {{"Type", "PSMultiValueSpecifier"},
         {"Title", "Interval"},
         {"Key", "interval"},
         {"DefaultValue", 1},
         {"Titles", list({"4 Weeks", "8 Weeks", "12 Weeks"})},
         {"Values", list({1, 2, 3})}},
        {{"Type", "PSTitleValueSpecifier"}, {"Title", "Version"}, {"Key", "version"}, {"DefaultValue", "1.2"}},
        {{"Type", "PSTextFieldSpecifier"},
         {"Title", "Name"},
         {"Key", "name"},
         {"DefaultValue", "Anon"},
         {"AutocapitalizationType", "Words"},
         {"AutocorrectionType", "No"}},
        {{"Type", "PSTextFieldSpecifier"},
         {"Title", "PIN"},
         {"Key", "pin"},
         {"IsSecure", true},
         {"KeyboardType", "NumberPad"}},
        {{"Type", "PSSliderSpecifier"},
         {"Title", "Volume"},
         {"Key", "volume"},
         {"DefaultValue", 5},
         {"MinimumValue", 0},
         {"MaximumValue", 10}},
        {{"Type", "PSGroupSpecifier"}, {"Title", "More"}},
        {{"Type", "PSChildPaneSpecifier"}, {"Title", "More Settings"}, {"File", "Child"}},
        {{"Type", "PSChildPaneSpecifier"},
         {"Title", "Foreign Pane"},
         {"File", "Child"},
         {"ViewControllerClass", "SomeOtherViewController"}},
        {{"Type", "TesmoraOpenURLSpecifier"}, {"Title", "Web Site"}, {"File", "https://tesmora.example/"}},
        {{"Type", "TesmoraOpenURLSpecifier"}, {"Title", "Local File"}, {"File", "file:///etc/passwd"}},
        {{"Type", "TesmoraMailSpecifier"},
         {"Title", "Write to Us"},
         {"MailSubject", "Hello"},
         {"MailToRecipients", list({"team@tesmora.example"})},
         {"MailBody", "Dear team"}},
        {{"Type", "TesmoraButtonSpecifier"},
         {"Title", "Wrong Class"},
         {"Key", "wrong_class"},
         {"ButtonClass", "Application"},
         {"ButtonAction", "reviewButtonAction"}},
        {{"Type", "TesmoraButtonSpecifier"},
         {"Title", "Wrong Action"},
         {"Key", "wrong_action"},
         {"ButtonClass", "SettingsViewController"},
         {"ButtonAction", "dismiss"}},
        {{"Type", "PSSomethingElse"}, {"Title", "Odd Row"}},
    };
}

// Each test gets a bundle folder under its own data directory holding the "Rows" and "Child"
// schemas, plus a recording navigator. The navigator counts review, page and login requests, so
// button rows can be checked without leaving the application.
class SettingsScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The tracker is started before any screen exists, so the screen's page and button events
        // land in recordedHits, which several tests read back.
        platform::AnalyticsTracker::shared().startTracker("UA-test", 0);
        // The bundle sits under data.path(), so each test writes its schemas into a folder that no
        // other test shares.
        bundle = data.path() / "Bundle";
        writeSchema(bundle, "Rows.plist", everyKindOfRow());
        // The child schema has a single switch with no DefaultValue, so it reads "Child Switch
        // (off)" when a screen is pointed at it.
        writeSchema(bundle, "Child.plist",
                    {{{"Type", "PSToggleSwitchSpecifier"}, {"Title", "Child Switch"}, {"Key", "child_switch"}}});
    }

    // Points a new screen at the test bundle and a schema name given without its ".plist". All
    // screens made in one test share the same navigator, so its request counts add up over the
    // whole test.
    std::shared_ptr<SettingsViewController> make(const std::string& file = "Rows") {
        auto screen = std::make_shared<SettingsViewController>(navigator);
        screen->setBundlePath(bundle);
        screen->setFile(file);
        return screen;
    }
    // The main settings of the application's own schemas.
    std::shared_ptr<SettingsViewController> makeMain() { return std::make_shared<SettingsViewController>(navigator); }

    // The texts of the rows in order.
    static std::vector<std::string> rowTexts(SettingsViewController& screen) {
        // The rows of every section are read in order through cellForRowAtIndexPath, so the result
        // is one flat list with no section breaks; for everyKindOfRow it has fifteen entries.
        std::vector<std::string> out;
        auto t = screen.tableView();
        for (int s = 0; s < t->numberOfSections(); ++s)
            for (int r = 0; r < t->numberOfRowsInSection(s); ++r)
                out.push_back(t->cellForRowAtIndexPath({s, r})->rowText());
        return out;
    }
    // The values the defaults file holds now (what reached the disk).
    std::map<std::string, Value> onDisk() const {
        // Opens defaults.json afresh instead of asking the standard defaults, so a value appears
        // here only once the screen has written it out to the file.
        UserDefaults file(data.path() / "defaults.json");
        return file.persistentValues();
    }
    std::string alertText() const {
        // Gives an empty string when there is no window or no alert on show; otherwise it joins
        // title and message with " / ", the form the tests' expected alert strings use.
        auto alert = window ? window->visibleAlert() : nullptr;
        return alert ? alert->title() + " / " + alert->message() : std::string();
    }

    std::filesystem::path bundle;
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
};

TEST_F(SettingsScreenTest, EveryKindOfRowShowsItsValue) {
    // "interval" is stored as the text "3" while the list's Values are the numbers 1, 2, 3. The
    // expected "Interval: 12 Weeks" shows that the text still finds the third title.
    UserDefaults::standard().setObject("interval", Value("3"));  // a number written as text
    // 2.5 is shown as "Slider 2.50 (0.00–10.00)": the value and the MinimumValue 0 and
    // MaximumValue 10 bounds are all printed with two decimals.
    UserDefaults::standard().setObject("volume", Value(2.5));
    auto screen = make();
    showInNavigation(screen);
    EXPECT_EQ(screen->title(), "Settings");
    // Plain Switch defaults to true and shows ON, while Word Switch's default "NO" shows off. Name
    // shows its default in braces and PIN, which has no default, shows empty braces.
    EXPECT_EQ(rowTexts(*screen),
              (std::vector<std::string>{"Plain Switch (ON)", "Word Switch (off)", "Interval: 12 Weeks", "Version: 1.2",
                                        "Name: {Anon}", "PIN: {}", "Volume: Slider 2.50 (0.00–10.00)", "More Settings",
                                        "Foreign Pane", "Web Site", "Local File", "Write to Us", "Wrong Class",
                                        "Wrong Action", "Odd Row"}));
    // The rendered screen carries each group title as a section heading, the group footer in
    // parentheses, and a ">" mark after the value-list row.
    const std::string shown = driver.render();
    EXPECT_NE(shown.find("Section \"Switches\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("(Both kinds of switch.)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Interval: 12 Weeks >"), std::string::npos) << shown;

    // The text fields take their entry's keyboard.
    auto name = std::dynamic_pointer_cast<SettingsTextFieldCell>(screen->tableView()->cellForRowAtIndexPath({1, 2}));
    // PIN is both secure and given a number pad from its entry. Name gets the Words and No traits
    // from its entry, and a Done return key that its entry does not name.
    auto pin = std::dynamic_pointer_cast<SettingsTextFieldCell>(screen->tableView()->cellForRowAtIndexPath({1, 3}));
    ASSERT_TRUE(name && pin);
    EXPECT_EQ(name->textField()->traits().autocapitalizationType, ui::AutocapitalizationType::Words);
    EXPECT_EQ(name->textField()->traits().autocorrectionType, ui::AutocorrectionType::No);
    EXPECT_EQ(name->textField()->traits().returnKeyType, ui::ReturnKeyType::Done);
    EXPECT_TRUE(pin->textField()->isSecureTextEntry());
    EXPECT_EQ(pin->textField()->traits().keyboardType, ui::KeyboardType::NumberPad);

    // Switches and title values are not selectable; the screen is tracked.
    EXPECT_TRUE(screen->tableView()->userTapRow({1, 1}));
    EXPECT_TRUE(screen->tableView()->userTapRow({0, 0}));
    settle();
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(screen->navigationController()->topViewController(), screen);
    const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
    ASSERT_FALSE(hits.empty());
    // The fixture is a phone, so the last hit is "Settings - iPhone"; the tablet fixture expects
    // "Settings - iPad" instead.
    EXPECT_EQ(hits.back().action, "Settings - iPhone");
}

TEST_F(SettingsScreenTest, SwitchesStoreTheirOwnValuesOrBooleansAndAnnounceEachChange) {
    auto screen = make();
    showInNavigation(screen);
    // The recorder starts listening only here, so changes made while the screen was being built
    // are not counted.
    SettingChanges changes;
    // Word Switch stores its TrueValue text "YES" rather than a boolean, whereas Plain Switch,
    // which has no TrueValue or FalseValue, stores the boolean false.
    ASSERT_TRUE(driver.setSwitch("Word Switch", true));
    ASSERT_TRUE(driver.setSwitch("Plain Switch", false));
    EXPECT_EQ(onDisk().at("word_switch"), Value("YES"));
    EXPECT_EQ(onDisk().at("plain_switch"), Value(false));
    // Each change posts one notification whose object is the key and whose userInfo holds only
    // that key and its new value.
    ASSERT_EQ(changes.posted.size(), 2u);
    EXPECT_EQ(changes.posted[0].key, "word_switch");
    EXPECT_EQ(changes.posted[0].userInfo, (std::map<std::string, Value>{{"word_switch", Value("YES")}}));
    EXPECT_EQ(changes.posted[1].userInfo, (std::map<std::string, Value>{{"plain_switch", Value(false)}}));
    // Turning Word Switch off stores its FalseValue "NO", so the word values are used in both
    // directions.
    ASSERT_TRUE(driver.setSwitch("Word Switch", false));
    EXPECT_EQ(onDisk().at("word_switch"), Value("NO"));
}

TEST_F(SettingsScreenTest, AValueListMarksTheCurrentTitleAndStoresTheChosenValue) {
    UserDefaults::standard().setObject("interval", Value("3"));
    auto screen = make();
    auto nav = showInNavigation(screen);
    SettingChanges changes;
    // Tapping the value-list row pushes a list screen titled with the row's Title.
    ASSERT_TRUE(driver.tap("Interval"));
    settle();
    auto list = std::dynamic_pointer_cast<SettingsValueListViewController>(nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "Interval");
    // The check mark starts on "12 Weeks", matched from the stored text "3".
    EXPECT_NE(driver.render().find("12 Weeks ✓"), std::string::npos) << driver.render();

    // "8 Weeks" is the second title, so the value stored is the second of Values, the number 2,
    // which replaces the text "3".
    ASSERT_TRUE(driver.tap("8 Weeks"));
    settle();
    // The list's own value (a number), at once on disk, announced; the mark moves.
    EXPECT_EQ(onDisk().at("interval"), Value(2));
    ASSERT_EQ(changes.posted.size(), 1u);
    EXPECT_EQ(changes.posted[0].userInfo, (std::map<std::string, Value>{{"interval", Value(2)}}));
    const std::string listed = driver.render();
    EXPECT_NE(listed.find("8 Weeks ✓"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("12 Weeks ✓"), std::string::npos) << listed;

    // After going back, the row reads "8 Weeks", and the screen has neither an open row nor a
    // selection left over.
    ASSERT_TRUE(driver.goBack());
    settle();
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_NE(driver.render().find("Interval: 8 Weeks >"), std::string::npos) << driver.render();
    EXPECT_FALSE(screen->openRow());
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());

    // The value list is made once.
    ASSERT_TRUE(driver.tap("Interval"));
    settle();
    EXPECT_EQ(nav->topViewController(), screen->valueListScreen());
    EXPECT_EQ(list, screen->valueListScreen());
}

TEST_F(SettingsScreenTest, TextFieldsStoreEveryEditAndSlidersTheirValue) {
    auto screen = make();
    showInNavigation(screen);
    SettingChanges changes;
    // Selecting the Name row gives its field the focus and makes it the screen's editedField.
    ASSERT_TRUE(driver.selectRow("Name"));
    settle();
    auto field = screen->editedField();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isFirstResponder());
    // Four backspaces over "Anon" and two typed letters make six edits, and each one is written
    // and posted, hence the count of 6.
    ASSERT_TRUE(driver.deleteBackward(4));
    ASSERT_TRUE(driver.typeText("Bo"));
    EXPECT_EQ(onDisk().at("name"), Value("Bo"));
    ASSERT_EQ(changes.posted.size(), 6u);  // each edit
    EXPECT_EQ(changes.posted.back().userInfo, (std::map<std::string, Value>{{"name", Value("Bo")}}));
    // Return ends the editing, so the field loses the focus and editedField is cleared.
    ASSERT_TRUE(driver.pressReturn());
    settle();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(screen->editedField());

    // The slider stores its value as a number, here 7.5.
    ASSERT_TRUE(driver.setSlider("Volume", 7.5));
    EXPECT_EQ(onDisk().at("volume"), Value(7.5));
    EXPECT_EQ(changes.posted.back().userInfo, (std::map<std::string, Value>{{"volume", Value(7.5)}}));
}

TEST_F(SettingsScreenTest, AChildPanePushesASettingsScreenSharingTheStore) {
    auto screen = make();
    auto nav = showInNavigation(screen);
    // The child pane pushes another settings screen. Its title comes from the row and its file
    // from the entry's "File", it has no Done button, and it shares the parent's store object.
    ASSERT_TRUE(driver.tap("More Settings"));
    settle();
    auto child = std::dynamic_pointer_cast<SettingsViewController>(nav->topViewController());
    ASSERT_TRUE(child);
    EXPECT_EQ(child, screen->childScreen());
    EXPECT_EQ(child->title(), "More Settings");
    EXPECT_EQ(child->file(), "Child");
    EXPECT_FALSE(child->showDoneButton());
    EXPECT_EQ(child->settingsStore(), screen->settingsStore());
    // A switch on the child screen writes to the same defaults file as the parent.
    ASSERT_TRUE(driver.setSwitch("Child Switch", true));
    EXPECT_EQ(onDisk().at("child_switch"), Value(true));
    ASSERT_TRUE(driver.goBack());
    settle();
    ASSERT_TRUE(driver.tap("More Settings"));
    settle();
    // Tapping the pane a second time reuses the child kept in childScreen instead of making a new
    // one.
    EXPECT_EQ(nav->topViewController(), child);  // made once
    ASSERT_TRUE(driver.goBack());
    settle();

    // A pane that names a screen of its own other than the settings screen shows nothing.
    ASSERT_TRUE(driver.tap("Foreign Pane"));
    settle();
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
}

TEST_F(SettingsScreenTest, ButtonRowsRunTheOperationsOfTheFixedTableOnly) {
    // The table answers only the screen's own operations, by their exact names.
    EXPECT_EQ(SettingsViewController::buttonActionNamed("SettingsViewController", "reviewButtonAction"),
              &SettingsViewController::reviewButtonAction);
    EXPECT_EQ(SettingsViewController::buttonActionNamed("SettingsViewController", "goTwitterButtonAction"),
              &SettingsViewController::goTwitterButtonAction);
    for (const auto& [cls, action] :
         std::vector<std::pair<std::string, std::string>>{{"SettingsViewController", "reviewButtonAction:key:"},
                                                          {"SettingsViewController", "dismiss"},
                                                          {"SettingsViewController", "setFile"},
                                                          {"Application", "reviewButtonAction"},
                                                          {"", ""}})
        EXPECT_EQ(SettingsViewController::buttonActionNamed(cls, action), nullptr) << cls << " " << action;

    // Rows naming anything else do nothing.
    auto screen = make();
    showInNavigation(screen);
    // The wrong class, the wrong action and the unknown row type all do nothing: no alert appears
    // and the navigator counts no request.
    for (const char* row : {"Wrong Class", "Wrong Action", "Odd Row"}) {
        ASSERT_TRUE(driver.selectRow(row));
        settle();
        EXPECT_EQ(alertText(), "") << row;
    }
    EXPECT_EQ(navigator->reviewRequests + navigator->facebookPageRequests + navigator->twitterProfileRequests, 0);
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
}

TEST_F(SettingsScreenTest, TheApplicationsButtonsReviewOpenPagesAndClearLogins) {
    // The application's own schemas hold the rows "Review Tesmora", the page rows and the
    // clear-login rows.
    auto screen = makeMain();
    showInNavigation(screen);

    ASSERT_TRUE(driver.selectRow("Review Tesmora"));
    settle();
    EXPECT_EQ(navigator->reviewRequests, 1);
    const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
    // The review tap is tracked under the category "Application" with an empty label and a value
    // of 0.
    auto review =
        std::find_if(hits.begin(), hits.end(), [](const auto& h) { return h.action == "Review button tapped"; });
    ASSERT_NE(review, hits.end());
    EXPECT_EQ(review->category, "Application");
    EXPECT_EQ(review->label, "");
    EXPECT_EQ(review->value, 0);
    ASSERT_TRUE(driver.selectRow("Tesmora on Facebook"));
    ASSERT_TRUE(driver.selectRow("Tesmora on Twitter"));
    settle();
    EXPECT_EQ(navigator->facebookPageRequests, 1);
    EXPECT_EQ(navigator->twitterProfileRequests, 1);

    struct Case {
        const char* row;
        SavedLogin login;
        const char* notSetUp;
        const char* cleared;
    };
    // For each clear-login row, a first tap with no login set up shows the error alert and clears
    // nothing. A second tap with that login set up clears exactly that login and shows the
    // confirmation.
    const Case cases[] = {
        {"Clear Twitter Login", SavedLogin::Twitter, "Error / The Twitter service is not set up.",
         "Authentication Cleared / Twitter username and authentication information has been cleared. You will need "
         "to authenticate again when you first use Twitter."},
        {"Clear Facebook Login", SavedLogin::Facebook, "Error / The Facebook service is not set up.",
         "Authentication Cleared / Facebook username and authentication information has been cleared. You will "
         "need to authenticate again when you first use Facebook."},
    };
    for (const auto& c : cases) {
        // Both lists are emptied so that each case starts with no login set up and sees only its
        // own clearing.
        navigator->setUpLogins.clear();
        navigator->clearedLogins.clear();
        ASSERT_TRUE(driver.selectRow(c.row));
        settle();
        EXPECT_EQ(alertText(), c.notSetUp);
        EXPECT_TRUE(navigator->clearedLogins.empty());
        ASSERT_TRUE(driver.dismissAlert("OK"));
        navigator->setUpLogins = {c.login};
        ASSERT_TRUE(driver.selectRow(c.row));
        settle();
        EXPECT_EQ(alertText(), c.cleared);
        EXPECT_EQ(navigator->clearedLogins, std::vector<SavedLogin>{c.login});
        ASSERT_TRUE(driver.dismissAlert("OK"));
    }
}

TEST_F(SettingsScreenTest, OpenAddressRowsOpenOnlyWebAndMailAddresses) {
    auto screen = make();
    showInNavigation(screen);
    ASSERT_TRUE(driver.selectRow("Web Site"));
    ASSERT_TRUE(driver.selectRow("Local File"));
    settle();
    // Of the two open-address rows, only the https one is opened; the file-scheme row leaves
    // openedURLs untouched.
    EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{"https://tesmora.example/"});
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
}

TEST_F(SettingsScreenTest, MailRowsComposeTheirMessageOrSayMailIsNotConfigured) {
    auto screen = make();
    showInNavigation(screen);
    // Sending is turned off only for this one tap and turned back on right after, so the next tap
    // reaches the composer.
    ui::MailComposeViewController::setCanSendMail(false);
    ASSERT_TRUE(driver.selectRow("Write to Us"));
    settle();
    ui::MailComposeViewController::setCanSendMail(true);
    EXPECT_EQ(alertText(),
              "Mail not configured / This device is not configured for sending Email. Please configure "
              "the Mail settings in the Settings app.");
    ASSERT_TRUE(driver.dismissAlert("OK"));

    ASSERT_TRUE(driver.selectRow("Write to Us"));
    settle();
    // The composer is shown modally, filled from the row's MailSubject, MailToRecipients and
    // MailBody entries.
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(screen->modalViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->subject(), "Hello");
    EXPECT_EQ(composer->toRecipients(), std::vector<std::string>{"team@tesmora.example"});
    EXPECT_EQ(composer->messageBody(), "Dear team");
    // Sending dismisses the composer, so no modal screen is left.
    ASSERT_TRUE(composer->userSend());
    settle();
    EXPECT_FALSE(screen->modalViewController());
}

TEST_F(SettingsScreenTest, TheSchemaFollowsTheSystemVersionUntilAFileIsSet) {
    // Versions below 5 pick "Root-ios4", including the three-part "4.2.1". "10.0" picks "Root", so
    // versions are not compared as plain text, where "10.0" would sort before "5.0".
    for (const auto& [version, schema] : std::vector<std::pair<std::string, std::string>>{
             {"4.3", "Root-ios4"}, {"4.2.1", "Root-ios4"}, {"5.0", "Root"}, {"10.0", "Root"}}) {
        auto device = platform::DeviceProfile::phone();
        device.systemVersion = version;
        platform::DeviceProfile::setCurrent(device);
        EXPECT_EQ(makeMain()->file(), schema) << version;
    }

    // Setting the file again drops the schema read so far.
    auto screen = make();
    showInNavigation(screen);
    EXPECT_EQ(screen->settingsReader()->file(), "Rows");
    // setFile on a screen already shown drops the schema it had read, so after reloadData it lists
    // only Child's single switch.
    screen->setFile("Child");
    screen->tableView()->reloadData();
    EXPECT_EQ(rowTexts(*screen), std::vector<std::string>{"Child Switch (off)"});
}

// A store that holds its values until it is written out, to see when that happens.
class HeldStore : public SettingsStore {
public:
    // Reads a held value first and falls back to the underlying store for keys not yet written
    // out.
    std::optional<Value> objectForKey(const std::string& key) const override {
        auto it = held.find(key);
        return it != held.end() ? std::optional<Value>(it->second) : SettingsStore::objectForKey(key);
    }
    // Writes stay in held until synchronize, so the defaults file does not see them yet.
    void setObject(const std::string& key, Value value) override { held[key] = std::move(value); }
    // Moves every held value into the underlying store, empties held and counts the call. An empty
    // held therefore shows that a synchronize happened.
    bool synchronize() override {
        for (auto& [k, v] : held) SettingsStore::setObject(k, v);
        held.clear();
        ++synchronizations;
        return SettingsStore::synchronize();
    }
    std::map<std::string, Value> held;
    int synchronizations = 0;
};

class DoneRecorder : public SettingsViewControllerDelegate {
public:
    void settingsViewControllerDidEnd(SettingsViewController& sender) override {
        ++ends;
        // heldAtEnd stays at 99 when the store is not a HeldStore, so that value means "not seen".
        if (auto store = std::dynamic_pointer_cast<HeldStore>(sender.settingsStore())) heldAtEnd = store->held.size();
        auto nav = sender.navigationController();
        // Records whether the navigation controller still has a delegate at the moment the
        // settings end.
        stillStackDelegate = nav && nav->delegate() != nullptr;
    }
    int ends = 0;
    std::size_t heldAtEnd = 99;
    bool stillStackDelegate = true;
};

TEST_F(SettingsScreenTest, DoneWritesTheValuesAndEndsEditingBeforeTheDelegateIsTold) {
    auto screen = make();
    auto store = std::make_shared<HeldStore>();
    auto recorder = std::make_shared<DoneRecorder>();
    screen->setSettingsStore(store);
    screen->setDelegate(recorder);
    screen->setShowDoneButton(true);
    auto nav = showInNavigation(screen);
    EXPECT_EQ(nav->delegate() != nullptr, true);
    ASSERT_TRUE(driver.selectRow("Name"));
    // Typing "!" after the default "Anon" gives "Anon!", which sits in the held store and is not
    // yet on disk.
    ASSERT_TRUE(driver.typeText("!"));
    ASSERT_TRUE(screen->editedField());
    ASSERT_FALSE(store->held.empty());

    // Done writes the held values before telling the delegate, has already removed the stack
    // delegate by then, and ends the editing.
    ASSERT_TRUE(driver.tap("Done"));
    settle();
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(recorder->heldAtEnd, 0u);  // written before the delegate heard of it
    EXPECT_FALSE(recorder->stillStackDelegate);
    EXPECT_FALSE(screen->editedField());
    EXPECT_EQ(onDisk().at("name"), Value("Anon!"));
    // The screen does not close itself.
    EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(SettingsScreenTest, AnotherKindOfScreenOnTheStackEndsTheSettings) {
    auto screen = make();
    auto recorder = std::make_shared<DoneRecorder>();
    screen->setDelegate(recorder);
    auto nav = showInNavigation(screen);
    ASSERT_TRUE(driver.tap("Interval"));
    // Pushing the value list and then the child pane, both its own screens, does not end the
    // settings.
    settle();
    ASSERT_TRUE(driver.goBack());
    settle();
    ASSERT_TRUE(driver.tap("More Settings"));
    settle();
    ASSERT_TRUE(driver.goBack());
    settle();
    EXPECT_EQ(recorder->ends, 0);
    // Pushing a screen of another kind ends the settings, and the delegate hears of it exactly
    // once.
    nav->pushViewController(std::make_shared<RecordedScreen>("Other", "Other"), true);
    settle();
    EXPECT_EQ(recorder->ends, 1);
}

TEST_F(SettingsScreenTest, LeavingTheSettingsRebuildsTheStoreOnlyWhenTheCloudSwitchChanged) {
    int reinits = 0;
    // Counts every kReinitManagedObjectContext notification, which is posted when the store is
    // rebuilt.
    platform::NotificationCenter::defaultCenter().addObserver(&reinits, kReinitManagedObjectContext, nullptr,
                                                              [&](const platform::Notification&) { ++reinits; });
    ASSERT_TRUE(navigator->store.managedObjectContext());
    auto screen = makeMain();
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers(
        {ui::NavigationController::withRoot(screen), std::make_shared<RecordedScreen>("Other", "Other")});
    show(tabs);
    // Leaving means selecting tab 1 and returning to tab 0, with a settle after each switch.
    auto leaveAndComeBack = [&] {
        ASSERT_TRUE(tabs->userSelectTab(1));
        settle();
        ASSERT_TRUE(tabs->userSelectTab(0));
        settle();
    };

    leaveAndComeBack();
    EXPECT_EQ(reinits, 0);
    EXPECT_FALSE(navigator->store.isICloudEnabled());

    // Turning the cloud switch on rebuilds nothing by itself. The first leave rebuilds once, and a
    // second leave with no change does not rebuild again.
    ASSERT_TRUE(driver.setSwitch("Cloud Synchronisation", true));
    EXPECT_EQ(reinits, 0);  // not before the screen goes
    leaveAndComeBack();
    EXPECT_EQ(reinits, 1);
    EXPECT_TRUE(navigator->store.isICloudEnabled());
    leaveAndComeBack();
    EXPECT_EQ(reinits, 1);

    // Turning the switch back off and leaving rebuilds a second time, and the cloud is off again.
    ASSERT_TRUE(driver.setSwitch("Cloud Synchronisation", false));
    leaveAndComeBack();
    EXPECT_EQ(reinits, 2);
    EXPECT_FALSE(navigator->store.isICloudEnabled());
    platform::NotificationCenter::defaultCenter().removeObserver(&reinits);
}

TEST_F(SettingsScreenTest, ThePhoneMakesRoomForTheKeyboardAndScrollsBackAfterwards) {
    auto screen = make();
    showInNavigation(screen);
    auto table = screen->tableView();
    // On the phone the table fills 320 by 367 points.
    EXPECT_EQ(table->frame(), platform::Rect(0, 0, 320, 367));
    ASSERT_EQ(table->contentOffset().y, 0);
    ASSERT_TRUE(driver.selectRow("Name"));
    settle();
    // The keyboard (216) covers all but the 49 points below the table; the edited row moves to
    // the middle of what is left and keeps its field editing.
    EXPECT_EQ(table->frame().height(), 367 - (216 - 49));
    ASSERT_TRUE(screen->editedField());
    EXPECT_TRUE(screen->editedField()->isFirstResponder());
    const platform::Rect row = table->rectForRowAtIndexPath({1, 2});
    // The offset puts the Name row's middle at the middle of the 200-point frame, which is its
    // midY minus 100.
    EXPECT_EQ(table->contentOffset().y, row.midY() - table->frame().height() / 2);

    // Hidden: the whole view again, and the first row seen before the editing back at the top.
    ASSERT_TRUE(driver.dismissKeyboard());
    // Hiding the keyboard restores the full frame at once, while the scroll back to the first
    // row's top comes 0.5 seconds later.
    EXPECT_EQ(table->frame(), screen->view()->bounds());
    advance(0.5);
    EXPECT_EQ(table->contentOffset().y, table->rectForRowAtIndexPath({0, 0}).minY());
}

TEST_F(SettingsScreenTest, ComingBackToTheForegroundReloadsHalfASecondLaterAndLeavingWritesTheValues) {
    auto screen = make();
    auto store = std::make_shared<HeldStore>();
    screen->setSettingsStore(store);
    showInNavigation(screen);
    // The version is changed in the standard defaults after the screen is shown, so only a reload
    // can show it.
    UserDefaults::standard().setObject("version", Value("2.0"));
    platform::NotificationCenter::defaultCenter().postNotification(
        platform::kApplicationWillEnterForegroundNotification);
    // At 0.4 seconds after the foreground notification the old "1.2" still shows; by 0.5 seconds
    // the row reads "2.0".
    advance(0.4);
    EXPECT_EQ(screen->tableView()->cellForRowAtIndexPath({1, 1})->rowText(), "Version: 1.2");
    advance(0.1);
    EXPECT_EQ(screen->tableView()->cellForRowAtIndexPath({1, 1})->rowText(), "Version: 2.0");

    // Going to the background and terminating each cause exactly one synchronize of the held
    // store.
    for (const char* name :
         {platform::kApplicationDidEnterBackgroundNotification, platform::kApplicationWillTerminateNotification}) {
        const int before = store->synchronizations;
        platform::NotificationCenter::defaultCenter().postNotification(name);
        EXPECT_EQ(store->synchronizations, before + 1) << name;
    }
}

TEST_F(SettingsScreenTest, TheQRCodeSettingsPopOverFitsItsRows) {
    auto screen = makeMain();
    // "Qrcode" is one of the application's own schemas, read by the main screen.
    screen->setFile("Qrcode");
    // Two titled sections (a line of 20 and 15 around it), four rows (44 each), the first
    // section's gap (10) and the second one's footer (30), plus 39.
    EXPECT_EQ(screen->tesmoraContentSizeForViewInPopover(),
              (platform::Size{320, 35 + 3 * 44 + 10 + 35 + 44 + 30 + 39}));
    // A longer section title takes another line.
    writeSchema(
        bundle, "Long.plist",
        {{{"Type", "PSGroupSpecifier"}, {"Title", "A section title long enough to take two lines in the pop-over"}},
         {{"Type", "PSTitleValueSpecifier"}, {"Title", "Row"}, {"Key", "row"}}});
    auto longer = make("Long");
    // The two-line title costs 2·20 + 15 = 55, so 55 + 44 + 10 + 39 = 148.
    EXPECT_EQ(longer->tesmoraContentSizeForViewInPopover().height, 2 * 20 + 15 + 44 + 10 + 39);
}

class TabletSettingsScreenTest : public SettingsScreenTest {
protected:
    // Runs every check below on a tablet device instead of the phone.
    bool tablet() const override { return true; }
};

TEST_F(TabletSettingsScreenTest, TheTabletKeepsItsBarTintAndHasNoKeyboardHandling) {
    auto screen = make();
    auto nav = showInNavigation(screen);
    EXPECT_TRUE(screen->isIPad());
    // The tablet's bar has no tint set, and editing Name leaves the table frame at the full view
    // bounds.
    EXPECT_FALSE(nav->navigationBar()->tintColor());
    auto table = screen->tableView();
    EXPECT_EQ(table->frame(), screen->view()->bounds());
    ASSERT_TRUE(driver.selectRow("Name"));
    settle();
    EXPECT_EQ(table->frame(), screen->view()->bounds());
    const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.back().action, "Settings - iPad");
}

TEST_F(SettingsScreenTest, ThePhoneBarTakesTheApplicationsTint) {
    auto nav = showInNavigation(make());
    ASSERT_TRUE(nav->navigationBar()->tintColor());
    // The phone's bar carries the application's tint color, given as these red, green, blue and
    // alpha parts.
    EXPECT_EQ(*nav->navigationBar()->tintColor(), (platform::Color{0.0588, 0.2235, 0.3725, 1.0}));
}

}  // namespace
}  // namespace tesmora::test
