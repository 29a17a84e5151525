/*
 * Each Navigator call appends what it was asked to a public vector. Where the application would
 * show a screen, it makes a RecordedScreen named for it: results are pushed on the asking screen's
 * navigation controller, the browser and generator are presented modally on it, and other screens
 * are returned for the caller to show. stored and history read the CodeStore back through a fetch
 * on the code entity, sorted by time.
 */
#include "tests/support/screens/RecordingNavigator.h"

#include <algorithm>

#include "core/Code.h"
#include "platform/data/FetchRequest.h"
#include "platform/ui/Containers.h"

namespace tesmora::test {

std::shared_ptr<platform::ui::ViewController> RecordingNavigator::showParseResult(PresentingScreen& from,
                                                                                  const ParseResult& result,
                                                                                  const DetailOptions& options) {
    auto screen = std::make_shared<RecordedScreen>("RecordedResultScreen", kindLabelOf(result));
    // The request is recorded even when nothing can be pushed, so a test sees it either way.
    results.push_back({rawTextOf(result), kindLabelOf(result), options, screen});
    auto controller = from.presentingViewController();
    auto nav = controller ? controller->navigationController() : nullptr;
    // With no navigation controller above the asking screen there is nowhere to push, and the
    // caller gets null.
    if (!nav) return nullptr;
    nav->pushViewController(screen, true);
    return screen;
}

void RecordingNavigator::showBrowser(PresentingScreen& from, const BrowserRequest& request) {
    browsers.push_back(request);
    // Presented only when the asking screen has a view controller; the request is kept regardless.
    if (auto controller = from.presentingViewController())
        controller->presentModalViewController(std::make_shared<RecordedScreen>("RecordedBrowser", "Browser"), true);
}

void RecordingNavigator::showGenerator(PresentingScreen& from, const std::string& code) {
    generators.push_back(code);
    if (auto controller = from.presentingViewController())
        controller->presentModalViewController(std::make_shared<RecordedScreen>("RecordedGenerator", "QR Code"), true);
}

std::shared_ptr<platform::ui::ViewController> RecordingNavigator::qrCodeSettingsScreen(bool showDoneButton,
                                                                                       std::function<void()> didEnd) {
    auto screen = std::make_shared<RecordedScreen>("RecordedQRCodeSettings", "QR Code Settings");
    // didEnd is kept so a test can call it as the screen's Done would.
    settingsScreens.push_back({showDoneButton, std::move(didEnd), screen});
    return screen;
}

std::shared_ptr<platform::ui::ViewController> RecordingNavigator::colorChoiceScreen(ColorChoiceRequest request) {
    auto screen = std::make_shared<RecordedScreen>("RecordedColorChoice", "Colors");
    colorScreens.push_back({std::move(request), screen});
    return screen;
}

std::shared_ptr<platform::ui::ViewController> RecordingNavigator::settingsScreen() {
    auto screen = std::make_shared<RecordedScreen>("RecordedSettings", "Settings");
    settingsPopoverScreens.push_back(screen);
    return screen;
}

std::shared_ptr<platform::ui::ViewController> RecordingNavigator::infoScreen(std::weak_ptr<InfoScreenHost> host) {
    infoScreenHosts.push_back(host);
    return std::make_shared<RecordedScreen>("RecordedInfo", "Info");
}

bool RecordingNavigator::clearSavedLogin(SavedLogin login) {
    // A login not listed in setUpLogins is refused and not recorded as cleared.
    if (std::find(setUpLogins.begin(), setUpLogins.end(), login) == setUpLogins.end()) return false;
    clearedLogins.push_back(login);
    return true;
}

std::shared_ptr<platform::ui::ViewController> RecordingNavigator::sharingComposer(
    SharingService service, const std::string& text, const std::shared_ptr<platform::Image>& picture, bool iPad) {
    std::shared_ptr<RecordedScreen> screen;
    if (std::find(setUpComposers.begin(), setUpComposers.end(), service) != setUpComposers.end())
        screen = std::make_shared<RecordedScreen>("RecordedComposer",
                                                  service == SharingService::Facebook ? "facebook" : "Twitter");
    composers.push_back({service, text, picture, iPad, screen});
    return screen;
}

void RecordingNavigator::showStoredCodeOnMainScreen(const std::shared_ptr<Code>& code) {
    // A null code is ignored; a code without raw data is recorded as an empty string.
    if (code) mainScreenCodes.push_back(code->rawData().value_or(""));
}

void RecordingNavigator::switchToHistoryTab() {
    ++historyTabSwitches;
}

std::vector<RecordingNavigator::StoredCode> RecordingNavigator::stored() {
    platform::data::FetchRequest r(Code::kEntityName);
    // Ascending by time, which gives the oldest code first.
    r.sortDescriptors = {{"time", true}};
    std::vector<StoredCode> out;
    // A failed fetch falls back to an empty list, so the result is empty rather than an error.
    for (auto& o : store.managedObjectContext()->executeFetchRequest(r).valueOr(
             std::vector<std::shared_ptr<platform::data::ManagedObject>>{})) {
        auto code = Code::from(o);
        out.push_back({code->rawData().value_or(""), code->codeType().value_or(""), code->summary().value_or(""),
                       code->scanned().value_or(false)});
    }
    return out;
}

std::vector<std::string> RecordingNavigator::history() {
    platform::data::FetchRequest r(Code::kEntityName);
    // Descending by time, newest first.
    r.sortDescriptors = {{"time", false}};
    std::vector<std::string> out;
    for (auto& o : store.managedObjectContext()->executeFetchRequest(r).valueOr(
             std::vector<std::shared_ptr<platform::data::ManagedObject>>{}))
        out.push_back(Code::from(o)->rawData().value_or(""));
    return out;
}

}  // namespace tesmora::test
