/*
 * Shows a person's contact rows as a grouped table of switches and turns the chosen rows into a
 * card for the delegate. The controller owns a ContactFieldSelection that answers every table
 * question and stores the switch states. Each cell's switch calls back through a weak reference,
 * and the row is found from the cell's current table position, so reused cells need no per-row
 * bookkeeping. previewTapped assembles the card from the selection and passes it on.
 */
#include "creation/CreateContactViewController.h"

namespace tesmora {

namespace ui = platform::ui;

CreateContactViewCell::CreateContactViewCell()
    : TableViewCell(ui::TableViewCellStyle::Subtitle, kReuseIdentifier), switch_(std::make_shared<ui::Switch>()) {
    // Touching a row does nothing; only the switch reacts.
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

std::shared_ptr<CreateContactViewCell> CreateContactViewCell::make() {
    auto cell = std::make_shared<CreateContactViewCell>();
    // The switch becomes a subview only once the cell is owned (a view refers to its superview
    // through the owner).
    cell->setAccessoryView(cell->switch_);
    return cell;
}

CreateContactViewController::CreateContactViewController()
    : TableViewController(static_cast<int>(ui::TableViewStyle::Grouped)) {}

void CreateContactViewController::setRows(ContactCardRows rows) {
    // A fresh selection starts with full mode off, so the current mode is carried over to the new
    // rows.
    const bool full = selection_.createFull();
    selection_ = ContactFieldSelection(std::move(rows));
    selection_.setCreateFull(full);
    // Before the view loads there is no table to refresh; it reads the rows when it first loads.
    if (isViewLoaded()) tableView()->reloadData();
}

void CreateContactViewController::previewTapped() {
    const std::string card = selection_.assembleCard();
    // If the delegate has gone, the card is built and then dropped.
    if (auto d = delegate()) d->createContactViewPreviewViewRequestedWithString(card);
}

void CreateContactViewController::dismissView() {
    dismissModalViewControllerAnimated(true);
}

void CreateContactViewController::switchAction(ui::Switch& theSwitch) {
    // The row is the table position of the cell that holds the switch.
    std::shared_ptr<ui::View> view = theSwitch.superview();
    while (view && !std::dynamic_pointer_cast<ui::TableViewCell>(view)) view = view->superview();
    const auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(view);
    if (!cell || !isViewLoaded()) return;
    // A cell the table cannot place has no index path, and the change is dropped. An out-of-range
    // position is rejected by setRowEnabled.
    if (const auto ip = tableView()->indexPathForCell(*cell))
        selection_.setRowEnabled(ip->section, ip->row, theSwitch.isOn());
}

int CreateContactViewController::numberOfSectionsInTableView(ui::TableView&) {
    return selection_.numberOfSections();
}

int CreateContactViewController::numberOfRowsInSection(ui::TableView&, int section) {
    return selection_.numberOfRowsInSection(section);
}

std::shared_ptr<ui::TableViewCell> CreateContactViewController::cellForRowAtIndexPath(ui::TableView& t,
                                                                                      const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<CreateContactViewCell>(
        t.dequeueReusableCellWithIdentifier(CreateContactViewCell::kReuseIdentifier));
    if (!cell) {
        cell = CreateContactViewCell::make();
        // Registered once per cell: a reused cell keeps its one action, which finds the row anew.
        std::weak_ptr<CreateContactViewController> weakSelf = sharedAs<CreateContactViewController>();
        cell->theSwitch()->addTarget(
            [weakSelf](ui::Control& sender) {
                auto self = weakSelf.lock();
                auto* theSwitch = dynamic_cast<ui::Switch*>(&sender);
                if (self && theSwitch) self->switchAction(*theSwitch);
            },
            ui::ControlEvent::ValueChanged);
    }
    // A position without a row gets empty labels and a switch that is off.
    const ContactCardRow* row = selection_.rowAt(ip.section, ip.row);
    const std::string header = row ? row->header : std::string();
    const std::string text = row ? row->text : std::string();
    cell->headerLabel()->setText(header);
    cell->valueLabel()->setText(text);
    // Set on every use of a cell, so a recycled cell never shows the previous row's switch state.
    cell->theSwitch()->setOn(row && row->enabled);
    // A header "Phone" with the text "555" is read as "Phone: 555"; an empty value is read as the
    // header alone.
    cell->theSwitch()->setAccessibilityLabel(text.empty() ? header : header + ": " + text);
    return cell;
}

std::optional<ui::IndexPath> CreateContactViewController::willSelectRowAtIndexPath(ui::TableView&,
                                                                                   const ui::IndexPath&) {
    // Returning no index path blocks every selection.
    return std::nullopt;
}

bool CreateContactViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
    // The tablet allows every orientation; the phone allows portrait only.
    return isIPad_ || o == ui::InterfaceOrientation::Portrait;
}

}  // namespace tesmora
