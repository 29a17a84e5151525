#pragma once
// The contact field selection screen: the rows made from an address-book person as a grouped
// table, one section per group with rows, each row with its header, its value and a switch. On
// "Create" / "Preview Content" it assembles the contact card from the rows switched on and hands
// it to its delegate; in full mode (a person just entered) the presenter sends previewTapped at
// once without showing the screen, and every row is taken.
//
// A switch is mapped to its row through the table position of the cell that holds it, so a group
// may have any number of rows.
#include <memory>
#include <optional>
#include <string>

#include "creation/ContactCardRows.h"
#include "creation/ContactFieldSelection.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

// Receives the assembled card.
class CreateContactDelegate {
public:
    virtual ~CreateContactDelegate() = default;
    virtual void createContactViewPreviewViewRequestedWithString(const std::string& card) = 0;
};

// A row of the selection screen: the header above, the value below (the platform's title and
// subtitle labels) and the switch at the right.
class CreateContactViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CreateContactViewCell";
    // A cell with its switch in place (use this, not the constructor alone).
    static std::shared_ptr<CreateContactViewCell> make();
    CreateContactViewCell();

    std::shared_ptr<platform::ui::Label> headerLabel() { return TableViewCell::textLabel(); }
    std::shared_ptr<platform::ui::Label> valueLabel() { return TableViewCell::detailTextLabel(); }
    const std::shared_ptr<platform::ui::Switch>& theSwitch() const { return switch_; }

private:
    std::shared_ptr<platform::ui::Switch> switch_;
};

class CreateContactViewController : public platform::ui::TableViewController {
public:
    // A grouped table.
    CreateContactViewController();

    std::shared_ptr<CreateContactDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CreateContactDelegate>& d) { delegate_ = d; }

    // YES: every interface orientation; NO: portrait only.
    bool isIPad() const { return isIPad_; }
    void setIsIPad(bool v) { isIPad_ = v; }

    // Full mode: the card takes every row, whatever its switch (not the Card Type row).
    bool createFull() const { return selection_.createFull(); }
    void setCreateFull(bool full) { selection_.setCreateFull(full); }

    // The rows to show (set once, before the screen is shown).
    void setRows(ContactCardRows rows);
    const ContactFieldSelection& selection() const { return selection_; }

    // The table section that shows a group; -1 while the group has no rows.
    int sectionOfGroup(ContactCardGroup group) const { return selection_.sectionOfGroup(group); }

    // Assembles the card and hands it to the delegate. The screen does not close itself.
    void previewTapped();
    // Closes the screen, animated (the tablet's "Cancel").
    void dismissView();
    // Stores the new state of a row's switch.
    void switchAction(platform::ui::Switch& theSwitch);

    // --- table
    int numberOfSectionsInTableView(platform::ui::TableView& t) override;
    int numberOfRowsInSection(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                       const platform::ui::IndexPath& ip) override;
    // Rows cannot be selected.
    std::optional<platform::ui::IndexPath> willSelectRowAtIndexPath(platform::ui::TableView& t,
                                                                    const platform::ui::IndexPath& ip) override;

    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override;
    std::string className() const override { return "CreateContactViewController"; }

private:
    std::weak_ptr<CreateContactDelegate> delegate_;
    bool isIPad_ = false;
    ContactFieldSelection selection_;
};

}  // namespace tesmora
