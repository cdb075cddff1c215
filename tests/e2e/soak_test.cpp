// The desktop program under a long run of random edits while its song plays: notes typed, cursor
// moves and selections, copy, cut and paste, undo and redo, clicks and drags on every screen,
// the editor menus (patterns inserted and removed), screen switches. The sound goes to a device
// that plays at a sound card's pace, so the program's own count of late audio buffers means what
// it would on a real card. At the end the song is saved, the program quits, and the saved song
// must load again. A sanitizer build's report fails the run.
//
// QUORVEL_SOAK_SECONDS sets the length (30 s by default, `make soak` runs ten minutes);
// QUORVEL_SOAK_SEED repeats a run.
#include "../support/temp_folder.h"
#include "desktop_run.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Status, Bool) would change the meaning of the headers above.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

extern char** environ;

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::Clock;
using test::programDir;
using test::readText;

// The program, started with `songPath`, its home in `dir` and the paced device as ALSA's default.
class SoakRun {
  public:
    SoakRun(const test::TempFolder& dir, const std::string& songPath) : m_dir(dir)
    {
        std::ofstream(dir.file(".asoundrc"))
            << "pcm_type.quorvel_paced { lib \"" << PACED_PCM_LIBRARY << "\" }\n"
            << "pcm.!default { type quorvel_paced file \"" << dir.file("sound.raw") << "\" }\n";
        m_pid = spawnProgram(dir, {songPath}, true);
    }
    ~SoakRun()
    {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    bool running()
    {
        int status = 0;
        if (!m_exited && m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return !m_exited && m_pid > 0;
    }
    int waitForExit(std::chrono::seconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (running() && Clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return m_exited ? m_exitCode : -2;
    }
    std::string out() const { return readText(m_dir.file("stdout.txt")); }
    std::string err() const { return readText(m_dir.file("stderr.txt")); }

  private:
    const test::TempFolder& m_dir;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_exitCode = -1;
};

// Keys and pointer through the XTEST extension: thousands of events a minute, where a helper
// program per event would give a few hundred.
class Driver {
  public:
    // A window that closes while the tree is searched gives an error reply on this connection;
    // the search passes over it rather than ending the test.
    explicit Driver(Display* display) : m_display(display)
    {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    // The visible windows of `pid` (its own and its dialogs'); `main` is the one titled
    // "Quorvel - ...". The whole tree is searched, as xdotool does for the desktop tests: under a
    // reparenting window manager the program's windows are children of the manager's frames.
    std::vector<Window> windowsOf(pid_t pid, Window* main)
    {
        std::vector<Window> found;
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", True);
        if (pidAtom != None)
            collectWindows(DefaultRootWindow(m_display), pidAtom, pid, main, found, 0);
        return found;
    }

  private:
    void collectWindows(Window parentWindow, Atom pidAtom, pid_t pid, Window* main,
                        std::vector<Window>& found, int depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        // Frames nest a few levels deep; nothing of ours lies deeper.
        if (depth > 4 || !XQueryTree(m_display, parentWindow, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) != Success ||
                !data) {
                collectWindows(children[i], pidAtom, pid, main, found, depth + 1);
                continue;
            }
            const bool ours = items == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
            XWindowAttributes attributes{};
            if (!ours || !XGetWindowAttributes(m_display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            found.push_back(children[i]);
            char* name = nullptr;
            if (main && XFetchName(m_display, children[i], &name) && name) {
                if (std::string_view(name).starts_with("Quorvel - "))
                    *main = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
    }

  public:
    void focus(Window window)
    {
        XRaiseWindow(m_display, window);
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }

    void key(KeySym sym, bool control = false, bool shift = false)
    {
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        if (code == 0)
            return;
        if (control)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XK_Control_L), True, 0);
        if (shift)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XK_Shift_L), True, 0);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 20);
        if (shift)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XK_Shift_L), False, 0);
        if (control)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XK_Control_L), False, 0);
        XFlush(m_display);
    }

    // Pointer positions are the screen's pixels.
    void move(int x, int y)
    {
        XTestFakeMotionEvent(m_display, -1, x, y, 0);
        XFlush(m_display);
    }
    void button(int number, bool down)
    {
        XTestFakeButtonEvent(m_display, unsigned(number), down ? True : False, 0);
        XFlush(m_display);
    }
    void click(int x, int y, int number = 1)
    {
        move(x, y);
        pause(30ms);
        button(number, true);
        pause(30ms);
        button(number, false);
    }
    void drag(int x0, int y0, int x1, int y1)
    {
        move(x0, y0);
        pause(30ms);
        button(1, true);
        for (int step = 1; step <= 4; ++step) {
            pause(20ms);
            move(x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4);
        }
        pause(20ms);
        button(1, false);
    }
    static void pause(std::chrono::milliseconds t) { std::this_thread::sleep_for(t); }

  private:
    Display* m_display;
};

