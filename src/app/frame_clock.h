// The interface's unit of time: the previous frame's duration in milliseconds divided by 15, so
// hover delays, double clicks and meter decay do not depend on the display's refresh rate.
#pragma once

#include <chrono>

namespace quorvel {

class FrameClock {
  public:
    using Clock = std::chrono::steady_clock;

    // Time since the previous measurement (or restart) in frameTime units; called once per frame.
    float measure(Clock::time_point now = Clock::now());
    // Forgets the time spent since the last measurement (a modal dialog must not count as one
    // long frame).
    void restart(Clock::time_point now = Clock::now()) { m_last = now; }

    float frameTime() const { return m_frameTime; }

  private:
    Clock::time_point m_last = Clock::now();
    float m_frameTime = 1;
};

// Milliseconds to frameTime units.
constexpr float toFrameTime(double milliseconds)
{
    return static_cast<float>(milliseconds / 15.0);
}

} // namespace quorvel
