/*
 * A single Xlib error handler for the whole process sorts errors by the connection they came from.
 * On a registered connection they are only counted; on another they are counted and remembered
 * once recording is on, and before that they go to the handler that was there earlier. openDisplay
 * and closeDisplay tie registration to a connection's life. The mutex guards the list, the flags
 * and the last error, while the atomic counters are read without it.
 */
#include "platform/x11_errors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel::x11 {
namespace {

std::mutex g_mutex;
std::vector<Display*> g_displays;
XErrorHandler g_previous = nullptr;
bool g_installed = false;
bool g_everywhere = false;
std::atomic<unsigned long> g_errors{0};
std::atomic<unsigned long> g_recorded{0};
// The last recorded error; written under g_mutex.
unsigned char g_lastCode = 0;
unsigned char g_lastRequest = 0;

int onError(Display* display, XErrorEvent* error)
{
    XErrorHandler previous = nullptr;
    {
        // The lock ends before the previous handler is called, since that one may end the program
        // or come back into these functions, and the mutex is not recursive.
        std::lock_guard lock(g_mutex);
        if (std::find(g_displays.begin(), g_displays.end(), display) != g_displays.end()) {
            ++g_errors;
            return 0;
        }
        if (g_everywhere) {
            ++g_recorded;
            g_lastCode = error->error_code;
            g_lastRequest = error->request_code;
            return 0;
        }
        previous = g_previous;
    }
    return previous ? previous(display, error) : 0;
}

// Installs the handler once; the caller holds g_mutex.
void install()
{
    // A second XSetErrorHandler call would return onError itself as the previous handler, which
    // would then call itself without end.
    if (!g_installed) {
        g_previous = XSetErrorHandler(onError);
        g_installed = true;
    }
}

// The core protocol's name of an error code (XGetErrorText would need the connection that failed,
// which the handler must not use); an extension's code keeps its number.
std::string errorName(unsigned char code)
{
    static const char* const kNames[] = {
        "Success",   "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation",
    };
    if (code < sizeof kNames / sizeof kNames[0])
        return kNames[code];
    return "error " + std::to_string(code);
}

} // namespace

void recordErrorsEverywhere()
{
    std::lock_guard lock(g_mutex);
    install();
    g_everywhere = true;
}

unsigned long recordedErrorCount()
{
    return g_recorded.load();
}

std::string lastRecordedError()
{
    std::lock_guard lock(g_mutex);
    if (g_recorded.load() == 0)
        return {};
    return errorName(g_lastCode) + ", request " + std::to_string(g_lastRequest);
}

void ignoreErrorsOn(Display* display)
{
    if (!display)
        return;
    std::lock_guard lock(g_mutex);
    install();
    g_displays.push_back(display);
}

void stopIgnoringErrorsOn(Display* display)
{
    if (!display)
        return;
    XSync(display, False); // errors of requests still in flight belong to this connection
    // Locked only after XSync, which can run onError on this very thread; holding the mutex there
    // would deadlock.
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
    // Unregistered while the pointer is still valid, as XCloseDisplay frees it.
    stopIgnoringErrorsOn(display);
    XCloseDisplay(display);
}

} // namespace quorvel::x11
