#include "app/frame_pacer.h"

namespace quorvel {

void FramePacer::setRefreshRate(int hz)
{
    if (hz < 20 || hz > 500)
        hz = kDefaultRefreshRate;
    m_period = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / hz));
}

void FramePacer::frameDone(Clock::time_point start, bool changed)
{
    if (changed)
        m_lastChange = start;
    m_next = start + (resting(start) ? kIdlePeriod : m_period);
}

void FramePacer::wake(Clock::time_point now)
{
    m_lastChange = now;
    m_next = now;
}

} // namespace quorvel
