#pragma once
// The fixture of the tests of the services a user logs in to through a web page: an empty main
// run loop, the application recording the pages it would open, and logins over plain http
// allowed for the fake services on 127.0.0.1; all put back on tear-down.
#include <gtest/gtest.h>

#include "platform/foundation/Application.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ServiceLogin.h"

namespace tesmora::test {

class LoginServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main().resetForTesting();
        platform::Application::resetForTesting();
        platform::Application::shared().setRecording(true);
        platform::services::allowLoopbackHttpLoginsForTesting(true);
    }
    void TearDown() override {
        platform::services::allowLoopbackHttpLoginsForTesting(false);
        platform::Application::resetForTesting();
        platform::RunLoop::main().resetForTesting();
    }
};

}  // namespace tesmora::test
