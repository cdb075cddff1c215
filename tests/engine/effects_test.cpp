/*
 * Plays pattern cells holding effect letters on a real engine and checks the channel, lane and
 * engine values they leave; two tests judge the rendered samples instead. The usual path is
 * songEngine, writeCell, startRow for row 0, then runTicks or runToNextRow up to the moment of the
 * check. What an effect sets at once can be read right after startRow, while slides, arpeggio,
 * delay and retrigger need ticks. The K tests start from controlEngine, which gives instrument 0
 * its control target before the note begins. The expected numbers rest on a row of 6000 frames, or
 * 25 ticks of 240 frames.
 */
#include "engine/conversions.h"
#include "engine/effects.h"
#include "engine/render.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// 48000 Hz, 120 BPM, 4 rows per beat: a row is 750 blocks and a tick exactly 30 blocks, the first
// tick of the song coming on block 31.
constexpr int kRowBlocks = 750;

// Returns null as soon as one setup step fails, so callers assert the pointer before using it. The
// steps run left to right: pattern 0 has to exist before it is resized to `rows`.
std::unique_ptr<FmEngine> songEngine(uint32_t rows = 4)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setSampleRate(*engine, 48000) || !setInstrumentCount(*engine, 2) ||
        !setPatternCount(*engine, 1) || !resizePattern(*engine, 0, rows, false))
        return nullptr;
    return engine;
}

// With a note, the cell also names instrument 0 and carries 99 in the third field. Without one,
// those three fields are kEmpty and the effect acts on whatever the channel is already doing.
PatternCell effect(uint8_t letter, uint8_t value, uint8_t note = kEmpty)
{
    return {note, note == kEmpty ? kEmpty : uint8_t(0), note == kEmpty ? kEmpty : uint8_t(99),
            letter, value};
}

// Steps the sequencer until `ticks` more ticks have run (the tick clock drops at each one).
void runTicks(FmEngine& engine, int ticks)
{
    // Returns straight after the step in which the last tick ran, so a caller reads exactly what
    // that tick left. The clock has to keep dropping for the loop to end, so playback must have
    // been started; with `ticks` 0 nothing is stepped.
    while (ticks > 0) {
        const float before = engine.tickClock;
        sequencerStep(engine);
        if (engine.tickClock < before)
            --ticks;
    }
}

// Starts playback and processes row 0 (one block, no tick yet).
void startRow(FmEngine& engine)
{
    // Tick n comes on block 30n + 1 and this runs block 1 only, so a check made right after it
    // sees just the row part of an effect.
    startPlayback(engine);
    sequencerStep(engine);
}

TEST(Effects, Names)
{
    const std::string letters = "ABCDEFGHIJKMNPQRSTVWXY";
    for (char letter : letters) {
        const char* name = effectName(static_cast<uint8_t>(letter));
        ASSERT_NE(name, nullptr) << letter;
        EXPECT_EQ(name[0], letter);
        EXPECT_EQ(std::string(name).substr(1, 3), " - ");
    }
    EXPECT_STREQ(effectName('K'), "K - Instrument control");
    EXPECT_STREQ(effectName('S'), "S - Global reverb params");
    // The four capitals that carry no effect, a lower-case letter to show that case matters, and
    // both ends of the byte range. Callers have to expect null for such cells.
    const uint8_t none[] = {'L', 'O', 'U', 'Z', 'a', 0, 255};
    for (uint8_t letter : none)
        EXPECT_EQ(effectName(letter), nullptr);

    // The size of 32 matches the control target code used by the K tests: target / 32 picks the
    // instrument itself (0) or an operator (from 1), and target % 32 is the index into one of
    // these tables. Target 33 is therefore operator 1, "Muted".
    ASSERT_EQ(kInstrumentControlCount, 32);
    ASSERT_EQ(kOperatorControlCount, 32);
    EXPECT_STREQ(kInstrumentControlNames[0], "Volume");
    EXPECT_STREQ(kInstrumentControlNames[7], "LFO Offset");
    EXPECT_STREQ(kInstrumentControlNames[8], "");
    EXPECT_STREQ(kOperatorControlNames[1], "Muted");
    EXPECT_STREQ(kOperatorControlNames[8], "Env Initial Level");
    EXPECT_STREQ(kOperatorControlNames[16], "LFO AM");
    EXPECT_STREQ(kOperatorControlNames[31], "");
}

