// Every screen of the desktop program with the demo song, at the sizes people use (1366 x 768,
// 1920 x 1080), at the smallest window it allows, and on a 144 dpi screen, in both themes. Each
// run has an X server of its own with the screen's size and dots per inch. The screenshots are
// kept in QUORVEL_SCREENSHOT_DIR when it is set (the README's pictures come from there), and the
// pixels where the main elements are must have the theme's colours: a screen that was not drawn,
// drawn in the other theme or laid out for another size shows it there.
#include "../support/temp_folder.h"
#include "../support/theme_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// clang-format off
#include <X11/Xlib.h>
// clang-format on

extern char** environ;

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string programDir()
{
    const std::string program = QUORVEL_PROGRAM;
    return program.substr(0, program.find_last_of('/') + 1);
}

using test::Rgb;
using test::themeColour;

// A process started with `env` added to the caller's, killed when it is dropped.
class Process {
  public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& output)
    {
        std::vector<std::string> all = args, fullEnv = env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const std::string& mine : env)
                replaced = replaced || mine.rfind(name + "=", 0) == 0;
            if (!replaced && name != "XAUTHORITY")
                fullEnv.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : fullEnv)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_APPEND, 0644);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() { stop(SIGKILL); }
    void stop(int signal)
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, signal);
        const auto deadline = Clock::now() + 10s;
        while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        m_pid = -1;
    }
    pid_t pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
};

struct Look {
    const char* name;
    int width, height; // window pixels
    int dpi;
};
constexpr Look kLooks[] = {
    {"1366x768", 1366, 768, 96},
    {"1920x1080", 1920, 1080, 96},
    {"minimum", 1300, 700, 96},
    {"144dpi", 1950, 1050, 144},
};
struct ScreenTab {
    const char* name;
    int x; // the tab's centre in the top bar, logical units
};
constexpr ScreenTab kTabs[] = {{"pattern-editor", 590},
                               {"instrument-editor", 750},
                               {"song-settings", 462},
                               {"piano-roll", 670},
                               {"settings", 1086}};

// Runs a tool to its end (or for at most ten seconds) with DISPLAY set to `display`.
void runOn(const std::string& display, const std::vector<std::string>& args, const std::string& log)
{
    Process tool(args, {"DISPLAY=" + display}, log);
    for (const auto deadline = Clock::now() + 10s;
         tool.pid() > 0 && waitpid(tool.pid(), nullptr, WNOHANG) == 0 && Clock::now() < deadline;)
        std::this_thread::sleep_for(10ms);
}

// The window's pixel at (x, y) of a PPM screenshot.
Rgb pixelOf(const std::string& image, int x, int y)
{
    int w = 0, h = 0, max = 0, header = 0;
    if (std::sscanf(image.c_str(), "P6 %d %d %d%n", &w, &h, &max, &header) != 3 || x < 0 || y < 0 ||
        x >= w || y >= h)
        return {};
    const size_t at = size_t(header + 1) + (size_t(y) * size_t(w) + size_t(x)) * 3;
    if (at + 2 >= image.size())
        return {};
    return {uint8_t(image[at]), uint8_t(image[at + 1]), uint8_t(image[at + 2])};
}

// The key map a later start finds in its settings: the one its first start took from a preset of
// defaultkeyboards.ini (entry code + 1 holds the note slot of key code `code`).
std::string storedKeyMap(const std::string& preset)
{
    std::istringstream lines(readText(programDir() + "defaultkeyboards.ini"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(preset + " ", 0) != 0 && line.rfind(preset + "=", 0) != 0)
            continue;
        std::string codes = line.substr(line.find('=') + 1);
        for (char& c : codes)
            if (c == ',' || c == '.')
                c = ' ';
        std::istringstream list(codes);
        std::ostringstream map;
        map << "[keyboardMappings]\n";
        int code = 0;
        for (int slot = 0; list >> code; ++slot)
            map << code + 1 << " = " << slot << "\n";
        return map.str();
    }
    return {};
}

// An X server of the test's own with a screen of the given size and dots per inch, without a
// window manager: what the program does with its window is all that places it.
// Pixels within a rectangle of a PPM screenshot whose colour is within 40 of `colour` in each
// channel (text is antialiased: only its cores have the colour itself).
int countNear(const std::string& image, const Rgb& colour, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb p = pixelOf(image, x, y);
            n += std::abs(p.r - colour.r) <= 40 && std::abs(p.g - colour.g) <= 40 &&
                 std::abs(p.b - colour.b) <= 40;
        }
    return n;
}

