// The main function of every test program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/Date.h"

int main(int argc, char** argv) {
    // Tests pin the time zone and keep the platform's log quiet unless asked.
    platform::setHostTimeZone("UTC");
    if (!std::getenv("TESMORA_LOG")) setenv("TESMORA_LOG", "quiet", 1);
    // The web view and file downloads reach only this machine (programs started by tests too).
    setenv("TESMORA_NETWORK", "loopback", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
