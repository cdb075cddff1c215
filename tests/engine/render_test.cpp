#include "engine/conversions.h"
#include "engine/render.h"
#include "engine/render_kernels.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

// Any failed step gives null, and the checks stop at the first failure, so a null engine is not
// passed on to the setters. Callers assert the result before using it.
std::unique_ptr<FmEngine> engineWith(int count, int32_t rate = 48000)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setSampleRate(*engine, rate) || !setInstrumentCount(*engine, count))
        return nullptr;
    return engine;
}

// Takes frames, not floats: 4800 frames make 9600 floats, a tenth of a second at the default 48000
// rate. The whole length goes into one render call, so just its last block can be a partial one.
std::vector<float> renderFrames(FmEngine& engine, size_t frames)
{
    ScopedDenormalFlush flush;
    std::vector<float> out(2 * frames);
    render(engine, out.data(), out.size());
    return out;
}

// Only operator 1 is heard: a channel then goes idle when operator 1 ends.
void mixOnlyOperatorOne(Instrument& instrument)
{
    // The loop starts at index 1, which is operator 2, and leaves the mix setting of operator 1 as
    // it was. Call it before playNote.
    for (int k = 1; k < kOperatorCount; ++k)
        instrument.operators[k].mixSource = -1;
}

TEST(Render, PanGainsAtTheEdgesAndTheCentre)
{
    // No engine has been created in this test yet, so the tables are built by hand before panGains
    // is called on a bare Channel.
    buildTables();
    Channel channel;
    channel.pan = 0;
    PanGains g = panGains(channel);
    EXPECT_EQ(g.left, 1.0f);
    EXPECT_EQ(g.right, 0.0f);
    channel.pan = 127;
    g = panGains(channel);
    // The gains follow a quarter circle with the angle pi x pan / 512. Pan 127 falls just short of
    // 45 degrees, so the left gain is slightly the larger: cosine about 0.7114, sine about 0.7027.
    EXPECT_NEAR(g.left, 0.7115, 1e-4);
    EXPECT_NEAR(g.right, 0.7027, 1e-4);
    channel.pan = 255;
    g = panGains(channel);
    // The highest pan value does not quite reach 90 degrees: the left gain is still about 0.006,
    // so hard right is not exactly silent on the left as hard left is on the right.
    EXPECT_NEAR(g.left, std::cos(M_PI * 255 / 512), 1e-6);
    EXPECT_NEAR(g.right, 1.0, 1e-4);

    // Hard left through the whole dry path: the right side is exactly silent. (The reverb crosses
    // its feeds, so it would spread the channel to both sides.)
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    // Pan and target are set together, because a target that differs from the pan means a slide,
    // and the right side would then not stay at zero.
    engine->channels[0].pan = engine->channels[0].panTarget = 0;
    playNote(*engine, 0, 60, 0, 99);
    const std::vector<float> out = renderFrames(*engine, 4800);
    float left = 0;
    // Even indices hold the left side and odd ones the right.
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i + 1], 0.0f) << i;
        left = std::max(left, std::fabs(out[i]));
    }
    EXPECT_GT(left, 1000.0f);
}

// A single full-level sine operator peaks near 10000 before pan and master gain.
TEST(Render, FullLevelSinePeaksNear10000)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    playNote(*engine, 0, 69, 0, 99);
    float peak = 0;
    ScopedDenormalFlush flush;
    float out[16];
    // The channel output is read once per call, so one frame in eight is seen. 2000 blocks are
    // 16000 frames, a third of a second, which gives enough readings for one to fall close to the
    // crest of the sine.
    for (int block = 0; block < 2000; ++block) {
        render(*engine, out, 16);
        peak = std::max(peak, std::fabs(engine->channels[0].output));
    }
    EXPECT_NEAR(peak, 10000.0f, 5.0f);
}

// Every call starts a block: count 2 still advances the control values once.
TEST(Render, EveryCallStartsABlock)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    playNote(*engine, 0, 60, 0, 99);
    const Channel& channel = engine->channels[0];
    float out[40];
    std::fill(std::begin(out), std::end(out), 7.0f);
    ScopedDenormalFlush flush;
    struct Step {
        size_t count;
        uint32_t blocks;
    };
    // Counts are floats and a block holds 16. So 16 floats are one block, 18 need a second block
    // for their ninth frame, and 34 are 17 frames in three blocks. The counts must rise: each
    // check looks at out[count], which still holds 7 because the earlier calls were shorter.
    const Step steps[] = {{0, 0}, {2, 1}, {16, 1}, {18, 2}, {32, 2}, {34, 3}};
    for (const Step& s : steps) {
        const uint32_t before = channel.lfoDelayCounter;
        const uint32_t phase = engine->lanes.phase[0][0];
        render(*engine, out, s.count);
        // The LFO delay counter goes up by one per block, so it serves here as a block counter.
        EXPECT_EQ(channel.lfoDelayCounter - before, s.blocks) << s.count;
        // The phase is unsigned 32-bit, so the difference stays right when it wraps during the
        // call. The step is read after the call, which works because the pitch of this note holds
        // still.
        EXPECT_EQ(engine->lanes.phase[0][0] - phase,
                  static_cast<uint32_t>(engine->lanes.step[0][0]) * (s.count / 2))
            << "one phase step per frame written, " << s.count;
        EXPECT_EQ(out[s.count], 7.0f) << "nothing written past count " << s.count;
    }
    // An odd count has no half frame: its last float is silent and nothing follows it.
    std::fill(std::begin(out), std::end(out), 7.0f);
    render(*engine, out, 3);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 7.0f);
}

