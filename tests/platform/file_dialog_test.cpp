#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(FileDialogPattern, MatchesAnyCase)
{
    EXPECT_EQ(caseInsensitivePattern("*.qrvs"), "*.[qQ][rR][vV][sS]");
    EXPECT_EQ(caseInsensitivePattern("*.mid"), "*.[mM][iI][dD]");
    EXPECT_EQ(caseInsensitivePattern("*"), "*");
}

TEST(FileDialogSeam, ReplacementReceivesTheOptions)
{
    FileDialogOptions seen;
    setFileDialogRunner([&](const FileDialogOptions& o) -> std::optional<std::string> {
        seen = o;
        return std::string("/tmp/chosen.qrvs");
    });
    FileDialogOptions open;
    open.title = "Open a file";
    open.patterns = {"*.qrvs", "*.mid", "*.rmi", "*.smf"};
    open.description = "Quorvel or MIDI files";
    open.startFolder = "/tmp/";
    EXPECT_EQ(runFileDialog(open), std::optional<std::string>("/tmp/chosen.qrvs"));
    EXPECT_EQ(seen.title, "Open a file");
    EXPECT_EQ(seen.patterns.size(), 4u);
    EXPECT_EQ(seen.startFolder, "/tmp/");
    setFileDialogRunner(nullptr);
}

// The real GTK dialog, answered by xdotool as a user would: type a path, press Return; and
// cancelled with Escape.
class GtkDialogTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool missing";
        setenv("NO_AT_BRIDGE", "1", 1);
        dir = fs::temp_directory_path() / ("quorvel_dialog_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "song.qrvs") << "x";
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    // Waits in the background for the dialog titled `title`, focuses it and types `keys`.
    pid_t answer(const std::string& title, const std::string& script)
    {
        const std::string command =
            "w=$(timeout 20 xdotool search --sync --onlyvisible --name '^" + title +
            "$' | head -n1) && sleep 0.5 && xdotool windowfocus --sync \"$w\" && " + script;
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        pid_t pid = 0;
        posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ);
        return pid;
    }
    static void reap(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

TEST_F(GtkDialogTest, OpenReturnsTheTypedPath)
{
    const std::string path = (dir / "song.qrvs").string();
    // A title of its own, so that no other program's dialog is answered.
    const std::string title = "Open test " + std::to_string(::getpid());
    const pid_t helper =
        answer(title, "xdotool type --delay 30 '" + path + "' && sleep 0.5 && xdotool key Return");
    FileDialogOptions o;
    o.title = title;
    o.patterns = {"*.qrvs", "*.mid"};
    o.description = "Quorvel or MIDI files";
    o.startFolder = dir.string();
    const std::optional<std::string> chosen = runFileDialog(o);
    reap(helper);
    EXPECT_EQ(chosen, std::optional<std::string>(path));
}

TEST_F(GtkDialogTest, CancelGivesNothing)
{
    const std::string title = "Save test " + std::to_string(::getpid());
    const pid_t helper = answer(title, "xdotool key Escape");
    FileDialogOptions o;
    o.save = true;
    o.title = title;
    o.patterns = {"*.qrvs"};
    o.description = "Quorvel song";
    const std::optional<std::string> chosen = runFileDialog(o);
    reap(helper);
    EXPECT_FALSE(chosen.has_value());
}

} // namespace
} // namespace quorvel
