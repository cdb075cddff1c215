// Rendering speed of the synthesizer: 24 channels of sustained six-operator notes at 48000 Hz with
// the reverb on, for three kinds of routing and a song-like mix of all three (every third channel
// alike), through the scalar reference and the vector path; then the chain on a few channels only
// (1, 2, 3 and 8 playing, the rest idle, and 16 with channels 8-15 idle), where the cost should
// follow the channels that play; and 24 notes of volume 0, silent operators the vector path need
// not read. Counters: `realtime` is seconds of audio per second of rendering; `op_sample` is the
// time of one operator for one frame (playing channels x 6 x frames).
#include "engine/conversions.h"
#include "engine/render.h"
#include "engine/voice.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

namespace quorvel {
namespace {

enum class Routing { kChain, kPairs, kCarriers, kMixed };

constexpr int kFramesPerCall = 1024; // a typical audio callback

// Every operator sounds at full level until note-off; the routing decides who modulates whom.
void setUpInstrument(Instrument& instrument, Routing routing)
{
    for (int k = 0; k < kOperatorCount; ++k) {
        InstrumentOperator& op = instrument.operators[k];
        op.multiplier = static_cast<uint8_t>(1 + k % 3);
        op.volume = routing == Routing::kCarriers ? 99 : 70;
        op.envAttack = 99;
        op.envSustain = 99;
        op.envRelease = 60;
        op.velocitySensitivity = 99; // full: the note volume sets the level
        op.mixSource = -1;
        op.modulatorA = -1;
        op.modulatorB = -1;
    }
    InstrumentOperator* ops = instrument.operators;
    switch (routing) {
    case Routing::kChain: // 1 -> 2 -> ... -> 6, operator 1 fed back into itself
        for (int k = 1; k < kOperatorCount; ++k)
            ops[k].modulatorA = static_cast<int8_t>(k - 1);
        ops[5].mixSource = 5;
        instrument.feedbackSource = 0;
        instrument.feedback = 60;
        break;
    case Routing::kPairs: // 1 -> 2, 3 -> 4, 5 -> 6
        for (int k = 1; k < kOperatorCount; k += 2) {
            ops[k].modulatorA = static_cast<int8_t>(k - 1);
            ops[k].mixSource = static_cast<int8_t>(k);
        }
        break;
    case Routing::kCarriers:
        for (int k = 0; k < kOperatorCount; ++k)
            ops[k].mixSource = static_cast<int8_t>(k);
        break;
    case Routing::kMixed: // not an instrument: sustainedEngine loads the three above
        break;
    }
}

constexpr uint32_t kAllChannels = (1u << kChannelCount) - 1;

// Notes on the channels of `playing` (bit c for channel c), at a volume.
std::unique_ptr<FmEngine> sustainedEngine(Routing routing, uint32_t playing, uint8_t volume = 99)
{
    const bool mixed = routing == Routing::kMixed;
    const int instruments = mixed ? 3 : 1;
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setSampleRate(*engine, 48000) || !setInstrumentCount(*engine, instruments))
        return nullptr;
    for (int i = 0; i < instruments; ++i)
        setUpInstrument(engine->instruments[i], mixed ? static_cast<Routing>(i) : routing);
    for (int c = 0; c < kChannelCount; ++c) {
        if (!(playing >> c & 1))
            continue;
        engine->channels[c].reverbSend = 0.4f;
        engine->channels[c].pan = engine->channels[c].panTarget = static_cast<float>(c * 11);
        playNote(*engine, static_cast<uint8_t>(c % instruments), static_cast<uint8_t>(36 + c * 2),
                 c, volume);
    }
    return engine;
}

void setCounters(benchmark::State& state, uint32_t playing)
{
    const int sounding = std::popcount(playing);
    const double frames = static_cast<double>(state.iterations()) * kFramesPerCall;
    state.counters["realtime"] = benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate);
    state.counters["op_sample"] =
        benchmark::Counter(frames * sounding * kOperatorCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void renderFloats(benchmark::State& state, Routing routing, RenderPath path,
                  uint32_t playing = kAllChannels, uint8_t volume = 99)
{
    const std::unique_ptr<FmEngine> engine = sustainedEngine(routing, playing, volume);
    if (!engine || !renderPathAvailable(path)) {
        state.SkipWithError("engine or render path unavailable");
        return;
    }
    std::vector<float> out(2 * kFramesPerCall);
    ScopedDenormalFlush flush;
    for (auto _ : state) {
        EngineLock hold(engine->lock);
        renderUsing(*engine, out.data(), out.size(), path);
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, playing);
}

// What the audio callback does: render, then convert to 16-bit, through the path render picks.
void renderSixteenBit(benchmark::State& state, Routing routing)
{
    const std::unique_ptr<FmEngine> engine = sustainedEngine(routing, kAllChannels);
    if (!engine) {
        state.SkipWithError("engine unavailable");
        return;
    }
    std::vector<int16_t> out(2 * kFramesPerCall);
    ScopedDenormalFlush flush;
    for (auto _ : state) {
        EngineLock hold(engine->lock);
        renderConverted(*engine, out.data(), out.size(), kFormat16);
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, kAllChannels);
}

BENCHMARK_CAPTURE(renderFloats, chain_scalar, Routing::kChain, RenderPath::kScalar);
BENCHMARK_CAPTURE(renderFloats, chain_avx2, Routing::kChain, RenderPath::kAvx2);
BENCHMARK_CAPTURE(renderFloats, pairs_scalar, Routing::kPairs, RenderPath::kScalar);
BENCHMARK_CAPTURE(renderFloats, pairs_avx2, Routing::kPairs, RenderPath::kAvx2);
BENCHMARK_CAPTURE(renderFloats, carriers_scalar, Routing::kCarriers, RenderPath::kScalar);
BENCHMARK_CAPTURE(renderFloats, carriers_avx2, Routing::kCarriers, RenderPath::kAvx2);
BENCHMARK_CAPTURE(renderFloats, mixed_scalar, Routing::kMixed, RenderPath::kScalar);
BENCHMARK_CAPTURE(renderFloats, mixed_avx2, Routing::kMixed, RenderPath::kAvx2);
BENCHMARK_CAPTURE(renderFloats, chain_1ch_scalar, Routing::kChain, RenderPath::kScalar, 0x1);
BENCHMARK_CAPTURE(renderFloats, chain_1ch_avx2, Routing::kChain, RenderPath::kAvx2, 0x1);
BENCHMARK_CAPTURE(renderFloats, chain_2ch_scalar, Routing::kChain, RenderPath::kScalar, 0x3);
BENCHMARK_CAPTURE(renderFloats, chain_2ch_avx2, Routing::kChain, RenderPath::kAvx2, 0x3);
BENCHMARK_CAPTURE(renderFloats, chain_3ch_scalar, Routing::kChain, RenderPath::kScalar, 0x7);
BENCHMARK_CAPTURE(renderFloats, chain_3ch_avx2, Routing::kChain, RenderPath::kAvx2, 0x7);
BENCHMARK_CAPTURE(renderFloats, chain_8ch_scalar, Routing::kChain, RenderPath::kScalar, 0xFF);
BENCHMARK_CAPTURE(renderFloats, chain_8ch_avx2, Routing::kChain, RenderPath::kAvx2, 0xFF);
BENCHMARK_CAPTURE(renderFloats, chain_16ch_middle_idle_scalar, Routing::kChain, RenderPath::kScalar,
                  0xFF00FF);
BENCHMARK_CAPTURE(renderFloats, chain_16ch_middle_idle_avx2, Routing::kChain, RenderPath::kAvx2,
                  0xFF00FF);
BENCHMARK_CAPTURE(renderFloats, chain_volume0_scalar, Routing::kChain, RenderPath::kScalar,
                  kAllChannels, 0);
BENCHMARK_CAPTURE(renderFloats, chain_volume0_avx2, Routing::kChain, RenderPath::kAvx2,
                  kAllChannels, 0);
BENCHMARK_CAPTURE(renderSixteenBit, chain_16bit, Routing::kChain);
BENCHMARK_CAPTURE(renderSixteenBit, carriers_16bit, Routing::kCarriers);

} // namespace
} // namespace quorvel
