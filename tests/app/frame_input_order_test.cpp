#include "app/frame_input_order.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace quorvel {
namespace {

sf::Event key(sf::Keyboard::Key code, sf::Event::EventType type = sf::Event::KeyPressed)
{
    sf::Event e{};
    e.type = type;
    e.key.code = code;
    return e;
}

sf::Event typed(char c)
{
    sf::Event e{};
    e.type = sf::Event::TextEntered;
    e.text.unicode = sf::Uint32(c);
    return e;
}

sf::Event button(sf::Event::EventType type)
{
    sf::Event e{};
    e.type = type;
    e.mouseButton.button = sf::Mouse::Left;
    return e;
}

// Splits waiting events into frames as the frame loop takes them: "|" between frames, each event
// as a letter (k key press, r key release, t typed text, p and u mouse press and release).
std::string framesOf(std::deque<sf::Event> waiting)
{
    FrameInputOrder order;
    std::string frames;
    while (!waiting.empty()) {
        if (!frames.empty())
            frames += '|';
        order.beginFrame();
        while (!waiting.empty() && order.takes(waiting.front())) {
            switch (waiting.front().type) {
            case sf::Event::KeyPressed:
                frames += 'k';
                break;
            case sf::Event::KeyReleased:
                frames += 'r';
                break;
            case sf::Event::TextEntered:
                frames += 't';
                break;
            case sf::Event::MouseButtonPressed:
                frames += 'p';
                break;
            default:
                frames += 'u';
                break;
            }
            waiting.pop_front();
        }
    }
    return frames;
}

TEST(FrameInputOrder, AKeyPressAfterTextAClickOrItselfWaitsForTheNextFrame)
{
    using K = sf::Keyboard;
    struct Case {
        const char* what;
        std::deque<sf::Event> events;
        const char* frames;
    };
    const std::vector<Case> cases{
        // Digits typed into a cell and the cursor moved on: each digit is written before the
        // key that follows it moves the cursor.
        {"digits then Left",
         {key(K::Num5), typed('5'), key(K::Num5, sf::Event::KeyReleased), key(K::Num0), typed('0'),
          key(K::Left)},
         "ktr|kt|k"},
        // A click on a cell, then Delete: the click's new selection is what gets deleted.
        {"click then Delete",
         {button(sf::Event::MouseButtonPressed), button(sf::Event::MouseButtonReleased),
          key(K::Delete)},
         "pu|k"},
        // Keys without text all act at once, in order, in one frame; releases never wait.
        {"keys only",
         {key(K::Up), key(K::Up, sf::Event::KeyReleased), key(K::PageUp), key(K::Left)},
         "krkk"},
        // The keypad's + twice over a slider: two steps, one per frame.
        {"one key twice",
         {key(K::Add), key(K::Add, sf::Event::KeyReleased), key(K::Add), key(K::Subtract)},
         "kr|kk"},
        {"text then release", {typed('a'), key(K::A, sf::Event::KeyReleased), typed('b')}, "trt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(framesOf(c.events), c.frames) << c.what;
}

} // namespace
} // namespace quorvel
