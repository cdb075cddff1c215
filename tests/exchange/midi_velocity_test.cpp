#include "engine/tables.h"
#include "exchange/midi_velocity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

float gainDb(int volume)
{
    buildTables();
    return 20 * std::log10(volumeCurve[volume]);
}

// General MIDI plays velocity v at 40 log10(v / 127) dB; the engine's curve, read at the volume
// the import writes, must land within a step of the curve over the whole range.
TEST(MidiVelocity, NoteVolumesFollowTheGeneralMidiCurve)
{
    // Down to the engine's softest volume (-39 dB), within half a step: its steps are 2 to 4 dB
    // wide below volume 5.
    for (int v = 14; v <= 127; ++v) {
        const float expected = 40 * std::log10(v / 127.f);
        EXPECT_NEAR(gainDb(midiNoteVolume(v, 99)), expected, v < 20 ? 2.1f : 1.0f)
            << "velocity " << v;
    }
    EXPECT_EQ(midiNoteVolume(127, 99), 99);
    EXPECT_NEAR(gainDb(midiNoteVolume(32, 99)), -24, 1.0f) << "the usual soft note";
}

TEST(MidiVelocity, SilenceOnlyForZeroAndSoftNotesStayAudible)
{
    EXPECT_EQ(midiNoteVolume(0, 99), 0);
    EXPECT_EQ(midiNoteVolume(100, 0), 0);
    EXPECT_EQ(midiNoteVolume(1, 99), 1);
    EXPECT_EQ(midiNoteVolume(200, 120), 99) << "out-of-range inputs clamp";
}

TEST(MidiVelocity, ExpressionAndVelocityMultiply)
{
    // Expression 64 halves the amplitude fraction: the note sounds 12 dB softer than at full
    // expression, as a General MIDI synthesizer plays it.
    const int half = midiEffectiveVolume(127, 64);
    EXPECT_NEAR(gainDb(midiNoteVolume(127, half)) - gainDb(midiNoteVolume(127, 99)), -11.9f, 1.0f);
    EXPECT_EQ(midiEffectiveVolume(127, 127), 99);
    EXPECT_EQ(midiEffectiveVolume(0, 127), 0);
}

// Near full level one velocity step is wider than one volume step, so the round trip may land on
// the neighbouring volume there, never further.
TEST(MidiVelocity, ExportedVelocitiesImportBackToTheSameVolume)
{
    for (int volume = 1; volume <= 99; ++volume) {
        const int velocity = midiVelocityForVolume(volume);
        ASSERT_GE(velocity, 1);
        ASSERT_LE(velocity, 127);
        EXPECT_NEAR(midiNoteVolume(velocity, 99), volume, volume > 50 ? 1 : 0) << volume;
    }
    EXPECT_EQ(midiVelocityForVolume(99), 127);
    EXPECT_EQ(midiVelocityForVolume(50), 86) << "-6.8 dB in both";
}

} // namespace
} // namespace quorvel