TEST(Render, ChannelStopsAtTheBlockAfterItsCarrierEnds)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    mixOnlyOperatorOne(engine->instruments[0]);
    playNote(*engine, 0, 60, 0, 99);
    const Channel& channel = engine->channels[0];
    ScopedDenormalFlush flush;
    float out[16];
    render(*engine, out, 16);
    releaseNote(*engine, 0);
    int block = 0;
    // The limit of 1000 blocks turns a release that does not end into a failed assertion instead
    // of an endless loop.
    while (engine->lanes.envelopeStage[0][0] != kStageOff && block < 1000) {
        render(*engine, out, 16);
        ++block;
    }
    ASSERT_LT(block, 1000);
    EXPECT_NE(channel.active, 0u) << "the ending block still counted the carrier";
    // The channel's activity trails the envelope by one block. The block in which the carrier
    // reaches its off stage still leaves the channel active; the next one clears the flag and
    // writes silence for its whole length.
    render(*engine, out, 16);
    EXPECT_EQ(channel.active, 0u);
    for (float x : out)
        EXPECT_EQ(x, 0.0f);
}

// Renders block by block and notes the stage of operator 1 on channel 0 after each one. The count
// of a stage in the result is therefore its length in blocks, which the tests below compare with
// computed times.
std::vector<int32_t> stagesOver(FmEngine& engine, int blocks)
{
    std::vector<int32_t> stages;
    ScopedDenormalFlush flush;
    float out[16];
    for (int i = 0; i < blocks; ++i) {
        render(engine, out, 16);
        stages.push_back(engine.lanes.envelopeStage[0][0]);
    }
    return stages;
}

// A looping envelope with sustain 0 restarts at the attack from level 0 instead of ending.
TEST(Render, LoopingEnvelopeWithoutSustainRestarts)
{
    // The second pass uses the same envelope without the loop as a control: it must attack once,
    // end and let the channel go idle.
    for (const bool loop : {true, false}) {
        const auto engine = engineWith(1);
        ASSERT_TRUE(engine);
        mixOnlyOperatorOne(engine->instruments[0]);
        InstrumentOperator& op = engine->instruments[0].operators[0];
        op.envAttack = 80;
        op.envDecay = 80;
        op.envSustain = 0;
        op.envelopeLoop = loop ? 1 : 0;
        playNote(*engine, 0, 60, 0, 99);
        const std::vector<int32_t> stages = stagesOver(*engine, 3000);
        int attacks = 0;
        // Counts entries into the attack, not blocks spent in it: delay, attack, attack, decay,
        // attack gives 2. Starting from the delay stage makes an attack that is already running
        // after the first block count as an entry.
        int32_t previous = kStageDelay;
        for (int32_t stage : stages) {
            attacks += stage == kStageAttack && previous != kStageAttack;
            previous = stage;
        }
        if (loop) {
            EXPECT_GE(attacks, 3);
            EXPECT_EQ(std::count(stages.begin(), stages.end(), kStageOff), 0);
            EXPECT_NE(engine->channels[0].active, 0u);
        } else {
            EXPECT_EQ(attacks, 1);
            EXPECT_EQ(stages.back(), kStageOff);
            EXPECT_EQ(engine->channels[0].active, 0u);
        }
    }
}

// The delay holds an operator back for its blocks; the hold is counted on the same counter, so a
// hold shorter than the delay is over at once.
TEST(Render, DelayAndHoldShareOneCounter)
{
    // Time settings: 1e-5 x 1.1^(v - 1); delays are 3000000 x that in blocks, holds 700000 x.
    const double delayBlocks = std::round(1e-5 * std::pow(1.1, 29) * 3000000); // setting 30
    // By these formulas setting 30 delays for 475.9, rounded to 476 blocks, and setting 40 holds
    // for 288.01, rounded up to 289.
    const double holdBlocks = std::ceil(1e-5 * std::pow(1.1, 39) * 700000);    // setting 40
    struct Case {
        uint8_t delay;
        double delayed, held;
    };
    // Without a delay the hold lasts its full 289 blocks. After a delay of 476 blocks the shared
    // counter is already past the end of the hold, so the stage shows up for a single block. Both
    // cases fit in the 1000 blocks rendered and finish in the decay.
    const Case cases[] = {{0, 0, holdBlocks}, {30, delayBlocks, 1}};
    for (const Case& c : cases) {
        const auto engine = engineWith(1);
        ASSERT_TRUE(engine);
        InstrumentOperator& op = engine->instruments[0].operators[0];
        op.envDelay = c.delay;
        op.envHold = 40;
        playNote(*engine, 0, 60, 0, 99);
        const std::vector<int32_t> stages = stagesOver(*engine, 1000);
        EXPECT_EQ(std::count(stages.begin(), stages.end(), kStageDelay), c.delayed) << int(c.delay);
        EXPECT_EQ(std::count(stages.begin(), stages.end(), kStageHold), c.held) << int(c.delay);
        EXPECT_EQ(stages.back(), kStageDecay);
    }
}

