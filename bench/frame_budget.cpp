// The user-interface thread's processor time per frame on each screen while the demo song plays.
// The program of this build runs once: its song starts, each screen is shown for a few seconds,
// and at its end the program itself reports the time its frames took by screen (the thread's
// own processor clock around the frame's work, not the sleep that paces it). The sound goes to
// a device that plays at a card's pace, so the song moves as it would on a real machine. Needs an
// X server (`make bench` starts one). Goal: under 1 ms on every screen.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ScreenFigure {
    long long frames = 0;
    double meanUs = 0;
    double maxUs = 0;
};

struct Tab {
    const char* name; // as the program reports it
    int x;            // centre of its top-bar tab, logical units
};
constexpr Tab kTabs[] = {{"pattern-editor", 590},
                         {"instrument-editor", 750},
                         {"song-settings", 462},
                         {"piano-roll", 670},
                         {"settings", 1086}};

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

void key(Display* display, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 20);
    XFlush(display);
}

void click(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XTestFakeButtonEvent(display, 1, True, 30);
    XTestFakeButtonEvent(display, 1, False, 30);
    XFlush(display);
}

// One run of the program over every screen; empty when it could not be run.
std::map<std::string, ScreenFigure> measure(std::string& error)
{
    std::map<std::string, ScreenFigure> figures;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "no X display";
        return figures;
    }
    XSetErrorHandler(ignoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    const fs::path program = self.parent_path() / "quorvel";
    const fs::path home =
        fs::temp_directory_path() / ("quorvel-frames-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    std::ofstream(home / ".asoundrc")
        << "pcm_type.quorvel_paced { lib \"" << PACED_PCM_LIBRARY << "\" }\n"
        << "pcm.!default { type quorvel_paced }\n";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    const std::string path = program.string(), out = (home / "out.txt").string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        error = "can't start the program";
        XCloseDisplay(display);
        return figures;
    }
    Window window = 0;
    for (const auto deadline = Clock::now() + 20s; !window && Clock::now() < deadline;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !window)
                window = event.xmap.window;
        }
        std::this_thread::sleep_for(1ms);
    }
    if (window) {
        // The program centres its window once it is shown: clicks go by where it is.
        std::this_thread::sleep_for(1500ms);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        int originX = 0, originY = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY,
                              &child);
        int dpi = 96;
        std::ifstream(out).ignore(4) >> dpi;
        const int logicalW = std::max(int(attributes.width * 96.0 / dpi + 0.5), 1300);
        const int logicalH = std::max(int(attributes.height * 96.0 / dpi + 0.5), 700);
        const int tabY = originY + 16 * attributes.height / logicalH;
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        key(display, XK_Escape); // the first start's welcome
        std::this_thread::sleep_for(300ms);
        click(display, originX + kTabs[0].x * attributes.width / logicalW, tabY);
        std::this_thread::sleep_for(300ms);
        key(display, XK_space);
        for (const Tab& tab : kTabs) {
            click(display, originX + tab.x * attributes.width / logicalW, tabY);
            std::this_thread::sleep_for(3s);
        }
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, window, False, NoEventMask, &close);
        XFlush(display);
    }
    int status = 0;
    const auto deadline = Clock::now() + 20s;
    while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    if (Clock::now() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    XCloseDisplay(display);
    std::ifstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        char name[64] = {};
        ScreenFigure f;
        if (std::sscanf(line.c_str(), "frame cpu %63s frames %lld mean_us %lf max_us %lf", name,
                        &f.frames, &f.meanUs, &f.maxUs) == 4)
            figures[name] = f;
    }
    fs::remove_all(home);
    if (figures.empty())
        error = window ? "the program reported no frames" : "no window within 20 s";
    return figures;
}

const std::map<std::string, ScreenFigure>& figures(std::string& error)
{
    static std::string failure;
    static const std::map<std::string, ScreenFigure> measured = measure(failure);
    error = failure;
    return measured;
}

void FrameCpu(benchmark::State& state, const char* screen)
{
    std::string error;
    const auto& all = figures(error);
    const auto found = all.find(screen);
    if (found == all.end()) {
        state.SkipWithError(error.empty() ? "the screen had no frames" : error.c_str());
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(found->second.meanUs / 1e6);
    state.counters["frames"] = double(found->second.frames);
    state.counters["max_ms"] = found->second.maxUs / 1000;
}

const bool registered = [] {
    for (const Tab& tab : kTabs)
        benchmark::RegisterBenchmark((std::string("FrameCpu/") + tab.name).c_str(), FrameCpu,
                                     tab.name)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
