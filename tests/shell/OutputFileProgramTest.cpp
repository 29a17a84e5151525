// Where the files of `history --export csv FILE` and `create --png FILE` go: "-" is standard
// output; a pipe or a device (or a link to one) is written in place and stays what it is; a
// regular file (or a link to one) is replaced whole, the link kept, its mode never opened wider.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Reads a pipe in the background from the moment it is made, as the program at its other end
// would be read.
class PipeReader {
public:
    explicit PipeReader(const fs::path& fifo) : fifo_(fifo) {
        reading_ = std::async(std::launch::async, [fifo] { return readWholeFile(fifo); });
    }
    // What came through; a writer that never came is stood in for, so the reader ends.
    std::string received() {
        if (reading_.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        return reading_.get();
    }

private:
    fs::path fifo_;
    std::future<std::string> reading_;
};

class OutputFileProgram : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = runTesmora({"--data", data(), "create", "text", "text=Locker 7 code 4471"});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    std::string data() const { return (dir_.path() / "data").string(); }
    fs::path path(const std::string& name) const { return dir_.path() / name; }

    TempDir dir_;
};

TEST_F(OutputFileProgram, TheHistoryExportGoesWhereverThePathLeadsAndLeavesWhatIsThereInItsPlace) {
    // Standard output: the CSV alone.
    auto toOutput = runTesmora({"--data", data(), "history", "--export", "csv", "-"});
    ASSERT_EQ(toOutput.status, 0) << toOutput.err;
    const std::string csv = toOutput.out;
    ASSERT_EQ(csv.rfind("\"Code type\",", 0), 0u) << csv;
    ASSERT_NE(csv.find("Locker 7 code 4471"), std::string::npos) << csv;

    struct Case {
        std::string name;
        std::function<fs::path()> make;              // makes the target; the path given to the program
        std::function<void(const fs::path&)> after;  // what must be true of it afterwards
        bool throughPipe = false;                    // the path is (or leads to) a pipe read meanwhile
    };
    const fs::path file = path("codes.csv");
    const Case cases[] = {
        {"a new file", [&] { return path("new.csv"); },
         [&](const fs::path& p) {
             EXPECT_EQ(readWholeFile(p), csv);
             EXPECT_EQ(modeOf(p) & 07777, 0600u);
         }},
        {"a file with other content, open to all",
         [&] {
             runCommand("printf 'old text, longer than nothing' > " + file.string() + " && chmod 0644 " +
                        file.string());
             return file;
         },
         [&](const fs::path& p) {
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
             EXPECT_EQ(readWholeFile(p), csv);
             EXPECT_EQ(modeOf(p) & 07777, 0600u);  // the codes' secrets are not left readable
         }},
        {"a link to a file",
         [&] {
             runCommand("printf old > " + path("kept.csv").string());
             fs::create_symlink("kept.csv", path("link.csv"));
             return path("link.csv");
         },
         [&](const fs::path& p) {
             EXPECT_TRUE(fs::is_symlink(p));
             EXPECT_EQ(fs::read_symlink(p), "kept.csv");
             EXPECT_EQ(readWholeFile(path("kept.csv")), csv);
         }},
        {"a link to a device",
         [&] {
             fs::create_symlink("/dev/null", path("null.csv"));
             return path("null.csv");
         },
         [&](const fs::path& p) {
             EXPECT_TRUE(fs::is_symlink(p));
             EXPECT_EQ(fs::read_symlink(p), "/dev/null");
             EXPECT_TRUE(fs::is_character_file("/dev/null"));
         }},
        {"a pipe",
         [&] {
             EXPECT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
             return path("pipe");
         },
         [&](const fs::path& p) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(p))); }, true},
        {"a link to a pipe",
         [&] {
             EXPECT_EQ(::mkfifo(path("pipe2").c_str(), 0600), 0);
             fs::create_symlink(path("pipe2"), path("pipe-link"));
             return path("pipe-link");
         },
         [&](const fs::path& p) {
             EXPECT_TRUE(fs::is_symlink(p));
             EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path("pipe2"))));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = c.make();
        std::optional<PipeReader> reader;
        if (c.throughPipe) reader.emplace(target);
        auto run = runTesmora({"--data", data(), "history", "--export", "csv", target.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "wrote the history's CSV export to " + target.string() + "\n");
        if (reader) {
            EXPECT_EQ(reader->received(), csv);
        }
        c.after(target);
    }
    // Nothing was left beside the files written (no temporary file).
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Standard output given by its name (as /dev/stdout is a link to it): here it is a file, which
// gets the CSV and nothing else; the link stays a link.
TEST_F(OutputFileProgram, StandardOutputByItsNameGetsTheCsv) {
    const fs::path link = path("stdout");
    fs::create_symlink("/proc/self/fd/1", link);
    auto run = runTesmora({"--data", data(), "history", "--export", "csv", link.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("\"Code type\",", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Locker 7 code 4471"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_symlink(link));
}

// Standard output named by any path that leads to it (/dev/stdout, /proc/self/fd/1, the file it
// is redirected to) is standard output as "-" is: it carries the file alone, whether it is a pipe
// or a file; the screen and the notes are not mixed in.
TEST_F(OutputFileProgram, StandardOutputByAnyOfItsNamesCarriesTheFileAlone) {
    // What "-" gives: the files alone on standard output, the screen and the notes on standard
    // error. The codes are made in a data folder of their own, so that the history exported stays
    // the same.
    const std::string made = path("made").string();
    const std::vector<std::string> csvArgs = {"--data", data(), "history", "--export", "csv"};
    const std::vector<std::string> pngArgs = {"--data", made, "create", "text", "text=Gate 3", "--png"};
    const std::vector<std::string> svgArgs = {"--data", made, "create", "text", "text=Gate 3", "--svg"};
    std::map<const std::vector<std::string>*, std::string> screens;  // standard error of each
    auto reference = [&](const std::vector<std::string>& args) {
        std::vector<std::string> withFile = args;
        withFile.push_back("-");
        auto run = runTesmora(withFile);
        EXPECT_EQ(run.status, 0) << run.err;
        screens[&args] = run.err;
        return run.out;
    };
    const std::string csv = reference(csvArgs), png = reference(pngArgs), svg = reference(svgArgs);
    EXPECT_EQ(screens[&csvArgs], "wrote the history's CSV export to -\n");
    EXPECT_NE(screens[&pngArgs].find("[QR Code]"), std::string::npos) << screens[&pngArgs];
    ASSERT_EQ(csv.rfind("\"Code type\",", 0), 0u) << csv;
    ASSERT_EQ(png.rfind("\x89PNG", 0), 0u);
    ASSERT_EQ(svg.rfind("<?xml", 0), 0u) << svg;

    const fs::path file = path("out"), errors = path("errors.txt");
    const std::string earlier = "what the file held before\n";
    struct Case {
        const std::vector<std::string>* args;
        std::string destination;  // the path given for the file
        std::string redirect;     // what the shell does with standard output
        const std::string* expected;
        bool appended = false;  // standard output adds to what the file holds
    };
    const Case cases[] = {
        {&csvArgs, "/dev/stdout", "| cat", &csv},
        {&pngArgs, "/dev/stdout", "| cat", &png},
        {&svgArgs, "/proc/self/fd/1", "| cat", &svg},
        {&csvArgs, "/dev/stdout", "> " + shellQuoted(file), &csv},
        // The very file standard output is redirected to, by its own name.
        {&pngArgs, file.string(), "> " + shellQuoted(file), &png},
        {&csvArgs, file.string(), "> " + shellQuoted(file), &csv},
        {&csvArgs, file.string(), ">> " + shellQuoted(file), &csv, true},
        {&svgArgs, "/dev/stdout", ">> " + shellQuoted(file), &svg, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args->at(2) + " " + c.destination + " " + c.redirect);
        std::ofstream(file, std::ios::binary) << (c.appended ? earlier : "");
        std::string command = "env -u TESMORA_HOME " + shellQuoted(TESMORA_BINARY);
        for (const auto& a : *c.args) command += " " + shellQuoted(a);
        command += " " + shellQuoted(c.destination) + " 2> " + shellQuoted(errors) + " " + c.redirect;
        auto run = runCommand(command);
        EXPECT_EQ(run.status, 0);
        const std::string received = c.redirect.starts_with("|") ? run.out : readWholeFile(file);
        const std::string expected = (c.appended ? earlier : "") + *c.expected;
        EXPECT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected) << received.substr(0, 200);
        const std::string screen =
            c.args == &csvArgs ? "wrote the history's CSV export to " + c.destination + "\n" : screens[c.args];
        EXPECT_EQ(readWholeFile(errors), screen);
    }
}

TEST_F(OutputFileProgram, WhatCannotBeWrittenIsSaidOnceAndNothingIsMade) {
    fs::create_symlink(path("nowhere.csv"), path("dangling.csv"));
    struct Case {
        std::string target;
        int status;
        std::string error;  // the whole of standard error
    };
    const Case cases[] = {
        // A link to nothing is not followed: the file would appear wherever it points.
        {path("dangling.csv").string(), 2,
         "tesmora: cannot write " + path("dangling.csv").string() + ": it is a link to a file that is not there\n"},
        {dir_.str(), 2, "tesmora: cannot write " + dir_.str() + ": it is a folder\n"},
        // A device that is full: written in place, the error said once, the device left alone.
        {"/dev/full", 1, "tesmora: cannot write /dev/full: disk full\n"},
    };
    for (const auto& c : cases) {
        auto run = runTesmora({"--data", data(), "history", "--export", "csv", c.target});
        EXPECT_EQ(run.status, c.status) << c.target;
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "") << c.target;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("nowhere.csv"))));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(OutputFileProgram, ACodesPictureGoesToStandardOutputAPipeOrThroughALink) {
    auto toOutput = runTesmora({"--data", data(), "create", "text", "text=Gate 3", "--png", "-"});
    ASSERT_EQ(toOutput.status, 0) << toOutput.err;
    const std::string png = toOutput.out;  // the picture alone: no screen around it
    ASSERT_EQ(png.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    ASSERT_EQ(png.find("Create"), std::string::npos);

    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    PipeReader reader(path("pipe"));
    auto throughPipe = runTesmora({"--data", data(), "create", "text", "text=Gate 3", "--png", path("pipe").string()});
    EXPECT_EQ(throughPipe.status, 0) << throughPipe.err;
    EXPECT_EQ(reader.received(), png);

    // A private file stays private; a link to it stays a link.
    runCommand("printf old > " + path("gate.png").string() + " && chmod 0600 " + path("gate.png").string());
    fs::create_symlink("gate.png", path("gate-link.png"));
    auto throughLink =
        runTesmora({"--data", data(), "create", "text", "text=Gate 3", "--png", path("gate-link.png").string()});
    EXPECT_EQ(throughLink.status, 0) << throughLink.err;
    EXPECT_TRUE(fs::is_symlink(path("gate-link.png")));
    EXPECT_EQ(readWholeFile(path("gate.png")), png);
    EXPECT_EQ(modeOf(path("gate.png")) & 07777, 0600u);
}

}  // namespace
}  // namespace tesmora::test