// A negative release makes the level rise after note-off until it holds at 1.0.
TEST(Render, NegativeReleaseRisesToFullLevel)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    InstrumentOperator& op = engine->instruments[0].operators[0];
    op.envDecay = 95;
    op.envSustain = 50;
    op.envRelease = -70;
    playNote(*engine, 0, 60, 0, 99);
    stagesOver(*engine, 500);
    // These are references into the lanes, so they follow the engine through the later renders.
    // The level before the release has to be copied into a plain float to have something to
    // compare with.
    const float& envelope = engine->lanes.envelope[0][0];
    const int32_t& stage = engine->lanes.envelopeStage[0][0];
    ASSERT_EQ(stage, kStageSustain);
    ASSERT_LT(envelope, 0.5f);
    releaseNote(*engine, 0);
    float previous = envelope;
    const std::vector<int32_t> stages = stagesOver(*engine, 1);
    EXPECT_EQ(stages[0], kStageRelease);
    EXPECT_GT(envelope, previous);
    stagesOver(*engine, 5000);
    EXPECT_EQ(envelope, 1.0f);
    // The rise ends in the sustain stage, not in the off stage, so the channel stays active
    // although its note has been released.
    EXPECT_EQ(stage, kStageSustain);
    EXPECT_NE(engine->channels[0].active, 0u);
}

// Operator 1 hears operator 2 one frame late; operator 2 hears operator 1 in the same frame.
TEST(Render, LaterOperatorsModulateOneFrameLate)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    InstrumentOperator* ops = engine->instruments[0].operators;
    // Modulator slots hold operator indices counted from 0, so operators 1 and 2 modulate each
    // other here.
    ops[0].modulatorA = 1;
    ops[1].modulatorA = 0;
    ops[1].multiplier = 3;
    ops[1].volume = 99;
    ops[1].envAttack = 99;
    playNote(*engine, 0, 60, 0, 99);
    const OperatorLanes& lanes = engine->lanes;
    ScopedDenormalFlush flush;
    float out[2];
    float previous1 = 0;
    const float* sine = waveTable(0);
    // One frame per call lets the test read the signals of every single frame. A longer call would
    // leave just the last frame's values in the lanes.
    for (int frame = 0; frame < 400; ++frame) {
        render(*engine, out, 2);
        // The phase drops its low 10 bits to become a table position, and the modulator is added
        // in table entries; the mask wraps the sum into 2048 entries. A modulator of 512 shifts
        // the sine by a quarter period, and -1 becomes index 2047 through the unsigned wrap. The
        // phase read after the call is the one the frame used, so it was stepped before the
        // lookup.
        const uint32_t indexA =
            (lanes.phase[0][0] >> 10) + static_cast<uint32_t>(roundToInt(previous1));
        const uint32_t indexB =
            (lanes.phase[1][0] >> 10) + static_cast<uint32_t>(roundToInt(lanes.signals[0][0]));
        ASSERT_EQ(lanes.signals[0][0], sine[indexA & 0x7FF] * lanes.amplitude[0][0]) << frame;
        ASSERT_EQ(lanes.signals[1][0], sine[indexB & 0x7FF] * lanes.amplitude[1][0]) << frame;
        // Updated after both comparisons, so the next frame still sees this frame's value as the
        // late one.
        previous1 = lanes.signals[1][0];
    }
    // With a silent modulator the late and the immediate reading would give the same samples and
    // the loop would prove nothing.
    EXPECT_GT(std::fabs(previous1), 0.0f);
}

// A muted channel keeps its envelopes running (it sounds again when unmuted) but adds nothing.
TEST(Render, MutedChannelRunsSilently)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    engine->channels[2].muted = 1;
    engine->channels[2].reverbSend = 1;
    playNote(*engine, 0, 60, 2, 99);
    for (float x : renderFrames(*engine, 800))
        ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(engine->lanes.envelope[0][laneOf(*engine, 2)], 1.0f);
    EXPECT_NE(engine->channels[2].active, 0u);
    engine->channels[2].muted = 0;
    const std::vector<float> out = renderFrames(*engine, 800);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 1000.0f);
}

