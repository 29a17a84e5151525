#pragma once
// A plain screen that others are shown over: what the navigator and the presenters need of a
// presenting screen, with its modal flag and the decrypted texts it was handed kept for tests.
#include <memory>
#include <string>
#include <vector>

#include "core/Navigator.h"
#include "platform/ui/ViewController.h"

namespace tesmora::test {

class HostScreen : public platform::ui::ViewController, public PresentingScreen {
public:
    std::shared_ptr<platform::ui::ViewController> presentingViewController() override { return shared_from_this(); }
    void setDisplayingModalView(bool v) override { displayingModalView = v; }
    void parseDecryptedText(const std::string& text) override { decrypted.push_back(text); }
    std::string codeForGenerator() const override { return rawCode; }

    bool displayingModalView = false;
    std::vector<std::string> decrypted;
    std::string rawCode;
};

}  // namespace tesmora::test