TEST(Effects, ArpeggioCyclesEveryEightTicks)
{
    auto engine = songEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 0, 0, effect('A', 0x47, 60)));
    startRow(*engine);
    std::vector<int> notes;
    // Row 0 has room for 24 ticks after its first block: tick 24 comes on block 721 of 750, while
    // tick 25 would come on block 751, which already belongs to row 1.
    for (int tick = 1; tick <= 24; ++tick) {
        runTicks(*engine, 1);
        notes.push_back(engine->channels[0].note);
    }
    // Ticks 1-7 the row note, 8-15 + 7 (low nibble), 16-23 + 4 (high nibble), 24 the row note.
    for (int tick = 1; tick <= 24; ++tick) {
        const int expected = tick < 8 ? 60 : tick < 16 ? 67 : tick < 24 ? 64 : 60;
        EXPECT_EQ(notes[tick - 1], expected) << "tick " << tick;
    }
    // Lanes are indexed by operator, then by lane. These tests read channel 0 at lane 0 directly
    // and look up other channels with laneOf.
    EXPECT_EQ(engine->lanes.envelopeStage[0][0], kStageDelay)
        << "arpeggio notes change the pitch only";
}

TEST(Effects, DelayPlaysHalfWayAndAboveEightNever)
{
    auto engine = songEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 0, 0, effect('D', 4, 60)));
    ASSERT_TRUE(writeCell(*engine, 0, 0, 1, effect('D', 9, 62)));
    startRow(*engine);
    EXPECT_EQ(engine->channels[0].note, 255) << "the row itself does not play a delayed note";
    runTicks(*engine, 10); // 40 % of the row
    EXPECT_EQ(engine->channels[0].note, 255);
    // Tick 10 falls 2400 frames into the row and tick 13 falls 3120 frames in, so the two checks
    // enclose the half-way point at 3000.
    runTicks(*engine, 3); // 52 %
    EXPECT_EQ(engine->channels[0].note, 60);
    // The effect is cleared once the note has played, so the remaining ticks of the row do not
    // start it again.
    EXPECT_EQ(engine->channels[0].effect, 0);
    while (engine->row.load() == 0)
        sequencerStep(*engine);
    EXPECT_EQ(engine->channels[1].note, 255) << "a delay of 9 eighths never fires";
}

// A row that began late (its first block ran on from the row before) has that much more of it
// elapsed: at 2624 samples in plus a carry of 4 the row is 3.504 eighths through, so D4 plays.
TEST(Effects, DelayCountsTheRowFromWhereItShouldHaveStarted)
{
    auto engine = songEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 0, 0, effect('D', 4, 60)));
    startRow(*engine);
    ASSERT_EQ(engine->channels[0].effect, 'D');
    ASSERT_EQ(rowLengthSamples(*engine), 6000.0);
    // Sets the position by hand to sit just under the threshold: 2624 x 8 / 6000 = 3.499 eighths,
    // and 2628 x 8 / 6000 = 3.504. The value 4 thus fires from about 3.5 eighths on, not from a
    // full 4.
    engine->samplesInRow = 2624;
    engine->rowOverrun = 0;
    applyTickEffect(*engine, 0);
    EXPECT_EQ(engine->channels[0].note, 255) << "3.499 eighths: not yet";
    engine->rowOverrun = 4;
    applyTickEffect(*engine, 0);
    EXPECT_EQ(engine->channels[0].note, 60);
    EXPECT_EQ(engine->channels[0].effect, 0);
}

