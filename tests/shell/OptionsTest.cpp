/*
 * Checks parseOptions, which takes the argument list, a data folder from the environment (second
 * argument, nullptr for none) and optionally a cloud folder, and returns either filled options or
 * a one-line error. Program options are read before and after the command until "--", and the
 * command's own options are passed through to it in arguments.
 */
#include <gtest/gtest.h>

#include "shell/Options.h"

using tesmora::shell::parseOptions;

TEST(Options, ReadsDeviceDataAndCommand) {
    // Both the separate form "--device tablet" and the joined form "--data=/tmp/x" are accepted.
    auto r = parseOptions({"--device", "tablet", "--data=/tmp/x", "decode", "a.png"}, nullptr);
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->device, "tablet");
    EXPECT_EQ(r.options->dataDir, "/tmp/x");
    EXPECT_EQ(r.options->command, "decode");
    EXPECT_EQ(r.options->arguments, (std::vector<std::string>{"a.png"}));
}

// The program's options are read after the command too; "--" ends them, and the command's
// own options are left to it.
TEST(Options, ProgramOptionsAnywhereUntilDoubleDash) {
    auto r = parseOptions({"decode", "--data", "X", "photo.png", "--device=tablet", "--cloud", "/c"}, nullptr);
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->command, "decode");
    EXPECT_EQ(r.options->dataDir, "X");
    EXPECT_EQ(r.options->device, "tablet");
    EXPECT_EQ(r.options->cloudDir, "/c");
    EXPECT_EQ(r.options->arguments, std::vector<std::string>{"photo.png"});

    // After "--" even "--data" is a plain argument: dataDir stays empty and argument 0 is not
    // flagged as an option.
    auto literal = parseOptions({"decode", "--", "--data", "-x.png"}, nullptr);
    ASSERT_TRUE(literal.options);
    EXPECT_EQ(literal.options->dataDir, "");
    EXPECT_EQ(literal.options->arguments, (std::vector<std::string>{"--data", "-x.png"}));
    EXPECT_FALSE(literal.options->isOptionArgument(0));

    // "--script" is no program option, so it stays in arguments, but isOptionArgument(0) still
    // marks it as option-like for the command to read.
    auto own = parseOptions({"shell", "--script", "s.txt"}, nullptr);
    ASSERT_TRUE(own.options);
    EXPECT_EQ(own.options->arguments, (std::vector<std::string>{"--script", "s.txt"}));
    EXPECT_TRUE(own.options->isOptionArgument(0));

    auto help = parseOptions({"decode", "--help"}, nullptr);
    ASSERT_TRUE(help.options);
    EXPECT_TRUE(help.options->help);
}

TEST(Options, EnvironmentGivesDataAndCloudFoldersUnlessOptionsDo) {
    // An option always wins over the environment's folder, whether it comes before or after the
    // command.
    EXPECT_EQ(parseOptions({"x"}, "/home/h").options->dataDir, "/home/h");
    EXPECT_EQ(parseOptions({"--data", "/d", "x"}, "/home/h").options->dataDir, "/d");
    EXPECT_EQ(parseOptions({"x"}, nullptr, "/cloud").options->cloudDir, "/cloud");
    EXPECT_EQ(parseOptions({"x", "--cloud=/other"}, nullptr, "/cloud").options->cloudDir, "/other");
}

TEST(Options, RejectsBadInputWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // A flag with nothing after it ("needs a value") and one with an empty value after "=" ("needs
    // a folder") give different messages; a trailing "--device" after the command's arguments
    // still counts as a program option.
    const Case cases[] = {
        {{"--device", "watch"}, "unknown device 'watch' (use phone or tablet)"},
        {{"--device"}, "option --device needs a value"},
        {{"--data"}, "option --data needs a value"},
        {{"--data="}, "option --data needs a folder"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"decode", "a.png", "--device"}, "option --device needs a value"},
        {{"--cloud="}, "option --cloud needs a folder"},
    };
    for (const auto& c : cases) {
        auto r = parseOptions(c.args, nullptr);
        EXPECT_FALSE(r.options);
        EXPECT_EQ(r.error, c.error);
        // The message must fit on one line, so it holds no newline.
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}
