// Runs the desktop program as a user runs it, under the X server of the test run: its own home and
// configuration folders, an ALSA file device that receives the real audio stream, keys and clicks
// through xdotool, screenshots through ImageMagick. Every wait has a deadline and the program is
// killed when a run ends with it still running.
#pragma once

#include "../platform/display_lock.h"
#include "../support/temp_folder.h"
#include "../support/theme_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvel::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string programDir()
{
    const std::string program = QUORVEL_PROGRAM;
    return program.substr(0, program.find_last_of('/') + 1);
}

// Runs a helper program (xdotool, import) to its end and returns its standard output, or
// nothing when it failed or outlived `timeout`.
inline std::optional<std::string> runTool(const std::vector<std::string>& args,
                                          std::chrono::milliseconds timeout = 10s)
{
    char outPath[] = "/tmp/quorvel-e2e-tool-XXXXXX";
    const int outFd = mkstemp(outPath);
    if (outFd < 0)
        return std::nullopt;
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    std::optional<std::string> result;
    if (spawned == 0) {
        int status = 0;
        const auto deadline = Clock::now() + timeout;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            result = readText(outPath);
    }
    unlink(outPath);
    return result;
}

// One run of the desktop program with its own home and configuration folders. ALSA's default
// device there is a `file` plugin over the null device, so the real audio stream is written to
// sound.raw instead of a sound card.
// Starts the program of this build with `args` as a user's session would: a fresh home and
// settings folder in `dir`, the C locale, and of the test's environment only PATH, the X server's
// credentials (xvfb-run keeps them in XAUTHORITY; both left out without a display) and the
// sanitizers' settings of a sanitizer build. Standard input is /dev/null, the output goes to
// dir's stdout.txt and stderr.txt. Returns the pid, or -1 when the program cannot start.
inline pid_t spawnProgram(const TempFolder& dir, const std::vector<std::string>& args,
                          bool withDisplay)
{
    std::vector<std::string> all{QUORVEL_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.file("config"),
                                 "LC_ALL=C"};
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name == "DISPLAY" || name == "XAUTHORITY"
                ? withDisplay
                : name == "PATH" || name.ends_with("SAN_OPTIONS"))
            env.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, dir.file("stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, dir.file("stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

class DesktopRun {
  public:
    // `configIni`, when given, is the config.ini the program finds (a later start than the first);
    // `moreAlsaDevices` adds ALSA devices beside the default one; "@DIR@" in it stands for the
    // run's folder.
    explicit DesktopRun(const std::vector<std::string>& args = {},
                        const std::string& configIni = {}, bool withDisplay = true,
                        const std::string& moreAlsaDevices = {})
    {
        if (!configIni.empty()) {
            std::filesystem::create_directories(dir.file("config/quorvel"));
            std::ofstream(dir.file("config/quorvel/config.ini")) << configIni;
        }
        std::ofstream(dir.file(".asoundrc"))
            << "pcm.!default {\n    type file\n    slave.pcm \"null\"\n    file \""
            << dir.file("sound.raw") << "\"\n    format \"raw\"\n}\n"
            << withRunFolder(moreAlsaDevices);
        m_pid = spawnProgram(dir, args, withDisplay);
    }

    std::string withRunFolder(std::string text) const
    {
        for (size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@", at))
            text.replace(at, 5, dir.path());
        return text;
    }

    ~DesktopRun()
    {
        // Standard error holds the program's own messages only: none of the toolkit's warnings
        // and criticals (GLib writes them as "(quorvel:pid): Domain-LEVEL **: ...").
        const std::string text = err();
        if (const size_t at = text.find("(quorvel:"); at != std::string::npos)
            ADD_FAILURE() << "the toolkit wrote to standard error:\n" << text.substr(at, 2000);
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // The program's window whose title matches `name`, once it is shown.
    std::string findWindow(const std::string& name, std::chrono::milliseconds timeout = 20s)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline && running()) {
            // xdotool matches any one of the conditions unless told --all: without it a window
            // of an earlier run still closing, with the same title, would be taken for ours.
            const auto found = runTool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                        std::to_string(m_pid), "--name", name});
            if (found && !found->empty())
                return found->substr(0, found->find('\n'));
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

    // A dialog of the program, once it is shown and has taken the keyboard (the program gives it
    // the focus as soon as it is mapped): keys sent from then on reach it.
    std::string waitForWindow(const std::string& name, std::chrono::milliseconds timeout = 20s)
    {
        const std::string id = findWindow(name, timeout);
        const auto deadline = Clock::now() + 10s;
        while (!id.empty() && Clock::now() < deadline && running()) {
            const std::string focus = runTool({"xdotool", "getwindowfocus"}).value_or("");
            if (focus.substr(0, focus.find('\n')) == id)
                break;
            std::this_thread::sleep_for(50ms);
        }
        return id;
    }

    // Whether the window shows a drawn frame: a window not drawn yet is one flat colour, every
    // screen of the program has many.
    bool drawn();

    // Whether the program still shows window `id` titled `name` (a closed dialog is unmapped or
    // gone).
    bool windowShown(const std::string& name, const std::string& id)
    {
        const auto found = runTool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                    std::to_string(m_pid), "--name", name});
        return found &&
               (found->find(id + "\n") == 0 || found->find("\n" + id + "\n") != std::string::npos);
    }

    bool start()
    {
        window = findWindow("^Quorvel - ");
        // Without a window manager nothing maximises or places the window: put it where the
        // whole of it is on the screen, so screenshots see all of it.
        if (!window.empty())
            runTool({"xdotool", "windowmove", "--sync", window, "0", "0"});
        std::this_thread::sleep_for(300ms);
        if (window.empty()) {
            ADD_FAILURE() << "no window; the program " << (running() ? "runs" : "ended with ")
                          << m_exitCode;
            return false;
        }
        // Logical units map onto the window's pixels; the program says its dots per inch as soon
        // as its window exists.
        const auto deadline = Clock::now() + 5s;
        while (std::sscanf(readText(dir.file("stdout.txt")).c_str(), "dpi %d", &dpi) != 1) {
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "no dpi line";
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        logicalW = std::max(int(std::lround(1366 * 96.0 / dpi)), 1300);
        logicalH = std::max(int(std::lround(768 * 96.0 / dpi)), 700);
        // Input is taken once the first frames are on the screen.
        const auto drawnBy = Clock::now() + 10s;
        while (!drawn()) {
            if (Clock::now() > drawnBy || !running()) {
                ADD_FAILURE() << "the window shows no frame";
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    bool running()
    {
        if (m_exited || m_pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return !m_exited;
    }

    // Exit status within the time, or -2 when the program is still running.
    int waitForExit(std::chrono::milliseconds timeout = 15s)
    {
        const auto deadline = Clock::now() + timeout;
        while (running() && Clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return m_exited ? m_exitCode : -2;
    }

    std::string titleLine()
    {
        const std::string title = runTool({"xdotool", "getwindowname", window}).value_or("");
        return title.substr(0, title.find('\n'));
    }

    bool keys(const std::vector<std::string>& names, const std::string& id = {})
    {
        const std::string target = id.empty() ? window : id;
        if (!runTool({"xdotool", "windowfocus", "--sync", target}))
            return false;
        std::vector<std::string> args{"xdotool", "key", "--delay", "50"};
        args.insert(args.end(), names.begin(), names.end());
        const bool ok = runTool(args).has_value();
        std::this_thread::sleep_for(300ms);
        return ok;
    }

    // Types into a GTK dialog: a click at (x, y) of the dialog first gives it the pointer and the
    // keyboard for real (a window manager would have activated it), then the keys go in.
    bool fillDialog(const std::string& id, int x, int y, const std::string& selectKey,
                    const std::string& text)
    {
        return runTool({"xdotool", "mousemove", "--window", id, std::to_string(x),
                        std::to_string(y), "click", "1"}) &&
               (std::this_thread::sleep_for(300ms), keys({selectKey}, id)) && type(text, id) &&
               keys({"Return"}, id);
    }

    bool type(const std::string& text, const std::string& id)
    {
        if (!runTool({"xdotool", "windowfocus", "--sync", id}))
            return false;
        const std::string before = windowImage(id);
        if (!runTool({"xdotool", "type", "--delay", "20", text}))
            return false;
        // Typed once the window shows the text and has stopped changing: a file dialog also
        // looks the typed folder up and completes the name, and takes Return only after that.
        const auto deadline = Clock::now() + 5s;
        std::string last = before;
        while (Clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            const std::string now = windowImage(id);
            if (!now.empty() && now != before && now == last)
                break;
            last = now;
        }
        return true;
    }

    // A screenshot of window `id` as PPM bytes, empty when none could be taken.
    std::string windowImage(const std::string& id)
    {
        const std::string shot = dir.file("typed.ppm");
        return runTool({"import", "-window", id, "-depth", "8", "ppm:" + shot}) ? readText(shot)
                                                                                : std::string();
    }

    // Mouse positions in the main view's logical units, or in the right view's (the side panel).
    int pixelX(double x) const { return int(x * 1366 / logicalW); }
    int pixelY(double y) const { return int(y * 768 / logicalH); }
    int rightPixelX(double x) const { return pixelX(x - (1280 - logicalW)); }

    // A click gives the window the keyboard first, as a window manager would: after a dialog
    // the focus stays where the dialog left it, and a window without it takes no clicks.
    bool click(int px, int py, int button = 1)
    {
        const bool ok = runTool({"xdotool", "windowfocus", "--sync", window}) &&
                        runTool({"xdotool", "mousemove", "--window", window, std::to_string(px),
                                 std::to_string(py)}) &&
                        (std::this_thread::sleep_for(150ms), true) &&
                        runTool({"xdotool", "click", std::to_string(button)});
        std::this_thread::sleep_for(300ms);
        return ok;
    }

    // A left drag in the main view's logical units from (x1, y) to (x2, y); a slider follows
    // while the button is held.
    bool drag(double x1, double y, double x2)
    {
        return runTool({"xdotool", "mousemove", "--window", window, std::to_string(pixelX(x1)),
                        std::to_string(pixelY(y))}) &&
               (std::this_thread::sleep_for(150ms), runTool({"xdotool", "mousedown", "1"})) &&
               (std::this_thread::sleep_for(150ms),
                runTool({"xdotool", "mousemove", "--window", window, std::to_string(pixelX(x2)),
                         std::to_string(pixelY(y))})) &&
               (std::this_thread::sleep_for(150ms), runTool({"xdotool", "mouseup", "1"})) &&
               (std::this_thread::sleep_for(300ms), true);
    }

    // The window's pixel at (px, py), from a screenshot.
    Rgb pixel(int px, int py)
    {
        const std::string shot = dir.file("shot.ppm");
        bool taken = false;
        for (int attempt = 0; attempt < 3 && !taken; ++attempt)
            taken =
                runTool({"import", "-window", window, "-depth", "8", "ppm:" + shot}).has_value();
        if (!taken)
            return {};
        const std::string image = readText(shot);
        int w = 0, h = 0, max = 0, header = 0;
        if (std::sscanf(image.c_str(), "P6 %d %d %d%n", &w, &h, &max, &header) != 3 || px >= w ||
            py >= h)
            return {};
        const size_t at = size_t(header + 1) + (size_t(py) * size_t(w) + size_t(px)) * 3;
        if (at + 2 >= image.size())
            return {};
        return {uint8_t(image[at]), uint8_t(image[at + 1]), uint8_t(image[at + 2])};
    }

    bool closeWindow() { return runTool({WM_DELETE_WINDOW_TOOL, window}).has_value(); }

    // The ALSA file device's output. The null device takes samples as fast as they come, so the
    // stream runs far ahead of real time: what was heard is measured from a mark onwards.
    size_t soundMark(const std::string& file = "sound.raw")
    {
        std::ifstream in(dir.file(file), std::ios::binary | std::ios::ate);
        return in ? size_t(in.tellg()) : 0;
    }
    size_t nonZeroSoundSince(size_t mark, const std::string& file = "sound.raw")
    {
        std::ifstream in(dir.file(file), std::ios::binary);
        in.seekg(std::streamoff(mark));
        std::vector<char> chunk(1 << 20);
        size_t count = 0;
        while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
            count += size_t(std::count_if(chunk.begin(), chunk.begin() + in.gcount(),
                                          [](char c) { return c != 0; }));
        }
        return count;
    }

    std::string err() { return readText(dir.file("stderr.txt")); }
    std::string out() { return readText(dir.file("stdout.txt")); }
    std::string configIni() { return readText(dir.file("config/quorvel/config.ini")); }

    test::TempFolder dir;
    std::string window;
    int dpi = 96;
    int logicalW = 1366;
    int logicalH = 768;

  private:
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_exitCode = -1;
};

// One screenshot of the window, for reading many pixels of one frame; `keepAs`, when given, is
// a copy to look at beside the test's other output.
struct Shot {
    int w = 0;
    int h = 0;
    size_t header = 0;
    std::string image;

    explicit Shot(DesktopRun& run, const std::string& keepAs = {})
    {
        const std::string path = run.dir.file("shot.ppm");
        for (int attempt = 0; attempt < 3 && image.empty(); ++attempt)
            if (runTool({"import", "-window", run.window, "-depth", "8", "ppm:" + path}))
                image = readText(path);
        int max = 0, n = 0;
        if (std::sscanf(image.c_str(), "P6 %d %d %d%n", &w, &h, &max, &n) == 3)
            header = size_t(n + 1);
        if (!keepAs.empty())
            runTool({"import", "-window", run.window, keepAs});
    }
    Rgb at(int x, int y) const
    {
        const size_t i = header + (size_t(y) * size_t(w) + size_t(x)) * 3;
        if (header == 0 || x < 0 || y < 0 || x >= w || y >= h || i + 2 >= image.size())
            return {};
        return {uint8_t(image[i]), uint8_t(image[i + 1]), uint8_t(image[i + 2])};
    }
    // Pixels of a colour in a rectangle, each channel within `tolerance` (the edges of
    // antialiased text blend into the background; their cores keep the colour).
    int count(const Rgb& colour, int x0, int y0, int x1, int y1, int tolerance = 0) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb p = at(x, y);
                n += std::abs(p.r - colour.r) <= tolerance &&
                     std::abs(p.g - colour.g) <= tolerance && std::abs(p.b - colour.b) <= tolerance;
            }
        return n;
    }
};

inline bool DesktopRun::drawn()
{
    const Shot shot(*this);
    std::vector<int> colours;
    for (int y = 0; y < shot.h; y += 16)
        for (int x = 0; x < shot.w; x += 16) {
            const Rgb p = shot.at(x, y);
            const int key = (p.r << 16) | (p.g << 8) | p.b;
            if (std::find(colours.begin(), colours.end(), key) == colours.end())
                colours.push_back(key);
        }
    return colours.size() >= 8;
}

// 16-bit samples of the device file from a byte on (rounded down to a whole frame).
inline std::vector<int16_t> samplesOf(const std::string& path, size_t fromByte, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(fromByte & ~size_t(3)));
    std::vector<int16_t> s(count);
    in.read(reinterpret_cast<char*>(s.data()), std::streamsize(count * 2));
    s.resize(size_t(in.gcount()) / 2);
    return s;
}

// Plays the song from its start and returns `frames` stereo frames of what the device received,
// from the first sound on. The silent stream runs far ahead of real time, so the sound begins
// wherever the key press found it.
inline std::vector<int16_t> playFromStart(DesktopRun& run, size_t frames)
{
    const std::string file = run.dir.file("sound.raw");
    size_t scanned = run.soundMark() & ~size_t(3);
    if (!run.keys({"Home", "space"}))
        return {};
    std::optional<size_t> start;
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        const size_t size = run.soundMark() & ~size_t(3);
        for (; !start && scanned < size; scanned += 1 << 20) {
            const std::vector<int16_t> chunk =
                samplesOf(file, scanned, std::min<size_t>(1 << 19, (size - scanned) / 2));
            for (size_t i = 0; i < chunk.size() && !start; ++i)
                if (chunk[i] != 0)
                    start = (scanned + 2 * i) & ~size_t(3);
            if (chunk.empty())
                break;
        }
        if (start && size >= *start + frames * 4)
            break;
        std::this_thread::sleep_for(20ms);
    }
    run.keys({"space"});
    if (!start)
        return {};
    std::vector<int16_t> sound = samplesOf(file, *start, frames * 2);
    return sound.size() == frames * 2 ? sound : std::vector<int16_t>{};
}