TEST(Effects, RetriggerOnTicksOneAndTwelve)
{
    auto engine = songEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 0, 0, effect('Q', 2, 60)));
    ASSERT_TRUE(writeCell(*engine, 0, 0, 1, effect('Q', 0, 60)));
    startRow(*engine);
    EXPECT_EQ(engine->channels[1].effect, 0) << "Q 0 does nothing";
    std::vector<int> retriggers;
    for (int tick = 1; tick <= 24; ++tick) {
        // The marker is planted again before each tick. Finding 0 afterwards means a note-on ran
        // during that tick; any other tick leaves the marker standing.
        engine->channels[0].operators[0].stageCounter = 12345; // a note-on resets it
        runTicks(*engine, 1);
        if (engine->channels[0].operators[0].stageCounter == 0)
            retriggers.push_back(tick);
    }
    // Q 2 splits the row in two: tick 12 falls 2880 frames into 6000, at 48 %.
    EXPECT_EQ(retriggers, (std::vector<int>{1, 12}));
}

TEST(Effects, GlissandoSlidesOnASoundingChannelAndStartsOnASilentOne)
{
    auto engine = songEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 0, 0, effect('G', 100, 72)));
    ASSERT_TRUE(writeCell(*engine, 0, 0, 1, effect('G', 100, 72)));
    playNote(*engine, 0, 60, 0, 99);
    ChannelOperator& sliding = engine->channels[0].operators[0];
    // A reference into the lane, so later lines read the increment as it is by then; `start` is a
    // copy and keeps the value from before the slide.
    const float& increment = engine->lanes.increment[0][0];
    const float start = increment;
    sliding.stageCounter = 12345; // a new note would reset it
    startRow(*engine);
    EXPECT_EQ(sliding.stageCounter, 12345u) << "no new note on the sounding channel";
    EXPECT_EQ(engine->channels[0].note, 60);
    EXPECT_NEAR(sliding.glideTarget / start, 2.0, 1e-5) << "an octave up";
    runTicks(*engine, 1);
    const float first = increment;
    EXPECT_NEAR((first - start) / start, 0.1, 1e-4) << "a tenth of the way per tick at 100";
    runTicks(*engine, 20);
    EXPECT_GT(increment, first);
    // A fixed step of 0.1 x `start` would have covered the octave by tick 10. Still being short
    // after 21 ticks shows that the step shrinks with the distance left.
    EXPECT_LT(increment, sliding.glideTarget);

    const Channel& silent = engine->channels[1];
    EXPECT_EQ(silent.note, 72) << "a silent channel starts the note";
    EXPECT_FLOAT_EQ(engine->lanes.increment[0][laneOf(*engine, 1)],
                    silent.operators[0].glideTarget);
}

TEST(Effects, PortamentoUpAndDown)
{
    auto engine = songEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 0, 0, effect('E', 100, 60)));
    ASSERT_TRUE(writeCell(*engine, 0, 0, 1, effect('F', 100, 60)));
    startRow(*engine);
    // Must be read after the row has started the notes and before the first tick bends them. Both
    // channels play note 60 with instrument 0, so one base serves both: 24 ticks give a ratio of
    // about 1.27 up and 0.786 down.
    const float base = engine->lanes.increment[0][0];
    runTicks(*engine, 24);
    // One per cent per tick, compounding: 1.01^24 up, 0.99^24 down.
    EXPECT_NEAR(engine->lanes.increment[0][0] / base, std::pow(1.01, 24), 1e-4);
    EXPECT_NEAR(engine->lanes.increment[0][laneOf(*engine, 1)] / base, std::pow(0.99, 24), 1e-4);
}

// Effects whose row part sets a value at once.
struct RowCase {
    const char* name;
    PatternCell cell;
    // Takes the value out of the engine after the row step. Readers of channel values look at
    // channel 2, where the test writes the cell; integer values are cast so that one comparison
    // fits all cases.
    float (*read)(const FmEngine&);
    float expected;
};

class EffectRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(EffectRow, SetsTheValue)
{
    const RowCase& c = GetParam();
    auto engine = songEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 0, 2, c.cell));
    startRow(*engine);
    EXPECT_NEAR(c.read(*engine), c.expected, 1e-5) << c.name;
}