// The reverb keeps sounding after the dry note has ended, and only when a channel sends to it.
TEST(Render, ReverbTailFollowsTheSend)
{
    for (const float send : {0.0f, 1.0f}) {
        const auto engine = engineWith(1);
        ASSERT_TRUE(engine);
        mixOnlyOperatorOne(engine->instruments[0]);
        engine->channels[0].reverbSend = send;
        playNote(*engine, 0, 60, 0, 99);
        renderFrames(*engine, 4800);
        releaseNote(*engine, 0);
        renderFrames(*engine, 4800);
        // The dry signal must be over before the tail is measured, otherwise the case without a
        // send could not expect exact zeros.
        ASSERT_EQ(engine->channels[0].active, 0u);
        const std::vector<float> tail = renderFrames(*engine, 4800);
        float peak = 0;
        for (float x : tail)
            peak = std::max(peak, std::fabs(x));
        if (send > 0)
            EXPECT_GT(peak, 10.0f);
        else
            EXPECT_EQ(peak, 0.0f);
    }
}

// A constant left in the comb lines (the offset a wet signal can carry) dies away even at the
// longest reverberation, where a feedback of 1.0 would hold it, and add to it, for ever.
TEST(Render, FullReverberationStillDecays)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    engine->reverbFeedback = 1.0f;
    // No note is played in this test, so whatever is heard comes from the constant placed in the
    // lines here.
    std::fill(engine->reverbBuffer.begin(),
              engine->reverbBuffer.begin() + engine->combStart[1] + engine->combLength[3], 1000.0f);
    const auto peakOf = [](const std::vector<float>& v) {
        float peak = 0;
        for (float x : v)
            peak = std::max(peak, std::fabs(x));
        return peak;
    };
    const float start = peakOf(renderFrames(*engine, 4800));
    for (int second = 0; second < 10; ++second)
        renderFrames(*engine, 48000);
    // The loop has rendered ten seconds at 48000 frames each. The start level is checked too,
    // because a constant that was not heard at all would pass the decay test.
    const float late = peakOf(renderFrames(*engine, 4800));
    EXPECT_GT(start, 100.0f);
    EXPECT_LT(late, start * 0.1f);
}

// Smooth transition crossfades from the held old output instead of restarting from silence.
TEST(Render, SmoothTransitionStartsFromTheOldOutput)
{
    for (const bool smooth : {true, false}) {
        const auto engine = engineWith(1);
        ASSERT_TRUE(engine);
        Instrument& instrument = engine->instruments[0];
        instrument.flags = smooth ? kFlagSmoothTransition : 0;
        instrument.resetEnvelope = 1;
        // The slow attack together with the envelope reset makes a new note begin close to
        // silence. That gives the two cases clearly different first frames.
        instrument.operators[0].envAttack = 60;
        engine->channels[0].pan = engine->channels[0].panTarget = 0;
        playNote(*engine, 0, 60, 0, 99);
        renderFrames(*engine, 4001);
        // At pan 0 the left gain is exactly 1, so the channel output times the master gain is what
        // the left sample would be, and out[0] can be compared with it directly.
        const float held = engine->channels[0].output * engine->masterGain;
        ASSERT_GT(std::fabs(held), 2000.0f);
        playNote(*engine, 0, 67, 0, 99);
        const std::vector<float> out = renderFrames(*engine, 1);
        if (smooth)
            EXPECT_NEAR(out[0], held, 0.1f * std::fabs(held));
        else
            EXPECT_LT(std::fabs(out[0]), 0.1f * std::fabs(held));
    }
}

// Instruments whose bytes were never clamped (a damaged file, a hand-edited song) must not read
// outside any table; ASan and UBSan run this.
TEST(Render, UnclampedInstrumentBytesStayInsideTheTables)
{
    for (const uint8_t fill : {0x00, 0x7F, 0x80, 0xFF}) {
        const auto engine = engineWith(1);
        ASSERT_TRUE(engine);
        // As signed bytes these fills read 0, 127, -128 and -1, and as unsigned ones up to 255, so
        // operator indices, waveform numbers and times all leave their usual ranges. The cast to
        // void* keeps the compiler from warning about memset on a class type.
        std::memset(static_cast<void*>(&engine->instruments[0]), fill, sizeof(Instrument));
        for (int c = 0; c < 3; ++c)
            playNote(*engine, 0, static_cast<uint8_t>(30 + 40 * c), c, fill);
        std::vector<float> out = renderFrames(*engine, 2000);
        // Releasing one of the three notes runs the release settings too, while the other two
        // notes stay held.
        releaseNote(*engine, 1);
        const std::vector<float> more = renderFrames(*engine, 2000);
        out.insert(out.end(), more.begin(), more.end());
        for (float x : out)
            ASSERT_FALSE(std::isnan(x)) << int(fill);
    }
}

// A staging record (built by a loader, never set up for a rate) has no delay lines: rendering it
// is silence, not a write through an empty buffer.
TEST(Render, RecordWithoutSampleRateRendersSilence)
{
    FmEngine staging;
    float out[6] = {1, 2, 3, 4, 5, 6};
    // The odd count also covers the lone last float: five floats are cleared and the sixth keeps
    // its value.
    render(staging, out, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(out[5], 6.0f);
}

TEST(Render, TinyRoomStillRuns)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    ASSERT_EQ(setRoomSize(*engine, 0.0f), 1);
    engine->channels[0].reverbSend = 1;
    playNote(*engine, 0, 60, 0, 99);
    const std::vector<float> out = renderFrames(*engine, 1000);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 100.0f);
    // Checks for infinities as well as NaN, since a feedback loop that grows without bound would
    // end in either.
    for (float x : out)
        ASSERT_TRUE(std::isfinite(x));
}

