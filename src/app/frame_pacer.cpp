/*
 * Works out when the next frame is due from the last change, the last input and the time a caret
 * blinks.
 */
#include "app/frame_pacer.h"

#include "gui/ui_input.h"

#include <algorithm>

namespace quorvel {

void FramePacer::setRefreshRate(int hz)
{
    if (hz < 20 || hz > 500)
        hz = kDefaultRefreshRate;
    m_period = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / hz));
}

// At rest the default redrawIn, Duration::max(), is cut to 250 ms before it is added to `start`;
// uncut, the sum would overflow.
void FramePacer::frameDone(Clock::time_point start, bool changed, Duration redrawIn)
{
    if (changed)
        m_lastChange = start;
    // At full rate the next frame shows the change soon enough anyway.
    m_next = start + (resting(start) ? std::clamp(redrawIn, Duration::zero(), kIdlePeriod)
                                     : periodAt(start));
}

void FramePacer::wake(Clock::time_point now)
{
    m_lastChange = now;
    m_lastInput = now;
    m_next = now;
}

FramePacer::Duration untilCaretBlink(const UiInput& input)
{
    if (input.caretBlinkIn < 0)
        return FramePacer::Duration::max();
    // A caretBlinkIn of 2 gives 2 * 15 + 1 = 31 ms.
    const std::chrono::duration<double, std::milli> wait(double(input.caretBlinkIn) * 15.0 + 1.0);
    return std::chrono::duration_cast<FramePacer::Duration>(wait);
}

} // namespace quorvel
