/*
 * Puts single questions or requests to the X server through a Connection that lives for the length
 * of one call. The functions share no state, so they can be called in any order, and those that
 * need a display check for null before using it. screenDpi combines two pure helpers, preferring
 * the resource text over the physical size and ending at 96. The window functions speak the EWMH
 * protocol: maximiseWindow asks the window manager by message, and isWindowMaximised reads back
 * the property that the manager maintains.
 */
#include "platform/x11_display.h"

#include "platform/x11_errors.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBrules.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace quorvel {
namespace {

// One short connection to the default display, closed on scope exit.
struct Connection {
    Display* display = x11::openDisplay();
    Connection() = default;
    ~Connection() { x11::closeDisplay(display); }
    // A copy would close the same display a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

} // namespace

// The first line that starts with the key decides: an unusable value there gives 0 without looking
// at later lines.
int dpiFromResources(std::string_view resources)
{
    // Lines of "name:\tvalue"; the entry may carry a fraction ("Xft.dpi: 96.5").
    std::size_t pos = 0;
    while (pos < resources.size()) {
        std::size_t end = resources.find('\n', pos);
        if (end == std::string_view::npos)
            end = resources.size();
        std::string_view line = resources.substr(pos, end - pos);
        pos = end + 1;
        constexpr std::string_view kKey = "Xft.dpi:";
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        line.remove_prefix(kKey.size());
        // strtod needs a terminated string, which a view into the resources does not give; it
        // skips the tab before the number itself.
        const std::string value(line);
        char* stop = nullptr;
        const double dpi = std::strtod(value.c_str(), &stop);
        // The negated comparison also rejects NaN, and the upper limit keeps infinity and huge
        // values away from the conversion to int. A value of 96.5 passes and rounds to 97.
        if (stop == value.c_str() || !(dpi > 0) || dpi > 10000)
            return 0;
        return static_cast<int>(std::lround(dpi));
    }
    return 0;
}

int dpiFromScreenSize(int heightPixels, int heightMillimetres)
{
    if (heightMillimetres <= 0 || heightPixels <= 0)
        return 0;
    // For 1080 pixels over 286 mm this is 27432 / 286 = 95.9, rounded to 96.
    return static_cast<int>(std::lround(heightPixels * 25.4 / heightMillimetres));
}

int screenDpi()
{
    Connection c;
    if (!c.display)
        return 96;
    if (const char* resources = XResourceManagerString(c.display))
        if (const int dpi = dpiFromResources(resources); dpi > 0)
            return dpi;
    const int screen = DefaultScreen(c.display);
    const int dpi =
        dpiFromScreenSize(DisplayHeight(c.display, screen), DisplayHeightMM(c.display, screen));
    return dpi > 0 ? dpi : 96;
}

KeyboardLayouts keyboardLayouts()
{
    KeyboardLayouts result;
    Connection c;
    if (!c.display)
        return result;
    // Zeroed so that names the property lacks stay null, which free accepts.
    XkbRF_VarDefsRec vars{};
    char* rulesFile = nullptr;
    if (XkbRF_GetNamesProp(c.display, &rulesFile, &vars)) {
        if (vars.layout)
            result.layouts = vars.layout;
        std::free(rulesFile);
        std::free(vars.model);
        std::free(vars.layout);
        std::free(vars.variant);
        std::free(vars.options);
    }
    XkbStateRec state{};
    if (XkbGetState(c.display, XkbUseCoreKbd, &state) == Success)
        result.group = state.group;
    return result;
}

bool maximiseWindow(NativeWindow window)
{
    Connection c;
    if (!c.display || !window)
        return false;
    // The message goes to the root window, where the window manager listens with the substructure
    // masks. A true result means the event was sent, not that the window is maximised.
    const Window root = DefaultRootWindow(c.display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(c.display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // _NET_WM_STATE_ADD
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(c.display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] =
        static_cast<long>(XInternAtom(c.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1; // the request comes from an application
    const Status sent = XSendEvent(c.display, root, False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(c.display);
    return sent != 0;
}

bool markWindowOwner(NativeWindow window)
{
    Connection c;
    if (!c.display || !window)
        return false;
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the pid is
    // widened first.
    const long pid = static_cast<long>(getpid());
    XChangeProperty(c.display, window, XInternAtom(c.display, "_NET_WM_PID", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // gethostname may leave a truncated name unterminated; the zeroed buffer and the spare byte
    // keep strlen inside it.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        XChangeProperty(c.display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host),
                        static_cast<int>(std::strlen(host)));
    XFlush(c.display);
    return true;
}

bool isWindowMaximised(NativeWindow window)
{
    Connection c;
    if (!c.display || !window)
        return false;
    const Atom state = XInternAtom(c.display, "_NET_WM_STATE", False);
    const Atom vert = XInternAtom(c.display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horz = XInternAtom(c.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) != Success)
        return false;
    bool v = false;
    bool h = false;
    // A window without the property still gives Success, but with type None and no atoms, so both
    // flags stay false.
    if (data && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            v = v || atoms[i] == vert;
            h = h || atoms[i] == horz;
        }
    }
    if (data)
        XFree(data);
    return v && h;
}

void beep()
{
    Connection c;
    if (!c.display)
        return;
    XBell(c.display, 0);
    XFlush(c.display);
}

} // namespace quorvel
