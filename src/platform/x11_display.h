// Display services of the X server: the screen's dots per inch, the keyboard layouts, the
// window's maximised state and the bell. Each call opens its own short connection, so it works
// beside the window library's connection; without a display they give the neutral answer.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// A window of the X server (sf::WindowHandle on Linux).
using NativeWindow = unsigned long;

// Xft.dpi from the server's resource database when it is set, else the screen's height in pixels
// over its height in millimetres; 96 without a display.
int screenDpi();

// The two sources of screenDpi, for tests: the Xft.dpi entry of a resource text (0 when absent or
// not a positive number) and the size rule (0 when the size in millimetres is unknown).
int dpiFromResources(std::string_view resources);
int dpiFromScreenSize(int heightPixels, int heightMillimetres);

// The layouts of the XKB rules names (the root window's _XKB_RULES_NAMES, such as "us,fr") and
// the active group's index. Empty layouts without a display.
struct KeyboardLayouts {
    std::string layouts;
    int group = 0;
};
KeyboardLayouts keyboardLayouts();

// Asks the window manager to maximise the window (EWMH _NET_WM_STATE). False without a display.
bool maximiseWindow(NativeWindow window);
// The window manager shows the window maximised in both directions.
bool isWindowMaximised(NativeWindow window);

// Names this process and host as the window's owner (EWMH _NET_WM_PID with WM_CLIENT_MACHINE),
// which window managers use to end a frozen program and tools to find a program's windows. False
// without a display.
bool markWindowOwner(NativeWindow window);

// The X bell (the export's end when the window is not in front).
void beep();

} // namespace quorvel
