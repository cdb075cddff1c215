#include "display_lock.h"

#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
// Last: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>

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

TEST(SessionBus, ReachableWhereAListeningSocketIsNamed)
{
    const fs::path dir = fs::temp_directory_path() / ("quorvel_bus_" + std::to_string(::getpid()));
    fs::create_directories(dir / "run");
    const std::string socketPath = (dir / "run" / "bus").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // The same path with its '/' escaped, as dbus-launch may write it.
    std::string escaped = socketPath;
    for (size_t at = escaped.find('/'); at != std::string::npos; at = escaped.find('/', at + 3))
        escaped.replace(at, 1, "%2f");
    const std::string runtime = (dir / "run").string();
    const std::string missing = (dir / "none").string();
    struct Case {
        std::string address;
        std::string runtimeDir;
        bool reachable;
    } cases[] = {
        {"", "", false},
        {"", missing, false},
        {"", runtime, true},
        {"unix:path=" + socketPath, "", true},
        {"unix:path=" + escaped, "", true},
        {"unix:path=" + missing + ",guid=0123", runtime, false},
        {"unix:path=" + missing + ";unix:path=" + socketPath, "", true},
        {"unix:abstract=/quorvel/none/" + std::to_string(::getpid()), "", false},
        {"tcp:host=localhost,port=1", "", true},
        {"garbage", runtime, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sessionBusReachable(c.address.c_str(), c.runtimeDir.c_str()), c.reachable)
            << "'" << c.address << "' '" << c.runtimeDir << "'";
    EXPECT_FALSE(sessionBusReachable(nullptr, nullptr));
    ::close(listener);
    fs::remove_all(dir);
}

// Standard error into a file while it lives.
class StandardError {
  public:
    explicit StandardError(const fs::path& file) : m_file(file)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StandardError()
    {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }
    std::string text() const
    {
        std::ifstream in(m_file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    fs::path m_file;
    int m_saved = -1;
};

// The real GTK dialog, answered by xdotool as a user would: type a path and Return; cancelled
// with Escape. Keyboard input is shared by everything on the display, so the helper answers again
// while the dialog is still there, and ends the test instead of letting it hang.
class GtkDialogTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool missing";
        // The dialogs take the keyboard and cover what is under them: not while another test
        // drives a window of this display.
        m_turn = ::open(test::desktopLockPath().c_str(), O_CREAT | O_RDWR, 0644);
        ASSERT_GE(m_turn, 0);
        ASSERT_EQ(::flock(m_turn, LOCK_EX), 0);
        // A dialog that never returns would hold that turn until the test run's own timeout,
        // with every other test of the display waiting: the process ends itself first.
        ::alarm(90);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("LC_ALL", "C.UTF-8", 1); // a locale GTK could take over
        // As in a session without a bus: the dialog keeps the toolkit's settings to itself
        // rather than leaving warnings on standard error (and settings in the tester's dconf).
        unsetenv("GSETTINGS_BACKEND");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("XDG_RUNTIME_DIR");
        prepareDialogEnvironment(); // as the desktop does before its threads start
        dir = fs::temp_directory_path() / ("quorvel_dialog_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "song.qrvs") << "x";
    }
    void TearDown() override
    {
        ::alarm(0);
        if (!dir.empty())
            fs::remove_all(dir);
        if (m_turn >= 0)
            ::close(m_turn);
    }
    // Answers the dialog titled `title` with the xdotool commands `keys` until it is gone. Each
    // turn and the whole answer have deadlines (a focus that never comes would otherwise hold
    // the display's lock for every other test); past the last, the test is ended.
    pid_t answer(const std::string& title, const std::string& keys)
    {
        // Helpers that drive the keyboard take turns through one lock per display.
        const std::string lock =
            "/tmp/quorvel-input" + std::string(std::getenv("DISPLAY")) + ".lock";
        const std::string turn = "xdotool windowfocus --sync \"$w\"; sleep 0.3; " + keys;
        const std::string script =
            "exec 2>/dev/null; answered=0; end=$(($(date +%s) + 60)); while [ $(date +%s) -lt $end "
            "]; do "
            "w=$(xdotool search --onlyvisible --name '^" +
            title +
            "$' 2>/dev/null | head -n1); "
            "if [ -n \"$w\" ]; then answered=1; export w; timeout 10 flock '" +
            lock + "' sh -c '" + turn +
            "; sleep 1'; elif [ $answered = 1 ]; then exit 0; else sleep 0.2; fi; done; kill " +
            std::to_string(::getpid());
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        pid_t pid = 0;
        posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ);
        return pid;
    }
    static void reap(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
    }

  private:
    int m_turn = -1;
};

TEST_F(GtkDialogTest, OpenReturnsTheTypedPathAndCancelGivesNothing)
{
    // Titles of their own, so that no other program's dialog is answered.
    const std::string openTitle = "Open test " + std::to_string(::getpid());
    const std::string path = (dir / "song.qrvs").string();
    pid_t helper = answer(openTitle, "xdotool key ctrl+l ctrl+a; xdotool type --delay 20 \"" +
                                         path + "\"; sleep 0.3; xdotool key Return");
    FileDialogOptions open;
    open.title = openTitle;
    open.patterns = {"*.qrvs", "*.mid"};
    open.description = "Quorvel or MIDI files";
    open.startFolder = dir.string();
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
    const StandardError err(dir / "stderr.txt");
    const std::optional<std::string> chosen = runFileDialog(open);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore) << "number formats must not change";
    reap(helper);
    EXPECT_EQ(chosen, std::optional<std::string>(path));

    const std::string saveTitle = "Save test " + std::to_string(::getpid());
    helper = answer(saveTitle, "xdotool key Escape");
    FileDialogOptions save;
    save.save = true;
    save.title = saveTitle;
    save.patterns = {"*.qrvs"};
    save.description = "Quorvel song";
    const std::optional<std::string> cancelled = runFileDialog(save);
    reap(helper);
    EXPECT_FALSE(cancelled.has_value());
    EXPECT_EQ(err.text(), "") << "the toolkit's warnings belong to no message of the program";
    EXPECT_TRUE(addedToEnvironment("GSETTINGS_BACKEND=memory"))
        << "programs started later choose their own";
    EXPECT_FALSE(addedToEnvironment("HOME=/home/someone"));
}

