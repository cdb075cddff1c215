/*
 * Drives the engine's note functions and compares the channel and lane state they leave, or the
 * samples rendered afterwards, with worked values. The usual path is engineWith for a fresh
 * engine, playNote to start a note, render or renderBlocks to let time pass, then a look at the
 * lane arrays, which are indexed by operator and then by column. Channel 0 sits in column 0 only
 * until columns are traded, so tests that start notes in several groups look the column up with
 * laneOf. A channel plays from what it loaded of its instrument, so record edits must come before
 * its first note or be followed by a forced reload.
 */
#include "engine/conversions.h"
#include "engine/render.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace quorvel {
namespace {

// An engine at 48000 Hz (rate ratio 1) with `count` default instruments.
std::unique_ptr<FmEngine> engineWith(int count)
{
    // The || chain stops at the first step that fails, so a null engine is not dereferenced here.
    // Callers get null for any failure and must check it before use.
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setSampleRate(*engine, 48000) || !setInstrumentCount(*engine, count))
        return nullptr;
    return engine;
}

// Moves the engine on by 8 stereo frames per block: render takes the number of floats, left and
// right interleaved, so 16 floats are 8 frames. 50 blocks are 400 frames, about 8 ms at 48000 Hz.
// The samples are thrown away; callers look at the state left behind.
void renderBlocks(FmEngine& engine, int blocks)
{
    // A named object, so it lives until the last render has returned; a temporary would end before
    // the loop starts.
    ScopedDenormalFlush flush;
    float out[16];
    for (int i = 0; i < blocks; ++i)
        render(engine, out, 16);
}

TEST(Voice, NoteWithoutAnyInstrumentDoesNothing)
{
    const auto engine = engineWith(2);
    ASSERT_TRUE(engine);
    // 255 asks for the instrument the channel already has. A fresh channel has none, so the note
    // is dropped and note stays at 255, the value for no note.
    playNote(*engine, 255, 60, 0, 99);
    EXPECT_EQ(engine->channels[0].active, 0u);
    EXPECT_EQ(engine->channels[0].note, 255);
    // Out-of-range numbers are ignored as well.
    playNote(*engine, 2, 60, 0, 99);
    // kChannelCount and -1 are the nearest invalid channels on either side, just as 2 is the first
    // invalid instrument when there are two.
    playNote(*engine, 0, 60, kChannelCount, 99);
    playNote(*engine, 0, 60, -1, 99);
    for (const Channel& channel : engine->channels)
        EXPECT_EQ(channel.active, 0u);
}

// The loudest sample of a note played alone on channel 0, after the attack.
float notePeak(FmEngine& engine, uint8_t instrument)
{
    playNote(engine, instrument, 60, 0, 99);
    ScopedDenormalFlush flush;
    // 4800 stereo frames, 0.1 s at 48000 Hz: about 26 periods of note 60, enough for the peak to
    // settle on the operator's level.
    std::vector<float> out(2 * 4800);
    render(engine, out.data(), out.size());
    float peak = 0;
    for (float x : out)
        peak = std::max(peak, std::abs(x));
    return peak;
}

