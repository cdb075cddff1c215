#include "../gui/gui_test_support.h"

#include "app/frame_clock.h"
#include "app/frame_pacer.h"
#include "gui/text_input.h"

#include <gtest/gtest.h>

#include <vector>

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

// With a motion period set, what moves by itself (playback) slows to it a linger time after the
// last input, input brings the display's rate back at once, and resting is unaffected.
TEST(FramePacer, MotionWithoutInputKeepsTheMotionPeriod)
{
    FramePacer pacer;
    pacer.setRefreshRate(60);
    pacer.setMotionPeriod(1000000us / 30);
    const Clock::time_point t0 = Clock::now();
    pacer.inputSeen(t0);
    pacer.frameDone(t0, true);
    EXPECT_EQ(pacer.nextFrame(), t0 + pacer.framePeriod()) << "input just came";
    const Clock::time_point t1 = t0 + FramePacer::kLinger + 10ms;
    pacer.frameDone(t1, true); // playing
    EXPECT_EQ(pacer.nextFrame(), t1 + 1000000us / 30);
    const Clock::time_point t2 = t1 + 20ms;
    pacer.inputSeen(t2);
    pacer.frameDone(t2, true);
    EXPECT_EQ(pacer.nextFrame(), t2 + pacer.framePeriod());
    const Clock::time_point t3 = t2 + FramePacer::kLinger + 10ms;
    pacer.frameDone(t3, false);
    EXPECT_TRUE(pacer.resting(t3));
    EXPECT_EQ(pacer.nextFrame(), t3 + FramePacer::kIdlePeriod);
    // Without a motion period the display's rate holds.
    pacer.setMotionPeriod(FramePacer::Duration::zero());
    pacer.frameDone(t3 + 5ms, true);
    EXPECT_EQ(pacer.nextFrame(), t3 + 5ms + pacer.framePeriod());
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

using FramePacerWithAField = test::ToolkitTest;

// A focused text field on a loop that rests: the frames the loop draws show the caret shown and
// hidden in turn, each change drawn when it happens, and the loop stays at its idle rate. The
// frames run as the program's do, on a clock of their own.
TEST_F(FramePacerWithAField, AFocusedFieldsCaretBlinksOnARestingLoop)
{
    TextInput field(100, 100, 20, false, 1, -1, "Title :");
    const sf::FloatRect box = field.box().getGlobalBounds();
    UiInput in = test::inputAt(int(box.left + 5), int(box.top + 5));
    in.leftPressed = in.leftHeld = true;
    field.update(in); // the click that focuses it
    ASSERT_TRUE(field.focused());

    FramePacer pacer;
    FrameClock clock;
    Clock::time_point t = Clock::now();
    clock.restart(t);
    pacer.frameDone(t, true); // the click was the last input
    pacer.drawn(t);
    struct Drawn {
        Clock::time_point at;
        bool caret;
    };
    std::vector<Drawn> drawn;
    const Clock::time_point end = t + 6s;
    while ((t = pacer.nextFrame()) < end) {
        in.beginFrame();
        in.leftHeld = false;
        in.frameTime = clock.measure(t);
        field.update(in);
        if (pacer.shouldDraw(t, in.caretBlinked)) {
            pacer.drawn(t);
            drawn.push_back({t, field.caretVisible()});
        }
        pacer.frameDone(t, false, untilCaretBlink(in));
        if (t >= end - 5s) {
            ASSERT_TRUE(pacer.resting(t)) << "the caret woke the loop to full rate";
        }
    }

    // Once the loop rests, a second after the click: every drawn frame shows the caret changed,
    // shown for 480 ms and hidden for 420 ms.
    int changes = 0;
    for (size_t i = 1; i < drawn.size(); ++i) {
        if (drawn[i - 1].at < end - 5s)
            continue;
        ASSERT_NE(drawn[i].caret, drawn[i - 1].caret) << "frame " << i << " drew no change";
        const double span =
            std::chrono::duration<double, std::milli>(drawn[i].at - drawn[i - 1].at).count();
        EXPECT_NEAR(span, drawn[i - 1].caret ? 480 : 420, 5) << "frame " << i;
        ++changes;
    }
    EXPECT_GE(changes, 10) << "the caret blinked " << changes << " times in five seconds";
}

} // namespace
} // namespace quorvel
