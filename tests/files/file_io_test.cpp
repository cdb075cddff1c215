#include "../support/temp_folder.h"

#include "files/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {
namespace {

using test::TempFolder;

TEST(ReadWholeFile, ReadsEveryByteAndNamesTheReasonOfAFailure)
{
    TempFolder dir;
    std::vector<uint8_t> bytes(70000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    test::writeFile(dir.file("a.bin"), bytes);
    EXPECT_EQ(readWholeFile(dir.file("a.bin")), bytes);

    test::writeFile(dir.file("empty"), {});
    ASSERT_TRUE(readWholeFile(dir.file("empty")).has_value());
    EXPECT_TRUE(readWholeFile(dir.file("empty"))->empty());

    int error = 0;
    EXPECT_FALSE(readWholeFile(dir.file("missing"), &error).has_value());
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(readWholeFile(dir.path(), &error).has_value());
    EXPECT_EQ(error, EISDIR);
}

TEST(WriteFileAtomically, ReplacesContentKeepsPermissionsAndFollowsLinks)
{
    TempFolder dir;
    const std::string path = dir.file("song.qrvs");
    ASSERT_TRUE(writeFileAtomically(path, std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path, std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(test::readFile(path), (std::vector<uint8_t>{4, 5}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Saving through a link updates the file it points to; the link stays a link.
    const std::string link = dir.file("link.qrvs");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(writeFileAtomically(link, std::vector<uint8_t>{9}));
    EXPECT_EQ(test::readFile(path), (std::vector<uint8_t>{9}));
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.entries().size(), 2u); // no temporary file left
}

TEST(WriteFileAtomically, FailsWithoutLeavingATemporaryFile)
{
    TempFolder dir;
    int error = 0;
    EXPECT_FALSE(
        writeFileAtomically(dir.file("no/such/folder.qrvs"), std::vector<uint8_t>{1}, &error));
    EXPECT_EQ(error, ENOENT);

    // A non-empty folder in the way: the rename fails after the data was written.
    ASSERT_EQ(::mkdir(dir.file("taken").c_str(), 0755), 0);
    test::writeFile(dir.file("taken/inside"), {1});
    EXPECT_FALSE(writeFileAtomically(dir.file("taken"), std::vector<uint8_t>{1, 2}, &error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"});
}

// A write that fails half-way (here: the file size limit, as on a full disk) must leave the old
// file whole. Runs in a child process so the limit does not reach the test runner.
TEST(WriteFileAtomically, KeepsTheOldFileWhenTheWriteFailsHalfWay)
{
    TempFolder dir;
    const std::string path = dir.file("song.qrvs");
    const std::vector<uint8_t> old(1000, 0x5A);
    ASSERT_TRUE(writeFileAtomically(path, old));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int error = 0;
        const bool written = writeFileAtomically(path, std::vector<uint8_t>(100000, 1), &error);
        ::_exit(!written && error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::readFile(path), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.qrvs"});
}

} // namespace
} // namespace quorvel
