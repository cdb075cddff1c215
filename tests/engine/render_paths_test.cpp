// The vector path against the scalar reference over generated songs. Each seed makes instruments of
// every routing kind the vector path tells apart (feed-forward with and without feedback, later
// operators, self-modulation and the bus read one frame late, feed-forward but for one input, six
// carriers), random envelopes,
// waveforms, LFOs and smooth transitions, a song whose cells carry notes and every effect letter,
// and live notes, releases, mutes and position jumps between renders of odd sizes, on a varying
// number of channels; some seeds make near twins, routings apart in one slot only, and some hold
// notes whose envelopes settle within a few blocks, so that the live events meet settled channels.
// Both paths must leave the same samples and the same channel state, bit for bit.
#include "engine/conversions.h"
#include "engine/render.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace quorvel {
namespace {

enum class Routing { kChainWithFeedback, kFeedForward, kAnything, kCarriers, kAlmostFeedForward };

// One generated scene: its seed decides everything, so both paths build the same one.
struct Scene {
    uint32_t seed = 0;
    int channels = kChannelCount; // channels that get notes
    bool oneInstrument = false;   // every channel plays instrument 0
    // No cells: notes on every channel from the start, with envelopes that reach their sustain
    // (or end) within a few blocks and never loop.
    bool held = false;
};

int pick(std::mt19937& random, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(random);
}

void generateInstrument(std::mt19937& random, Instrument& in, Routing routing)
{
    in.feedback = static_cast<uint8_t>(routing == Routing::kChainWithFeedback
                                           ? pick(random, 20, 99)
                                           : pick(random, 0, 1) * pick(random, 0, 99));
    in.feedbackSource =
        static_cast<uint8_t>(routing == Routing::kAnything ? pick(random, 0, 5) : 0);
    in.lfoSpeed = static_cast<uint8_t>(pick(random, 0, 99));
    in.lfoWave = static_cast<uint8_t>(pick(random, 0, kLfoWaveCount - 1));
    in.lfoDelay = static_cast<uint8_t>(pick(random, 0, 1) * pick(random, 0, 30));
    in.lfoAttack = static_cast<uint8_t>(pick(random, 0, 99));
    in.flags = static_cast<uint8_t>(pick(random, 0, 1) * kFlagSmoothTransition |
                                    pick(random, 0, 1) * kFlagResetLfo);
    in.resetEnvelope = static_cast<uint8_t>(pick(random, 0, 1));
    in.resetPhase = static_cast<uint8_t>(pick(random, 0, 1));
    for (int8_t& source : in.busSources)
        source = static_cast<int8_t>(routing == Routing::kAnything ? pick(random, -1, 5) : -1);
    for (int k = 0; k < kOperatorCount; ++k) {
        InstrumentOperator& op = in.operators[k];
        op.multiplier = static_cast<uint8_t>(pick(random, 0, 8));
        op.fineTune = static_cast<int8_t>(pick(random, -100, 100));
        op.volume = static_cast<uint8_t>(pick(random, 0, 99));
        op.envDelay = static_cast<uint8_t>(pick(random, 0, 3) == 0 ? pick(random, 0, 40) : 0);
        op.envAttack = static_cast<uint8_t>(pick(random, 50, 99));
        op.envHold = static_cast<uint8_t>(pick(random, 0, 3) == 0 ? pick(random, 0, 40) : 0);
        op.envDecay = static_cast<uint8_t>(pick(random, 30, 99));
        op.envSustain = static_cast<uint8_t>(pick(random, 0, 2) == 0 ? 0 : pick(random, 0, 99));
        op.envRelease = static_cast<int8_t>(pick(random, 0, 5) == 0 ? -pick(random, 20, 99)
                                                                    : pick(random, 30, 99));
        op.envelopeLoop = static_cast<uint8_t>(pick(random, 0, 5) == 0);
        op.waveform = static_cast<uint8_t>(pick(random, 0, 7));
        op.lfoFm = static_cast<uint8_t>(pick(random, 0, 2) == 0 ? pick(random, 0, 99) : 0);
        op.lfoAm = static_cast<uint8_t>(pick(random, 0, 2) == 0 ? pick(random, 0, 99) : 0);
        op.pitchInitial = static_cast<int8_t>(pick(random, 0, 2) == 0 ? pick(random, -99, 99) : 0);
        op.pitchDecay = static_cast<uint8_t>(pick(random, 0, 99));
        op.pitchRelease = static_cast<int8_t>(pick(random, 0, 2) == 0 ? pick(random, -99, 99) : 0);
        op.pitchReleaseTime = static_cast<uint8_t>(pick(random, 0, 99));
        op.phaseOffset = static_cast<uint8_t>(pick(random, 0, 31));
        op.velocitySensitivity = static_cast<int8_t>(pick(random, 0, 99));
        switch (routing) {
        case Routing::kChainWithFeedback:
            op.modulatorA = static_cast<int8_t>(k - 1);
            op.modulatorB = -1;
            op.mixSource = static_cast<int8_t>(k == 5 ? 5 : -1);
            break;
        case Routing::kFeedForward: // every modulator earlier in the order
            op.modulatorA = static_cast<int8_t>(pick(random, -1, k - 1));
            op.modulatorB = static_cast<int8_t>(pick(random, -1, k - 1));
            op.mixSource = static_cast<int8_t>(pick(random, -1, 5));
            break;
        case Routing::kAnything: // later operators, itself and the bus (6) too
            op.modulatorA = static_cast<int8_t>(pick(random, -1, 5));
            op.modulatorB = static_cast<int8_t>(pick(random, -1, 6));
            op.mixSource = static_cast<int8_t>(pick(random, -1, 5));
            break;
        case Routing::kCarriers:
            op.modulatorA = op.modulatorB = -1;
            op.mixSource = static_cast<int8_t>(k);
            break;
        case Routing::kAlmostFeedForward: // below: one input reads later
            op.modulatorA = static_cast<int8_t>(pick(random, -1, k - 1));
            op.modulatorB = static_cast<int8_t>(pick(random, -1, k - 1));
            op.mixSource = static_cast<int8_t>(pick(random, -1, 5));
            break;
        }
    }
    if (routing == Routing::kAlmostFeedForward) {
        // One modulator of a feed-forward routing reads itself, a later operator or the bus.
        const int k = pick(random, 0, 5);
        int8_t& input =
            pick(random, 0, 1) ? in.operators[k].modulatorA : in.operators[k].modulatorB;
        input = static_cast<int8_t>(pick(random, k, &input == &in.operators[k].modulatorB ? 6 : 5));
    }
    in.operators[5].mixSource = 5; // something is always heard
}

PatternCell generateCell(std::mt19937& random, uint8_t instruments)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKMNPQRSTVWXY";
    PatternCell cell;
    const int kind = pick(random, 0, 5);
    if (kind <= 1) {
        cell.note = static_cast<uint8_t>(pick(random, 24, 100));
        cell.instrument = static_cast<uint8_t>(pick(random, 0, instruments - 1));
        cell.volume = static_cast<uint8_t>(pick(random, 0, 1) ? pick(random, 0, 99) : kEmpty);
    } else if (kind == 2) {
        cell.note = kNoteOff;
    }
    if (pick(random, 0, 2) == 0) {
        cell.effect = static_cast<uint8_t>(kLetters[pick(random, 0, sizeof kLetters - 2)]);
        cell.effectValue = static_cast<uint8_t>(pick(random, 0, 255));
    }
    return cell;
}