struct ScreenTabAt {
    const char* name;
    int x; // the tab's centre in the top bar, logical units
};
// The top bar's screen tabs, left to right.
constexpr ScreenTabAt kTabs[] = {
    {"song settings", 462},     {"pattern editor", 590}, {"piano roll", 670},
    {"instrument editor", 750}, {"settings", 1086},
};

// Keys a user presses while editing: notes of the computer keyboard, cursor keys, edit keys.
constexpr KeySym kNoteKeys[] = {XK_z, XK_s, XK_x, XK_d, XK_c, XK_v, XK_g, XK_b, XK_h,
                                XK_n, XK_j, XK_m, XK_q, XK_2, XK_w, XK_3, XK_e, XK_r,
                                XK_5, XK_t, XK_6, XK_y, XK_7, XK_u, XK_0, XK_1, XK_9};
constexpr KeySym kMoveKeys[] = {XK_Up,        XK_Down, XK_Left, XK_Right, XK_Page_Up,
                                XK_Page_Down, XK_Home, XK_End,  XK_Tab};
constexpr KeySym kEditKeys[] = {XK_Delete, XK_BackSpace,   XK_Insert, XK_equal,
                                XK_KP_Add, XK_KP_Subtract, XK_period};
constexpr KeySym kControlKeys[] = {XK_a, XK_c, XK_x, XK_v, XK_z, XK_y, XK_d, XK_z, XK_y};

// What one step of the soak did, for the run's figures.
enum class Action { Note, Move, Edit, Control, Escape, Screen, Click, Drag, Wheel, Menu };
constexpr const char* kActionNames[] = {"note",   "move",  "edit", "control", "escape",
                                        "screen", "click", "drag", "wheel",   "menu"};

int secondsFromEnvironment()
{
    const char* text = std::getenv("QUORVEL_SOAK_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 30;
}

// The threads of `pid` that run under a real-time scheduling class (the sound's, once its
// stream plays and the system allows it).
int realTimeThreads(pid_t pid)
{
    int found = 0;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = readText(task.path().string() + "/stat");
        // The fields after the command name, which is in parentheses and may hold spaces: the
        // scheduling policy is the 39th of them.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        for (int i = 0; i < 39; ++i)
            fields >> field;
        if (!fields.fail() && (field == "1" || field == "2")) // SCHED_FIFO, SCHED_RR
            ++found;
    }
    return found;
}

long long countAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.rfind(label);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + label.size());
}

// The device the soak plays into: it takes a full buffer at once, then only as fast as a card
// would play it, and a program that comes back later than its buffer lasts hears of the underrun.
TEST(PacedDevice, TakesSamplesAtItsRateAndReportsALateWriter)
{
    const std::string text = std::string("pcm_type.quorvel_paced { lib \"") + PACED_PCM_LIBRARY +
                             "\" }\npcm.paced { type quorvel_paced }\n";
    snd_input_t* input = nullptr;
    snd_config_t* config = nullptr;
    ASSERT_EQ(snd_input_buffer_open(&input, text.data(), ssize_t(text.size())), 0);
    ASSERT_EQ(snd_config_top(&config), 0);
    ASSERT_EQ(snd_config_load(config, input), 0);
    snd_input_close(input);
    snd_pcm_t* pcm = nullptr;
    ASSERT_EQ(snd_pcm_open_lconf(&pcm, "paced", SND_PCM_STREAM_PLAYBACK, 0, config), 0);
    constexpr unsigned kRate = 48000;
    constexpr snd_pcm_uframes_t kBuffer = kRate / 10; // 100 ms
    ASSERT_EQ(snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                 kRate, 0, 100000),
              0);
    snd_pcm_uframes_t buffer = 0, period = 0;
    ASSERT_EQ(snd_pcm_get_params(pcm, &buffer, &period), 0);
    std::vector<int16_t> samples(kBuffer * 2, 0);

    const auto first = Clock::now();
    ASSERT_EQ(snd_pcm_writei(pcm, samples.data(), buffer), snd_pcm_sframes_t(buffer));
    const auto full = Clock::now();
    ASSERT_EQ(snd_pcm_writei(pcm, samples.data(), buffer), snd_pcm_sframes_t(buffer));
    const auto second = Clock::now();
    EXPECT_LT(full - first, (second - full) / 2);
    const double bufferSeconds = double(buffer) / kRate;
    EXPECT_GT(std::chrono::duration<double>(second - full).count(), bufferSeconds * 0.6);

    std::this_thread::sleep_for(std::chrono::duration<double>(bufferSeconds * 3));
    EXPECT_EQ(snd_pcm_writei(pcm, samples.data(), period), -EPIPE);
    snd_pcm_close(pcm);
    snd_config_delete(config);
}