// Where the instrument editor puts its parts for a logical size: the operator panels stretch
// across what the global column and the side panel leave, at most as wide as their width allows.
struct InstrumentScreen {
    double factor = 1;
    int panelWidth = 484;
    int rowSpacing = 240;
    int column = 0;

    InstrumentScreen(int w, int h)
    {
        const double narrow = w < 1600 ? std::clamp(1 - (1600 - w) * 0.0005, 0.8, 1.0) : 1.0;
        const double widest = double(w - 215 - 262 - 10 - 12 - 8) / (2 * 484);
        factor = std::max(0.5, std::min(narrow, widest));
        panelWidth = int(std::lround(484 * factor));
        rowSpacing = std::max(212, int(std::min(h, 800) * 0.3125));
        column = 10 + 2 * (panelWidth + 6) + 4;
    }
    // Operator k's volume slider: its middle, and how wide it is.
    double volumeX(int k) const
    {
        return 10 + (k / 3) * (panelWidth + 6) + std::lround(180 * factor) +
               std::lround(130 * factor) / 2.0;
    }
    double volumeY(int k) const { return 56 + (k % 3) * rowSpacing + 5 + 9; }
    // Its Mult slider, near the left end.
    double multX(int k) const
    {
        return 10 + (k / 3) * (panelWidth + 6) + std::lround(160 * factor) + 10;
    }
    double multY(int k) const { return 56 + (k % 3) * rowSpacing + 50 + 9; }
    // Its envelope's Sustain slider, full width at the panel's left edge: its middle.
    double sustainX(int k) const
    {
        return 10 + (k / 3) * (panelWidth + 6) + std::lround(150 * factor) / 2.0;
    }
    double sustainY(int k) const { return 56 + (k % 3) * rowSpacing + 150 + 9; }
    // The "Algorithm" slider of the global column: its middle.
    double algorithmX() const { return column + 100; }
    static constexpr double kAlgorithmY = 170 + 9;
};

