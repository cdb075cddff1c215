#include "display_lock.h"

#include "platform/window_state.h"

// clang-format off
#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>
// clang-format on

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvel {
namespace {

// The frame loop reads the pointer and the held keys from this one request: a position taken
// relative to the wrong window, or a button read as held, would move every widget's hover.
TEST(WindowStatePointer, PositionInTheWindowAndNothingHeld)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "no X display";
    // The pointer is the display's one: the tests that move it take turns.
    const int turn = ::open(test::desktopLockPath().c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(turn, 0);
    ASSERT_EQ(::flock(turn, LOCK_EX), 0);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 60, 200, 100, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);

    WindowState state;
    PointerState pointer;
    EXPECT_FALSE(state.queryPointer(pointer)) << "not attached to a window yet";
    ASSERT_TRUE(state.attach(window));
    XWarpPointer(display, 0, window, 0, 0, 0, 0, 30, 40);
    XSync(display, False);
    ASSERT_TRUE(state.queryPointer(pointer));
    EXPECT_EQ(pointer.x, 30);
    EXPECT_EQ(pointer.y, 40);
    EXPECT_FALSE(pointer.leftHeld);
    EXPECT_FALSE(pointer.shiftHeld);
    EXPECT_FALSE(pointer.ctrlHeld);

    XDestroyWindow(display, window);
    XCloseDisplay(display);
    ::close(turn);
}

} // namespace
} // namespace quorvel
