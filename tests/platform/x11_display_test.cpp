/*
 * Checks the X11 display helpers against a real X server, looking at each result through a
 * connection the test opens itself. The helpers take no Display argument, so a test and the code
 * it calls meet in the server's state: windows, properties, events and the bell. That is why XSync
 * comes between a test's own requests and the helper call that depends on them. The two ScreenDpi
 * tests without the fixture need no server; the fixture tests skip when none can be opened.
 */
#include "platform/x11_display.h"
#include "platform/x11_errors.h"

// clang-format off
#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace quorvel {
namespace {

struct DisplayFixture : ::testing::Test {
    Display* display = nullptr;
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        // A skip here keeps the test body from running, but TearDown still runs, hence its null
        // check. Closing the connection also destroys windows left behind by a test that stopped
        // at a failed ASSERT.
        if (!display)
            GTEST_SKIP() << "no X display";
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
    }
    // Waits up to two seconds for an event that `match` accepts.
    template <typename Match> bool waitFor(XEvent& e, Match match)
    {
        // 200 rounds of 10 ms make the two seconds. Events that do not match are taken off the
        // queue and lost, so wait for events in the order they arrive. On false, `e` holds the
        // last rejected event or nothing at all.
        for (int i = 0; i < 200; ++i) {
            while (XPending(display) > 0) {
                XNextEvent(display, &e);
                if (match(e))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST(ScreenDpi, XftResourceEntry)
{
    struct Case {
        const char* resources;
        int dpi;
    };
    // The value is rounded, not cut (96.6 gives 97), and the entry is found between other lines
    // and after a tab or a space. A missing, non-numeric or negative value gives 0, meaning no
    // answer.
    for (const Case& c : {Case{"Xft.dpi:\t144\n", 144},
                          Case{"Xft.antialias:\t1\nXft.dpi:\t96.6\nXft.hinting:\t1\n", 97},
                          Case{"", 0}, Case{"Xft.dpi:\tabc\n", 0}, Case{"Xft.dpi:\t-5\n", 0},
                          Case{"Xcursor.size: 24\n", 0}, Case{"Xft.dpi: 120", 120}})
        EXPECT_EQ(dpiFromResources(c.resources), c.dpi) << c.resources;
}

TEST(ScreenDpi, ScreenSizeRule)
{
    // Pixels times 25.4 over millimetres: 768 * 25.4 / 203 = 96.09, and 1080 * 25.4 / 190 = 144.4.
    // A height of 0 mm must give 0 instead of a division by zero.
    EXPECT_EQ(dpiFromScreenSize(768, 203), 96); // 768 px over 8 inches
    EXPECT_EQ(dpiFromScreenSize(1080, 190), 144);
    EXPECT_EQ(dpiFromScreenSize(1080, 0), 0);
}

TEST_F(DisplayFixture, ScreenDpiIsThatOfTheServer)
{
    // Null when the server has no resource string; otherwise Xlib owns the text, so it is not
    // freed here.
    const char* resources = XResourceManagerString(display);
    const int fromResources = resources ? dpiFromResources(resources) : 0;
    const int screen = DefaultScreen(display);
    const int fromSize =
        dpiFromScreenSize(DisplayHeight(display, screen), DisplayHeightMM(display, screen));
    EXPECT_EQ(screenDpi(), fromResources > 0 ? fromResources : fromSize);
}

TEST_F(DisplayFixture, KeyboardLayoutsComeFromTheRulesNames)
{
    // The property holds NUL-separated rules, model, layout, variant and options.
    const Atom names = XInternAtom(display, "_XKB_RULES_NAMES", True);
    std::string layout;
    if (names != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), names, 0, 1024, False,
                               XA_STRING, &type, &format, &count, &after, &data) == Success &&
            data) {
            // Built with the explicit count, because a plain C string would end at the first NUL,
            // after the rules.
            const std::string raw(reinterpret_cast<const char*>(data), count);
            // a, b and c are the ends of rules, model and layout. For evdev, pc105 and us,de they
            // are 5, 11 and 17, so the layout is the 5 characters from 12.
            std::size_t a = raw.find('\0');
            std::size_t b = raw.find('\0', a + 1);
            std::size_t c = raw.find('\0', b + 1);
            if (c != std::string::npos)
                layout = raw.substr(b + 1, c - b - 1);
            XFree(data);
        }
    }
    const KeyboardLayouts k = keyboardLayouts();
    EXPECT_EQ(k.layouts, layout);
    // XKB has at most four groups, numbered 0 to 3.
    EXPECT_GE(k.group, 0);
    EXPECT_LT(k.group, 4);
}

TEST_F(DisplayFixture, MaximiseAsksTheWindowManagerAndStateIsRead)
{
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 100, 100, 0, 0, 0);
    // Listening like a window manager: the request is sent to the root for the manager.
    XSelectInput(display, root, SubstructureNotifyMask);
    // The event selection and the window must have reached the server before the request is made,
    // or the message could be missed.
    XSync(display, False);
    ASSERT_TRUE(maximiseWindow(window));
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    XEvent e;
    ASSERT_TRUE(waitFor(e, [&](const XEvent& ev) {
        return ev.type == ClientMessage && ev.xclient.window == window &&
               ev.xclient.message_type == state;
    }));
    // In the _NET_WM_STATE message, item 0 is the action (1 adds) and items 1 and 2 are the states
    // to change, so one message covers both directions.
    EXPECT_EQ(e.xclient.data.l[0], 1) << "add";
    EXPECT_EQ(static_cast<Atom>(e.xclient.data.l[1]), vert);
    EXPECT_EQ(static_cast<Atom>(e.xclient.data.l[2]), horz);