// The program's window has the keyboard when a dialog opens (the main window, where Ctrl+O was
// pressed). Without a window manager nothing hands it over: the dialog takes it itself, so that
// what the user types at once reaches the dialog instead of the window it blocks.
TEST_F(GtkDialogTest, TheDialogTakesTheKeyboardFromTheWindowThatHadIt)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window main =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(display, main);
    XWindowAttributes attributes{};
    for (int i = 0; i < 200 && attributes.map_state != IsViewable; ++i) {
        XSync(display, False);
        XGetWindowAttributes(display, main, &attributes);
        ::usleep(10000);
    }
    XSetInputFocus(display, main, RevertToParent, CurrentTime);
    XSync(display, False);

    const std::string title = "Keyboard test " + std::to_string(::getpid());
    const std::string lock = "/tmp/quorvel-input" + std::string(std::getenv("DISPLAY")) + ".lock";
    const std::string rescued = (dir / "rescued").string();
    // Escape typed once, without giving the dialog the focus first; when it did not arrive, the
    // helper says so and closes the dialog with the focus given, so the test ends either way.
    const std::string script =
        "exec 2>/dev/null; find() { xdotool search --onlyvisible --name '^" + title +
        "$' | head -n1; }; end=$(($(date +%s) + 30)); w=; "
        "while [ -z \"$w\" ] && [ $(date +%s) -lt $end ]; do sleep 0.2; w=$(find); done; "
        "[ -n \"$w\" ] || exit 1; sleep 1; timeout 10 flock '" +
        lock +
        "' xdotool key Escape; for i in $(seq 25); do [ -z \"$(find)\" ] && exit 0; sleep 0.2; "
        "done; touch '" +
        rescued +
        "'; while [ -n \"$(find)\" ] && [ $(date +%s) -lt $end ]; do "
        "timeout 10 flock '" +
        lock +
        "' xdotool windowfocus --sync \"$w\" key Escape; sleep 1; "
        "done";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t helper = 0;
    ASSERT_EQ(posix_spawn(&helper, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    FileDialogOptions save;
    save.save = true;
    save.title = title;
    const std::optional<std::string> answer = runFileDialog(save);
    reap(helper);
    EXPECT_FALSE(answer.has_value());
    EXPECT_FALSE(fs::exists(rescued))
        << "the key typed at once went to the window the dialog blocks";
    XDestroyWindow(display, main);
    XCloseDisplay(display);
}

} // namespace
} // namespace quorvel
