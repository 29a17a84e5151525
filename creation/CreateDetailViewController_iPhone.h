#pragma once
// The phone's content editor, on the Create tab's navigation stack: its Preview button is the
// "Preview Content" button the tab puts on it (disabled while the primary entry is empty), the
// date screen is pushed on the same stack, and the address-book pickers are presented by the
// delegate.
#include "creation/CreateDetailViewController.h"

namespace tesmora {

class CreateDetailViewController_iPhone : public CreateDetailViewController {
public:
    CreateDetailViewController_iPhone() = default;

    void viewDidLoad() override;
    // Pushes the date screen with the editor's dates (when it has both).
    void datePickerButtonTapped() override;
    // Ask the delegate for the address-book picker.
    void recipientAdd() override;
    void phoneNumberAdd() override;
    std::string className() const override { return "CreateDetailViewController_iPhone"; }
};

}  // namespace tesmora
