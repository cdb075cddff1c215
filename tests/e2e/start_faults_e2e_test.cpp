// Starts that used to end the program or leave its user guessing: a window manager that died and
// left its check window's id on the root window, a theme file of garbage, a recent song that can
// no longer be opened, temporaries of a killed save beside a recent song, and a MIDI file whose
// import stops at the song's last pattern.
#include "desktop_run.h"

// clang-format off
// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

namespace quorvel {
namespace {

using namespace test;

// An X server of this test's own: the stale root property below would end every other program
// that opens a window on a shared server meanwhile (the window library of the other tests too).
// The test's DISPLAY points at it while it runs, so the program and xdotool use it.
class OwnXServer {
  public:
    OwnXServer()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> args{"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                      "1920x1200x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        char c = 0;
        while (m_pid > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (m_pid <= 0 || number.empty())
            return;
        const char* previous = std::getenv("DISPLAY");
        m_previous = previous ? previous : "";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        m_ready = true;
    }
    ~OwnXServer()
    {
        if (m_ready)
            setenv("DISPLAY", m_previous.c_str(), 1);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }

  private:
    pid_t m_pid = -1;
    bool m_ready = false;
    std::string m_previous;
};

// The root window names a check window that is gone, as after `kill -9` of the window manager:
// the window library's look at it fails with BadWindow, which Xlib's default handler turned into
// the end of the program. This connection stays open for the run, so no other client is given
// the dead window's id meanwhile.
class StaleWindowManager {
  public:
    StaleWindowManager() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        const Window root = DefaultRootWindow(m_display);
        m_check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
        // The window library asks only when the manager's atoms exist, as they do once one ran.
        XInternAtom(m_display, "_NET_SUPPORTED", False);
        Window gone = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(m_display, gone);
        XChangeProperty(m_display, root, m_check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&gone), 1);
        XSync(m_display, False);
    }
    ~StaleWindowManager()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ready() const { return m_display != nullptr; }

  private:
    Display* m_display;
    Atom m_check = 0;
};

TEST_F(DesktopProgram, AStaleWindowManagerCheckDoesNotEndTheStart)
{
    OwnXServer server;
    ASSERT_TRUE(server.ready()) << "Xvfb did not start";
    StaleWindowManager stale;
    ASSERT_TRUE(stale.ready());
    DesktopRun run({}, "[config]\nfirstStart = 0\n");
    ASSERT_TRUE(run.start()) << run.err();
    EXPECT_NE(run.err().find("An X error while the window was created was ignored (BadWindow"),
              std::string::npos)
        << run.err();
    EXPECT_EQ(run.titleLine(), "Quorvel - New song");
    ASSERT_TRUE(run.closeWindow());
    EXPECT_EQ(run.waitForExit(), 0) << run.err();
}

// A pid that no process has: a child that has exited and been reaped.
long deadPid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// A theme file of the test's own in the program's themes folder (a theme name may not leave it),
// removed again at the end.
struct OwnTheme {
    explicit OwnTheme(const std::string& text)
        : name("broken-" + std::to_string(getpid()) + ".ini"), path(programDir() + "themes/" + name)
    {
        std::ofstream(path) << text;
    }
    ~OwnTheme() { std::filesystem::remove(path); }
    std::string name;
    std::string path;
};

// One start meets three faults at once: all colours but one of the theme are missing or garbage,
// the song to reopen is 40 bytes long, and a killed save left its temporary beside it. The window
// shows the built-in dark colours and says what was wrong, one notice after the other; the bad song
// leaves the recent list and the temporary is gone.
TEST_F(DesktopProgram, AGarbageThemeAFailedReopenAndAStaleTemporaryAreEachDealtWith)
{
    TempFolder songs;
    const std::string shortSong = songs.file("short.qrvs");
    std::ofstream(shortSong, std::ios::binary) << std::string(40, 'Q');
    const std::string stale = songs.file(".song.qrvs." + std::to_string(deadPid()) + "-1.qrvtmp");
    std::ofstream(stale, std::ios::binary) << std::string(4096, '\0');
    const OwnTheme broken("[theme]\nbackground = white\nblocktext =\nfocusoutline = #6ea\n"
                          "sidebarbg = 38, 41, 48\n");

    DesktopRun run({}, "[config]\nfirstStart = 0\nlastRunVersion = 1.7\nopenLastFileAtStart = 1\n"
                       "theme = " +
                           broken.name + "\n[recentSongs]\nmax = 5\n0 = " + shortSong + "\n");
    ASSERT_TRUE(run.start()) << run.err();
    EXPECT_FALSE(std::filesystem::exists(stale)) << "the temporary of the killed save stays";
    const std::string err = run.err();
    EXPECT_NE(err.find(" colours of the theme file "), std::string::npos) << err;
    EXPECT_NE(err.find(" are missing or unreadable (the first: background); the built-in dark "
                       "theme's are used for them."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Can't open file '" + shortSong +
                       "':\nnot a Quorvel song (the file is too short)\n\nIt was taken off the "
                       "recent songs."),
              std::string::npos)
        << err;

    // The notice (600 x 170) stands centred in the dark theme's colours: its title bar in the
    // focus colour, its body in the background colour the theme file had as "white".
    const int popupTop = (run.logicalH - 170) / 2;
    EXPECT_EQ(run.pixel(run.pixelX(run.logicalW / 2.0 + 200), run.pixelY(popupTop - 4)),
              themeColour("focusoutline"));
    EXPECT_EQ(run.pixel(run.pixelX(run.logicalW / 2.0 - 290), run.pixelY(popupTop + 160)),
              themeColour("background"));
    ASSERT_TRUE(run.closeWindow());
    EXPECT_EQ(run.waitForExit(), 0) << run.err();
    EXPECT_EQ(run.configIni().find("short.qrvs"), std::string::npos) << run.configIni();
}

// A MIDI file whose second note comes 5000 quarter notes after the first: the import stops at 255
// patterns, and the window says so, as the command line warns.
TEST_F(DesktopProgram, AMidiImportCutAt255PatternsSaysSo)
{
    const std::string track{0,      '\x90', 60,  100,  0x60,   '\x80', 60, 0, '\x9D', '\xA6', 0x00,
                            '\x90', 62,     100, 0x60, '\x80', 62,     0,  0, '\xFF', 0x2F,   0};
    std::string file = "MThd";
    file += std::string{0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
    file += "MTrk";
    file += std::string{0, 0, 0, char(track.size())} + track;
    TempFolder songs;
    const std::string midi = songs.file("long.mid");
    std::ofstream(midi, std::ios::binary) << file;

    DesktopRun run({midi}, "[config]\nfirstStart = 0\nlastRunVersion = 1.7\n");
    ASSERT_TRUE(run.start()) << run.err();
    EXPECT_EQ(run.titleLine(), "Quorvel - " + midi);
    EXPECT_NE(run.err().find("The song reached 255 patterns: the rest of the MIDI file '" + midi +
                             "' was left out."),
              std::string::npos)
        << run.err();
    const int popupTop = (run.logicalH - 170) / 2;
    EXPECT_EQ(run.pixel(run.pixelX(run.logicalW / 2.0 + 200), run.pixelY(popupTop - 4)),
              themeColour("focusoutline"));
    ASSERT_TRUE(run.closeWindow());
    EXPECT_EQ(run.waitForExit(), 0) << run.err();
}

} // namespace
} // namespace quorvel
