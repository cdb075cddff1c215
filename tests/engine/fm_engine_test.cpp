/*
 * Checks the values an engine derives from its sample rate and room size, and what a channel reset
 * keeps, by reading FmEngine's fields directly without playing anything. The sample rate sets the
 * pitch table and the smoothing ratios; the room size cuts one reverb buffer into comb and
 * all-pass lines, whose lengths depend on the rate as well. For that reason the test with exact
 * lengths sets the rate before the room. Several tests plant a marker value first, so that a
 * cleared field can be told from one that was never touched.
 */
#include "engine/fm_engine.h"
#include "engine/tables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvel {
namespace {

TEST(FmEngine, CreatedAt44100WithSongDefaults)
{
    const std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->sampleRate, 44100);
    EXPECT_FLOAT_EQ(engine->rateRatio, 48000.0f / 44100.0f);
    EXPECT_FLOAT_EQ(engine->panSmoothing, 44100.0f / 2400.0f);
    // 2^((69 - 9) / 12) x 440 x 2 x 32840 / 44100: A at 440 Hz x 32840 / 32768 = 440.97 Hz.
    EXPECT_NEAR(engine->noteIncrement[69], 20969.94, 0.01);
    // One wave cycle is 2^21 phase units, so increment x rate / 2^21 gives the frequency back in
    // Hz.
    EXPECT_NEAR(engine->noteIncrement[69] * 44100.0 / (1 << 21), 440.97, 0.005);
    EXPECT_NEAR(engine->noteIncrement[81] / engine->noteIncrement[69], 2.0, 1e-6);
    for (uint32_t p : engine->combPosition)
        EXPECT_EQ(p, 0u);
    for (uint32_t p : engine->allpassPosition)
        EXPECT_EQ(p, 0u);
    EXPECT_EQ(engine->globalVolume, 60);
    EXPECT_EQ(engine->songTempo, 120);
    EXPECT_EQ(engine->rowsPerBeat, 4);
    EXPECT_FLOAT_EQ(engine->roomSize, 0.55f);
    EXPECT_FLOAT_EQ(engine->allocatedRoomSize, 0.55f);
    // 0.566046 is the volume curve at the default global volume of 60, and the gain is twice that.
    EXPECT_FLOAT_EQ(engine->masterGain, 2 * 0.566046f);
    EXPECT_EQ(engine->loopLimit, -1);
    for (const Channel& channel : engine->channels) {
        EXPECT_EQ(channel.note, 255);
        EXPECT_EQ(channel.instrumentIndex, 255);
        EXPECT_EQ(channel.pan, 127.0f);
        EXPECT_EQ(channel.volume, 1.0f);
    }
}

TEST(FmEngine, SampleRateChangesEveryRateValue)
{
    const std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    // Set to values that a rate change has to clear; a fresh engine already holds zero positions,
    // which would prove nothing.
    engine->channels[3].instrumentLoaded = true;
    engine->combPosition[2] = 17;
    ASSERT_EQ(setSampleRate(*engine, 48000), 1);
    EXPECT_EQ(engine->rateRatio, 1.0f);
    EXPECT_EQ(engine->panSmoothing, 20.0f);
    // Note 69 is five octaves above note 9, which is where the factor 2^(60 / 12) = 32 comes from.
    EXPECT_NEAR(engine->noteIncrement[69], 32 * 440.0 * 2 * 32840 / 48000, 0.01);
    EXPECT_FALSE(engine->channels[3].instrumentLoaded) << "the next note reloads";
    EXPECT_EQ(engine->combPosition[2], 0u);

    // A rate no device has is refused and changes nothing.
    for (int32_t rate : {0, -44100, 999, 10000000}) {
        // A refused call returns 0 and must leave the 48000 set above in force.
        EXPECT_EQ(setSampleRate(*engine, rate), 0) << rate;
        EXPECT_EQ(engine->sampleRate, 48000) << rate;
    }
}

struct RoomCase {
    float size;
    uint32_t comb[4];
    // Two lengths serve four all-pass lines: the first two share one and the last two the other.
    uint32_t allpass[2];
};