// The cells of pattern 0 as `quorvel info --json --cells` lists them: [row, channel, note,
// instrument, volume, effect, value] each, without spaces.
inline std::string patternCells(const std::string& song)
{
    const std::string out =
        runTool({QUORVEL_PROGRAM, "info", song, "--json", "--cells"}).value_or("");
    const size_t start = out.find("\"cells\": [");
    if (start == std::string::npos)
        return out;
    std::string cells;
    for (size_t i = start + 9; i < out.size() && out[i] != '}'; ++i)
        if (out[i] != ' ' && out[i] != '\n')
            cells += out[i];
    return cells;
}

// The saved song's cells once they are `expected`, or as they stand at the deadline: a save
// typed after some edits shows that the program took them, whenever it got round to it.
inline std::string cellsOnceSaved(const std::string& song, const std::string& expected,
                                  std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = Clock::now() + timeout;
    std::string cells = patternCells(song);
    while (cells != expected && Clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        cells = patternCells(song);
    }
    return cells;
}

// Answers the program's GTK save dialog (titled `dialogTitle`, opened by the step before): a
// click in the name field, the whole name replaced by `path`, then Return. True once `saved`
// holds (the program has written the file).
template <typename Saved>
bool answerSaveDialog(DesktopRun& run, const std::string& dialogTitle, const std::string& path,
                      Saved saved)
{
    const std::string dialog = run.waitForWindow(dialogTitle);
    // A dialog still being built when the keys come loses them: while it stays open and the file
    // is not saved, the name is typed again.
    for (int attempt = 0; attempt < 3 && !dialog.empty(); ++attempt) {
        if (!run.fillDialog(dialog, 500, 24, "ctrl+a", path))
            return false;
        const auto deadline = Clock::now() + 10s;
        while (!saved() && run.windowShown(dialogTitle, dialog) && Clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        if (!run.windowShown(dialogTitle, dialog))
            break;
    }
    const auto deadline = Clock::now() + 10s;
    while (!saved() && Clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    return saved();
}

// Saves the song through the dialog; true once the window's title names the saved file (the
// program adds the extension).
inline bool saveThroughDialog(DesktopRun& run, const std::string& dialogTitle,
                              const std::string& path)
{
    const std::string title = "Quorvel - " + path + ".qrvs";
    return answerSaveDialog(run, dialogTitle, path, [&] { return run.titleLine() == title; });
}

class DesktopProgram : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (make check starts one)";
        m_lock = open(desktopLockPath().c_str(), O_CREAT | O_RDWR, 0644);
        ASSERT_GE(m_lock, 0);
        ASSERT_EQ(flock(m_lock, LOCK_EX), 0);
        demo = programDir() + "songs/ZavavuzEzava.qrvs";
        ASSERT_TRUE(std::ifstream(demo).good()) << demo;
    }
    void TearDown() override
    {
        if (m_lock >= 0)
            close(m_lock);
    }

    std::string demo;

  private:
    int m_lock = -1;
};

} // namespace quorvel::test