std::unique_ptr<FmEngine> buildScene(const Scene& scene)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    constexpr uint8_t kInstruments = 4;
    constexpr uint32_t kPatterns = 2, kRows = 32;
    if (!engine || !setSampleRate(*engine, 48000) || !setInstrumentCount(*engine, kInstruments) ||
        !setPatternCount(*engine, kPatterns))
        return nullptr;
    std::mt19937 random(scene.seed);
    for (int i = 0; i < kInstruments; ++i)
        generateInstrument(random, engine->instruments[i],
                           static_cast<Routing>(pick(random, 0, 4)));
    if (scene.seed % 3 == 2) {
        // Near twins of instrument 0 that read the bus: routings apart only in a bus source, in
        // the fed-back operator, or in one modulator must not share a group's routing.
        Instrument& first = engine->instruments[0];
        generateInstrument(random, first, Routing::kAnything);
        first.operators[0].modulatorB = 6;
        first.busSources[0] = 1;
        for (int i = 1; i < kInstruments; ++i)
            engine->instruments[i] = first;
        engine->instruments[1].busSources[0] = 2;
        engine->instruments[2].feedbackSource =
            static_cast<uint8_t>((first.feedbackSource + 1) % 6);
        engine->instruments[3].operators[3].modulatorA =
            static_cast<int8_t>(first.operators[3].modulatorA == 1 ? 2 : 1);
    }
    if (scene.held) {
        for (int i = 0; i < kInstruments; ++i) {
            for (InstrumentOperator& op : engine->instruments[i].operators) {
                op.envDelay = op.envHold = 0;
                op.envAttack = op.envDecay = 99;
                op.envelopeLoop = 0;
            }
        }
    }
    const uint8_t used = scene.oneInstrument ? 1 : kInstruments;
    for (uint32_t p = 0; p < kPatterns; ++p) {
        if (!resizePattern(*engine, p, kRows, false))
            return nullptr;
        for (uint32_t r = 0; r < kRows && !scene.held; ++r) {
            for (int c = 0; c < scene.channels; ++c)
                writeCell(*engine, p, r, static_cast<uint32_t>(c), generateCell(random, used));
        }
    }
    engine->rowsPerBeat = 32;
    setSongTempo(*engine, 200);
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& channel = engine->channels[c];
        channel.initialPan = static_cast<uint8_t>(pick(random, 0, 255));
        channel.initialReverb = static_cast<uint8_t>(pick(random, 0, 99));
    }
    EngineLock hold(engine->lock);
    // Half the held scenes do not play: no row or tick ends a span of blocks there.
    if (!scene.held || scene.seed % 2 == 0)
        startPlayback(*engine);
    for (int c = 0; c < scene.channels && scene.held; ++c)
        playNote(*engine, static_cast<uint8_t>(c % used),
                 static_cast<uint8_t>(pick(random, 30, 90)), c,
                 static_cast<uint8_t>(pick(random, 40, 99)));
    return engine;
}

