/*
 * Plays live notes into a real engine through a fake host, then checks the engine's channels, the
 * bookkeeping in LiveNotes and the notes the host was asked to record. Sounding and recording are
 * separate paths: a note sounds on one channel and may be entered in the pattern on another. The
 * last argument of liveNoteOn and liveNoteOff is false for the computer keyboard, whose key repeat
 * must be filtered, and it is passed on to the recorded note.
 */
#include "fake_host.h"

#include "devices/live_notes.h"
#include "engine/tables.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::FakeHost;
using test::makeEngine;
using test::RecordedNote;

TEST(LiveNotes, AChordTakesTheFirstFreeChannelsWithCentrePanAndThePreviewReverb)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    // A song channel that plays already and one with song pan, mute and effect volume.
    engine->channels[1].active = 1;
    // Values a song could leave behind; channel 2 is the second one the chord takes, so the checks
    // below prove that a live note overwrites them.
    engine->channels[2].pan = engine->channels[2].panTarget = 10;
    engine->channels[2].muted = 1;
    engine->channels[2].volume = 0.25f;
    LiveNotes live;
    FakeHost host;
    host.reverb = 30;
    for (int note : {60, 64, 67})
        liveNoteOn(live, *engine, host, 0, note, 80, true);

    // Channel 1 is busy and gets skipped, so the three notes land on 0, 2 and 3. The per-channel
    // arrays store the note plus one, which leaves 0 to mean no note: 60 is kept as 61.
    // liveNoteChannel holds the plain channel number.
    const int expected[3][2] = {{0, 60}, {2, 64}, {3, 67}};
    for (const auto& [channel, note] : expected) {
        const Channel& c = engine->channels[channel];
        EXPECT_TRUE(c.active) << channel;
        EXPECT_EQ(c.note, note) << channel;
        EXPECT_EQ(c.muted, 0u);
        EXPECT_FLOAT_EQ(c.volume, 1.0f);
        EXPECT_FLOAT_EQ(c.pan, 127.0f);
        EXPECT_FLOAT_EQ(c.panTarget, 127.0f);
        EXPECT_FLOAT_EQ(c.reverbSend, volumeCurve[30]);
        EXPECT_EQ(live.liveNoteChannel[note], channel);
        EXPECT_EQ(live.liveChannelNote[channel], note + 1);
        EXPECT_EQ(live.heldNote[channel], note + 1);
    }
    EXPECT_TRUE(host.entered.empty()); // the pattern editor is not current
}

TEST(LiveNotes, ANoteReturnsToItsChannelAndAllBusyFallsToTheLast)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    LiveNotes live;
    FakeHost host;
    liveNoteOn(live, *engine, host, 0, 60, 80, true);
    liveNoteOff(live, *engine, host, 60, true);
    liveNoteOn(live, *engine, host, 0, 62, 80, true); // channel 0 is still in its release
    // Note 60 goes back to channel 0 although that channel is still releasing, because its last
    // channel is remembered; 62 had no such memory and took the free channel 1.
    liveNoteOn(live, *engine, host, 0, 60, 80, true);
    EXPECT_EQ(live.liveNoteChannel[60], 0);
    EXPECT_EQ(live.liveNoteChannel[62], 1);

    for (Channel& c : engine->channels)
        c.active = 1;
    liveNoteOn(live, *engine, host, 0, 70, 80, true);
    EXPECT_EQ(live.liveNoteChannel[70], 23);
}

TEST(LiveNotes, KeyRepeatFromTheComputerKeyboardPlaysOnce)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    LiveNotes live;
    FakeHost host;
    liveNoteOn(live, *engine, host, 0, 60, 70, false);
    // Let the note's envelope move on, so a restart would be visible.
    engine->lanes.envelope[0][0] = 0.5f;
    liveNoteOn(live, *engine, host, 0, 60, 70, false);
    liveNoteOn(live, *engine, host, 0, 60, 70, false);
    EXPECT_FLOAT_EQ(engine->lanes.envelope[0][0], 0.5f);
    // A repeat that was taken for a new note could also show up here, on the next free channel.
    EXPECT_FALSE(engine->channels[1].active);
    // After the key is released it plays again.
    liveNoteOff(live, *engine, host, 60, false);
    liveNoteOn(live, *engine, host, 0, 60, 70, false);
    EXPECT_EQ(engine->channels[0].note, 60);
}

