#pragma once
// What the tests of the content editor share: a delegate that records what the editor asks, the
// phone editor set up as the Create tab sets it up (with its "Preview Content" button), and the
// fixture that shows it pushed over the list of kinds.
#include <memory>
#include <string>
#include <vector>

#include "creation/CreateDetailViewController_iPhone.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {

class RecordingDetailDelegate : public CreateDetailDelegate {
public:
    std::vector<std::string> previews;
    std::vector<CodeContentType> recipientRequests;
    int phoneNumberRequests = 0;
    int dismissals = 0;

    void createDetailViewPreviewViewRequestedWithString(const std::string& text) override { previews.push_back(text); }
    void createDetailViewRecipientAddRequestedWithType(CodeContentType type, CreateDetailViewController&) override {
        recipientRequests.push_back(type);
    }
    void createDetailViewPhoneNumberAddRequestedWithController(CreateDetailViewController&) override {
        ++phoneNumberRequests;
    }
    void createDetailViewDismissModalViewController() override { ++dismissals; }
};

// A phone editor of the kind for the delegate, with dates written in UTC.
inline std::shared_ptr<CreateDetailViewController_iPhone> makePhoneEditor(
    CodeContentType kind, const std::shared_ptr<CreateDetailDelegate>& delegate) {
    auto editor = std::make_shared<CreateDetailViewController_iPhone>();
    editor->setDelegate(delegate);
    editor->setCodeType(kind);
    editor->setTimeZone("UTC");
    std::weak_ptr<CreateDetailViewController_iPhone> weak = editor;
    editor->navigationItem()->setRightBarButtonItem(
        platform::ui::BarButtonItem::withTitle("Preview Content", platform::ui::BarButtonItemStyle::Bordered, [weak] {
            if (auto e = weak.lock()) e->previewTapped();
        }));
    return editor;
}

// A navigation stack with the screen at its root, inside a tab bar as the phone's tabs are (so the
// screens have the phone tab's 367 points of height).
inline std::shared_ptr<platform::ui::TabBarController> phoneTab(
    const std::shared_ptr<platform::ui::NavigationController>& nav) {
    auto tabs = std::make_shared<platform::ui::TabBarController>();
    tabs->setViewControllers({nav});
    return tabs;
}

// The phone editor of a kind pushed over a list, as the Create tab shows it.
class PhoneEditorTest : public ScreenTest {
protected:
    std::shared_ptr<CreateDetailViewController_iPhone> open(CodeContentType kind) {
        editor = makePhoneEditor(kind, delegate);
        auto list = std::make_shared<platform::ui::ViewController>();
        list->setTitle("Select Type");
        nav = platform::ui::NavigationController::withRoot(list);
        show(phoneTab(nav));
        nav->pushViewController(editor, true);
        settle();
        return editor;
    }

    std::shared_ptr<RecordingDetailDelegate> delegate = std::make_shared<RecordingDetailDelegate>();
    std::shared_ptr<platform::ui::NavigationController> nav;
    std::shared_ptr<CreateDetailViewController_iPhone> editor;
};

}  // namespace tesmora::test