// FNV-1a over the rendered floats and the running state left at the end.
struct Hash {
    uint64_t value = 1469598103934665603ull;
    template <typename T> void add(const T& x)
    {
        unsigned char bytes[sizeof x];
        std::memcpy(bytes, &x, sizeof x);
        for (unsigned char b : bytes)
            value = (value ^ b) * 1099511628211ull;
    }
};

struct Outcome {
    uint64_t samples = 0;
    uint64_t state = 0;
    float peak = 0;
    bool packed = false; // some channel ended off its own lane column
};

Outcome renderScene(const Scene& scene, RenderPath path)
{
    const std::unique_ptr<FmEngine> engine = buildScene(scene);
    if (!engine)
        return {};
    std::mt19937 random(scene.seed ^ 0x9E3779B9u);
    ScopedDenormalFlush flush;
    Outcome outcome;
    Hash samples;
    std::vector<float> out(4096);
    const size_t counts[] = {2, 16, 14, 4096, 18, 2000, 6, 2048};
    for (int round = 0; round < 32; ++round) {
        const size_t count = counts[round % 8];
        {
            EngineLock hold(engine->lock);
            renderUsing(*engine, out.data(), count, path);
        }
        for (size_t i = 0; i < count; ++i) {
            samples.add(out[i]);
            outcome.peak = std::max(outcome.peak, std::fabs(out[i]));
        }
        // Live play between renders, as previews and a keyboard do.
        EngineLock hold(engine->lock);
        const int c = pick(random, 0, scene.channels - 1);
        switch (pick(random, 0, 3)) {
        case 0:
            releaseNote(*engine, c);
            break;
        case 1:
            playNote(*engine, static_cast<uint8_t>(scene.oneInstrument ? 0 : pick(random, 0, 3)),
                     static_cast<uint8_t>(pick(random, 30, 90)), c,
                     static_cast<uint8_t>(pick(random, 0, 99)));
            break;
        case 2:
            engine->channels[c].muted ^= 1;
            break;
        default:
            // A jump applies the row state, which clears what the channels' carrier sums were.
            if (round % 3 == 0)
                setPosition(*engine, 0, pick(random, 0, 31), PositionMode::KeepNotes);
            break;
        }
    }
    Hash state;
    const OperatorLanes& lanes = engine->lanes;
    for (int c = 0; c < kChannelCount; ++c) {
        const Channel& channel = engine->channels[c];
        state.add(channel.active);
        state.add(channel.carrierLevel);
        state.add(channel.output);
        state.add(channel.previousOutput);
        state.add(channel.fadeWeight);
        state.add(channel.fadeHeld);
        state.add(channel.pan);
        state.add(channel.lfoValue);
        state.add(channel.lfoPhase);
        for (int k = 0; k < kOperatorCount; ++k) {
            state.add(lanes.phase[k][laneOf(*engine, c)]);
            state.add(lanes.step[k][laneOf(*engine, c)]);
            state.add(lanes.amplitude[k][laneOf(*engine, c)]);
            state.add(lanes.amplitudeStep[k][laneOf(*engine, c)]);
            state.add(lanes.envelope[k][laneOf(*engine, c)]);
            state.add(lanes.envelopeStage[k][laneOf(*engine, c)]);
            state.add(channel.operators[k].stageCounter);
            state.add(lanes.pitchFactor[k][laneOf(*engine, c)]);
            state.add(lanes.pitchRate[k][laneOf(*engine, c)]);
            state.add(lanes.pitchTarget[k][laneOf(*engine, c)]);
        }
        for (int s = 0; s < kSignalCount; ++s)
            state.add(lanes.signals[s][laneOf(*engine, c)]);
    }
    for (uint32_t position : engine->combPosition)
        state.add(position);
    outcome.samples = samples.value;
    outcome.state = state.value;
    outcome.packed = !engine->lanesInChannelOrder;
    return outcome;
}

