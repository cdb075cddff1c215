/*
 * Checks chosen entries of the engine's lookup tables: volume and time curves, waveforms and
 * low-frequency masks. The suite hook fills these shared tables before the first test, and the
 * tests then just read them, so their order does not matter. Curve end points and fixed steps are
 * compared exactly, most computed entries within a small tolerance.
 */
#include "engine/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

class Tables : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { buildTables(); }
};

TEST_F(Tables, VolumeCurveKnownValues)
{
    EXPECT_EQ(volumeCurve[0], 0.0f);
    EXPECT_NEAR(volumeCurve[1], 0.011066, 1e-6);
    EXPECT_NEAR(volumeCurve[60], 0.566046, 1e-6);
    EXPECT_NEAR(volumeCurve[98], 0.988496, 1e-6);
    EXPECT_EQ(volumeCurve[99], 1.0f);
    for (int v = 1; v < 99; ++v)
        EXPECT_LT(volumeCurve[v], volumeCurve[v + 1]) << v;
    // An unclamped setting of 100..255 read through the curve is silent, never outside the table.
    for (int v = 100; v <= 255; ++v)
        EXPECT_EQ(volumeAt(static_cast<uint8_t>(v)), 0.0f) << v;
}

TEST_F(Tables, TimeAndLinearSections)
{
    EXPECT_EQ(timeTable[0], 0.0f);
    EXPECT_EQ(timeTable[1], 0.00001f);
    EXPECT_NEAR(timeTable[2], 0.000011, 1e-11);
    // The curve grows by 10% per step, 1e-5 x 1.1^(i - 1): entry 95 is about 0.0778, just under
    // the fixed 0.1 of entry 96. The tolerance is relative, one part in a million.
    EXPECT_NEAR(timeTable[95], 1e-5 * std::pow(1.1, 94), 1e-5 * std::pow(1.1, 94) * 1e-6);
    EXPECT_EQ(timeTable[96], 0.1f);
    EXPECT_EQ(timeTable[97], 0.2f);
    EXPECT_EQ(timeTable[98], 0.5f);
    EXPECT_EQ(timeTable[99], 1.0f);
    EXPECT_EQ(linearVolume[0], 0.0f);
    EXPECT_NEAR(linearVolume[50], volumeCurve[50] * 0.5, 1e-7);
    EXPECT_EQ(linearVolume[99], 1.0f);
}

TEST_F(Tables, ShapedWavesPeakAtOne)
{
    for (int n = 0; n <= 4; ++n) {
        const float* w = waveTable(n);
        // Comparing magnitudes lets a negative trough win; the result keeps its sign, hence the
        // second fabs.
        const float peak = *std::max_element(
            w, w + kWaveLength, [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_NEAR(std::fabs(peak), 1.0, 2e-3) << "table " << n;
    }
    EXPECT_EQ(waveTable(0)[0], 0.0f);
    EXPECT_EQ(waveTable(0)[512], 1.0f);
    EXPECT_NEAR(waveTable(0)[1536], -1.0f, 1e-7);
}

TEST_F(Tables, HalfWaveTablesAreSilentInTheSecondHalf)
{
    const float* whole = waveTable(5);
    const float* half = waveTable(6);
    EXPECT_EQ(whole[256], 1.0f); // a whole cycle in 1024 entries
    EXPECT_NEAR(whole[768], -1.0f, 1e-7);
    EXPECT_EQ(half[512], 1.0f); // one positive half-wave in 1024 entries
    EXPECT_GE(*std::min_element(half, half + 1024), 0.0f);
    // ASSERT ends the test at the first nonzero entry instead of reporting up to a thousand of
    // them.
    for (int i = 1024; i < kWaveLength; ++i) {
        ASSERT_EQ(whole[i], 0.0f) << i;
        ASSERT_EQ(half[i], 0.0f) << i;
    }
}

// The noise table used to span -0.5..1.5: a DC offset that clicked at note-on and detuned the LFO.
TEST_F(Tables, NoiseIsCentredOnZero)
{
    const float* noise = waveTable(7);
    // s = 0 x 214013 + 2531011 gives 15 bits of 38 for the first entry.
    EXPECT_NEAR(noise[0], 38 * 2.0 / 32767 - 1, 1e-7);
    double sum = 0;
    for (int i = 0; i < kWaveLength; ++i) {
        ASSERT_GE(noise[i], -1.0f);
        ASSERT_LE(noise[i], 1.0f);
        sum += noise[i];
    }
    // A mean near 0 rules out a shifted range (-0.5..1.5 would average 0.5); the two extremes rule
    // out a shrunken one.
    EXPECT_LT(std::fabs(sum / kWaveLength), 0.05);
    EXPECT_LT(*std::min_element(noise, noise + kWaveLength), -0.95f);
    EXPECT_GT(*std::max_element(noise, noise + kWaveLength), 0.95f);
}

TEST_F(Tables, LfoShapes)
{
    for (int i = 0; i < 8; ++i) {
        // This mask keeps bits 11 to 20 of the phase; the masks from entry 8 on keep fewer, such
        // as bit 19 alone in entry 13, and read wave 0.
        EXPECT_EQ(gLfoMaskTable[i], 0x1FF800u) << i;
        EXPECT_EQ(gLfoWaveTable[i], static_cast<uint32_t>(i)) << i;
    }
    EXPECT_EQ(gLfoMaskTable[8], 0x1E0000u);
    EXPECT_EQ(gLfoMaskTable[13], 0x80000u);
    EXPECT_EQ(gLfoMaskTable[19], 0x140000u);
    for (int i = 8; i < kLfoWaveCount; ++i)
        EXPECT_EQ(gLfoWaveTable[i], 0u) << i;
}

} // namespace
} // namespace quorvel