float bend(const FmEngine& e)
{
    return e.channels[2].pitchBend;
}
float volume(const FmEngine& e)
{
    return e.channels[2].volume;
}
float panTarget(const FmEngine& e)
{
    return e.channels[2].panTarget;
}
float send(const FmEngine& e)
{
    return e.channels[2].reverbSend;
}
float gain(const FmEngine& e)
{
    return e.masterGain;
}
float feedback(const FmEngine& e)
{
    return e.reverbFeedback;
}
float tempo(const FmEngine& e)
{
    return e.tempo;
}
float lfoStep(const FmEngine& e)
{
    return static_cast<float>(e.channels[2].lfoIncrement);
}
// B only leaves a request here during the row step, so the number can be read before any jump
// takes place.
float pendingPattern(const FmEngine& e)
{
    return static_cast<float>(e.pendingPattern);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EffectRow,
    ::testing::Values(RowCase{"I 128 leaves the pitch", effect('I', 128, 60), bend, 1.0f},
                      RowCase{"I 0 bends about two semitones down", effect('I', 0, 60), bend,
                              0.881149f},
                      RowCase{"I 255 bends up", effect('I', 255, 60), bend, 1.1179225f},
                      RowCase{"M 50", effect('M', 50), volume,
                              static_cast<float>(std::pow(0.51, std::log(10.0) / 2))},
                      RowCase{"M above 99 is silent", effect('M', 150), volume, 0.0f},
                      RowCase{"X pans", effect('X', 10), panTarget, 10.0f},
                      RowCase{"R sends to the reverb", effect('R', 99), send, 1.0f},
                      RowCase{"S 40 gives full feedback", effect('S', 40), feedback, 1.0f},
                      RowCase{"S 0 gives half", effect('S', 0), feedback, 0.5f},
                      RowCase{"T 0 is tempo 1", effect('T', 0), tempo, 1.0f},
                      RowCase{"T 200", effect('T', 200), tempo, 200.0f},
                      RowCase{"V 99 is full gain", effect('V', 99), gain, 2.0f},
                      RowCase{"V 60 is the default gain", effect('V', 60), gain, 1.1320919f},
                      RowCase{"V above 99 counts as 99", effect('V', 200), gain, 2.0f},
                      RowCase{"V 0 silences", effect('V', 0), gain, 0.0f},
                      RowCase{"H speed", effect('H', 0x35), lfoStep, 768.0f},
                      RowCase{"B requests the pattern", effect('B', 3), pendingPattern, 3.0f},
                      RowCase{"Y does nothing", effect('Y', 7), gain, 1.1320919f},
                      RowCase{"L does nothing", effect('L', 7), volume, 1.0f}));

TEST(Effects, ReverbRoomSizeFromS)
{
    auto engine = songEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 0, 0, effect('S', 41)));
    ASSERT_TRUE(writeCell(*engine, 0, 1, 0, effect('S', 255)));
    startPlayback(*engine);
    // Filled with a non-zero value so that the zeros checked below can only come from the change
    // of room. The data pointer is taken before the step to compare with the one after it.
    std::fill(engine->reverbBuffer.begin(), engine->reverbBuffer.end(), 0.5f);
    const float* buffer = engine->reverbBuffer.data();
    sequencerStep(*engine);
    // S values up to 40 set the feedback, and those above set the room in fortieths: 41 gives (41
    // - 40) / 40 = 0.025. For 255 the 215 steps are cut to 40, which gives 1.
    EXPECT_FLOAT_EQ(engine->allocatedRoomSize, 0.025f);
    for (uint32_t i = 0; i < engine->reverbBufferLength; ++i)
        ASSERT_EQ(engine->reverbBuffer[i], 0.0f) << "the new room starts silent";
    EXPECT_EQ(engine->reverbBuffer.data(), buffer) << "no allocation on the audio thread";
    while (engine->row.load() == 0)
        sequencerStep(*engine);
    // The loop ends when the row number turns to 1; one more step is needed to process that row's
    // S 255.
    sequencerStep(*engine);
    EXPECT_FLOAT_EQ(engine->allocatedRoomSize, 1.0f) << "room sizes stop at 40";
}