TEST(RenderPaths, VectorPathMatchesTheScalarReferenceOverGeneratedSongs)
{
    if (!renderPathAvailable(RenderPath::kAvx2))
        GTEST_SKIP() << "this CPU has no AVX2";
    // A few channels take the scalar path inside the vector one; 4 to 8 fill one group, more fill
    // two or three.
    const int channelCounts[] = {1, 2, 3, 8, 13, 24};
    int sounding = 0, scenes = 0, packed = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const Scene scene{seed, channelCounts[seed % 6], seed % 4 == 0, seed > 36};
        SCOPED_TRACE(::testing::Message()
                     << "seed " << seed << ", " << scene.channels << " channels"
                     << (scene.oneInstrument ? ", one instrument" : "")
                     << (scene.held ? ", held notes" : ""));
        const Outcome scalar = renderScene(scene, RenderPath::kScalar);
        const Outcome vector = renderScene(scene, RenderPath::kAvx2);
        EXPECT_EQ(scalar.samples, vector.samples);
        EXPECT_EQ(scalar.state, vector.state);
        EXPECT_EQ(scalar.packed, vector.packed);
        ++scenes;
        sounding += scalar.peak > 100.0f;
        packed += vector.packed;
    }
    // The scenes must actually sound, or equal silence would pass; and the live notes must have
    // moved channels to other lane columns in some of them.
    EXPECT_GE(sounding, scenes * 3 / 4);
    EXPECT_GE(packed, scenes / 10);
}

} // namespace
} // namespace quorvel
