#include "devices/audio_thread_priority.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace quorvel {

namespace {

bool setFifo(int priority) noexcept
{
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace

bool raiseToAudioPriority() noexcept
{
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const int highest = sched_get_priority_max(SCHED_FIFO);
    if (lowest < 0 || highest < lowest)
        return false;
    if (setFifo(std::clamp(kAudioThreadPriority, lowest, highest)))
        return true;
    // Without the privilege, an unprivileged user may still have a real-time allowance below
    // the priority asked for (the limits of an "audio" group, say).
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur < rlim_t(lowest))
        return false;
    return setFifo(std::clamp(int(limit.rlim_cur), lowest, highest));
}

} // namespace quorvel
