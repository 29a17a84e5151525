#pragma once
// The tablet's Create pane: the list of kinds in the left area of the tablet's main screen. It
// previews nothing itself: the editors and the new-contact stack open as form sheets that its
// delegate (the main screen) presents, the address-book picker and the month calendar open in
// pop-overs pointing left at the row that asked for them, the source sheets point at the same
// rows, and every finished payload goes to the delegate, which parses, stores and draws it.
//
// A turn of the tablet closes the open pop-over and source sheet for its duration (the sheet
// with the temporary close index 10) and shows both again at the same place; a tap outside a
// pop-over closes it for good.
#include <memory>
#include <string>

#include "creation/CreateDetailViewController.h"
#include "creation/CreateViewController.h"
#include "platform/foundation/Geometry.h"

namespace platform::ui {
class PopoverController;
}

namespace tesmora {

// What the Create pane asks of the screen that hosts it.
class CreateViewDelegate_iPad {
public:
    virtual ~CreateViewDelegate_iPad() = default;
    // A finished payload: the delegate closes the form sheet it presented for the pane (if any),
    // previews the text with the content parser, stores it as a created code and shows it with
    // the generator.
    virtual void createView_iPadCreateCodeWithString(const std::string& text) = 0;
    // The screen the pane's form sheets are presented on and dismissed from.
    virtual std::shared_ptr<platform::ui::ViewController> createViewPresenter() = 0;
};

class CreateViewController_iPad : public CreateViewController, public CreateDetailDelegate {
public:
    // Where the contact row's sheet and pop-over point, and the event row's, in the pane's view.
    static inline const platform::Rect kContactRowRect{45, 120, 1, 1};
    static inline const platform::Rect kEventRowRect{45, 164, 1, 1};
    // The size of the address book's and the month calendar's pop-overs.
    static constexpr platform::Size kPopoverSize = platform::Size{320, 480};

    explicit CreateViewController_iPad(std::shared_ptr<Navigator> navigator);
    ~CreateViewController_iPad() override;

    std::shared_ptr<CreateViewDelegate_iPad> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CreateViewDelegate_iPad>& d) { delegate_ = d; }
    // Where the open source sheet or pop-over points.
    platform::Rect popoverRect() const { return popoverRect_; }

    // --- the editors' and the selection screen's payloads, handed to the delegate
    void createDetailViewPreviewViewRequestedWithString(const std::string& text) override;
    void createContactViewPreviewViewRequestedWithString(const std::string& card) override;

    // A tap outside the pane's pop-over closes and forgets it; the answer is always no.
    bool popoverControllerShouldDismissPopover(platform::ui::PopoverController& popover);

    // Entering the background: the open pop-over and source sheet close for good (the sheet with
    // the temporary index, as the host does) and neither sheet's flag stays behind.
    void closeSourcesForBackground();

    // --- rotation (forwarded by the host): closed before the turn, shown again after it
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override;
    void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;

    std::string className() const override { return "CreateViewController_iPad"; }

protected:
    // The kind's tablet editor, as a form sheet presented by the delegate.
    std::shared_ptr<CreateDetailViewController> openEditor(CodeContentType kind) override;
    // The address book and the month calendar in pop-overs at the row; the new contact in its own
    // navigation stack as a form sheet presented by the delegate.
    void presentSourceScreen(const std::shared_ptr<platform::ui::ViewController>& screen, SourceScreen which) override;
    // At the row, in the pane's view.
    bool presentSourceSheet(const std::shared_ptr<platform::ui::ActionSheet>& sheet, bool contact) override;
    // The event's text goes to the delegate, then the calendar closes.
    void eventTextChosen(const std::string& text) override;
    std::string newContactDoneTitle() const override;
    // The selection screen of a picked person, with "Cancel" and "Create", as a form sheet; the
    // address book closes.
    void showContactSelection(const std::shared_ptr<CreateContactViewController>& selection) override;
    void newPersonCancelled() override;

private:
    class PopoverRelay;

    // Presents a screen as a form sheet on the delegate (with the composers' bar tint when it is a
    // stack of its own).
    void presentFormSheet(const std::shared_ptr<platform::ui::ViewController>& screen);
    void presentPopover(const std::shared_ptr<platform::ui::ViewController>& content, platform::Rect rect);
    // Closes the pane's pop-over (if any) and forgets it.
    void closePopover(bool animated);

    std::weak_ptr<CreateViewDelegate_iPad> delegate_;
    std::shared_ptr<PopoverRelay> popoverRelay_;
    platform::Rect popoverRect_;
};

}  // namespace tesmora
