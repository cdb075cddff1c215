/*
 * Checks that a staged file replaces its target only on commit, and that failed reads and writes
 * report an errno value. The tests work on real files, so they depend on POSIX permissions and
 * error codes.
 */
#include "exchange_fixtures.h"

#include "exchange/file_output.h"

#include <cerrno>
#include <sys/stat.h>

namespace quorvel {
namespace {

using test::readBytes;
using test::TempFolder;

TEST(StagedFile, ReplacesOnlyOnCommitAndKeepsPermissions)
{
    TempFolder dir;
    const std::string path = dir.file("out.bin");
    {
        std::ofstream(path) << "old";
    }
    // Owner-only access differs from the usual mode of a new file, so a commit that lost the old
    // permissions would show.
    chmod(path.c_str(), 0600);
    {
        StagedFile file;
        ASSERT_TRUE(file.open(path));
        std::fputs("new", file.stream());
        EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}))
            << "untouched before commit";
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
    struct stat info {};
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    {
        // Leaves scope without a commit: the target must keep "new" and the temporary must go.
        StagedFile abandoned;
        ASSERT_TRUE(abandoned.open(path));
        std::fputs("lost", abandoned.stream());
    }
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "temporary removed";
}

TEST(StagedFile, ReportsFoldersThatCannotBeWrittenAndFilesThatCannotBeRead)
{
    int error = 0;
    const uint8_t byte = 1;
    EXPECT_FALSE(writeFileStaged("/nonexistent-folder/x.mid", &byte, 1, &error));
    EXPECT_EQ(error, ENOENT);
    std::vector<uint8_t> out;
    EXPECT_FALSE(readFileBytes("/nonexistent-folder/x.mid", out, 100, &error));
    EXPECT_EQ(error, ENOENT);
    TempFolder dir;
    // A folder exists but holds no bytes to read, hence EISDIR and not ENOENT.
    EXPECT_FALSE(readFileBytes(dir.path(), out, 100, &error));
    EXPECT_EQ(error, EISDIR);
    {
        std::ofstream(dir.file("big")) << std::string(101, 'x');
    }
    EXPECT_FALSE(readFileBytes(dir.file("big"), out, 100, &error));
    EXPECT_EQ(error, EFBIG);
    // The limit is inclusive: 101 bytes fail at 100 and pass at 101.
    ASSERT_TRUE(readFileBytes(dir.file("big"), out, 101));
    EXPECT_EQ(out.size(), 101u);
}

} // namespace
} // namespace quorvel
