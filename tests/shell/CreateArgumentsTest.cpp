// The words of `tesmora create`: a field's value from the command line as it is, or from a
// file or standard input (--field-file), so that a secret need not be on the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <string>
#include <thread>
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

// Writes the bytes into a FIFO once a reader opens it (stops when the reader goes, and gives up
// waiting for one once `done` is set).
std::thread writeToFifo(const fs::path& fifo, std::string bytes, const std::atomic<bool>& done) {
    return std::thread([fifo, bytes = std::move(bytes), &done] {
        int fd = -1;
        while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO && !done)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;  // the reader went
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
}

// A value comes from a pipe as from a file (a FIFO, the pipe of a shell's <(...)), up to the same
// 1 MiB; a value holding a NUL byte is refused with the reason, never cut there.
TEST(CreateArguments, AValueComesFromAPipeAndIsNeverCutAtANulByte) {
    const auto previousPipeAction = std::signal(SIGPIPE, SIG_IGN);  // a reader that stops early
    struct Case {
        const char* name;
        bool fifo;          // else a file, or standard input when `input`
        bool input;         // the value comes through standard input ("-")
        std::string bytes;  // what the file, the pipe or standard input holds
        const char* error;  // empty: the code is made with the password lantern-42
    };
    const Case cases[] = {
        {"a pipe", true, false, "lantern-42\n", ""},
        {"a pipe of more than 1 MiB", true, false, std::string((1 << 20) + 1, 'a'), "holds more than 1 MiB"},
        {"a file holding a NUL byte", false, false, std::string("lantern\0-42\n", 12), "holds a NUL byte"},
        {"a pipe holding a NUL byte", true, false, std::string("lantern\0-42\n", 12), "holds a NUL byte"},
        {"standard input holding a NUL byte", false, true, std::string("lantern\0-42", 11), "holds a NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string data = (dir.path() / "data").string();
        const fs::path source = dir.path() / "password";
        if (c.fifo)
            ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
        else if (!c.input)
            std::ofstream(source, std::ios::binary) << c.bytes;
        std::atomic<bool> done{false};
        std::thread writer = c.fifo ? writeToFifo(source, c.bytes, done) : std::thread();
        auto run = runTesmora({"--data", data, "create", "wi-fi-network", "ssid=Harbour Guest", "--field-file",
                               "password=" + (c.input ? std::string("-") : source.string())},
                              c.input ? c.bytes : "");
        done = true;
        if (writer.joinable()) writer.join();
        if (std::string(c.error).empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            auto history = runTesmora({"--data", data, "history", "--export", "csv", "-"});
            EXPECT_NE(history.out.find("P:lantern-42;"), std::string::npos) << history.out;
            continue;
        }
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(countLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("(the value of password)"), std::string::npos) << run.err;
    }
    std::signal(SIGPIPE, previousPipeAction);
}

}  // namespace
}  // namespace tesmora::test