TEST(Voice, InstrumentChangedIsHeardAtTheNextNote)
{
    // A record written in place is not seen until the engine is told; then the next note plays
    // the new values, whether it names the instrument or not (255 keeps the channel's).
    for (const uint8_t nextNoteInstrument : {uint8_t(0), uint8_t(255)}) {
        SCOPED_TRACE(int(nextNoteInstrument));
        // A new engine for each pass, since the record edited below would otherwise still be quiet
        // when the second pass measures its loud note.
        const auto engine = engineWith(2);
        ASSERT_TRUE(engine);
        const float loud = notePeak(*engine, 0);
        ASSERT_GT(loud, 0.01f);
        // Silent channels holding the instrument and another one (note 128 only loads).
        playNote(*engine, 0, 128, 1, 99);
        playNote(*engine, 1, 128, 2, 99);
        // Writing the record leaves instrumentLoaded set on the channels holding it. Naming
        // instrument 0 again does not reload it either, which is why both passes expect the old
        // peak next.
        engine->instruments[0].volume = 40;
        EXPECT_EQ(notePeak(*engine, nextNoteInstrument), loud) << "not told: the old values play";

        instrumentChanged(*engine, 0);
        // Channel 1 was given instrument 0 and channel 2 instrument 1, so the flag may drop on
        // channel 1 alone.
        EXPECT_FALSE(engine->channels[1].instrumentLoaded);
        EXPECT_TRUE(engine->channels[2].instrumentLoaded) << "only channels holding it reload";
        const float quiet = notePeak(*engine, nextNoteInstrument);
        // The ratio cancels everything the two notes share. What remains is the step from volume
        // 99, full level, to 40.
        EXPECT_NEAR(quiet / loud, volumeCurve[40], 0.02);
    }
}

TEST(Voice, NoteWithInstrument255KeepsTheEnvelopes)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    playNote(*engine, 0, 60, 0, 99);
    renderBlocks(*engine, 50);
    // A reference, so later reads show the state after each playNote; stage and before are copies
    // and keep the earlier values.
    const OperatorLanes& lanes = engine->lanes;
    // The default instrument holds full level in its decay stage (decay time 0 never moves).
    const int32_t stage = lanes.envelopeStage[0][0];
    // The stage must have left the attack first: a note that restarted its envelope would then be
    // seen to change it.
    ASSERT_GT(stage, kStageAttack);
    ASSERT_EQ(lanes.envelope[0][0], 1.0f);
    const float before = lanes.increment[0][0];
    playNote(*engine, 255, 72, 0, 255);
    EXPECT_EQ(lanes.envelopeStage[0][0], stage);
    EXPECT_EQ(lanes.envelope[0][0], 1.0f);
    // Twelve semitones up double the increment: the pitch follows the new note although the
    // envelope is left alone.
    EXPECT_NEAR(lanes.increment[0][0] / before, 2.0, 1e-5);
    // With an instrument number the envelope restarts from the delay stage.
    playNote(*engine, 0, 72, 0, 255);
    EXPECT_EQ(lanes.envelopeStage[0][0], kStageDelay);
}

TEST(Voice, Volume255KeepsTheNoteVolume)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    playNote(*engine, 0, 60, 0, 40);
    EXPECT_EQ(engine->channels[0].noteVolume, 40);
    // Copied as a float, so the second note's level is compared with the first one's and not with
    // itself.
    const float level40 = engine->lanes.level[0][0];
    playNote(*engine, 0, 60, 0, 255);
    EXPECT_EQ(engine->channels[0].noteVolume, 40);
    EXPECT_EQ(engine->lanes.level[0][0], level40);
    // A volume from the note replaces the kept one; 99 is full, which the lanes hold as 10000.
    playNote(*engine, 0, 60, 0, 99);
    EXPECT_EQ(engine->channels[0].noteVolume, 99);
    EXPECT_EQ(engine->lanes.level[0][0], 10000.0f);
}

// played is note + instrumentTranspose, plus songTranspose if transposable, held within 0..127.
// With song -3 and instrument 5, note 60 becomes 62, or 65 when the song's share is left out. 120
// + 12 + 12 = 144 ends at 127, and 5 - 12 - 12 = -19 ends at 0.
struct TransposeCase {
    bool transposable;
    int8_t songTranspose, instrumentTranspose;
    uint8_t note, played;
};