// The audio thread holds the engine lock for each render call; live notes from the interface
// thread take it for each call as well. TSan runs this to check that the two never race.
TEST(Render, LiveNotesFromAnotherThreadUnderTheLock)
{
    const auto engine = engineWith(2);
    ASSERT_TRUE(engine);
    std::atomic<bool> done{false};
    std::atomic<int> sounding{0};
    std::thread audio([&] {
        // Floating-point modes belong to a thread, so the flush is set inside the thread that
        // renders.
        ScopedDenormalFlush flush;
        float out[512];
        while (!done.load()) {
            // The lock is released at the end of every pass, which gives the note loop below its
            // chance to take it between render calls.
            EngineLock hold(engine->lock);
            render(*engine, out, 512);
            for (float x : out)
                sounding += x != 0.0f;
        }
    });
    for (int i = 0; i < 200; ++i) {
        EngineLock hold(engine->lock);
        const int c = i % kChannelCount;
        if (i % 2 == 0)
            playNote(*engine, static_cast<uint8_t>(i % 2), static_cast<uint8_t>(40 + i % 40), c,
                     90);
        else
            releaseNote(*engine, c);
    }
    // Let the last notes reach the output before stopping.
    while (sounding.load() == 0)
        std::this_thread::yield();
    // The thread uses the engine and both atomics by reference, so it is stopped and joined before
    // they go out of scope.
    done = true;
    audio.join();
    EXPECT_GT(sounding.load(), 0);
}

// ---- The vector path against the scalar reference ----------------------------------------------

// A busy song moment: every channel with its own routing, waveform, feedback, LFO, envelope and
// pan, some muted, some sliding, notes starting and ending between renders of odd sizes.
void buildBusyScene(FmEngine& engine)
{
    // Replaces the single instrument made by engineWith; the loop below fills all 24.
    setInstrumentCount(engine, 24);
    for (int i = 0; i < 24; ++i) {
        Instrument& in = engine.instruments[i];
        in.feedback = static_cast<uint8_t>(i * 4);
        in.feedbackSource = static_cast<uint8_t>(i % 6);
        in.lfoSpeed = static_cast<uint8_t>(30 + i * 2);
        in.lfoWave = static_cast<uint8_t>(i % 20);
        in.lfoDelay = static_cast<uint8_t>(i % 3 == 0 ? 0 : 20);
        in.lfoAttack = static_cast<uint8_t>(40 + i);
        in.flags = static_cast<uint8_t>(i % 4 == 1 ? kFlagSmoothTransition | kFlagResetLfo : 0);
        in.resetEnvelope = static_cast<uint8_t>(i % 2);
        in.resetPhase = static_cast<uint8_t>(i % 3 == 0);
        in.busSources[0] = static_cast<int8_t>(i % 5 == 0 ? 2 : -1);
        in.busSources[1] = static_cast<int8_t>(i % 5 == 0 ? 3 : -1);
        for (int k = 0; k < kOperatorCount; ++k) {
            InstrumentOperator& op = in.operators[k];
            op.multiplier = static_cast<uint8_t>(1 + (i + k) % 7);
            // The remainder runs from 0 to 40, so the fine tune stays within -20 and 20.
            op.fineTune = static_cast<int8_t>((i * 7 + k * 13) % 41 - 20);
            op.volume = static_cast<uint8_t>(60 + (i * 3 + k * 5) % 40);
            op.envAttack = static_cast<uint8_t>(70 + (i + 2 * k) % 30);
            op.envDecay = static_cast<uint8_t>(40 + (i + k) % 50);
            op.envSustain = static_cast<uint8_t>((i * 11 + k) % 99);
            // Instruments 0, 6, 12 and 18 get a rising release on their sixth operator, which is a
            // carrier in each of their routings, so it climbs after note-off instead of fading.
            op.envRelease = static_cast<int8_t>(k == 5 && i % 6 == 0 ? -40 : 60 + k);
            op.envDelay = static_cast<uint8_t>(k == 2 ? i % 5 : 0);
            op.envHold = static_cast<uint8_t>(k == 1 ? 20 : 0);
            op.envelopeLoop = static_cast<uint8_t>(i % 7 == 3 && k == 0);
            op.waveform = static_cast<uint8_t>((i + k) % 8);
            op.lfoFm = static_cast<uint8_t>(i % 4 == 0 ? 40 : 0);
            op.lfoAm = static_cast<uint8_t>(i % 4 == 2 ? 50 : 0);
            // Runs from 30 for instrument 0 down to -39 for instrument 23, so pitch envelopes
            // start both above and below the note.
            op.pitchInitial = static_cast<int8_t>(k == 0 ? 30 - i * 3 : 0);
            op.pitchDecay = 60;
            op.phaseOffset = static_cast<uint8_t>((i + k) % 32);
            op.velocitySensitivity = static_cast<int8_t>(i * 4);
            // Routing: i mod 4 picks a chain, pairs, six carriers or a bus-fed operator.
            switch (i % 4) {
            // For the first operator k - 1 is -1, which means no modulator, so the chain needs no
            // special case at its head.
            case 0:
                op.mixSource = static_cast<int8_t>(k == 5 ? 5 : -1);
                op.modulatorA = static_cast<int8_t>(k - 1);
                break;
            // Odd indices are carriers, each modulated by the operator before it. Index 1 also
            // hears index 4, which comes later in the order and so arrives one frame late.
            case 1:
                op.mixSource = static_cast<int8_t>(k % 2 ? k : -1);
                op.modulatorA = static_cast<int8_t>(k % 2 ? k - 1 : -1);
                op.modulatorB = static_cast<int8_t>(k == 1 ? 4 : -1);
                break;
            case 2:
                op.mixSource = static_cast<int8_t>(k);
                op.modulatorA = -1;
                break;
            // Index 4 modulates itself (5 - 4 + 3 = 4) and also reads the bus, slot 6; index 5 is
            // modulated by index 3. Of the instruments with this routing, number 15 alone has bus
            // sources set, so the others read an empty bus.
            default:
                op.mixSource = static_cast<int8_t>(k >= 4 ? k : -1);
                op.modulatorA = static_cast<int8_t>(k >= 4 ? 5 - k + 3 : -1);
                op.modulatorB = static_cast<int8_t>(k == 4 ? 6 : -1);
                break;
            }
        }
    }
    engine.instruments[5].operators[0].modulatorA = 5; // a later operator, one frame late
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& channel = engine.channels[c];
        channel.pan = channel.panTarget = static_cast<float>((c * 37) % 256);
        channel.reverbSend = volumeCurve[(c * 13) % 100];
        channel.muted = c % 9 == 4;
        playNote(engine, static_cast<uint8_t>(c), static_cast<uint8_t>(36 + c * 2), c,
                 static_cast<uint8_t>(50 + c * 2));
    }
    // Has to follow the loop, which sets pan and target equal. Channel 7 starts at 7 x 37 mod 256
    // = 3 and so slides nearly the whole way across.
    engine.channels[7].panTarget = 250; // a pan slide in progress
}

