#pragma once
// Fixture of the composer tests: the screen fixture with a plain screen that presents the
// composer, a fake service on 127.0.0.1 whose handlers the tests give (every request recorded),
// and secrets allowed over plain http to it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Application.h"
#include "platform/services/ServiceLogin.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeServer.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {

class ComposerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::services::allowLoopbackHttpLoginsForTesting(true);
        root = std::make_shared<platform::ui::ViewController>();
        show(root);
    }
    void TearDown() override {
        platform::services::allowLoopbackHttpLoginsForTesting(false);
        ScreenTest::TearDown();
    }

    // The composer presented over the root screen, on screen.
    void present(const std::shared_ptr<platform::ui::ViewController>& composer) {
        ASSERT_TRUE(root->presentModalViewController(composer, false));
        settle();
    }
    bool composerShown() const { return root->modalViewController() != nullptr; }
    // The alert on screen ("" when none), as "title / message".
    static std::string alertText() {
        auto window = platform::ui::Window::keyWindow();
        auto alert = window ? window->visibleAlert() : nullptr;
        return alert ? alert->title() + " / " + alert->message() : "";
    }
    // Runs the main loop until the condition holds (answers of the fake service arrive there).
    static bool waitFor(const std::function<bool()>& condition) {
        return pumpUntil([&] {
            settle();
            return condition();
        });
    }

    FakeServer fake;
    std::shared_ptr<platform::ui::ViewController> root;
};

}  // namespace tesmora::test