class XServer {
  public:
    XServer(const test::TempFolder& dir, int width, int height, int dpi)
    {
        int named[2];
        if (pipe(named) != 0)
            return;
        m_server.emplace(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(named[1]), "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24",
                                     "-dpi", std::to_string(dpi), "-nolisten", "tcp"},
            std::vector<std::string>{}, dir.file("xvfb.txt"));
        close(named[1]);
        std::string number;
        pollfd wait{named[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 10000) == 1 && read(named[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(named[0]);
        if (number.empty())
            return;
        name = ":" + number;
        display = XOpenDisplay(name.c_str());
        if (display)
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    }
    ~XServer()
    {
        if (display)
            XCloseDisplay(display);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The first window mapped on the screen, or 0 after the deadline.
    Window waitForWindow(std::chrono::milliseconds timeout = 20s)
    {
        for (const auto deadline = Clock::now() + timeout; Clock::now() < deadline;) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify)
                    return event.xmap.window;
            }
            std::this_thread::sleep_for(5ms);
        }
        return 0;
    }

    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
    };
    Geometry geometry(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        Geometry g{0, 0, attributes.width, attributes.height};
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &g.x, &g.y,
                              &child);
        return g;
    }
    // The window's geometry once it is `expected`, or the last seen at the deadline: the
    // program places its window after the window library has shown it.
    Geometry settledGeometry(Window window, const Geometry& expected)
    {
        Geometry g = geometry(window);
        for (const auto deadline = Clock::now() + 5s; !(g == expected) && Clock::now() < deadline;
             g = geometry(window))
            std::this_thread::sleep_for(20ms);
        return g;
    }

    std::string name;
    Display* display = nullptr;

  private:
    std::optional<Process> m_server;
};