// Renders the scene through one path, with notes and changes between calls of varied sizes.
// With `shared`, every channel plays instrument 0 (one routing for every lane of a group).
std::vector<float> renderScene(RenderPath path, bool shared)
{
    const auto engine = engineWith(1);
    if (!engine)
        return {};
    buildBusyScene(*engine);
    if (shared) {
        for (int c = 0; c < kChannelCount; ++c)
            playNote(*engine, 0, static_cast<uint8_t>(30 + c * 3), c, 99);
    }
    ScopedDenormalFlush flush;
    std::vector<float> all;
    std::vector<float> out(4096);
    const size_t counts[] = {2, 16, 14, 4096, 18, 1000, 6, 2048};
    for (int round = 0; round < 24; ++round) {
        const size_t count = counts[round % 8];
        renderUsing(*engine, out.data(), count, path);
        all.insert(all.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(count));
        const int c = (round * 5) % kChannelCount;
        if (round % 3 == 0)
            releaseNote(*engine, c);
        else
            playNote(*engine, static_cast<uint8_t>(shared ? 0 : (c + round) % 24),
                     static_cast<uint8_t>(40 + round), c, 255);
        if (round == 11)
            playNote(*engine, 255, 90, (c + 3) % kChannelCount, 20);
        if (round == 13)
            engine->channels[4].muted = 0;
    }
    // The running state must agree as well, not only what has been heard of it so far.
    auto appendBits = [&all](const auto& value) {
        static_assert(sizeof value == sizeof(float));
        float bits;
        std::memcpy(&bits, &value, sizeof bits);
        all.push_back(bits);
    };
    const OperatorLanes& lanes = engine->lanes;
    for (int c = 0; c < kChannelCount; ++c) {
        const Channel& channel = engine->channels[c];
        appendBits(channel.active);
        appendBits(channel.carrierLevel);
        appendBits(channel.output);
        appendBits(channel.previousOutput);
        appendBits(channel.fadeWeight);
        appendBits(channel.lfoValue);
        for (int k = 0; k < kOperatorCount; ++k) {
            appendBits(lanes.phase[k][laneOf(*engine, c)]);
            appendBits(lanes.step[k][laneOf(*engine, c)]);
            appendBits(lanes.amplitude[k][laneOf(*engine, c)]);
            appendBits(lanes.amplitudeStep[k][laneOf(*engine, c)]);
            appendBits(lanes.envelope[k][laneOf(*engine, c)]);
            appendBits(lanes.envelopeStage[k][laneOf(*engine, c)]);
            appendBits(channel.operators[k].stageCounter);
            appendBits(lanes.pitchFactor[k][laneOf(*engine, c)]);
            appendBits(lanes.pitchRate[k][laneOf(*engine, c)]);
            appendBits(lanes.pitchTarget[k][laneOf(*engine, c)]);
        }
        for (int s = 0; s < kSignalCount; ++s)
            appendBits(lanes.signals[s][laneOf(*engine, c)]);
    }
    return all;
}