TEST(Voice, SongTransposeAppliesToTransposableInstruments)
{
    const TransposeCase cases[] = {
        {true, 2, 0, 60, 62},   {false, 2, 0, 60, 60},    {true, -3, 5, 60, 62},
        {false, -3, 5, 60, 65}, {true, 12, 12, 120, 127}, {true, -12, -12, 5, 0},
    };
    for (const TransposeCase& c : cases) {
        const auto engine = engineWith(1);
        ASSERT_TRUE(engine);
        // The edits come before the channel's first note, which loads the record, so no
        // instrumentChanged is needed.
        engine->instruments[0].flags = c.transposable ? kFlagTransposable : 0;
        engine->instruments[0].transpose = c.instrumentTranspose;
        engine->transpose = c.songTranspose;
        playNote(*engine, 0, c.note, 0, 99);
        EXPECT_EQ(engine->channels[0].note, c.played)
            << "song " << int(c.songTranspose) << " instrument " << int(c.instrumentTranspose);
        // The note as asked for is kept beside the transposed one; the increment comes from the
        // transposed one, taken from the table unchanged.
        EXPECT_EQ(engine->channels[0].requestedNote, c.note);
        EXPECT_EQ(engine->lanes.increment[0][0], engine->noteIncrement[c.played]);
    }
}

TEST(Voice, PitchFollowsRatioTemperamentAndTuning)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    InstrumentOperator& op = engine->instruments[0].operators[0];
    // The three pitch fields add up to one ratio: 2 + 0.5 + 0.01 = 2.51. Tuning and temperament
    // then multiply it.
    op.multiplier = 2;
    op.quarterTones = 12;                        // + 0.5
    op.fineTune = 24;                            // + 0.01
    engine->instruments[0].tuning = 50;          // x 1.03
    // Index 9 is A because 69 % 12 = 9, so the entry applies to the note played below.
    engine->instruments[0].temperament[9] = 100; // A one semitone up (about)
    playNote(*engine, 0, 69, 0, 99);
    // 0.059463 is 2^(1/12) - 1, the step of one equal-tempered semitone.
    const double tempered = engine->noteIncrement[69] * (1 + 0.059463);
    // The tolerance is a hundred-thousandth of the untuned pitch. It pins the factor 1.03 itself:
    // an exact 50 cents, 2^(50/1200) = 1.0293, would miss by about 7e-4.
    EXPECT_NEAR(engine->lanes.increment[0][0], 2.51 * tempered * 1.03, 2.51 * tempered * 1e-5);
}

// In fixed mode the frequency ignores the note: 2 x multiplier^2 units per sample at 48000 Hz.
TEST(Voice, FixedFrequencyIgnoresTheNote)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    engine->instruments[0].operators[0].fixedFrequency = 1;
    engine->instruments[0].operators[0].multiplier = 255;
    for (uint8_t note : {20, 60, 100}) {
        playNote(*engine, 0, note, 0, 99);
        // One cycle is 2^21 phase units, so units per sample turn into Hz by x 48000 / 2^21. For
        // 255: 2 x 255^2 = 130050 units, and 130050 x 48000 / 2097152 = 2976.6 Hz.
        const double hz = engine->lanes.increment[0][0] * 48000.0 / (1 << 21);
        EXPECT_NEAR(hz, 2976.6, 0.1) << int(note);
    }
}

// Keyboard pitch scaling stretches intervals around the centre note, 1/1000 per semitone and unit.
TEST(Voice, KeyboardPitchScaleStretchesAroundTheCentre)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    InstrumentOperator& op = engine->instruments[0].operators[0];
    op.keyboardCenter = 60;
    op.keyboardPitchScale = 50;
    playNote(*engine, 0, 60, 0, 99);
    // At the centre the distance is 0 and the stretch is exactly 1, so the increment must equal
    // the table's value.
    EXPECT_EQ(engine->lanes.increment[0][0], engine->noteIncrement[60]);
    // 12 semitones x 50 / 1000 = 0.6, giving a stretch of 1 + 0.6 = 1.6 above the centre and 1 -
    // 0.6 = 0.4 the same distance below.
    playNote(*engine, 0, 72, 0, 99);
    EXPECT_NEAR(engine->lanes.increment[0][0] / engine->noteIncrement[72], 1.6, 1e-6);
    playNote(*engine, 0, 48, 0, 99);
    EXPECT_NEAR(engine->lanes.increment[0][0] / engine->noteIncrement[48], 0.4, 1e-6);
    // Extreme settings stay within the stretch limits instead of running the phase backwards.
    op.keyboardPitchScale = -127;
    op.keyboardCenter = 0;
    // The channel has already loaded this instrument; clearing the flag makes the next note take
    // in the edited fields.
    engine->channels[0].instrumentLoaded = false;
    playNote(*engine, 0, 127, 0, 99);
    // Unlimited, the stretch would be 1 - 127 x 127 / 1000 = -15.1, a negative increment. The
    // lower limit must win.
    EXPECT_NEAR(engine->lanes.increment[0][0] / engine->noteIncrement[127], kMinPitchStretch, 1e-6);
}