std::ostream& operator<<(std::ostream& out, const XServer::Geometry& g)
{
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// The window goes where all of it is seen and centred, on a first start (no settings: shown
// maximised, which nothing does without a window manager) and with a stored size.
TEST(WindowPlacement, CentredAndWhollyOnTheScreenWithoutAWindowManager)
{
    struct Case {
        const char* what;
        int screenW, screenH;
        const char* config; // empty: a first start
        XServer::Geometry expected;
    };
    const Case cases[] = {
        {"first start on a 1366 x 768 screen", 1366, 768, "", {0, 0, 1366, 768}},
        {"a stored 1000 x 600 window on 1600 x 900",
         1600,
         900,
         "[config]\nfirstStart = 0\n[window]\nwidth = 1000\nheight = 600\nmaximized = 0\n",
         {300, 150, 1000, 600}},
    };
    for (const Case& c : cases) {
        test::TempFolder dir;
        XServer server(dir, c.screenW, c.screenH, 96);
        ASSERT_NE(server.display, nullptr) << readText(dir.file("xvfb.txt"));
        if (*c.config) {
            std::filesystem::create_directories(dir.file("config/quorvel"));
            std::ofstream(dir.file("config/quorvel/config.ini")) << c.config;
        }
        Process program({QUORVEL_PROGRAM},
                        {"DISPLAY=" + server.name, "HOME=" + dir.path(),
                         "XDG_CONFIG_HOME=" + dir.file("config"), "LC_ALL=C"},
                        dir.file("program.txt"));
        const Window window = server.waitForWindow();
        ASSERT_NE(window, 0u) << c.what << ' ' << readText(dir.file("program.txt"));
        EXPECT_EQ(server.settledGeometry(window, c.expected), c.expected) << c.what;
        program.stop(SIGTERM);
    }
}

class LookTest : public ::testing::TestWithParam<std::tuple<Look, const char*>> {};

TEST_P(LookTest, EveryScreenInTheThemesColoursWhereItsMainElementsAre)
{
    // Named copies, not a structured binding: the checks' lambdas capture the theme.
    const auto look = std::get<0>(GetParam());
    const auto theme = std::get<1>(GetParam());
    test::TempFolder dir;
    const int screenW = std::max(look.width, 1600), screenH = std::max(look.height, 900);
    XServer server(dir, screenW, screenH, look.dpi);
    ASSERT_NE(server.display, nullptr) << readText(dir.file("xvfb.txt"));
    const std::string& name = server.name;

    // A sound device as a user has one, so the settings screen lists it: ALSA's default device
    // here is a file over the null device.
    std::ofstream(dir.file(".asoundrc"))
        << "pcm.!default {\n    type file\n    slave.pcm \"null\"\n    file \""
        << dir.file("sound.raw") << "\"\n    format \"raw\"\n}\n";
    std::filesystem::create_directories(dir.file("config/quorvel"));
    std::ofstream(dir.file("config/quorvel/config.ini"))
        << "[config]\nfirstStart = 0\nlastRunVersion = 1.7\ntheme = " << theme
        << "\n[window]\nwidth = " << look.width << "\nheight = " << look.height
        << "\nmaximized = 0\n"
        << storedKeyMap("QWERTY");
    Process program({QUORVEL_PROGRAM, programDir() + "songs/ZavavuzEzava.qrvs"},
                    {"DISPLAY=" + name, "HOME=" + dir.path(),
                     "XDG_CONFIG_HOME=" + dir.file("config"), "LC_ALL=C"},
                    dir.file("program.txt"));
    const Window window = server.waitForWindow();
    ASSERT_NE(window, 0u) << readText(dir.file("program.txt"));
    // The stored size, centred on the screen.
    const XServer::Geometry placed = server.settledGeometry(
        window, {(screenW - look.width) / 2, (screenH - look.height) / 2, look.width, look.height});
    EXPECT_EQ(placed.width, look.width);
    EXPECT_EQ(placed.height, look.height);
    EXPECT_EQ(placed.x, (screenW - look.width) / 2);
    EXPECT_EQ(placed.y, (screenH - look.height) / 2);
    std::this_thread::sleep_for(300ms);
    // No window manager gives it the keyboard; a window without it takes no clicks.
    const std::string id = std::to_string(window);
    runOn(name, {"xdotool", "windowfocus", "--sync", id}, dir.file("xdotool.txt"));
    std::this_thread::sleep_for(300ms);
    const int logicalW = std::max(int(placed.width * 96.0 / look.dpi + 0.5), 1300);
    const int logicalH = std::max(int(placed.height * 96.0 / look.dpi + 0.5), 700);
    const auto px = [&](double lx) { return int(lx * placed.width / logicalW); };
    const auto py = [&](double ly) { return int(ly * placed.height / logicalH); };
    const int originX = placed.x, originY = placed.y;

    const char* keep = std::getenv("QUORVEL_SCREENSHOT_DIR");
    const std::string themeName = std::string(theme).substr(0, std::string(theme).find('.'));
    for (const ScreenTab& tab : kTabs) {
        const auto click = [&] {
            runOn(name,
                  {"xdotool", "mousemove", std::to_string(originX + px(tab.x)),
                   std::to_string(originY + py(16)), "click", "1", "sleep", "0.2", "mousemove",
                   std::to_string(originX + px(logicalW / 2.0)),
                   std::to_string(originY + py(logicalH - 4))},
                  dir.file("xdotool.txt"));
        };
        const std::string shot = dir.file("shot.ppm");
        const auto grab = [&] {
            Process import(
                {"import", "-display", name, "-window", id, "-depth", "8", "ppm:" + shot}, {},
                dir.file("import.txt"));
            for (const auto deadline = Clock::now() + 10s;
                 waitpid(import.pid(), nullptr, WNOHANG) == 0 && Clock::now() < deadline;)
                std::this_thread::sleep_for(20ms);
            return readText(shot);
        };
        const std::string screen = tab.name;
        // What must be where on this screen: the side panel fills the right edge below the top
        // bar on every screen; the pattern grid reaches the foot of the window; the key column
        // of the key map names the keys (an empty map showed none).
        struct Check {
            bool ok;
            std::string what;
        };
        const auto checks = [&](const std::string& image) {
            std::vector<Check> c;
            const auto expect = [&](const char* what, int x, int y, const char* key) {
                const Rgb seen = pixelOf(image, x, y);
                std::ostringstream text;
                text << screen << ": " << what << " is " << seen << ", not " << key << ' '
                     << themeColour(key, theme);
                c.push_back({seen == themeColour(key, theme), text.str()});
            };
            expect("the side panel", placed.width - 3, py(logicalH - 6), "sidebarbg");
            if (screen == "pattern-editor")
                expect("the grid's foot", px(20), py(logicalH - 20), "patternbg");
            if (screen == "settings") {
                const int inked = countNear(image, themeColour("listitemtext", theme), px(897),
                                            py(139), px(980), py(153));
                c.push_back({inked > 3, screen + ": no key named in the key column"});
            }
            return c;
        };
        // The screen is drawn within a few frames of the click; a busy machine may take longer,
        // and a click that came while the program was busy may be lost: it is given again.
        std::string image;
        std::vector<Check> found;
        for (int attempt = 0; attempt < 3; ++attempt) {
            click();
            bool all = false;
            for (const auto deadline = Clock::now() + 2s; !all && Clock::now() < deadline;) {
                std::this_thread::sleep_for(400ms);
                image = grab();
                found = checks(image);
                all = !image.empty() &&
                      std::all_of(found.begin(), found.end(), [](const Check& c) { return c.ok; });
            }
            if (all)
                break;
        }
        ASSERT_FALSE(image.empty()) << tab.name << ' ' << readText(dir.file("import.txt"));
        for (const Check& c : found)
            EXPECT_TRUE(c.ok) << c.what;
        if (keep) {
            std::filesystem::create_directories(keep);
            const std::string png =
                std::string(keep) + "/" + tab.name + "-" + look.name + "-" + themeName + ".png";
            Process convert({"convert", shot, png}, {}, dir.file("convert.txt"));
            for (const auto deadline = Clock::now() + 10s;
                 waitpid(convert.pid(), nullptr, WNOHANG) == 0 && Clock::now() < deadline;)
                std::this_thread::sleep_for(20ms);
        }
    }
    program.stop(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(SizesAndThemes, LookTest,
                         ::testing::Combine(::testing::ValuesIn(kLooks),
                                            ::testing::Values("dark.ini", "light.ini")),
                         [](const auto& param) {
                             std::string n = std::string(std::get<0>(param.param).name) + "_" +
                                             std::get<1>(param.param);
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

} // namespace
} // namespace quorvel
