// What the frame loop asks of the window beside the window library: whether the window can be
// seen at all (not minimised, not unmapped, not wholly covered) and the display's refresh rate.
// A connection of its own receives the window's map and visibility changes.
#pragma once

#include "platform/x11_display.h"

#include <memory>

namespace quorvel {

// The pointer over the window with the held left button and modifier keys.
struct PointerState {
    int x = 0; // window pixels from its top-left corner
    int y = 0;
    bool leftHeld = false;
    bool shiftHeld = false;
    bool ctrlHeld = false;
};

class WindowState {
  public:
    WindowState();
    ~WindowState();
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

    // Starts following the window. False without a display.
    bool attach(NativeWindow window);
    // Reads the pending map and visibility changes; true while the window can be seen. Without
    // a display (or before attach) the window counts as visible.
    bool poll();
    // Whether a part of the window was uncovered (or shown again) since the last call: what it
    // shows must be drawn again even when nothing changed.
    bool takeExposed();
    // The refresh rate of the display showing the window, in frames per second; 0 when the
    // server does not say.
    int refreshRate();
    // The pointer and the held button and modifiers with one round trip to the server, where
    // asking for each through the window library costs one each; false without a display (or
    // before attach).
    bool queryPointer(PointerState& state);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The refresh rate of a mode from its pixel clock and total sizes; 0 for an incomplete mode.
double modeRefreshRate(unsigned long dotClock, unsigned hTotal, unsigned vTotal);

} // namespace quorvel