TEST(Voice, LevelFollowsVolumeVelocityAndKeyboard)
{
    // No engine is created in this test, so the tables are filled here before operatorLevel and
    // volumeCurve are used.
    buildTables();
    ChannelOperator op;
    op.volume = 99;
    op.velocitySensitivity = 0;
    EXPECT_EQ(operatorLevel(op, 60, 10), 10000.0f)
        << "no velocity sensitivity: the note volume does not count";
    op.velocitySensitivity = 1;
    EXPECT_NEAR(operatorLevel(op, 60, 60), 10000 * volumeCurve[60], 0.01);
    // Sensitivity goes back to 0, so only the keyboard term can move the level from here on.
    op.velocitySensitivity = 0;
    op.keyboardCenter = 60;
    op.keyboardLevel = -0.01f; // -1% per semitone above the centre
    // Note 70 is 10 semitones above the centre: 10 x -1% leaves 90% of 10000.
    EXPECT_NEAR(operatorLevel(op, 70, 99), 9000, 0.01);
    op.keyboardLevel = 0.01f;
    // The same distance at +1% would give 11000; the level may not pass 10000.
    EXPECT_EQ(operatorLevel(op, 70, 99), 10000.0f) << "clamped to full level";
}

TEST(Voice, MutedOperatorIsSilentButItsEnvelopeRuns)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    engine->instruments[0].operators[0].muted = 1;
    playNote(*engine, 0, 60, 0, 99);
    renderBlocks(*engine, 20);
    // Muting acts when the instrument is loaded: the channel's copy gets volume 0, and the level
    // and the signal follow from that.
    EXPECT_EQ(engine->channels[0].operators[0].volume, 0);
    EXPECT_EQ(engine->lanes.level[0][0], 0.0f);
    EXPECT_EQ(engine->lanes.envelope[0][0], 1.0f);
    EXPECT_EQ(engine->lanes.signals[0][0], 0.0f);
    // Activity hangs on the envelope and not on the level, so a muted operator that has not been
    // released keeps its channel active.
    EXPECT_NE(engine->channels[0].active, 0u);
}

