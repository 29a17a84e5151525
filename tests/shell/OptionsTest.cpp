#include <gtest/gtest.h>

#include "shell/Options.h"

using tesmora::shell::parseOptions;

TEST(Options, ReadsDeviceDataAndCommand) {
    auto r = parseOptions({"--device", "tablet", "--data=/tmp/x", "decode", "a.png", "--device"}, nullptr);
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->device, "tablet");
    EXPECT_EQ(r.options->dataDir, "/tmp/x");
    EXPECT_EQ(r.options->command, "decode");
    EXPECT_EQ(r.options->arguments, (std::vector<std::string>{"a.png", "--device"}));
}

TEST(Options, EnvironmentGivesDataFolderUnlessOptionDoes) {
    EXPECT_EQ(parseOptions({"x"}, "/home/h").options->dataDir, "/home/h");
    EXPECT_EQ(parseOptions({"--data", "/d", "x"}, "/home/h").options->dataDir, "/d");
}

TEST(Options, RejectsBadInputWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"--device", "watch"}, "unknown device 'watch' (use phone or tablet)"},
        {{"--device"}, "option --device needs a value"},
        {{"--data"}, "option --data needs a value"},
        {{"--data="}, "option --data needs a folder"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const auto& c : cases) {
        auto r = parseOptions(c.args, nullptr);
        EXPECT_FALSE(r.options);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}
