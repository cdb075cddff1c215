/*
 * Steps a level meter with peak values and frame-time units, and checks the peak hold, the decay,
 * the saturation mark and the scale. The meter carries its hold and decayed level from step to
 * step, so the order of steps within a test counts.
 */
#include "gui/level_meter.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(LevelMeter, HoldsThePeakFor40FramesThenFalls200PerFrame)
{
    LevelMeter meter;
    // 16384 is half of 32768: the cover takes half of the 128 units and 20 log10(0.5) gives -6.0.
    LevelMeterFrame f = meter.step(16384, 1);
    EXPECT_EQ(f.coverHeight, 128 - 64);
    EXPECT_EQ(f.peakY, 50 + 128 - 64);
    EXPECT_EQ(f.text, "-6.0");
    for (int i = 0; i < 40; ++i)
        meter.step(0, 1);
    EXPECT_FLOAT_EQ(meter.holdLevel(), 16384);
    meter.step(0, 1);
    EXPECT_FLOAT_EQ(meter.holdLevel(), 16184);
    meter.step(0, 1);
    EXPECT_FLOAT_EQ(meter.holdLevel(), 15984);
    // A new peak above the falling hold restarts the hold time.
    meter.step(20000, 1);
    for (int i = 0; i < 40; ++i)
        meter.step(0, 1);
    EXPECT_FLOAT_EQ(meter.holdLevel(), 20000);
}

TEST(LevelMeter, FallsToSilenceAndNeverBelowZero)
{
    LevelMeter meter;
    meter.step(300, 1);
    // 40 frames hold 300, then it falls to 100 and stops at 0 rather than -100.
    for (int i = 0; i < 45; ++i)
        meter.step(0, 1);
    EXPECT_FLOAT_EQ(meter.holdLevel(), 0);
    EXPECT_EQ(meter.step(0, 1).text, LevelMeter::kSilenceText);
}

TEST(LevelMeter, DecaysBy085PerFrameTimeUnit)
{
    LevelMeter meter;
    meter.step(10000, 1);
    EXPECT_EQ(meter.decayedLevel(), 8500);
    // The input 10000 replaces the lower 8500 before the decay: 10000 * 0.85 * 0.85 = 7225.
    meter.step(10000, 2); // two units in one frame: 0.7225
    EXPECT_EQ(meter.decayedLevel(), 7225);
    meter.step(10000, 0);
    EXPECT_EQ(meter.decayedLevel(), 10000);
}

TEST(LevelMeter, FullScaleShowsTheSaturationColourFor60Frames)
{
    LevelMeter meter;
    EXPECT_FALSE(meter.step(32767, 1).saturated);
    EXPECT_TRUE(meter.step(32768, 1).saturated);
    EXPECT_EQ(meter.step(0, 1).text, "0.0");
    // Counts the full-scale frame and the silent one after it, whose text was read above.
    int shown = 2;
    while (meter.step(0, 1).saturated)
        ++shown;
    EXPECT_EQ(shown, 60);
}

TEST(LevelMeter, ScaleTicksStandFor4DbSteps)
{
    // 20 log10(10^(0.2k) * 0.1) = 4k - 20 dB; the y is measured from the meter's bottom at 178.
    const int expectedY[] = {157, 145, 127, 97, 50};
    const char* labels[] = {"-16", "-12", "-8", "-4", "0"};
    for (int k = 1; k <= 5; ++k) {
        // For k = 1, 178 - 128 * 0.1585 = 157.7, cut to 157.
        EXPECT_EQ(meterTickY(k), expectedY[k - 1]) << k;
        EXPECT_EQ(meterTickLabel(k), labels[k - 1]) << k;
    }
}

} // namespace
} // namespace quorvel