// A note starting in a group of eight lane columns where nothing else sounds trades columns with
// an idle channel of a sounding group; each column keeps what it holds, so both channels' state
// follows them. A note in a group that sounds, or with nothing else sounding, moves nothing.
TEST(Voice, StartingNotePacksIntoASoundingGroupOfColumns)
{
    auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    // Channel 1 belongs to columns 0..7 and channel 12 to columns 8..15. Channel 1 must sound, and
    // be rendered a little, before the later notes have a group to join.
    playNote(*engine, 0, 60, 1, 99);
    EXPECT_TRUE(engine->lanesInChannelOrder) << "nothing else sounded";
    renderBlocks(*engine, 4);
    playNote(*engine, 0, 64, 5, 99);
    EXPECT_TRUE(engine->lanesInChannelOrder) << "its group sounds already";
    OperatorLanes& lanes = engine->lanes;
    // A value put there by hand on operator 2, so that it can be recognised in column 12 after the
    // trade.
    lanes.envelope[2][laneOf(*engine, 0)] = 0.25f; // the idle channel that gives up its column
    playNote(*engine, 0, 67, 12, 99);
    // Channels 1 and 5 occupy columns 1 and 5, so the search from the left finds column 0.
    EXPECT_EQ(laneOf(*engine, 12), 0) << "the first free column of group 0";
    EXPECT_EQ(laneOf(*engine, 0), 12);
    // channelOf is the inverse of laneOf; both directions have to change together, or a column
    // would be credited to the wrong channel.
    EXPECT_EQ(engine->channelOf[0], 12);
    EXPECT_EQ(engine->channelOf[12], 0);
    EXPECT_EQ(lanes.envelope[2][laneOf(*engine, 0)], 0.25f);
    EXPECT_EQ(lanes.envelopeStage[0][laneOf(*engine, 12)], kStageDelay);
    // The remainder by 8 is the column within the group. At its own place channel 12 would give 12
    // % 8 = 4; after the trade it has to be 0, or the operator would read another channel's
    // signal.
    EXPECT_EQ(lanes.mixSource[0][laneOf(*engine, 12)] % 8, 0) << "routing rows name the new lane";
    // Channel bits become column bits: channel 12 sets bit 0 and channel 1 sets bit 1.
    EXPECT_EQ(laneBits(*engine, 1u << 12 | 1u << 1), 0b11u);
    // The caller still passes the channel number; the release has to find column 0 by itself.
    releaseNote(*engine, 12);
    EXPECT_EQ(lanes.envelopeStage[0][laneOf(*engine, 12)], kStageRelease);
}

TEST(Voice, ReleaseMovesEveryOperatorToRelease)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    InstrumentOperator& op = engine->instruments[0].operators[0];
    // Pitch release values are set before the note so that it loads them; the release must then
    // aim the pitch at its new target as well as move the envelopes.
    op.pitchRelease = 99;
    op.pitchReleaseTime = 50;
    playNote(*engine, 0, 60, 0, 99);
    renderBlocks(*engine, 2);
    releaseNote(*engine, 0);
    const Channel& channel = engine->channels[0];
    const OperatorLanes& lanes = engine->lanes;
    // The note number is given up at the release itself, whereas active is checked only after the
    // fade, as the channel may still be sounding until then.
    EXPECT_EQ(channel.note, 255);
    for (int k = 0; k < kOperatorCount; ++k)
        EXPECT_EQ(lanes.envelopeStage[k][0], kStageRelease);
    EXPECT_FLOAT_EQ(lanes.pitchTarget[0][0], 13.0f);
    EXPECT_EQ(lanes.pitchRate[0][0], timeTable[50]);
    // The default release (99) ends the note within a few blocks, and the channel goes idle.
    renderBlocks(*engine, 100);
    EXPECT_EQ(lanes.envelopeStage[0][0], kStageOff);
    EXPECT_EQ(channel.active, 0u);
    releaseNote(*engine, 0); // a second note-off on an idle channel changes nothing
    EXPECT_EQ(lanes.envelopeStage[0][0], kStageOff);
}

// A key tapped between two audio callbacks: the note-on and its release reach the engine before
// any sample of the note is rendered.
TEST(Voice, ALiveReleaseBeforeTheFirstBlockStillLetsTheNoteSound)
{
    const auto peakOfTap = [](bool live) {
        const auto engine = engineWith(1);
        // EXPECT, because ASSERT returns without a value and cannot stand in a lambda that returns
        // a float.
        EXPECT_TRUE(engine);
        playNote(*engine, 0, 69, 0, 99);
        if (live)
            releaseLiveNote(*engine, 0);
        else
            releaseNote(*engine, 0);
        // Before the first block the live release is held back and the note stays in its delay
        // stage. The plain release moves on at once from an envelope that has not risen yet, hence
        // the peak of 0.
        EXPECT_EQ(engine->lanes.envelopeStage[0][0], live ? kStageDelay : kStageRelease);
        ScopedDenormalFlush flush;
        float peak = 0;
        float out[512];
        // 40 x 256 frames are about 213 ms, time for the held release to come through and the fade
        // to reach the off stage.
        for (int i = 0; i < 40; ++i) {
            render(*engine, out, 512);
            for (float x : out)
                peak = std::max(peak, std::fabs(x));
        }
        EXPECT_EQ(engine->lanes.envelopeStage[0][0], kStageOff) << "the release took effect";
        return peak;
    };
    EXPECT_EQ(peakOfTap(false), 0.0f) << "a release at once ends the note before it sounds";
    EXPECT_GT(peakOfTap(true), 0.01f);

    // Released after it was heard, a live release takes effect at once.
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    playNote(*engine, 0, 69, 0, 99);
    // A single block of 8 frames is enough for the note to count as heard.
    renderBlocks(*engine, 1);
    releaseLiveNote(*engine, 0);
    EXPECT_EQ(engine->lanes.envelopeStage[0][0], kStageRelease);
}