TEST(Effects, SlidesClampAtTheirLimits)
{
    auto engine = songEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 0, 0, effect('W', 127)));
    ASSERT_TRUE(writeCell(*engine, 0, 0, 1, effect('N', 255)));
    ASSERT_TRUE(writeCell(*engine, 0, 0, 2, effect('P', 0)));
    ASSERT_TRUE(writeCell(*engine, 0, 0, 3, effect('P', 200)));
    // Set before playback starts, so the slide on channel 2 begins at 20.
    engine->channels[2].initialPan = 20;
    startRow(*engine);
    EXPECT_FLOAT_EQ(engine->masterGain, 2 * volumeCurve[60]) << "the row part leaves the gain";
    runTicks(*engine, 1);
    // The default gain of about 1.132 lies above this slide's ceiling of 1, so the first tick
    // pulls it down even though 127 asks for no movement.
    EXPECT_EQ(engine->masterGain, 1.0f) << "W 127 only clamps the gain to 1";
    EXPECT_EQ(engine->channels[1].volume, 1.0f);
    // P moves the target by (v - 127) x 0.05 on each tick: -6.35 for P 0 and +3.65 for P 200. From
    // 20, the lower limit is reached on the fourth tick, well within the 20 that follow.
    EXPECT_FLOAT_EQ(engine->channels[2].panTarget, 20 - 127 * 0.05f);
    EXPECT_FLOAT_EQ(engine->channels[3].panTarget, 127 + 73 * 0.05f);
    runTicks(*engine, 20);
    EXPECT_EQ(engine->channels[2].panTarget, 0.0f);
    EXPECT_EQ(engine->masterGain, 1.0f);
}

// ---- K: instrument control ----------------------------------------------------------------------

// Plays note 60 with instrument 0 on channel 0 in row 0 and K v in row 1, the instrument's control
// target set to `target`.
std::unique_ptr<FmEngine> controlEngine(uint8_t target, uint8_t v)
{
    auto engine = songEngine();
    if (!engine)
        return nullptr;
    // The instrument is filled in before startRow plays the note, so the note starts with these
    // settings. The caller chooses the parameter through `target`, and `v` in row 1 is the value
    // given to it.
    engine->instruments[0].controlTarget = target;
    // Gives operator 2 a level above zero, without which the mute test would have nothing to
    // silence.
    engine->instruments[0].operators[1].volume = 80;
    engine->instruments[0].operators[1].mixSource = 1;
    writeCell(*engine, 0, 0, 0, {60, 0, 99, kEmpty, kEmpty});
    writeCell(*engine, 0, 1, 0, effect('K', v));
    startRow(*engine);
    return engine;
}

void runToNextRow(FmEngine& engine)
{
    // samplesInRow returns to 0 when a row is complete, before the next row's cells are read. The
    // extra step reads them, so on return the K cell, or whatever that row holds, has been
    // applied.
    while (engine.samplesInRow != 0)
        sequencerStep(engine);
    sequencerStep(engine);
}

TEST(Effects, InstrumentControlTransposeAndTuning)
{
    // The K value is read as signed here: 0xF4 is 244 - 256 = -12, and 0x9C further down is 156 -
    // 256 = -100.
    auto engine = controlEngine(1, 0xF4); // transpose, -12
    ASSERT_TRUE(engine);
    const float before = engine->lanes.increment[0][0];
    runToNextRow(*engine);
    EXPECT_EQ(engine->channels[0].transpose, -12);
    EXPECT_EQ(engine->channels[0].note, 48);
    EXPECT_NEAR(engine->lanes.increment[0][0] / before, 0.5, 1e-5);

    engine = controlEngine(1, 40); // transpose is limited to +12
    ASSERT_TRUE(engine);
    runToNextRow(*engine);
    EXPECT_EQ(engine->channels[0].note, 72);

    engine = controlEngine(2, 0x9C); // tuning -100
    ASSERT_TRUE(engine);
    runToNextRow(*engine);
    // `before` comes from the first engine but still fits, since each controlEngine call starts
    // the same note with the same instrument. A tuning of -100 lowers the increment by 6 %.
    EXPECT_NEAR(engine->lanes.increment[0][0] / before, 1 - 0.06, 1e-5);
}

