/*
 * Checks that UploadArchive::write builds a zip of named entries inside a new folder under a given
 * base, and that the folder goes away when the last holder of the result lets it go. Bad names and
 * an unusable base are refused, and nothing is left behind.
 */
#include "platform/services/UploadArchive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestSupport.h"

namespace platform::services {
namespace {

namespace fs = std::filesystem;

TEST(UploadArchive, IsWrittenInAPrivateFolderThatGoesWithTheLastHolder) {
    tesmora::test::TempDir temp;
    const std::string big(3 << 20, 'x');  // more than one write chunk
    auto archive = UploadArchive::write("export-", "codes.zip", {{"a.csv", "one,two\n"}, {"b.txt", big}}, temp.path());
    ASSERT_TRUE(archive) << archive.error().message;
    const fs::path path = (*archive)->path();
    const fs::path folder = path.parent_path();
    EXPECT_EQ(path.filename(), "codes.zip");
    EXPECT_EQ(folder.parent_path(), temp.path());
    EXPECT_EQ(folder.filename().string().rfind("export-", 0), 0u);
    // Masking with perms::all drops the special bits, so the folder must be exactly owner read,
    // write and execute (0700), with nothing for group or others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ((*archive)->entryNames(), (std::vector<std::string>{"a.csv", "b.txt"}));
    // The unzip round trip runs only when the tool is on the path; otherwise only entryNames
    // checks the contents.
    if (tesmora::test::runCommand("command -v unzip >/dev/null").status == 0) {
        EXPECT_EQ(tesmora::test::runCommand("unzip -p '" + path.string() + "' a.csv").out, "one,two\n");
        EXPECT_EQ(tesmora::test::runCommand("unzip -p '" + path.string() + "' b.txt").out.size(), big.size());
    }

    // A second archive of the same name gets a folder of its own.
    auto other = UploadArchive::write("export-", "codes.zip", {{"a.csv", "x"}}, temp.path());
    ASSERT_TRUE(other);
    EXPECT_NE((*other)->path().parent_path(), folder);

    // Resetting the first holder must delete its whole folder, while the second archive, in its
    // own folder, survives.
    archive->reset();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists((*other)->path()));
}

TEST(UploadArchive, RefusesANameThatIsNoFileNameAndLeavesNothingBehind) {
    tesmora::test::TempDir temp;
    // Empty, parent-escaping and nested names must all fail as Invalid instead of being written
    // anywhere.
    for (const std::string name : {"", "../codes.zip", "a/b.zip"}) {
        SCOPED_TRACE(name);
        auto archive = UploadArchive::write("export-", name, {{"a.csv", "x"}}, temp.path());
        ASSERT_FALSE(archive);
        EXPECT_EQ(archive.error().kind, Error::Kind::Invalid);
    }
    // A base that cannot be written fails too; the last check shows no refused call left a folder
    // in temp.
    EXPECT_FALSE(UploadArchive::write("export-", "codes.zip", {{"a.csv", "x"}}, "/proc/no-such-folder"));
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
}  // namespace platform::services
