/*
 * Checks which folder is picked for the program's data and which for its resources. The candidate
 * bases are passed in as arguments, so the cases are laid out in a temporary folder instead of
 * through environment variables. Paths are compared as exact strings, trailing slash included, and
 * an empty string means no folder; only the last test asks about the running program itself.
 */
#include "../support/temp_folder.h"

#include "platform/folders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvel {
namespace {

using test::TempFolder;

TEST(Folders, DataDirPrefersAnAbsoluteXdgConfigHomeAndCreatesIt)
{
    TempFolder tmp;
    // Two levels that do not exist yet, so the parents have to be created too.
    const std::string xdg = tmp.folder() + "xdg/deeper";
    EXPECT_EQ(dataDirFrom(xdg.c_str(), "/nonexistent-home"), xdg + "/quorvel/");
    EXPECT_TRUE(std::filesystem::is_directory(xdg + "/quorvel"));
    // Calling again on the existing folder is no error.
    EXPECT_EQ(dataDirFrom(xdg.c_str(), nullptr), xdg + "/quorvel/");
}

TEST(Folders, DataDirFallsBackToHomeConfigWhenXdgIsUnsetEmptyOrRelative)
{
    TempFolder tmp;
    const std::string home = tmp.folder() + "home";
    const std::string expected = home + "/.config/quorvel/";
    // The cast gives the list one element type, which a bare nullptr beside string literals would
    // not. From the second round on the folder already exists.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        EXPECT_EQ(dataDirFrom(xdg, home.c_str()), expected) << (xdg ? xdg : "(unset)");
        EXPECT_TRUE(std::filesystem::is_directory(expected));
    }
}

TEST(Folders, DataDirIsEmptyWithoutAUsableBaseOrWhenTheFolderCannotBeMade)
{
    EXPECT_EQ(dataDirFrom(nullptr, nullptr), "");
    EXPECT_EQ(dataDirFrom(nullptr, "relative-home"), "");
    TempFolder tmp;
    tmp.write("file", "not a folder");
    // A regular file as the base makes creating a folder below it fail even for root, which a
    // permission bit would not.
    const std::string blocked = tmp.folder() + "file";
    EXPECT_EQ(dataDirFrom(blocked.c_str(), nullptr), "");
}

TEST(Folders, ResourcesBesideTheProgramWinThenShareQuorvelThenThePrefix)
{
    TempFolder tmp;
    const std::string bin = tmp.folder() + "prefix/bin/";
    const std::string share = tmp.folder() + "prefix/share/quorvel/";
    const std::string installed = tmp.folder() + "installed/";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(installed + "themes");

    // Nothing beside it and nothing in ../share: the configured prefix.
    EXPECT_EQ(resourceDirFor(bin, installed), installed);
    // Folders are added from the lowest priority to the highest, so each new one must change the
    // answer while the earlier ones remain.
    std::filesystem::create_directories(share + "themes");
    EXPECT_EQ(resourceDirFor(bin, installed), bin + "../share/quorvel/");
    std::filesystem::create_directories(bin + "themes");
    EXPECT_EQ(resourceDirFor(bin, installed), bin);
    // No resources anywhere: the program's own folder, so that messages name it.
    const std::string bare = tmp.folder() + "bare/";
    std::filesystem::create_directories(bare);
    EXPECT_EQ(resourceDirFor(bare, tmp.folder() + "missing/"), bare);
}

TEST(Folders, ExeDirIsAFolderOfThisProgramWithATrailingSlash)
{
    const std::string dir = exeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Keeps the slash: "/a/b/test" gives "/a/b/".
    const std::string own = self.substr(0, self.rfind('/') + 1);
    // Either the test's own folder or one of the fallbacks that holds resources.
    EXPECT_TRUE(dir == own || hasResources(dir)) << dir;
}

} // namespace
} // namespace quorvel