TEST(Effects, InstrumentControlOperatorMuteKeepsTheEnvelope)
{
    // Operator 2 (target 2 x 32 + 1) is muted by v > 0 and comes back at its volume with v = 0.
    auto engine = controlEngine(2 * 32 + 1, 1);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 2, 0, effect('K', 0)));
    ASSERT_TRUE(writeCell(*engine, 0, 3, 0, {62, 255, 99, kEmpty, kEmpty}));
    // The reference follows the lane through the rows below, while `level` keeps the unmuted value
    // for the comparison after K 0.
    const float& operatorTwoLevel = engine->lanes.level[1][0];
    const float level = operatorTwoLevel;
    ASSERT_GT(level, 0.0f);
    runToNextRow(*engine);
    EXPECT_EQ(operatorTwoLevel, 0.0f);
    EXPECT_EQ(engine->lanes.envelopeStage[1][0], kStageDelay) << "the envelope keeps running";
    EXPECT_GT(engine->lanes.level[0][0], 0.0f) << "only that operator";
    runToNextRow(*engine);
    EXPECT_EQ(operatorTwoLevel, level);
    runToNextRow(*engine);
    EXPECT_GT(operatorTwoLevel, 0.0f) << "still unmuted for the next note";
}

TEST(Effects, MutedOperatorIsSilentInTheRenderedSound)
{
    // Operator 1 is the default instrument's only audible carrier: muting it silences the channel
    // within a block, while its envelope runs on.
    auto engine = controlEngine(1 * 32 + 1, 255);
    ASSERT_TRUE(engine);
    ScopedDenormalFlush flush;
    // Sixteen floats are 8 stereo frames, exactly one block, so each render call advances the song
    // by one block.
    float out[16];
    auto peakOver = [&](int blocks) {
        float peak = 0;
        for (int b = 0; b < blocks; ++b) {
            render(*engine, out, 16);
            for (float x : out)
                peak = std::max(peak, std::fabs(x));
        }
        return peak;
    };
    // One block less than a row, because startRow has already used the first. The next block
    // rendered is then the one that reads the K cell.
    EXPECT_GT(peakOver(kRowBlocks - 1), 1000.0f);
    ASSERT_EQ(engine->samplesInRow, 0u);
    peakOver(2); // the row with K: the amplitude ramps to 0 over one block
    EXPECT_LT(peakOver(200), 0.5f);
    // An ended or decayed envelope would also give silence; these two checks rule that out,
    // leaving the mute as the cause.
    EXPECT_NE(engine->lanes.envelopeStage[0][0], kStageOff);
    EXPECT_GT(engine->lanes.envelope[0][0], 0.5f);
}

TEST(Effects, InstrumentControlOperatorPitchAndEnvelope)
{
    struct Case {
        const char* name;
        uint8_t parameter, v;
        double incrementRatio; // operator 1's increment after / before
    };
    // Pitch offsets add to the ratio in a straight line instead of multiplying it: 12 quarter
    // tones give 1 + 12 / 24 = 1.5, where an exact half octave would be 1.414. Fine tune uses
    // hundredths of the same unit, so 100 gives 1 + 100 / 2400 = 1.0417.
    const Case cases[] = {
        {"multiplier 2 doubles", 3, 2, 2.0},
        {"multiplier is limited to 40", 3, 99, 40.0},
        {"12 quarter tones add half the ratio", 5, 12, 1.5},
        {"fine tune 100 adds 1/24", 6, 100, 1 + 100 / 2400.0},
        {"waveform changes no pitch", 2, 3, 1.0},
    };
    for (const Case& c : cases) {
        auto engine = controlEngine(static_cast<uint8_t>(32 + c.parameter), c.v);
        ASSERT_TRUE(engine);
        const float before = engine->lanes.increment[0][0];
        runToNextRow(*engine);
        EXPECT_NEAR(engine->lanes.increment[0][0] / before, c.incrementRatio, 1e-5) << c.name;
    }

    auto engine = controlEngine(32 + 2, 200);
    ASSERT_TRUE(engine);
    runToNextRow(*engine);
    // waveBase is an offset into gWaveTables, so it is turned back into a pointer before being
    // compared with the table.
    EXPECT_EQ(gWaveTables + engine->lanes.waveBase[0][0], waveTable(7)) << "waveform limited to 7";

    engine = controlEngine(32 + 12, 99);
    ASSERT_TRUE(engine);
    runToNextRow(*engine);
    EXPECT_EQ(engine->channels[0].operators[0].sustainLevel, 1.0f);

    engine = controlEngine(32 + 13, 0xFF); // release -1: rises after note-off
    ASSERT_TRUE(engine);
    runToNextRow(*engine);
    EXPECT_GT(engine->channels[0].operators[0].releaseFactor, 1.0f);

    engine = controlEngine(32 + 14, 9);
    ASSERT_TRUE(engine);
    runToNextRow(*engine);
    // The loop setting is a switch: the value 9 is stored as 1.
    EXPECT_EQ(engine->channels[0].operators[0].envelopeLoop, 1);
}

