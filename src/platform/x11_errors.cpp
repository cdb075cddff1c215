/*
 * Routes X errors by connection through one process-wide handler. openDisplay registers a
 * connection in the shared list, onError swallows and counts errors from listed ones and forwards
 * the rest, and closeDisplay unregisters before closing. The mutex guards the list and the handler
 * saved at the first registration.
 */
#include "platform/x11_errors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace quorvel::x11 {
namespace {

std::mutex g_mutex;
std::vector<Display*> g_displays;
XErrorHandler g_previous = nullptr;
bool g_installed = false;
std::atomic<unsigned long> g_errors{0};

int onError(Display* display, XErrorEvent* error)
{
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (std::find(g_displays.begin(), g_displays.end(), display) != g_displays.end()) {
            ++g_errors;
            return 0;
        }
        // Copied so that the earlier handler runs after the lock is released.
        previous = g_previous;
    }
    return previous ? previous(display, error) : 0;
}

} // namespace

void ignoreErrorsOn(Display* display)
{
    if (!display)
        return;
    std::lock_guard lock(g_mutex);
    // Installing twice would save onError as its own predecessor and recurse.
    if (!g_installed) {
        g_previous = XSetErrorHandler(onError);
        g_installed = true;
    }
    g_displays.push_back(display);
}

void stopIgnoringErrorsOn(Display* display)
{
    if (!display)
        return;
    // Must precede the lock: errors arriving during the sync run onError, which takes the same
    // mutex.
    XSync(display, False); // errors of requests still in flight belong to this connection
    std::lock_guard lock(g_mutex);
    g_displays.erase(std::remove(g_displays.begin(), g_displays.end(), display), g_displays.end());
}

unsigned long ignoredErrorCount()
{
    return g_errors.load();
}

Display* openDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    ignoreErrorsOn(display);
    return display;
}

void closeDisplay(Display* display)
{
    if (!display)
        return;
    stopIgnoringErrorsOn(display);
    XCloseDisplay(display);
}

} // namespace quorvel::x11
