// Which of the window's waiting events a frame takes. A key press acts as soon as the frame takes
// it (the shortcuts and the screen's key handling), while typed text and mouse buttons act later,
// when the widgets and the screen update. Within one frame a key press that came after them would
// therefore act first: typed "5", "0" and then Left would move the cursor before the digits are
// written, and a click followed by Delete would delete what was selected before the click. Such a
// key press waits for the next frame, so what the user did acts in the order it was done. So does
// a second press of a key the frame already took: the widgets read one flag per key and frame
// (the keypad's + over a slider), and two presses in one frame would count once.
#pragma once

#include <SFML/Window/Event.hpp>

#include <bitset>
#include <cstddef>

namespace quorvel {

class FrameInputOrder {
  public:
    void beginFrame()
    {
        m_laterActing = false;
        m_pressed.reset();
    }

    // Whether the frame takes `event`. A frame always takes its first event, so every event gets
    // its frame; false: the event and everything after it wait for the next frame.
    bool takes(const sf::Event& event)
    {
        if (event.type == sf::Event::KeyPressed) {
            const int code = event.key.code;
            const bool known = code >= 0 && code < sf::Keyboard::KeyCount;
            if (m_laterActing || (known && m_pressed.test(size_t(code))))
                return false;
            if (known)
                m_pressed.set(size_t(code));
        }
        m_laterActing = m_laterActing || event.type == sf::Event::TextEntered ||
                        event.type == sf::Event::MouseButtonPressed ||
                        event.type == sf::Event::MouseButtonReleased;
        return true;
    }

  private:
    bool m_laterActing = false; // the frame took an event that acts when the screen updates
    std::bitset<sf::Keyboard::KeyCount> m_pressed; // keys pressed in this frame
};

} // namespace quorvel