TEST(Effects, InstrumentControlFixedFrequency)
{
    // Frequency 10 on operator 1: the increment of a fixed 10 x 10 x 2 units at 48000 Hz,
    // whatever the note.
    auto engine = controlEngine(32 + 4, 10);
    ASSERT_TRUE(engine);
    runToNextRow(*engine);
    EXPECT_FLOAT_EQ(engine->lanes.increment[0][0], 200.0f);
}

TEST(Effects, InstrumentControlLfo)
{
    auto engine = controlEngine(6, 40); // LFO waveform, limited to 19
    ASSERT_TRUE(engine);
    runToNextRow(*engine);
    EXPECT_EQ(engine->channels[0].lfoMask, gLfoMaskTable[19]);
    EXPECT_EQ(engine->channels[0].lfoTable, gLfoWaveTable[19]);

    engine = controlEngine(7, 16); // LFO offset: half a cycle
    ASSERT_TRUE(engine);
    runToNextRow(*engine);
    // Each step of the offset is worth 64 units: 16 x 64 = 1024, half of a 2048-unit cycle.
    EXPECT_EQ(engine->channels[0].lfoOffset, 1024);

    engine = controlEngine(0, 60); // instrument volume
    ASSERT_TRUE(engine);
    runToNextRow(*engine);
    EXPECT_EQ(engine->channels[0].instrumentVolume, volumeCurve[60]);
}

TEST(Effects, InstrumentControlIgnoresWhatDoesNotExist)
{
    // A channel without an instrument, an operator number 7 and unknown parameters change nothing.
    auto engine = songEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 0, 4, effect('K', 5)));
    startRow(*engine);
    // No note has played on channel 4, so it has no instrument from which K could take a control
    // target; the row has to pass without one.
    EXPECT_EQ(engine->channels[4].instrument, nullptr);

    for (uint8_t target : {uint8_t(7 * 32 + 3), uint8_t(9), uint8_t(32 + 20)}) {
        engine = controlEngine(target, 2);
        ASSERT_TRUE(engine);
        // Both are full copies taken before the K row. `after` and engine->lanes refer to the live
        // engine, so comparing with references would compare values with themselves.
        Channel before = engine->channels[0];
        const OperatorLanes lanesBefore = engine->lanes;
        runToNextRow(*engine);
        const Channel& after = engine->channels[0];
        EXPECT_EQ(after.transpose, before.transpose);
        EXPECT_EQ(after.lfoIncrement, before.lfoIncrement);
        EXPECT_EQ(after.instrumentVolume, before.instrumentVolume);
        for (int k = 0; k < kOperatorCount; ++k) {
            EXPECT_EQ(engine->lanes.increment[k][0], lanesBefore.increment[k][0]) << int(target);
            EXPECT_EQ(engine->lanes.level[k][0], lanesBefore.level[k][0]) << int(target);
        }
    }
}