TEST(LiveNotes, RecordMarkedChannelsTwoAndFiveTakeHeldNotesInTurn)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    LiveNotes live;
    FakeHost host;
    host.patternEditor = true;
    host.recordMarks[2] = host.recordMarks[5] = true;
    liveNoteOn(live, *engine, host, 0, 60, 50, true);
    liveNoteOn(live, *engine, host, 0, 64, 51, true);
    liveNoteOn(live, *engine, host, 0, 67, 52, false);
    // The third note finds both marked channels holding a note and replaces 64 on channel 5; it
    // does not go back to channel 2.
    EXPECT_EQ(host.entered, (std::vector<RecordedNote>{
                                {60, 50, 2, true}, {64, 51, 5, true}, {67, 52, 5, false}}));
    EXPECT_EQ(live.heldNote[2], 61);
    EXPECT_EQ(live.heldNote[5], 68);
    // Playing channels are not the recording ones.
    EXPECT_EQ(live.heldNote[0], 0);

    // The note off is written where the note is held.
    host.entered.clear();
    liveNoteOff(live, *engine, host, 67, true);
    // A note off is entered as note 128 with volume 0, on the channel where 67 is held.
    EXPECT_EQ(host.entered, (std::vector<RecordedNote>{{128, 0, 5, true}}));
    EXPECT_EQ(live.heldNote[5], 0);

    // A focused instrument list records nothing.
    host.entered.clear();
    // The pattern editor and both record marks are still set, so the list focus alone stops the
    // recording.
    host.listFocused = true;
    liveNoteOn(live, *engine, host, 0, 72, 50, true);
    EXPECT_TRUE(host.entered.empty());
}

TEST(LiveNotes, PitchBendFactorsAndHeldChannels)
{
    // The expected factors lie on a straight line through 1.0 at 128, about 0.0009285 per step:
    // 128 steps down give 1 - 0.118851 and 127 steps up give 1 + 0.117922.
    EXPECT_FLOAT_EQ(liveBendFactor(128), 1.0f);
    EXPECT_NEAR(liveBendFactor(0), 0.881149, 1e-5);
    EXPECT_NEAR(liveBendFactor(255), 1.117922, 1e-5);
    // Two semitones are 2^(2/12) = 1.12246: the range is a little under that.
    EXPECT_LT(liveBendFactor(255), 1.12246f);

    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    LiveNotes live;
    FakeHost host;
    liveNoteOn(live, *engine, host, 0, 60, 70, true);
    // The bend reaches channel 0 through its held note, so the note has to be played first.
    liveBend(live, *engine, 255);
    EXPECT_NEAR(engine->channels[0].pitchBend, 1.117922, 1e-5);
    EXPECT_FLOAT_EQ(engine->channels[1].pitchBend, 1.0f); // holds nothing
}

TEST(LiveNotes, ReleaseLiveNotesReleasesEverySoundingChannel)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    LiveNotes live;
    FakeHost host;
    liveNoteOn(live, *engine, host, 0, 60, 70, false);
    liveNoteOn(live, *engine, host, 0, 62, 70, false);
    // This note bypasses LiveNotes, so channel 10 shows that the release goes by what sounds in
    // the engine and not by the live bookkeeping.
    playNote(*engine, 0, 48, 10, 70); // the song player's note
    releaseLiveNotes(live, *engine);
    for (int c : {0, 1, 10}) {
        // A released channel has its note set to 255 at once, while its operators still run
        // through their release stage.
        EXPECT_EQ(engine->channels[c].note, 255) << c;
        for (int k = 0; k < kOperatorCount; ++k)
            EXPECT_EQ(engine->lanes.envelopeStage[k][laneOf(*engine, c)], kStageRelease) << c;
    }
    for (uint8_t held : live.heldNote)
        EXPECT_EQ(held, 0);
    // The released keys play again at once.
    liveNoteOn(live, *engine, host, 0, 60, 70, false);
    // The key was never let go with liveNoteOff, so this works only if releaseLiveNotes also
    // clears the state that filters key repeat.
    EXPECT_EQ(engine->channels[0].note, 60);
}

TEST(LiveNotes, OutOfRangeNotesAndInstrumentsAreIgnored)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    LiveNotes live;
    FakeHost host;
    // 128 is the first value past the highest note, 127. Notes index liveNoteChannel, so the range
    // has to be checked before any lookup.
    liveNoteOn(live, *engine, host, 0, 128, 70, true);
    liveNoteOn(live, *engine, host, 0, -1, 70, true);
    liveNoteOn(live, *engine, host, 300, 60, 70, true);
    liveNoteOff(live, *engine, host, 200, true);
    for (const Channel& c : engine->channels)
        EXPECT_FALSE(c.active);
}

} // namespace
} // namespace quorvel