void expectSameRender(const std::vector<float>& scalar, const std::vector<float>& vector);

TEST(Render, VectorPathMatchesTheScalarReferenceToTheBit)
{
    if (!renderPathAvailable(RenderPath::kAvx2))
        GTEST_SKIP() << "this CPU has no AVX2";
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "one routing for all channels" : "a routing per channel");
        // Each call builds its own engine and plays the same notes, so the path is the one
        // difference between the two results.
        expectSameRender(renderScene(RenderPath::kScalar, shared),
                         renderScene(RenderPath::kAvx2, shared));
    }
}

void expectSameRender(const std::vector<float>& scalar, const std::vector<float>& vector)
{
    ASSERT_EQ(scalar.size(), vector.size());
    // Also catches a scene that could not be built: both renders would then be empty and equal.
    ASSERT_GT(scalar.size(), 10000u);
    size_t differing = 0, first = scalar.size();
    for (size_t i = 0; i < scalar.size(); ++i) {
        // Compares bytes because the vector holds integers stored as floats: some patterns are
        // NaN, which is unequal to itself, and 0.0 equals -0.0 although the bits differ.
        if (std::memcmp(&scalar[i], &vector[i], sizeof(float)) != 0) {
            ++differing;
            first = std::min(first, i);
        }
    }
    EXPECT_EQ(differing, 0u) << "first at float " << first;
    float peak = 0;
    for (float x : scalar)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 1000.0f) << "the scene must actually sound";
}

// ---- Sample formats -----------------------------------------------------------------------------

struct SampleCase {
    const char* name;
    float x;
    // The low bits choose the sample type, from 0 for 8-bit to 4 for float. Adding 64 to an
    // integer type stores the sample sign-extended in four bytes.
    int format;
    // Expected bytes, lowest first. Their number is also the size sampleBytes must report.
    std::vector<uint8_t> bytes;
};

class SampleFormats : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleFormats, ClipsAndPacks)
{
    const SampleCase& c = GetParam();
    uint8_t out[8];
    // The longest sample takes four of the eight bytes, so the byte after it lies inside the
    // buffer and must keep its fill value.
    std::memset(out, 0xAA, sizeof out);
    ASSERT_EQ(sampleBytes(c.format), static_cast<int>(c.bytes.size())) << c.name;
    convertSample(c.x, c.format, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes) << c.name;
    EXPECT_EQ(out[c.bytes.size()], 0xAA) << c.name << ": wrote past the sample";
}

const float kOne = 1.0f / 32768; // 1.0 in float output