// How far a note's pitch and level swing, measured cycle by cycle on the rendered wave: each
// (max - min) / (max + min) of the frequency between rising zero crossings and of the peak.
struct Modulation {
    // A frequency moving between 430 and 450 gives 20 / 880 = 0.023; a steady one gives 0. Both
    // fields are -1 if no engine could be built.
    double pitch = 0;
    double level = 0;
};

// A4 on the default instrument with the effect on each of four rows, after its first 0.1 s.
Modulation measuredModulation(uint8_t letter, uint8_t value)
{
    auto engine = songEngine(4);
    if (!engine)
        return {-1, -1};
    // The note stands in row 0 only, while the effect is repeated in each row so that it lasts for
    // the whole half second measured.
    for (uint32_t row = 0; row < 4; ++row)
        writeCell(*engine, 0, row, 0, row == 0 ? effect(letter, value, 69) : effect(letter, value));
    startPlayback(*engine);
    ScopedDenormalFlush flush;
    std::vector<float> out(2 * 24000);
    render(*engine, out.data(), out.size());
    std::vector<double> crossings;
    std::vector<double> peaks;
    double peak = 0;
    // The output is interleaved stereo: stepping by 2 follows the first channel, and starting at
    // index 2 x 4800 skips the first 0.1 s. The bound keeps out[i + 2] inside the buffer.
    for (size_t i = 2 * 4800; i + 2 < out.size(); i += 2) {
        const float a = out[i];
        const float b = out[i + 2];
        peak = std::max(peak, double(std::abs(a)));
        if (a < 0 && b >= 0) {
            // Places the crossing between two frames by a straight line: a = -1 and b = 3 give
            // 0.25 of a frame. A cycle lasts about 109 frames, so counting whole frames could by
            // itself show a swing of 1 / 219 = 0.0046, more than the 0.001 allowed to an
            // unmodulated note.
            crossings.push_back(double(i / 2) + a / (a - b));
            peaks.push_back(peak);
            peak = 0;
        }
    }
    double fMin = 1e9, fMax = 0, aMin = 1e9, aMax = 0;
    // peaks[k] belongs to the cycle between crossings k - 1 and k. Starting at 2 leaves out
    // peaks[0], which covers only part of a cycle, and the first whole cycle.
    for (size_t k = 2; k < crossings.size(); ++k) {
        const double f = 1.0 / (crossings[k] - crossings[k - 1]);
        fMin = std::min(fMin, f);
        fMax = std::max(fMax, f);
        aMin = std::min(aMin, peaks[k]);
        aMax = std::max(aMax, peaks[k]);
    }
    return {(fMax - fMin) / (fMax + fMin), (aMax - aMin) / (aMax + aMin)};
}

TEST(Effects, VibratoAndTremoloDepthsAsHeard)
{
    // The low digit is the depth: none at 0, and the swing doubles with the digit. H moves only
    // the pitch, J only the level.
    for (const uint8_t letter : {uint8_t('H'), uint8_t('J')}) {
        SCOPED_TRACE(std::string(1, char(letter)));
        const Modulation none = measuredModulation(letter, 0x30);
        EXPECT_LT(none.pitch, 0.001);
        EXPECT_LT(none.level, 0.001);
        const Modulation two = measuredModulation(letter, 0x32);
        const Modulation four = measuredModulation(letter, 0x34);
        const Modulation eight = measuredModulation(letter, 0x38);
        const bool vibrato = letter == 'H';
        const double swing2 = vibrato ? two.pitch : two.level;
        const double swing4 = vibrato ? four.pitch : four.level;
        const double swing8 = vibrato ? eight.pitch : eight.level;
        // Keeps the smallest swing clear of the 0.001 allowed for no modulation, so that the
        // ratios below compare real depths and not measuring noise.
        EXPECT_GT(swing2, 0.003);
        EXPECT_NEAR(swing4 / swing2, 2.0, 0.1);
        EXPECT_NEAR(swing8 / swing4, 2.0, 0.1);
        EXPECT_LT(vibrato ? eight.level : eight.pitch, 0.001) << "the other one stays put";
    }
}

} // namespace
} // namespace quorvel
