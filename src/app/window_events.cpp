// The window's events: the logical size and views after a resize, the key, mouse and text events
// into the frame's UiInput and the commands, and files dropped on the window.
#include "app/app_context.h"
#include "app/application.h"
#include "app/window_size.h"
#include "config/key_map.h"
#include "engine/conversions.h"
#include "exchange/dx7_bank.h"
#include "platform/file_access.h"

#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <SFML/Window/Mouse.hpp>
#include <SFML/Window/VideoMode.hpp>

#include <optional>
#include <unistd.h>

namespace quorvel {

namespace {

// The key flags a frame records, by the window library's key.
int keyFlag(sf::Keyboard::Key key)
{
    switch (key) {
    case sf::Keyboard::Up:
        return int(UiKey::Up);
    case sf::Keyboard::Delete:
        return int(UiKey::Delete);
    case sf::Keyboard::Down:
        return int(UiKey::Down);
    case sf::Keyboard::Left:
        return int(UiKey::Left);
    case sf::Keyboard::Right:
        return int(UiKey::Right);
    case sf::Keyboard::Add:
        return int(UiKey::Add);
    case sf::Keyboard::Subtract:
        return int(UiKey::Subtract);
    case sf::Keyboard::C:
        return int(UiKey::C);
    case sf::Keyboard::V:
        return int(UiKey::V);
    case sf::Keyboard::X:
        return int(UiKey::X);
    case sf::Keyboard::PageUp:
        return int(UiKey::PageUp);
    case sf::Keyboard::PageDown:
        return int(UiKey::PageDown);
    case sf::Keyboard::Equal:
        return int(UiKey::Equal);
    case sf::Keyboard::Multiply:
        return int(UiKey::Multiply);
    case sf::Keyboard::Divide:
        return int(UiKey::Divide);
    case sf::Keyboard::A:
        return int(UiKey::A);
    case sf::Keyboard::Tab:
        return int(UiKey::Tab);
    case sf::Keyboard::Enter:
        return int(UiKey::Enter);
    case sf::Keyboard::Space:
        return int(UiKey::Space);
    case sf::Keyboard::Escape:
        return int(UiKey::Escape);
    default:
        return -1;
    }
}

// The keys of the command table.
std::optional<ShortcutKey> shortcutKey(sf::Keyboard::Key key)
{
    switch (key) {
    case sf::Keyboard::O:
        return ShortcutKey::O;
    case sf::Keyboard::S:
        return ShortcutKey::S;
    case sf::Keyboard::Space:
        return ShortcutKey::Space;
    case sf::Keyboard::Enter:
        return ShortcutKey::Enter;
    case sf::Keyboard::Home:
        return ShortcutKey::Home;
    default:
        return std::nullopt;
    }
}

// Only key events carry their data across. Any other event still reaches the screen, but as a
// ScreenEvent with its default type.
ScreenEvent screenEvent(const sf::Event& event)
{
    ScreenEvent e;
    if (event.type == sf::Event::KeyPressed || event.type == sf::Event::KeyReleased) {
        e.type = event.type == sf::Event::KeyPressed ? ScreenEvent::Type::KeyPressed
                                                     : ScreenEvent::Type::KeyReleased;
        e.key = event.key.code;
        e.control = event.key.control;
        e.shift = event.key.shift;
        e.alt = event.key.alt;
    }
    return e;
}

// Hands out the oldest kept event and removes it; with an empty queue it returns false and leaves
// event untouched.
bool takeWaitingEvent(AppContext& app, sf::Event& event)
{
    if (app.waitingEvents.empty())
        return false;
    event = app.waitingEvents.front();
    app.waitingEvents.pop_front();
    return true;
}

} // namespace

// The frame's input: the mouse in both views, the held modifier keys, then every pending event
// through the global handler and on to the current screen (none while a popup is open, except
// the note keys under a popup that lets them through), then the dropped files.
void Application::collectInput()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;
    in.beginFrame();
    in.windowSize = app.window->getSize();
    // Each question to the window library is a round trip to the display server; one request
    // answers them all where the platform can.
    bool shift = false, ctrl = false;
    if (!app.platform.pointer(in.mousePixel.x, in.mousePixel.y, in.leftHeld, shift, ctrl)) {
        in.mousePixel = sf::Mouse::getPosition(*app.window);
        in.leftHeld = sf::Mouse::isButtonPressed(sf::Mouse::Left);
        shift = sf::Keyboard::isKeyPressed(sf::Keyboard::LShift) ||
                sf::Keyboard::isKeyPressed(sf::Keyboard::RShift);
        ctrl = sf::Keyboard::isKeyPressed(sf::Keyboard::LControl) ||
               sf::Keyboard::isKeyPressed(sf::Keyboard::RControl);
    }
    in.mouseMain = in.mouseIn(app.mainView);
    in.mouseRight = in.mouseIn(app.rightView);
    in.setMouse(in.mouseMain);
    in.frameTime = app.clock.frameTime();
    if (shift)
        in.setKey(UiKey::Shift);
    if (ctrl)
        in.setKey(UiKey::Ctrl);
    if (in.doubleClickTimer > 0)
        in.doubleClickTimer -= in.frameTime;

