#pragma once
// Stands in for the phone generator screen: records the code text and shows it, with a "Done"
// button that closes the screen.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

class GeneratorPlaceholderViewController : public platform::ui::ViewController {
public:
    explicit GeneratorPlaceholderViewController(std::string code = {}) : code_(std::move(code)) {}
    const std::string& code() const { return code_; }
    void setCode(std::string c) { code_ = std::move(c); }
    void loadView() override;
    std::string className() const override { return "GeneratorPlaceholderViewController"; }

private:
    std::string code_;
};

}  // namespace tesmora