// Lengths at 48000 Hz: comb lines 4096, 3801 x 1.6 x size, the others x 1.5 x size, to nearest.
TEST(FmEngine, RoomSizeSlicesTheDelayLines)
{
    // For size 1 the first comb line is 4096 x 1.6 = 6553.6, rounded to 6554, and for size 0.5 it
    // is 3276.8, rounded to 3277.
    const RoomCase cases[] = {
        {1.0f, {6554, 3728, 6082, 3500}, {3762, 1755}},
        {0.5f, {3277, 1864, 3041, 1750}, {1881, 878}},
        // A stored room size of 0 would give empty lines: each keeps one element.
        {0.0f, {1, 1, 1, 1}, {1, 1}},
        {-3.0f, {1, 1, 1, 1}, {1, 1}},
    };
    const std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    ASSERT_EQ(setSampleRate(*engine, 48000), 1);
    for (const RoomCase& c : cases) {
        ASSERT_EQ(setRoomSize(*engine, c.size), 1) << c.size;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(engine->combLength[k], c.comb[k]) << c.size << " comb " << k;
        EXPECT_EQ(engine->allpassLength[0], c.allpass[0]) << c.size;
        EXPECT_EQ(engine->allpassLength[1], c.allpass[1]) << c.size;
        // The lines follow each other: comb 1..4, then all-pass 1..4.
        const uint32_t* l = c.comb;
        // combStart[0] is the start of the third comb line; the first begins at 0 and the second
        // at l[0]. For size 1 the values are 6554 + 3728 = 10282 and 16364, the all-pass lines
        // begin at 19864, and the buffer ends at 30898.
        EXPECT_EQ(engine->combStart[0], l[0] + l[1]);
        EXPECT_EQ(engine->combStart[1], l[0] + l[1] + l[2]);
        EXPECT_EQ(engine->allpassStart[0], l[0] + l[1] + l[2] + l[3]);
        EXPECT_EQ(engine->allpassStart[1], engine->allpassStart[0] + c.allpass[0]);
        EXPECT_EQ(engine->allpassStart[2], engine->allpassStart[1] + c.allpass[0]);
        EXPECT_EQ(engine->allpassStart[3], engine->allpassStart[2] + c.allpass[1]);
        EXPECT_EQ(engine->reverbBufferLength, engine->allpassStart[3] + c.allpass[1]);
    }
}

// Effect S resizes the room during playback: the buffer must already fit the largest room.
TEST(FmEngine, LargestRoomFitsWithoutReallocation)
{
    const std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    for (int32_t rate : {8000, 44100, 96000, 192000}) {
        ASSERT_EQ(setSampleRate(*engine, rate), 1);
        // Read after the rate change, which may size the buffer anew; from here on the address
        // must not move.
        const float* before = engine->reverbBuffer.data();
        ASSERT_EQ(setRoomSizeLocked(*engine, 255 / 160.0f), 1) << rate;
        EXPECT_EQ(engine->reverbBufferLength, engine->reverbBuffer.size()) << rate;
        ASSERT_EQ(setRoomSizeLocked(*engine, 1000.0f), 1) << "clamped to the largest room";
        EXPECT_EQ(engine->reverbBufferLength, engine->reverbBuffer.size()) << rate;
        EXPECT_EQ(engine->reverbBuffer.data(), before);
    }
}

TEST(FmEngine, SameRoomTwiceKeepsLengthsAndClearsTheLines)
{
    const std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    ASSERT_EQ(setRoomSize(*engine, 0.8f), 1);
    uint32_t lengths[4];
    std::memcpy(lengths, engine->combLength, sizeof lengths);
    // The room stays the same, so a shortcut that returned early would leave these values behind.
    std::fill(engine->reverbBuffer.begin(), engine->reverbBuffer.end(), 5.0f);
    engine->combPosition[0] = 9;
    engine->allpassPosition[3] = 4;
    ASSERT_EQ(setRoomSize(*engine, 0.8f), 1);
    EXPECT_EQ(std::memcmp(lengths, engine->combLength, sizeof lengths), 0);
    for (uint32_t i = 0; i < engine->reverbBufferLength; ++i)
        ASSERT_EQ(engine->reverbBuffer[i], 0.0f) << i;
    EXPECT_EQ(engine->combPosition[0], 0u);
    EXPECT_EQ(engine->allpassPosition[3], 0u);
}

TEST(FmEngine, ResetChannelsKeepsTheSongContent)
{
    const std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    std::strcpy(engine->title, "Tide");
    std::strcpy(engine->author, "M.");
    std::strcpy(engine->comments, "two patterns");
    engine->instruments.resize(2);
    engine->instrumentCount = 2;
    // One row of kChannelCount cells, so index 3 is channel 3 of row 0.
    engine->patternData.assign(1, std::vector<PatternCell>(kChannelCount));
    engine->patternData[0][3].note = 60;
    engine->patternCount = 1;
    // The settings from here on differ from their defaults, such as 60, 120, 0.55 and 127, so the
    // reset shows in the checks below, while the texts, instruments and cells must survive.
    engine->globalVolume = 10;
    engine->songTempo = 200;
    engine->roomSize = 1.2f;
    engine->channels[5].initialPan = 0;
    engine->channels[5].pan = 0;
    engine->rowStateValid = 1;

    resetChannels(*engine);
    EXPECT_STREQ(engine->title, "Tide");
    EXPECT_STREQ(engine->author, "M.");
    EXPECT_STREQ(engine->comments, "two patterns");
    EXPECT_EQ(engine->instrumentCount, 2);
    EXPECT_EQ(engine->patternCount, 1u);
    EXPECT_EQ(engine->patternData[0][3].note, 60);
    EXPECT_EQ(engine->globalVolume, 60);
    EXPECT_EQ(engine->songTempo, 120);
    EXPECT_FLOAT_EQ(engine->roomSize, 0.55f);
    EXPECT_EQ(engine->channels[5].initialPan, 127);
    EXPECT_EQ(engine->channels[5].pan, 127.0f);
    EXPECT_EQ(engine->rowStateValid, 0u);
}

} // namespace
} // namespace quorvel