TEST(Voice, SilenceAllStopsEverythingAndClearsTheReverb)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    for (int c = 0; c < kChannelCount; ++c) {
        // Sends each channel into the reverb, so that there is a tail in reverbBuffer to clear.
        engine->channels[c].reverbSend = 1;
        playNote(*engine, 0, static_cast<uint8_t>(40 + c), c, 99);
    }
    renderBlocks(*engine, 30);
    silenceAll(*engine);
    for (int c = 0; c < kChannelCount; ++c) {
        const Channel& channel = engine->channels[c];
        EXPECT_EQ(channel.active, 0u);
        EXPECT_EQ(channel.output, 0.0f);
        // The instrument goes too: 255 is the index of a channel that holds none.
        EXPECT_FALSE(channel.instrumentLoaded);
        EXPECT_EQ(channel.instrumentIndex, 255);
        for (int k = 0; k < kOperatorCount; ++k)
            EXPECT_EQ(engine->lanes.envelopeStage[k][laneOf(*engine, c)], kStageOff);
    }
    for (float x : engine->reverbBuffer)
        ASSERT_EQ(x, 0.0f);
    // The cleared state must also stay quiet when time moves on, so one more block is rendered and
    // has to be exactly zero.
    float out[16];
    render(*engine, out, 16);
    for (float x : out)
        EXPECT_EQ(x, 0.0f);
}

TEST(Voice, ValidateClampsAndBreaksLoops)
{
    Instrument instrument;
    std::memset(instrument.magic, 'x', 4);
    instrument.lfoWave = 200; // -56 as a signed byte
    instrument.volume = 120;
    instrument.feedbackSource = 9;
    instrument.tuning = -128;
    instrument.busSources[2] = 7;
    InstrumentOperator* ops = instrument.operators;
    for (int k = 0; k < kOperatorCount; ++k)
        ops[k].mixSource = -1;
    // Operators are stored from 0 and counted from 1 in these comments, so ops[0].modulatorA = 1
    // names operator 2. The link of the later operator is the one cut, which is enough to open the
    // loop.
    ops[0].modulatorA = 1; // operators 1 and 2 modulate each other: 1 keeps its link
    ops[1].modulatorA = 0;
    ops[2].modulatorA = 2; // operator 3 modulates itself
    ops[3].modulatorB = 6; // the bus is allowed
    ops[4].modulatorB = 4;
    ops[0].multiplier = 90;
    ops[1].multiplier = 200;
    ops[1].fixedFrequency = 1;
    ops[2].envRelease = -128;
    ops[3].phaseOffset = 200;
    ops[4].waveform = 9;

    validateInstrument(instrument);
    EXPECT_EQ(std::memcmp(instrument.magic, "QRVI", 4), 0);
    EXPECT_EQ(instrument.lfoWave, 0);
    EXPECT_EQ(instrument.volume, 99);
    // Feedback and bus sources stop at 5, the last operator; 6, the bus, is accepted for
    // modulators only.
    EXPECT_EQ(instrument.feedbackSource, 5);
    EXPECT_EQ(instrument.tuning, -100);
    EXPECT_EQ(instrument.busSources[2], 5);
    EXPECT_EQ(ops[0].modulatorA, 1);
    EXPECT_EQ(ops[1].modulatorA, -1);
    EXPECT_EQ(ops[2].modulatorA, -1);
    EXPECT_EQ(ops[3].modulatorB, 6);
    EXPECT_EQ(ops[4].modulatorB, -1);
    // 40 is the limit for a ratio; in fixed mode the field sets a frequency and keeps values up to
    // 255.
    EXPECT_EQ(ops[0].multiplier, 40);
    EXPECT_EQ(ops[1].multiplier, 200) << "a fixed frequency keeps its coarse value";
    EXPECT_EQ(ops[2].envRelease, -99);
    // 200 lands on the upper limit here, while the same byte in lfoWave became 0, as that field is
    // judged as a signed number.
    EXPECT_EQ(ops[3].phaseOffset, 31);
    EXPECT_EQ(ops[4].waveform, 7);
    for (int k = 0; k < kOperatorCount; ++k)
        EXPECT_EQ(ops[k].mixSource, k) << "nothing was mixed: every operator is";
}