    app.eventsThisFrame = 0;
    app.inputOrder.beginFrame();
    sf::Event event;
    while (app.window->isOpen() && (takeWaitingEvent(app, event) || app.window->pollEvent(event))) {
        if (!app.inputOrder.takes(event)) {
            app.waitingEvents.push_front(event);
            break;
        }
        ++app.eventsThisFrame;
        // A notice that closes on a key lets the key go on to the screen.
        if (event.type == sf::Event::KeyPressed && app.popup->closesOnKey())
            app.popup->close(app.input);
        ApplicationEvents::global(*this, event);
        const ScreenEvent screen = screenEvent(event);
        // An open menu takes the arrows, and Enter once they marked an entry.
        const bool menuKey =
            app.input.openMenu && event.type == sf::Event::KeyPressed &&
            (event.key.code == sf::Keyboard::Up || event.key.code == sf::Keyboard::Down ||
             (event.key.code == sf::Keyboard::Enter && app.input.openMenu->entryMarked()));
        if (menuKey)
            continue;
        if (!app.popup->isOpen() || app.popup->isPassingNotice())
            app.screens.current->handleEvent(screen);
        else if (app.popup->passesNoteKeys())
            handleNoteKeys(screen, true);
    }
    std::string dropped;
    while (app.platform.takeDroppedFile(dropped))
        if (!app.exports->busy())
            fileDropped(dropped);
}

// Tells whether there is something to handle. pollEvent takes the event out of the library's
// queue, so it is stored at the back of waitingEvents, where collectInput finds it. MIDI is polled
// only when no window event was found and no export is running.
bool Application::inputWaiting()
{
    AppContext& app = *m_app;
    sf::Event event;
    if (app.window->pollEvent(event)) {
        app.waitingEvents.push_back(event);
        return true;
    }
    // A MIDI note sounds at once, not at the next idle frame.
    return !app.exports->busy() && app.sound.pollMidi(*app.engine, *this);
}

// Recomputes everything that depends on the window size. A window of 800 x 600 at 96 dpi is grown
// by 1300 / 800 = 1.625 to a logical 1300 x 975; the main view then starts at x = 0 and the right
// view at 1280 - 1300 = -20.
void Application::applyWindowSize(int width, int height)
{
    AppContext& app = *m_app;
    const LogicalSize size = logicalSize(width, height, app.dpi);
    const sf::Vector2u pixels = app.window->getSize();
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    // On a 1920 x 1080 desktop this holds for a window wider than 1880 and taller than 1000
    // pixels. It compares real pixels, not the logical size.
    if (fillsDesktop(int(pixels.x), int(pixels.y), int(desktop.width), int(desktop.height)))
        app.platform.maximize();
    app.W = size.width;
    app.H = size.height;
    const ViewRect main = mainViewRect(size);
    const ViewRect right = rightViewRect(size);
    app.mainView.reset(sf::FloatRect(main.left, main.top, main.width, main.height));
    app.rightView.reset(sf::FloatRect(right.left, right.top, right.width, right.height));
    // The input, side panel, popup and screens are told after both views are reset, so that hit
    // testing and layout work from the same logical size.
    app.input.mainView = app.mainView;
    app.input.logicalWidth = app.W;
    app.input.logicalHeight = app.H;
    app.sidePanel->setLogicalHeight(app.H);
    app.popup->resize(app.W, app.H);
    app.screens.resize(app.W, app.H);
}