    EXPECT_FALSE(isWindowMaximised(window));
    const Atom both[] = {vert, horz};
    // The message only asks, so the test writes the property itself, as a manager would. Format 32
    // data is passed as an array of longs, which Atom matches.
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(both), 2);
    XSync(display, False);
    EXPECT_TRUE(isWindowMaximised(window));
    // A count of 1 leaves only the vertical state in the property.
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(both), 1);
    XSync(display, False);
    EXPECT_FALSE(isWindowMaximised(window)) << "maximised in one direction only";
    XDestroyWindow(display, window);
}

TEST_F(DisplayFixture, WindowOwnerIsThisProcess)
{
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSync(display, False);
    ASSERT_TRUE(markWindowOwner(window));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1,
                                 False, XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(format, 32);
    // Xlib hands out format 32 items as longs even where a long has 64 bits, so the value is read
    // as a long, not as a 32-bit integer.
    EXPECT_EQ(*reinterpret_cast<long*>(data), static_cast<long>(getpid()));
    XFree(data);
    XTextProperty machine{};
    ASSERT_TRUE(XGetWMClientMachine(display, window, &machine));
    // The zeroed buffer and the size less one keep the name terminated even if gethostname cuts it
    // short.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
    XFree(machine.value);
    XDestroyWindow(display, window);
}

TEST_F(DisplayFixture, VanishedWindowIsAnAnswerNotAnExit)
{
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, window);
    XSync(display, False);
    // Xlib's default handler would end the process on the BadWindow replies.
    EXPECT_FALSE(isWindowMaximised(window));
    EXPECT_TRUE(maximiseWindow(window)) << "the request is sent; the manager ignores it";
}

TEST_F(DisplayFixture, BeepRingsTheBell)
{
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
        GTEST_SKIP() << "no XKB";
    XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(display, False);
    beep();
    XEvent e;
    EXPECT_TRUE(waitFor(e, [&](const XEvent& ev) {
        // XKB events share one event code, the base returned by the query; xkb_type tells which
        // kind it is.
        return ev.type == event &&
               reinterpret_cast<const XkbAnyEvent&>(ev).xkb_type == XkbBellNotify;
    }));
}

// What the window library meets after a window manager was killed: the root window still names
// the manager's check window, and asking that window for its name fails with BadWindow. Once
// errors are recorded everywhere, the failure is remembered and the connection goes on (Xlib's
// default handler would have ended this test's process).
TEST_F(DisplayFixture, AnErrorOnAnyConnectionIsRecordedAndTheProgramGoesOn)
{
    x11::recordErrorsEverywhere();
    // The count may already include errors from earlier, so the test compares against this start
    // value.
    const unsigned long before = x11::recordedErrorCount();
    const Window root = DefaultRootWindow(display);
    // A window that existed and is gone: its id is no one's any more.
    const Window gone = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, gone, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, AnyPropertyType, &type, &format, &count, &after, &data);
    EXPECT_NE(status, Success);
    if (data)
        XFree(data);
    XSync(display, False);
    EXPECT_EQ(x11::recordedErrorCount(), before + 1);
    // rfind from position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(x11::lastRecordedError().rfind("BadWindow, request ", 0), 0u)
        << x11::lastRecordedError();
    // The connection still answers.
    XWindowAttributes attributes{};
    EXPECT_NE(XGetWindowAttributes(display, root, &attributes), 0);
}

} // namespace
} // namespace quorvel
