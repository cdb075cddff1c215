// The per-frame input record every widget reads, and the toolkit state the widgets share.
#pragma once

#include <SFML/Graphics/View.hpp>
#include <SFML/System/Vector2.hpp>

#include <array>
#include <bitset>
#include <cstdint>

namespace quorvel {

class ContextMenu;
struct SliderValueMenu;

// The keys a frame records, in the order the key flags are kept.
enum class UiKey : uint8_t {
    Up,
    Delete,
    Down,
    Shift,
    Ctrl,
    Left,
    Right,
    Add,
    Subtract,
    C,
    V,
    X,
    PageUp,
    PageDown,
    Equal,
    Multiply,
    Divide,
    A,
    Tab,
    Enter,
    Space,
    Escape,
    Count
};

// System cursors, created at start-up in this order.
enum class CursorKind : uint8_t { Arrow, Hand, Text, Move, ResizeHorizontal, Count };

inline constexpr int kTypedTextCapacity = 32;

struct UiInput {
    // Mouse in the coordinates of the view being processed. The shell sets it from mainView at
    // the start of the frame and from rightView before the side panel; the popup sets its own.
    int mouseX = 0;
    int mouseY = 0;
    sf::Vector2f mouseMain; // computed once per frame
    sf::Vector2f mouseRight;
    sf::Vector2i mousePixel; // raw window position, for widgets that re-read the mouse
    sf::Vector2u windowSize{1366, 768};

    int wheelY = 0; // this frame's wheel steps, the last event of the frame wins
    int wheelX = 0;
    bool leftPressed = false;
    bool leftReleased = false;
    bool rightPressed = false;
    bool rightReleased = false;
    bool leftHeld = false; // button state now: the device's, then the frame's left button events

    std::bitset<static_cast<int>(UiKey::Count)> keys;

    // Code points typed and not yet consumed, oldest first (a field takes one per frame in the
    // order they were typed).
    std::array<char32_t, kTypedTextCapacity> typedText{};
    int typedCount = 0;

    const void* keyboardFocus = nullptr; // text field, list, pattern grid... or none
    float doubleClickTimer = 0;          // frameTime units
    float frameTime = 1;                 // previous frame's milliseconds / 15
    CursorKind requestedCursor = CursorKind::Arrow;
    // Written by a focused text field each frame: frameTime units until its caret next shows or
    // hides (negative while no field blinks), and whether it did so this frame. The loop draws
    // the frames where it did and comes back in time for the next, however idle it otherwise is.
    float caretBlinkIn = -1;
    bool caretBlinked = false;

    // Toolkit state shared by every widget, owned by the shell.
    ContextMenu* openMenu = nullptr;
    SliderValueMenu* sliderMenu = nullptr;
    const sf::View* popupView = nullptr; // set by the popup while it handles its widgets
    sf::View mainView{sf::FloatRect(0, 0, 1366, 768)};
    int logicalWidth = 1366;
    int logicalHeight = 768;

    bool key(UiKey k) const { return keys.test(static_cast<int>(k)); }
    void setKey(UiKey k, bool on = true) { keys.set(static_cast<int>(k), on); }
    bool menuOpen() const { return openMenu != nullptr; }

    // Clears the flags that live for one frame: keys, buttons, wheel, requested cursor, caret
    // blink.
    void beginFrame();
    // A left button event of the frame, in arrival order: the press or release flag, and the held
    // state as of that event. The device is read before the frame's events, so a press that
    // arrives after that reading would otherwise look like a press and release in one frame (a
    // click), and a slider would drop the drag it just began.
    void leftButton(bool down)
    {
        (down ? leftPressed : leftReleased) = true;
        leftHeld = down;
    }
    // Appends a typed code point; returns false (dropping it) when 32 are already waiting.
    bool pushTyped(char32_t c);
    // Takes the oldest waiting code point; 0 when none waits.
    char32_t popTyped();
    void clearTyped() { typedCount = 0; }

    // The mouse in a view's coordinates, as the window maps its pixels through that view.
    sf::Vector2f mouseIn(const sf::View& view) const;
    // Sets mouseX, mouseY from a view position (lower integer, as the interface rounds).
    void setMouse(sf::Vector2f position);
    void setMouseFromView(const sf::View& view) { setMouse(mouseIn(view)); }
};

} // namespace quorvel