void ApplicationEvents::global(Application& application, const sf::Event& event)
{
    AppContext& app = *application.m_app;
    UiInput& in = app.input;
    switch (event.type) {
    case sf::Event::Closed:
        app.commands->quitRequest();
        return;
    case sf::Event::Resized:
        application.applyWindowSize(int(event.size.width), int(event.size.height));
        return;
    case sf::Event::LostFocus:
        app.windowFocused = false;
        return;
    case sf::Event::GainedFocus:
        app.windowFocused = true;
        return;
    default:
        break;
    }
    if (!app.windowFocused)
        return;

    switch (event.type) {
    case sf::Event::TextEntered:
        in.pushTyped(event.text.unicode);
        break;
    case sf::Event::KeyPressed: {
        const sf::Keyboard::Key key = event.key.code;
        if (const int flag = keyFlag(key); flag >= 0)
            in.setKey(UiKey(flag));
        // A popup that takes input keeps its keys: Escape closes it (in its own handling),
        // Enter and Space press its buttons and boxes instead of starting the song behind it.
        // A menu keeps Enter once the arrows marked an entry.
        const bool popupKeys = app.popup->isOpen() && !app.popup->isPassingNotice();
        const bool menuEnter = in.openMenu && in.openMenu->entryMarked();
        if (key == sf::Keyboard::Escape) {
            if (in.openMenu)
                in.openMenu->close(in);
            // A list or a field gives the keys back to the screen.
            if (!popupKeys)
                in.keyboardFocus = nullptr;
        } else if (const std::optional<ShortcutKey> shortcut = shortcutKey(key);
                   shortcut && !app.exports->busy() &&
                   !(popupKeys &&
                     (*shortcut == ShortcutKey::Space || *shortcut == ShortcutKey::Enter)) &&
                   !(menuEnter && *shortcut == ShortcutKey::Enter)) {
            const bool otherFocus =
                in.keyboardFocus && in.keyboardFocus != app.screens.pattern->gridFocus();
            app.commands->shortcut(*shortcut, event.key.control, otherFocus);
        }
        break;
    }
    case sf::Event::KeyReleased: {
        const int offset = noteForKey(app.settings.keyMap, event.key.code);
        if (offset >= 0) {
            app.sound.liveNoteOff(*app.engine, application,
                                  offset + 12 * app.sidePanel->octave.value());
            app.sidePanel->setNoteText("");
        }
        break;
    }
    case sf::Event::MouseWheelScrolled:
        if (event.mouseWheelScroll.wheel == sf::Mouse::VerticalWheel)
            in.wheelY = roundToInt(event.mouseWheelScroll.delta);
        else
            in.wheelX = roundToInt(event.mouseWheelScroll.delta);
        break;
    case sf::Event::MouseButtonPressed:
        if (event.mouseButton.button == sf::Mouse::Left)
            in.leftButton(true);
        else if (event.mouseButton.button == sf::Mouse::Right)
            in.rightPressed = true;
        break;
    case sf::Event::MouseButtonReleased:
        if (event.mouseButton.button == sf::Mouse::Left)
            in.leftButton(false);
        else if (event.mouseButton.button == sf::Mouse::Right)
            in.rightReleased = true;
        break;
    default:
        break;
    }
}

namespace {

// A dropped file of another name whose first bytes are a DX7 voice dump's.
bool startsLikeDx7Voices(const std::string& path)
{
    int error = 0;
    const int fd = openRegularFile(path, &error);
    if (fd < 0)
        return false;
    uint8_t head[6];
    const ssize_t got = read(fd, head, sizeof head);
    close(fd);
    return got == ssize_t(sizeof head) && looksLikeDx7Sysex(head, sizeof head);
}

} // namespace

void Application::fileDropped(const std::string& path)
{
    AppContext& app = *m_app;
    const std::string ext = fileExtension(path);
    if (ext == "qrvs" || ext == "mid" || ext == "rmi" || ext == "smf") {
        app.commands->openFile(path, false);
    } else if (ext == "qrvi" && app.screens.current == app.screens.instrument.get()) {
        app.screens.instrument->loadFromFile(path);
    } else if (ext == "syx" || startsLikeDx7Voices(path)) {
        // DX7 voices go into the instrument editor, which shows them: a bank opens its popup.
        if (app.screens.current != app.screens.instrument.get())
            switchScreen(kTabInstrumentEditor);
        app.screens.instrument->loadFromFile(path);
    }
}

} // namespace quorvel
