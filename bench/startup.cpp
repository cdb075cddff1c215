// Start-up of the desktop program to its first shown frame, on the first start (a fresh settings
// folder, so the demo song opens). The program beside this build's bench folder is started; the
// time runs until its window shows drawn content: the window is mapped when it is created, well
// before the first frame, so the clock stops only when a pixel of the screen area below the top
// bar is no longer the black of an undrawn window. Needs an X server (`make bench` starts one).
// Goal: under 300 ms.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The first window mapped on the root after the program started, or 0 when none came in time.
Window waitForMappedWindow(Display* display, Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) {
                // Without a window manager nothing places the window: the whole of it goes on
                // the screen, where it can be read.
                XMoveWindow(display, event.xmap.window, 0, 0);
                return event.xmap.window;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return 0;
}

// A read of a window that is not viewable yet is refused with an X error; that only means "not
// drawn yet", so errors are ignored rather than ending the benchmark.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

bool drawn(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.height < 40)
        return false;
    const int bottom = std::min(attributes.height, DisplayHeight(display, DefaultScreen(display)));
    XImage* image = XGetImage(display, window, 20, bottom - 20, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return (pixel & 0xFFFFFF) != 0;
}

void StartupToFirstFrame(benchmark::State& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    XSetErrorHandler(ignoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const fs::path program =
        fs::canonical("/proc/self/exe").parent_path().parent_path() / "quorvel";
    for (auto _ : state) {
        const fs::path config =
            fs::temp_directory_path() / ("quorvel-startup-" + std::to_string(getpid()));
        fs::remove_all(config);
        fs::create_directories(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        XSync(display, True); // forget the maps of earlier rounds
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        // The program's messages would mix with the table.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const auto start = Clock::now();
        const int spawned = posix_spawn(&pid, path.c_str(), &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) {
            state.SkipWithError("can't start the program");
            break;
        }
        const auto deadline = start + std::chrono::seconds(10);
        const Window window = waitForMappedWindow(display, deadline);
        bool shown = false;
        while (window && !shown && Clock::now() < deadline)
            shown = drawn(display, window);
        const auto end = Clock::now();
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        fs::remove_all(config);
        if (!shown) {
            state.SkipWithError("no drawn window within 10 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    XCloseDisplay(display);
}

BENCHMARK(StartupToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
