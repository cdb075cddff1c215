/*
 * Turns the time between two calls into frame units: 30 ms gives 2.
 */
#include "app/frame_clock.h"

namespace quorvel {

float FrameClock::measure(Clock::time_point now)
{
    const std::chrono::duration<double, std::milli> elapsed = now - m_last;
    m_last = now;
    m_frameTime = toFrameTime(elapsed.count());
    return m_frameTime;
}

} // namespace quorvel
