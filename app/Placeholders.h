#pragma once
// A plain stand-in screen that shows its title.
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace tesmora {

// A screen that shows its title and nothing else.
class PlaceholderViewController : public platform::ui::ViewController {
public:
    explicit PlaceholderViewController(std::string title);
    void loadView() override;
    std::string className() const override { return "PlaceholderViewController"; }
};

}  // namespace tesmora