TEST(Voice, DefaultInstrumentIsAFullSineOnOperatorOne)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    const Instrument& d = engine->instruments[0];
    EXPECT_EQ(std::memcmp(d.magic, "QRVI", 4), 0);
    EXPECT_STREQ(d.name, "Default");
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(d.volume, 99);
    EXPECT_EQ(d.operators[0].multiplier, 1);
    EXPECT_EQ(d.operators[0].volume, 99);
    EXPECT_EQ(d.operators[0].envAttack, 99);
    EXPECT_EQ(d.operators[0].envRelease, 99);
    for (int k = 0; k < kOperatorCount; ++k) {
        EXPECT_EQ(d.operators[k].mixSource, k);
        EXPECT_EQ(d.operators[k].modulatorA, -1);
        EXPECT_EQ(d.operators[k].modulatorB, -1);
        if (k > 0) {
            EXPECT_EQ(d.operators[k].volume, 0);
        }
    }

    // Note 69 sounds at 440.97 Hz: count the rising zero crossings of one second of the left side.
    playNote(*engine, 0, 69, 0, 99);
    std::vector<float> out(2 * 48000);
    {
        ScopedDenormalFlush flush;
        render(*engine, out.data(), out.size());
    }
    int crossings = 0;
    // Steps of 2 stay on the left samples, and starting at 2 gives the first one a predecessor.
    // Testing < 0 against >= 0 counts a crossing once even when a sample is exactly 0. The one
    // second may begin or end inside a cycle, hence the tolerance of 1.
    for (size_t i = 2; i < out.size(); i += 2)
        crossings += out[i - 2] < 0 && out[i] >= 0;
    EXPECT_NEAR(crossings, 441, 1);
}

TEST(Voice, InstrumentCountKeepsChannelsOnTheirRecords)
{
    const auto engine = engineWith(2);
    ASSERT_TRUE(engine);
    playNote(*engine, 1, 60, 4, 99);
    ASSERT_EQ(setInstrumentCount(*engine, 200), 1);
    EXPECT_EQ(engine->instrumentCount, 200);
    EXPECT_STREQ(engine->instruments[199].name, "Default");
    // Growing the list may move the records in memory, so the channel's pointer has to be set
    // again to the record with its number.
    EXPECT_EQ(engine->channels[4].instrument, &engine->instruments[1]);
    EXPECT_FALSE(engine->channels[4].instrumentLoaded);

    // Count 0 keeps the memory; a channel whose number is gone has no instrument any more.
    ASSERT_EQ(setInstrumentCount(*engine, 0), 1);
    EXPECT_EQ(engine->instrumentCount, 0);
    // instrumentCount, and not the size of the list, tells which numbers are valid.
    EXPECT_EQ(engine->instruments.size(), 200u);
    EXPECT_EQ(engine->channels[4].instrument, nullptr);
    EXPECT_EQ(engine->channels[4].instrumentIndex, 255);

    EXPECT_EQ(setInstrumentCount(*engine, 256), 0) << "instrument 255 means none";
    EXPECT_EQ(setInstrumentCount(*engine, -1), 0);
}

