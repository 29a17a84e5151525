#pragma once
// The stand-in for the colour choice screen the generator shows until it is built: it says that it
// is not available yet and answers with the generator's own colours, so the generator's paths run
// as they will.
#include <functional>
#include <memory>
#include <string>

#include "core/Navigator.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

// The colour choice: Cancel, and Done with the colours it was given.
class ColorChoiceStandInViewController : public platform::ui::ViewController {
public:
    explicit ColorChoiceStandInViewController(ColorChoiceRequest request);
    void loadView() override;
    const ColorChoiceRequest& request() const { return request_; }
    std::string className() const override { return "ColorChoiceStandInViewController"; }

private:
    ColorChoiceRequest request_;
};

}  // namespace tesmora