// Inputs use the 16-bit scale, where 32768 is full level. A step is 256 in 8 bits and 1/256 in 24
// bits, and 32-bit output multiplies by 65536, so 1/32768 becomes 2. As float, -16384 becomes
// -0.5, bytes 00 00 00 BF. The tie 2.5 goes to 2, where rounding halves upward would give 3.
INSTANTIATE_TEST_SUITE_P(
    Formats, SampleFormats,
    ::testing::Values(
        SampleCase{"8-bit unsigned silence", 0.f, 0, {0x80}},
        SampleCase{"8-bit unsigned clips high", 40000.f, 0, {0xFF}},
        SampleCase{"8-bit unsigned clips low", -40000.f, 0, {0x00}},
        SampleCase{"8-bit signed clips low", -40000.f, 0 | 64, {0x80, 0xFF, 0xFF, 0xFF}},
        SampleCase{"8-bit signed one step", 256.f, 0 | 64, {0x01, 0x00, 0x00, 0x00}},
        SampleCase{"16-bit clips high", 40000.f, 1, {0xFF, 0x7F}},
        SampleCase{"16-bit clips low", -40000.f, 1, {0x00, 0x80}},
        SampleCase{"16-bit rounds to nearest even", 2.5f, 1, {0x02, 0x00}},
        SampleCase{"16-bit -1 sign-extended", -1.f, 1 | 64, {0xFF, 0xFF, 0xFF, 0xFF}},
        SampleCase{"24-bit -1 packed", -1.f / 256, 2, {0xFF, 0xFF, 0xFF}},
        SampleCase{"24-bit -1 in a 32-bit word", -1.f / 256, 2 | 64, {0xFF, 0xFF, 0xFF, 0xFF}},
        SampleCase{"24-bit clips high", 40000.f, 2, {0xFF, 0xFF, 0x7F}},
        SampleCase{"32-bit clips high", 40000.f, 3, {0xFF, 0xFF, 0xFF, 0x7F}},
        SampleCase{"32-bit clips low", -40000.f, 3 | 64, {0x00, 0x00, 0x00, 0x80}},
        SampleCase{"32-bit one unit", kOne, 3, {0x02, 0x00, 0x00, 0x00}},
        SampleCase{"float clips high", 40000.f, 4, {0x00, 0x00, 0x80, 0x3F}},
        SampleCase{"float half scale", -16384.f, 4, {0x00, 0x00, 0x00, 0xBF}},
        SampleCase{"NaN goes to the low bound", NAN, 1, {0x00, 0x80}}),
    [](const ::testing::TestParamInfo<SampleCase>& param) {
        // GoogleTest accepts letters, digits and underscores in parameter names, so other
        // characters are replaced. Names of new cases must still differ after that.
        std::string name = param.param.name;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Runs of samples convert as each sample does on its own, whatever the format, including the
// values at and past the clamps, halfway values, NaN and infinities, at every position of a run
// that is not a whole number of vectors.
TEST(Render, RunsConvertAsSingleSamples)
{
    // An odd number of values: repeated, each one comes at every position of a vector.
    const float values[] = {0.f,      -0.f,      0.75f,  -0.75f,      1.5f,       -1.5f,
                            2.5f,     3.5f,      -2.5f,  32766.5f,    32767.5f,   -32768.5f,
                            40000.f,  -40000.f,  1e10f,  -1e10f,      NAN,        -NAN,
                            INFINITY, -INFINITY, 1e-40f, 0.49999997f, 8388607.5f, -8388608.5f,
                            123.456f, -9876.5f,  127.5f};
    static_assert(std::size(values) % 2 == 1);
    std::vector<float> in;
    for (size_t i = 0; i < 8 * std::size(values) + 5; ++i)
        in.push_back(values[i % std::size(values)]);
    for (const int format : {0, 1, 2, 3, 4, 0 | 64, 1 | 64, 2 | 64, 3 | 64, 4 | 64}) {
        const size_t bytes = static_cast<size_t>(sampleBytes(format));
        std::vector<uint8_t> run(in.size() * bytes), one(bytes);
        ASSERT_EQ(convertSamples(in.data(), in.size(), format, run.data()), 1) << format;
        for (size_t i = 0; i < in.size(); ++i) {
            convertSample(in[i], format, one.data());
            EXPECT_EQ(std::memcmp(one.data(), &run[i * bytes], bytes), 0)
                << "format " << format << ", sample " << i << " (" << in[i] << ")";
        }
    }
    uint8_t untouched[4] = {1, 2, 3, 4};
    EXPECT_EQ(convertSamples(in.data(), 1, 5, untouched), 0);
    EXPECT_EQ(untouched[0], 1);
}

TEST(Render, UnknownFormatsAreRefused)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(sampleBytes(5), 0);
    EXPECT_EQ(renderConverted(*engine, buffer, 2, 5), 0);
    // The low bits are checked apart from the 64 flag: an unknown type stays refused when the flag
    // is set, and the buffer is left alone.
    EXPECT_EQ(renderConverted(*engine, buffer, 2, 63 | 64), 0);
    EXPECT_EQ(buffer[0], 1);
}

// count 2 renders and converts exactly one frame.
TEST(Render, ConvertedCountTwoIsOneFrame)
{
    const auto engine = engineWith(1);
    ASSERT_TRUE(engine);
    playNote(*engine, 0, 60, 0, 99);
    renderFrames(*engine, 100);
    uint8_t buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    const uint32_t counter = engine->channels[0].lfoDelayCounter;
    ASSERT_EQ(renderConverted(*engine, buffer, 2, kFormat16), 1);
    EXPECT_EQ(engine->channels[0].lfoDelayCounter, counter + 1);
    // Two 16-bit samples take four bytes, so the fifth must still hold the fill value.
    EXPECT_EQ(buffer[4], 0xAA);
    EXPECT_TRUE(buffer[0] != 0xAA || buffer[1] != 0xAA || buffer[2] != 0xAA);
}

// A request longer than the scratch buffer is rendered in whole blocks: the same samples as one
// render call, converted.
TEST(Render, LongConvertedRequestMatchesOneRender)
{
    // Three full scratch buffers and a remainder of 998 floats, which ends inside a block. As
    // every render call starts a new block, a split at anything but a multiple of 16 floats would
    // advance the control values more often than the single call does, and the samples would drift
    // apart.
    const size_t count = 3 * kRenderScratchFloats + 998;
    std::vector<float> floats(count);
    std::vector<uint8_t> converted(count * 3);
    for (const bool direct : {true, false}) {
        // A fresh engine for each pass gives both the same starting state; carrying one engine
        // over would compare two different stretches of the note.
        const auto engine = engineWith(1);
        ASSERT_TRUE(engine);
        engine->channels[0].reverbSend = 0.5f;
        playNote(*engine, 0, 48, 0, 99);
        ScopedDenormalFlush flush;
        if (direct)
            render(*engine, floats.data(), count);
        else
            ASSERT_EQ(renderConverted(*engine, converted.data(), count, kFormat24), 1);
    }
    for (size_t i = 0; i < count; ++i) {
        uint8_t expected[3];
        convertSample(floats[i], kFormat24, expected);
        ASSERT_EQ(std::memcmp(expected, &converted[3 * i], 3), 0) << i;
    }
}

} // namespace
} // namespace quorvel