// Builds a pattern of one row: the listed instruments fill the first channels, and the other cells
// stay as PatternCell creates them. The list may not be longer than kChannelCount, since the cells
// are written by index without a check.
std::vector<PatternCell> rowWithInstruments(std::initializer_list<uint8_t> instruments)
{
    std::vector<PatternCell> cells(kChannelCount);
    int c = 0;
    for (uint8_t i : instruments)
        cells[c++] = PatternCell{60, i, 50, 'A', 3};
    return cells;
}

TEST(Voice, RemoveInstrumentClearsAndRenumbersCells)
{
    const auto engine = engineWith(4);
    ASSERT_TRUE(engine);
    std::strcpy(engine->instruments[3].name, "Fourth");
    engine->patternData = {rowWithInstruments({0, 2, 3, 1}), rowWithInstruments({2, 255})};
    engine->patternCount = 2;
    engine->patternRows = {1, 1};
    playNote(*engine, 3, 60, 0, 99);
    playNote(*engine, 2, 60, 1, 99);
    // Marks the row states as computed, so that the removal can be seen to discard them.
    engine->rowStateValid = 1;

    removeInstrument(*engine, 2);
    EXPECT_EQ(engine->rowStateValid, 0u) << "emptied cells change the row states";
    EXPECT_EQ(engine->instrumentCount, 3);
    EXPECT_STREQ(engine->instruments[2].name, "Fourth");
    // Instruments {0, 2, 3, 1} become {0, emptied, 2, 1}: numbers above the removed one move down
    // by one and smaller ones stay.
    const std::vector<PatternCell>& p0 = engine->patternData[0];
    EXPECT_EQ(p0[0].instrument, 0);
    EXPECT_EQ(p0[1].note, kEmpty) << "a cell of the removed instrument is emptied whole";
    EXPECT_EQ(p0[1].volume, kEmpty);
    EXPECT_EQ(p0[1].effect, kEmpty);
    EXPECT_EQ(p0[1].effectValue, kEmpty);
    EXPECT_EQ(p0[2].instrument, 2);
    EXPECT_EQ(p0[2].note, 60);
    EXPECT_EQ(p0[3].instrument, 1);
    EXPECT_EQ(engine->patternData[1][0].note, kEmpty);
    // 255 is above 2 as well but means no instrument; it must not be renumbered to 254, and its
    // note stays.
    EXPECT_EQ(engine->patternData[1][1].instrument, kEmpty);
    EXPECT_EQ(engine->patternData[1][1].note, 60);
    // Channels follow their records.
    EXPECT_EQ(engine->channels[0].instrumentIndex, 2);
    EXPECT_EQ(engine->channels[0].instrument, &engine->instruments[2]);
    EXPECT_EQ(engine->channels[1].instrumentIndex, 255);
    EXPECT_EQ(engine->channels[1].instrument, nullptr);

    removeInstrument(*engine, 3); // out of range: nothing
    EXPECT_EQ(engine->instrumentCount, 3);
}

TEST(Voice, RemovingTheOnlyInstrumentKeepsIt)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    engine->patternData = {rowWithInstruments({0, 0})};
    engine->patternCount = 1;
    engine->patternRows = {1};
    // The count may not fall to 0 here, yet the cells that used the instrument are emptied all the
    // same.
    removeInstrument(*engine, 0);
    EXPECT_EQ(engine->instrumentCount, 1);
    EXPECT_EQ(engine->patternData[0][0].note, kEmpty);
    EXPECT_EQ(engine->patternData[0][1].instrument, kEmpty);
}

} // namespace
} // namespace quorvel
