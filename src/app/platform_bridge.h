// The shell's side of the desktop: the screen's dots per inch, the keyboard layout, maximising,
// the window's visibility and the display's refresh rate,
// files dropped on the window, the native file dialogs, web links and the bell.
#pragma once

#include "app/commands.h"

#include <memory>
#include <string>

namespace quorvel {

// What the desktop's platform services read from the environment, and broken pipes reported as
// failed writes instead of ending the program, set before the program starts its second thread.
void preparePlatformEnvironment();

class PlatformBridge {
  public:
    PlatformBridge();
    ~PlatformBridge();
    PlatformBridge(const PlatformBridge&) = delete;
    PlatformBridge& operator=(const PlatformBridge&) = delete;

    // The native handle of the program's window (an X11 window id).
    void attach(unsigned long nativeWindow);
    int screenDpi();
    // Layout code of the active keyboard group ("us", "fr"...), for the first start's preset.
    std::string keyboardLayout();
    void maximize();
    // Whether the window can be seen (not minimised, unmapped or wholly covered).
    bool windowVisible();
    // A part of the window was uncovered since the last call (see WindowState::takeExposed).
    bool takeExposed();
    // The refresh rate of the display showing the window; 0 when unknown.
    int refreshRate();
    // Whether the window's OpenGL context (current when called) can show parts of its back
    // buffer; the frame loop then keeps the back buffer and shows only the areas it drew.
    bool attachPartialShow();
    // Shows a window area (pixels, top-down) of the back buffer; `flushShown` sends the areas.
    void showArea(int x, int y, int width, int height, int windowHeight);
    void flushShown();
    // Whether the window's OpenGL context (current) draws in software.
    bool softwareRenderer();
    // The pointer in window pixels and whether the left button, Shift and Ctrl are held, read
    // in one request; false when the display cannot say.
    bool pointer(int& x, int& y, bool& leftHeld, bool& shiftHeld, bool& ctrlHeld);
    // The path of the first file of a drop on the window, one drop per call.
    bool takeDroppedFile(std::string& path);
    // Modal open or save dialog; the chosen path, or empty when cancelled.
    std::string fileDialog(const FileDialogRequest& request);
    // Hands an http(s) address to the desktop's web browser.
    void openWebAddress(const std::string& address);
    void beep();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quorvel
