#include "app/frame_pacer.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

TEST(FramePacer, ActiveFramesKeepTheRefreshPeriodWhateverTheyTook)
{
    FramePacer pacer;
    pacer.setRefreshRate(75);
    const Clock::time_point t0 = Clock::now();
    pacer.frameDone(t0, true);
    EXPECT_EQ(pacer.nextFrame() - t0, pacer.framePeriod());
    EXPECT_NEAR(std::chrono::duration<double>(pacer.framePeriod()).count(), 1.0 / 75, 1e-9);
    EXPECT_FALSE(pacer.resting(t0 + 5ms));
    // A rate the display does not give (or nonsense) paces at 60 per second.
    for (const int hz : {0, -1, 5, 100000}) {
        pacer.setRefreshRate(hz);
        EXPECT_NEAR(std::chrono::duration<double>(pacer.framePeriod()).count(), 1.0 / 60, 1e-9)
            << hz;
    }
}

TEST(FramePacer, FallsToTheIdleRateAfterStillnessAndWakesOnInput)
{
    FramePacer pacer;
    pacer.setRefreshRate(60);
    const Clock::time_point t0 = Clock::now();
    pacer.frameDone(t0, true);
    // Unchanged frames keep the full rate until the linger time has passed...
    const Clock::time_point t1 = t0 + FramePacer::kLinger / 2;
    pacer.frameDone(t1, false);
    EXPECT_EQ(pacer.nextFrame(), t1 + pacer.framePeriod());
    // ...then rest at the idle rate.
    const Clock::time_point t2 = t0 + FramePacer::kLinger;
    pacer.frameDone(t2, false);
    EXPECT_TRUE(pacer.resting(t2));
    EXPECT_EQ(pacer.nextFrame(), t2 + FramePacer::kIdlePeriod);
    // Input during the wait runs the next frame at once, at full rate again.
    const Clock::time_point t3 = t2 + 30ms;
    pacer.wake(t3);
    EXPECT_EQ(pacer.nextFrame(), t3);
    EXPECT_FALSE(pacer.resting(t3));
    pacer.frameDone(t3, false);
    EXPECT_EQ(pacer.nextFrame(), t3 + pacer.framePeriod());
}

TEST(FramePacer, ARestingLoopDrawsOnlyChangesAndASlowRefresh)
{
    FramePacer pacer;
    const Clock::time_point t0 = Clock::now();
    pacer.frameDone(t0, true);
    pacer.drawn(t0);
    EXPECT_TRUE(pacer.shouldDraw(t0 + 10ms, false)) << "full rate draws every frame";
    const Clock::time_point rest = t0 + FramePacer::kLinger;
    EXPECT_FALSE(pacer.shouldDraw(rest, false));
    EXPECT_TRUE(pacer.shouldDraw(rest, true));
    EXPECT_TRUE(pacer.shouldDraw(t0 + FramePacer::kRestingRedraw, false));
}

} // namespace
} // namespace quorvel
