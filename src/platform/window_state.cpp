/*
 * Follows one window over an X connection of its own and answers from cached flags or fresh
 * queries. attach has to come first: it opens the connection, selects events and reads the
 * starting map state. poll then drains the queue into the flags kept in Impl and reports
 * visibility from them, while takeExposed hands out and clears the redraw flag that poll raised.
 * queryPointer and refreshRate bypass the flags and ask the server directly.
 */
#include "platform/window_state.h"

#include "platform/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

namespace quorvel {

struct WindowState::Impl {
    Display* display = nullptr;
    Window window = 0;
    bool mapped = true;
    bool obscured = false;
    bool exposed = false;

    ~Impl() { x11::closeDisplay(display); }
};

WindowState::WindowState() : m_impl(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header has just
// its declaration.
WindowState::~WindowState() = default;

bool WindowState::attach(NativeWindow window)
{
    Impl& d = *m_impl;
    if (!d.display)
        d.display = x11::openDisplay();
    if (!d.display || window == 0)
        return false;
    d.window = Window(window);
    // Event masks belong to each connection: selecting them here leaves the window library's
    // own selection as it is.
    XSelectInput(d.display, d.window, StructureNotifyMask | VisibilityChangeMask | ExposureMask);
    XWindowAttributes attributes;
    // The window may have been mapped before the events were selected, and no MapNotify would then
    // arrive, so the starting state is read once. A failed query leaves the flag as it was.
    if (XGetWindowAttributes(d.display, d.window, &attributes))
        d.mapped = attributes.map_state == IsViewable;
    XFlush(d.display);
    return true;
}

bool WindowState::queryPointer(PointerState& state)
{
    Impl& d = *m_impl;
    if (!d.display || d.window == 0)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d.display, d.window, &root, &child, &rootX, &rootY, &state.x, &state.y,
                       &mask))
        return false; // the pointer is on another screen: no position in this window
    state.leftHeld = (mask & Button1Mask) != 0;
    state.shiftHeld = (mask & ShiftMask) != 0;
    state.ctrlHeld = (mask & ControlMask) != 0;
    return true;
}

bool WindowState::poll()
{
    Impl& d = *m_impl;
    if (!d.display || d.window == 0)
        return true;
    // XNextEvent blocks on an empty queue, so XPending guards it and the frame loop is not held
    // up.
    while (XPending(d.display) > 0) {
        XEvent e;
        XNextEvent(d.display, &e);
        if (e.xany.window != d.window)
            continue;
        switch (e.type) {
        case MapNotify:
            d.mapped = d.exposed = true;
            break;
        case Expose:
            d.exposed = true;
            break;
        case UnmapNotify:
            d.mapped = false;
            break; // minimised (iconified) or withdrawn
        case VisibilityNotify:
            // A partly covered window still counts as visible.
            d.obscured = e.xvisibility.state == VisibilityFullyObscured;
            d.exposed = true;
            break;
        default:
            break;
        }
    }
    return d.mapped && !d.obscured;
}

bool WindowState::takeExposed()
{
    const bool exposed = m_impl->exposed;
    m_impl->exposed = false;
    return exposed;
}

double modeRefreshRate(unsigned long dotClock, unsigned hTotal, unsigned vTotal)
{
    if (dotClock == 0 || hTotal == 0 || vTotal == 0)
        return 0;
    // Converting before the multiplication avoids unsigned overflow. A clock of 148500000 with
    // totals 2200 and 1125 gives 148500000 / 2475000 = 60.
    return double(dotClock) / (double(hTotal) * double(vTotal));
}

int WindowState::refreshRate()
{
    Impl& d = *m_impl;
    if (!d.display || d.window == 0)
        return 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(d.display, &eventBase, &errorBase))
        return 0;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d.display, d.window);
    if (!resources)
        return 0;
    // The window's centre in root coordinates picks the output showing it.
    XWindowAttributes attributes;
    int centreX = 0;
    int centreY = 0;
    if (XGetWindowAttributes(d.display, d.window, &attributes)) {
        Window child = 0;
        XTranslateCoordinates(d.display, d.window, attributes.root, attributes.width / 2,
                              attributes.height / 2, &centreX, &centreY, &child);
    }
    double rate = 0;
    double firstRate = 0;
    for (int c = 0; c < resources->ncrtc; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(d.display, resources, resources->crtcs[c]);
        if (!crtc)
            continue;
        double crtcRate = 0;
        // A CRTC that is switched off has no mode, matches nothing here and keeps rate 0, which
        // excludes it below.
        for (int m = 0; m < resources->nmode; ++m) {
            const XRRModeInfo& mode = resources->modes[m];
            if (mode.id == crtc->mode)
                crtcRate = modeRefreshRate(mode.dotClock, mode.hTotal, mode.vTotal);
        }
        if (crtcRate > 0 && firstRate == 0)
            firstRate = crtcRate;
        // The right and bottom edges are exclusive: with a 1920 wide CRTC at x 0, a centre at 1920
        // belongs to the neighbour.
        const bool holdsCentre = centreX >= crtc->x && centreY >= crtc->y &&
                                 centreX < crtc->x + int(crtc->width) &&
                                 centreY < crtc->y + int(crtc->height);
        if (crtcRate > 0 && holdsCentre && rate == 0)
            rate = crtcRate;
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    // A centre outside the active CRTCs, as with a window dragged mostly off screen, falls back to
    // the first rate found.
    if (rate == 0)
        rate = firstRate;
    return int(std::lround(rate));
}

} // namespace quorvel
