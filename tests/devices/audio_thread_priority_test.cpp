// The audio thread's request for real-time scheduling: granted, the thread is first-in, first-out
// at the priority asked for or the user's allowance; refused, the thread runs on unchanged.
#include "devices/audio_thread_priority.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

namespace quorvel {
namespace {

struct Scheduling {
    int policy = -1;
    int priority = -1;
};

Scheduling schedulingOfThisThread()
{
    Scheduling s;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &s.policy, &param) == 0)
        s.priority = param.sched_priority;
    return s;
}

// On a thread of its own, so that the test's thread keeps its scheduling.
TEST(AudioThreadPriority, AGrantedRequestMakesTheThreadRealTimeARefusedOneChangesNothing)
{
    Scheduling before, after;
    bool raised = false;
    std::thread([&] {
        before = schedulingOfThisThread();
        raised = raiseToAudioPriority();
        after = schedulingOfThisThread();
    }).join();
    ASSERT_EQ(before.policy, SCHED_OTHER);
    if (raised) {
        EXPECT_EQ(after.policy, SCHED_FIFO);
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &limit), 0);
        // The priority asked for, or below it only as far as the user's limit says.
        EXPECT_TRUE(
            after.priority == kAudioThreadPriority ||
            (after.priority < kAudioThreadPriority && rlim_t(after.priority) == limit.rlim_cur))
            << after.priority;
    } else {
        EXPECT_EQ(after.policy, before.policy);
        EXPECT_EQ(after.priority, before.priority);
    }
}

} // namespace
} // namespace quorvel
