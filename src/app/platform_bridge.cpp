/*
 * Forwards the shell's desktop requests to the platform modules and hands their results back in
 * plain types. The objects that last as long as the bridge sit in State; the remaining calls go to
 * free functions. The bridge has to exist before the window is created, because its constructor
 * starts the X error recording that attach() reads. attach() then gives the window's handle to the
 * parts that need it, ahead of the calls that ask about the window.
 */
#include "app/platform_bridge.h"

#include "config/key_map.h"
#include "platform/file_access.h"
#include "platform/file_dialog.h"
#include "platform/file_drop.h"
#include "platform/gl_present.h"
#include "platform/web_open.h"
#include "platform/window_state.h"
#include "platform/x11_display.h"
#include "platform/x11_errors.h"

#include <iostream>

namespace quorvel {

struct PlatformBridge::State {
    // 0 until attach(); maximize() passes it on as it stands, so it counts on attach() having run.
    NativeWindow window = 0;
    FileDropTarget drops;
    WindowState windowState;
    SubBufferPresenter presenter;
};

// Before the window library opens its connection: an X error while it creates or places the
// window (a dead window manager's check window, a window manager quitting meanwhile) is recorded
// and the program goes on, instead of Xlib's default handler ending it.
void preparePlatformEnvironment()
{
    prepareDialogEnvironment();
    ignoreBrokenPipes();
}

PlatformBridge::PlatformBridge() : m_state(std::make_unique<State>())
{
    x11::recordErrorsEverywhere();
}
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
PlatformBridge::~PlatformBridge() = default;

void PlatformBridge::attach(unsigned long nativeWindow)
{
    m_state->window = nativeWindow;
    // However many errors were recorded, one line is printed, naming the last of them, and
    // attaching goes on regardless.
    if (x11::recordedErrorCount() > 0)
        std::cerr << "An X error while the window was created was ignored ("
                  << x11::lastRecordedError() << ")" << std::endl;
    markWindowOwner(nativeWindow);
    m_state->drops.attach(nativeWindow);
    m_state->windowState.attach(nativeWindow);
}

bool PlatformBridge::windowVisible()
{
    return m_state->windowState.poll();
}

bool PlatformBridge::pointer(int& x, int& y, bool& leftHeld, bool& shiftHeld, bool& ctrlHeld)
{
    PointerState state;
    // On false the five outputs keep the caller's values, as they are written only after the query
    // has succeeded.
    if (!m_state->windowState.queryPointer(state))
        return false;
    x = state.x;
    y = state.y;
    leftHeld = state.leftHeld;
    shiftHeld = state.shiftHeld;
    ctrlHeld = state.ctrlHeld;
    return true;
}

bool PlatformBridge::takeExposed()
{
    return m_state->windowState.takeExposed();
}

int PlatformBridge::refreshRate()
{
    return m_state->windowState.refreshRate();
}

bool PlatformBridge::attachPartialShow()
{
    return m_state->presenter.attachToCurrentContext();
}

void PlatformBridge::showArea(int x, int y, int width, int height, int windowHeight)
{
    m_state->presenter.show(x, y, width, height, windowHeight);
}

void PlatformBridge::flushShown()
{
    m_state->presenter.flush();
}

bool PlatformBridge::softwareRenderer()
{
    // The qualifier picks the free function; the bare name would find this member and call itself
    // without end.
    return quorvel::softwareRenderer();
}

int PlatformBridge::screenDpi()
{
    return quorvel::screenDpi();
}

std::string PlatformBridge::keyboardLayout()
{
    const KeyboardLayouts layouts = keyboardLayouts();
    return layoutCodeForGroup(layouts.layouts, layouts.group);
}

void PlatformBridge::maximize()
{
    maximiseWindow(m_state->window);
}

bool PlatformBridge::takeDroppedFile(std::string& path)
{
    std::optional<std::string> dropped = m_state->drops.poll();
    if (!dropped)
        return false;
    path = std::move(*dropped);
    return true;
}

std::string PlatformBridge::fileDialog(const FileDialogRequest& request)
{
    FileDialogOptions options;
    options.save = request.save;
    options.title = request.title;
    options.patterns = request.patterns;
    options.description = request.description;
    options.startFolder = request.startFolder;
    options.fileName = request.fileName;
    return runFileDialog(options).value_or(std::string());
}

void PlatformBridge::openWebAddress(const std::string& address)
{
    quorvel::openWebAddress(address);
}

void PlatformBridge::beep()
{
    quorvel::beep();
}

} // namespace quorvel