TEST(Soak, RandomEditsOnEveryScreenWhileTheSongPlaysThenTheSavedSongLoads)
{
    Display* display = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X server (make check starts one)";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    // One desktop run at a time on this X server, with the other end-to-end tests.
    const int lock = open(test::desktopLockPath().c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }
    } unlock{lock};

    test::TempFolder dir;
    const std::string song = dir.file("soak.qrvs");
    std::filesystem::copy_file(programDir() + "songs/ZavavuzEzava.qrvs", song);
    const auto savedAt = std::filesystem::last_write_time(song);
    const int seconds = secondsFromEnvironment();
    const char* seedText = std::getenv("QUORVEL_SOAK_SEED");
    const unsigned seed = seedText ? unsigned(std::atoll(seedText)) : std::random_device{}();
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };

    const auto started = Clock::now();
    SoakRun run(dir, song);
    ASSERT_GT(run.pid(), 0);
    Driver driver(display);
    Window window = 0;
    const auto shown = Clock::now() + 60s;
    while (!window && run.running() && Clock::now() < shown) {
        driver.windowsOf(run.pid(), &window);
        Driver::pause(100ms);
    }
    ASSERT_NE(window, 0u) << run.err();
    // The program centres its window once it is shown; then it goes to the screen's corner.
    Driver::pause(1500ms);
    XMoveWindow(display, window, 0, 0);
    XSync(display, False);
    Driver::pause(300ms);
    int dpi = 96;
    std::sscanf(run.out().c_str(), "dpi %d", &dpi);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    // Logical units, as the window's view maps them onto its pixels.
    const int logicalW = std::max(int(attributes.width * 96.0 / dpi + 0.5), 1300);
    const int logicalH = std::max(int(attributes.height * 96.0 / dpi + 0.5), 700);
    int originX = 0, originY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY,
                          &child);
    const auto px = [&](int x) { return originX + x * attributes.width / logicalW; };
    const auto py = [&](int y) { return originY + y * attributes.height / logicalH; };

    driver.focus(window);
    driver.key(XK_Escape);
    Driver::pause(200ms);
    driver.click(px(kTabs[1].x), py(16));
    driver.key(XK_space); // play; no random step stops it
    std::printf("soak: seed %u, %d s, window %dx%d at %d dpi\n", seed, seconds, attributes.width,
                attributes.height, dpi);

    long long actions = 0;
    bool realTimeAudio = false;
    std::array<long long, std::size(kActionNames)> actionsByKind{};
    int tab = 1;
    const auto soakStarted = Clock::now();
    const auto end = soakStarted + std::chrono::seconds(seconds);
    while (Clock::now() < end && run.running()) {
        // A file dialog or another window of the program: close it as a user would.
        if (actions % 16 == 0) {
            for (Window other : driver.windowsOf(run.pid(), nullptr))
                if (other != window) {
                    driver.focus(other);
                    driver.key(XK_Escape);
                    Driver::pause(300ms);
                }
            driver.focus(window);
        }
        const int roll = pick(100);
        const int contentX = px(pick(logicalW - 20) + 10);
        const int contentY = py(40 + pick(logicalH - 50));
        Action kind = Action::Note;
        if (roll < 30) {
            driver.key(kNoteKeys[pick(std::size(kNoteKeys))], false, pick(8) == 0);
        } else if (roll < 48) {
            kind = Action::Move;
            driver.key(kMoveKeys[pick(std::size(kMoveKeys))], false, pick(3) == 0);
        } else if (roll < 56) {
            kind = Action::Edit;
            driver.key(kEditKeys[pick(std::size(kEditKeys))]);
        } else if (roll < 68) {
            kind = Action::Control;
            driver.key(kControlKeys[pick(std::size(kControlKeys))], true);
        } else if (roll < 72) {
            kind = Action::Escape;
            driver.key(XK_Escape);
        } else if (roll < 77) {
            kind = Action::Screen;
            tab = pick(std::size(kTabs));
            driver.click(px(kTabs[tab].x), py(16));
        } else if (tab == 4) {
            // The settings screen would move the sound to another device and end the
            // measurement: it gets the keys only.
            kind = Action::Move;
            driver.key(kMoveKeys[pick(std::size(kMoveKeys))]);
        } else if (roll < 87) {
            kind = Action::Click;
            driver.click(contentX, contentY, pick(6) == 0 ? 3 : 1);
        } else if (roll < 93) {
            kind = Action::Drag;
            driver.drag(contentX, contentY, px(pick(logicalW - 20) + 10),
                        py(40 + pick(logicalH - 50)));
        } else if (roll < 96) {
            kind = Action::Wheel;
            driver.move(contentX, contentY);
            XTestFakeButtonEvent(display, pick(2) ? 4 : 5, True, 0);
            XTestFakeButtonEvent(display, pick(2) ? 4 : 5, False, 0);
            XFlush(display);
        } else {
            // The editor's menu opens on hover; an item of it is chosen (pattern insert, remove,
            // and the rest).
            kind = Action::Menu;
            driver.move(px(880), py(16));
            Driver::pause(250ms);
            driver.click(px(880 + pick(200)), py(40 + pick(300)));
        }
        ++actionsByKind[size_t(kind)];
        if (++actions == 50)
            realTimeAudio = realTimeThreads(run.pid()) > 0;
        Driver::pause(std::chrono::milliseconds(15 + pick(30)));
    }
    const double soakedFor = std::chrono::duration<double>(Clock::now() - soakStarted).count();
    ASSERT_TRUE(run.running()) << "the program ended during the soak\n" << run.err();

    // Back to a quiet state, then save where the song came from and quit.
    for (Window other : driver.windowsOf(run.pid(), nullptr))
        if (other != window) {
            driver.focus(other);
            driver.key(XK_Escape);
        }
    driver.focus(window);
    for (int i = 0; i < 3; ++i) {
        driver.key(XK_Escape);
        Driver::pause(150ms);
    }
    driver.click(px(kTabs[1].x), py(16));
    Driver::pause(300ms);
    driver.key(XK_s, true);
    const auto saveDeadline = Clock::now() + 20s;
    while (std::filesystem::last_write_time(song) == savedAt && Clock::now() < saveDeadline)
        Driver::pause(100ms);
    EXPECT_NE(std::filesystem::last_write_time(song), savedAt) << "not saved";

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
    const int code = run.waitForExit(60s);
    const double ranFor = std::chrono::duration<double>(Clock::now() - started).count();
    XCloseDisplay(display);
    const std::string err = run.err();
    EXPECT_EQ(code, 0) << err;
    // The stream played all along, and at a card's pace: at least half the soak at the lowest
    // rate the program offers, at most the whole run at twice the usual one.
    std::error_code noSound;
    const double bytes = double(std::filesystem::file_size(dir.file("sound.raw"), noSound));
    EXPECT_GT(bytes, seconds * 8000.0 * 4 / 2) << err;
    EXPECT_LT(bytes, ranFor * 96000.0 * 4) << err;
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer",
                               "runtime error:", "UndefinedBehaviorSanitizer"})
        EXPECT_EQ(err.find(report), std::string::npos) << err;

    const std::string out = run.out(); // before the next run writes its own output there
    const test::RunResult info = test::runQuorvel(dir, {"info", "--json", song});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("\"patterns\""), std::string::npos) << info.out;

    const long long underflows = countAfter(out, "audio underflows ");
    EXPECT_GE(underflows, 0) << out;
    std::printf("soak: %lld actions in %d s, %lld audio underflows\n%s", actions, seconds,
                underflows, out.c_str());
    if (const char* figures = std::getenv("QUORVEL_SOAK_FIGURES")) {
        std::ofstream file(figures, std::ios::app);
        file << "seed " << seed << " seconds " << seconds << " soaked_s " << int(soakedFor + 0.5)
             << " actions " << actions << " underflows " << underflows << " exit " << code
             << "\naudio thread real-time " << (realTimeAudio ? "yes" : "no")
             << "\nactions by kind";
        for (size_t k = 0; k < actionsByKind.size(); ++k)
            file << ' ' << kActionNames[k] << ' ' << actionsByKind[k];
        file << '\n' << out;
    }
}

} // namespace
} // namespace quorvel
