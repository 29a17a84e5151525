// The words of `tesmora create`: a field's value from the command line as it is, or from a
// file or standard input (--field-file), so that a secret need not be on the command line.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shell/CreateKinds.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

// The fields' values the words give (field name to value), or the error.
struct Parsed {
    std::map<std::string, std::string> values;
    std::string error;
    std::vector<std::string> filesRead;
};

Parsed parse(const std::vector<std::string>& words, const std::map<std::string, std::string>& files = {}) {
    Parsed out;
    auto parsed = shell::parseCreateArguments(
        words, std::vector<bool>(words.size(), false), [&](const std::string& file) -> platform::Expected<std::string> {
            out.filesRead.push_back(file);
            auto it = files.find(file);
            if (it == files.end()) return platform::Error(platform::Error::Kind::NotFound, "cannot read " + file);
            return it->second;
        });
    if (!parsed.request) {
        out.error = parsed.error;
        return out;
    }
    for (const auto& [field, value] : parsed.request->values) out.values[field->name] = value;
    return out;
}

TEST(CreateArguments, AFieldsValueComesFromTheWordOrFromAFile) {
    const std::map<std::string, std::string> files = {
        {"secret.txt", "lantern-42\n"},         {"crlf.txt", "lantern-42\r\n"}, {"bare.txt", "lantern-42"},
        {"two-lines.txt", "first\nsecond\n\n"}, {"-", "from standard input\n"}, {"empty.txt", ""}};
    struct Case {
        std::vector<std::string> words;
        std::string field, value;
    };
    const Case cases[] = {
        // The word is taken as it is: "@" or "<" mean nothing, and a later "=" is the value's.
        {{"tweet", "tweet=@harbour tonight"}, "tweet", "@harbour tonight"},
        {{"wi-fi-network", "password=<secret.txt"}, "password", "<secret.txt"},
        {{"wi-fi-network", "password=a=b"}, "password", "a=b"},
        // A file's value loses one line end at its end, no more.
        {{"wi-fi-network", "--field-file", "password=secret.txt"}, "password", "lantern-42"},
        {{"wi-fi-network", "--field-file=password=crlf.txt"}, "password", "lantern-42"},
        {{"wi-fi-network", "--field-file", "password=bare.txt"}, "password", "lantern-42"},
        {{"text", "--field-file", "text=two-lines.txt"}, "text", "first\nsecond\n"},
        {{"text", "--field-file", "text=-"}, "text", "from standard input"},
        {{"text", "--field-file", "text=empty.txt"}, "text", ""},
        // The last value given wins, whichever form gave it.
        {{"wi-fi-network", "password=first", "--field-file", "password=secret.txt"}, "password", "lantern-42"},
        {{"wi-fi-network", "--field-file", "password=secret.txt", "password=last"}, "password", "last"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.words, files);
        ASSERT_EQ(parsed.error, "") << ::testing::PrintToString(c.words);
        EXPECT_EQ(parsed.values[c.field], c.value) << ::testing::PrintToString(c.words);
    }
}

TEST(CreateArguments, BadFieldFilesEndWithOneLineBeforeAnythingIsRead) {
    struct Case {
        std::vector<std::string> words;
        std::string error;
        bool read;  // whether a file was read before the error
    };
    const Case cases[] = {
        {{"wi-fi-network", "--field-file"}, "option --field-file needs FIELD=FILE", false},
        {{"wi-fi-network", "--field-file", "password"}, "option --field-file needs FIELD=FILE", false},
        {{"wi-fi-network", "--field-file", "password="}, "option --field-file needs FIELD=FILE", false},
        {{"wi-fi-network", "--field-file", "=file"}, "option --field-file needs FIELD=FILE", false},
        {{"wi-fi-network", "--field-file", "pin=-"}, "wi-fi-network has no field 'pin'", false},
        {{"wi-fi-network", "--field-file", "ssid=-", "--field-file", "password=-"},
         "standard input ('-') gives the value of one field only",
         false},
        {{"--field-file", "password=-"}, "create needs a kind", false},
        {{"wi-fi-network", "--field-file", "password=missing.txt"},
         "create: cannot read missing.txt (the value of password)",
         true},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.words);
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        EXPECT_EQ(!parsed.filesRead.empty(), c.read) << ::testing::PrintToString(c.words);
    }
}

// The program: the password comes from standard input or a file and ends in the code; it is
// never an argument of the process.
TEST(CreateArguments, TheProgramTakesAPasswordFromStandardInputOrAFile) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const fs::path secret = dir.path() / "guest-password.txt";
    std::ofstream(secret) << "lantern-42\n";
    struct Case {
        std::vector<std::string> words;
        std::string input;
    };
    const Case cases[] = {
        {{"--field-file", "password=-"}, "lantern-42\n"},
        {{"--field-file", "password=" + secret.string()}, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Two different codes: a repeat of the newest one is not kept again.
        std::vector<std::string> args = {"--data", data, "create", "wi-fi-network",
                                         "ssid=Harbour Guest " + std::to_string(++n)};
        args.insert(args.end(), c.words.begin(), c.words.end());
        auto run = runTesmora(args, c.input);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    const fs::path csv = dir.path() / "history.csv";
    ASSERT_EQ(runTesmora({"--data", data, "history", "--export", "csv", csv.string()}).status, 0);
    const auto records = csvRecords(readWholeFile(csv));
    ASSERT_EQ(records.size(), 3u);  // the heading and the two codes
    for (std::size_t i = 1; i < records.size(); ++i) {
        ASSERT_EQ(records[i].size(), 7u);
        EXPECT_NE(records[i][6].find("S:Harbour Guest "), std::string::npos) << records[i][6];
        EXPECT_NE(records[i][6].find("P:lantern-42;"), std::string::npos) << records[i][6];
    }
    auto missing = runTesmora(
        {"--data", data, "create", "wi-fi-network", "--field-file", "password=" + (dir.path() / "none.txt").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(countLines(missing.err), 1) << missing.err;
    EXPECT_NE(missing.err.find("(the value of password)"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace tesmora::test
