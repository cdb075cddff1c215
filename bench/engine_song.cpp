// Song playback: a 24-channel song at 240 BPM and 8 rows per beat (1500 samples a row at 48000 Hz)
// with a note or an effect on every row of every channel, so the sequencer does its most work.
// `song_render` is what the audio callback costs while the song plays. `song_sequencer_share`
// renders the song on one engine and runs only the sequencer for the same blocks on a twin engine;
// its counter `sequencer_pct` is the sequencer's time as a share of the render time.
#include "engine/conversions.h"
#include "engine/render.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/voice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace quorvel {
namespace {

constexpr int kFrames = 1024; // a typical audio callback
constexpr uint32_t kPatterns = 4;
constexpr uint32_t kRows = 64;

// Two carriers, each modulated by one operator, with a short release so notes overlap.
void setUpInstrument(Instrument& instrument, uint8_t multiplier)
{
    for (int k = 0; k < kOperatorCount; ++k) {
        InstrumentOperator& op = instrument.operators[k];
        op.multiplier = static_cast<uint8_t>(k % 2 ? 1 : multiplier);
        op.volume = k < 4 ? 80 : 0;
        op.envAttack = 95;
        op.envDecay = 40;
        op.envSustain = 70;
        op.envRelease = 70;
        op.mixSource = -1;
        op.modulatorA = -1;
        op.modulatorB = -1;
    }
    instrument.operators[1].modulatorA = 0;
    instrument.operators[1].mixSource = 1;
    instrument.operators[3].modulatorA = 2;
    instrument.operators[3].mixSource = 3;
    instrument.controlTarget = 1 * 32 + 3; // K changes operator 1's multiplier
}

// Even rows carry notes (every fourth a note-off), odd rows effects that work on every tick or
// change pitch, volume, pan and instrument values.
PatternCell cellFor(uint32_t pattern, uint32_t row, int channel)
{
    const int n = static_cast<int>(pattern * kRows + row) + channel;
    if (row % 2 == 0) {
        if (row % 8 == 6)
            return {kNoteOff, kEmpty, kEmpty, kEmpty, kEmpty};
        return {static_cast<uint8_t>(36 + (n * 5) % 48), static_cast<uint8_t>(channel % 2),
                static_cast<uint8_t>(60 + n % 40), kEmpty, kEmpty};
    }
    struct Effect {
        uint8_t letter, value;
    };
    static constexpr Effect effects[] = {
        {'A', 0x47}, {'E', 20}, {'F', 20}, {'G', 30},  {'N', 120}, {'P', 140}, {'Q', 3},
        {'H', 0x53}, {'M', 80}, {'X', 60}, {'I', 140}, {'K', 2},   {'D', 3},   {'J', 0x42}};
    const Effect& e = effects[n % (sizeof effects / sizeof effects[0])];
    const uint8_t note =
        e.letter == 'G' || e.letter == 'D' ? static_cast<uint8_t>(48 + n % 24) : kEmpty;
    return {note, kEmpty, kEmpty, e.letter, e.value};
}

std::unique_ptr<FmEngine> songEngine()
{
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setSampleRate(*engine, 48000) || !setInstrumentCount(*engine, 2) ||
        !setPatternCount(*engine, kPatterns))
        return nullptr;
    setUpInstrument(engine->instruments[0], 2);
    setUpInstrument(engine->instruments[1], 3);
    for (uint32_t p = 0; p < kPatterns; ++p) {
        if (!resizePattern(*engine, p, kRows, false))
            return nullptr;
        for (uint32_t r = 0; r < kRows; ++r) {
            for (int c = 0; c < kChannelCount; ++c)
                writeCell(*engine, p, r, static_cast<uint32_t>(c), cellFor(p, r, c));
        }
    }
    engine->rowsPerBeat = 8;
    setSongTempo(*engine, 240);
    for (Channel& channel : engine->channels)
        channel.initialReverb = 40;
    EngineLock hold(engine->lock);
    startPlayback(*engine);
    return engine;
}

void songRender(benchmark::State& state)
{
    const std::unique_ptr<FmEngine> engine = songEngine();
    if (!engine) {
        state.SkipWithError("engine unavailable");
        return;
    }
    std::vector<float> out(2 * kFrames);
    ScopedDenormalFlush flush;
    for (auto _ : state) {
        EngineLock hold(engine->lock);
        render(*engine, out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames / 48000.0, benchmark::Counter::kIsRate);
}

void songSequencerShare(benchmark::State& state)
{
    const std::unique_ptr<FmEngine> full = songEngine();
    const std::unique_ptr<FmEngine> twin = songEngine();
    if (!full || !twin) {
        state.SkipWithError("engine unavailable");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<float> out(2 * kFrames);
    ScopedDenormalFlush flush;
    Clock::duration renderTime{}, sequencerTime{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        {
            EngineLock hold(full->lock);
            render(*full, out.data(), out.size());
        }
        const Clock::time_point t1 = Clock::now();
        {
            EngineLock hold(twin->lock);
            for (int b = 0; b < kFrames / 8; ++b)
                sequencerStep(*twin);
        }
        const Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(twin->channels[0].output);
        renderTime += t1 - t0;
        sequencerTime += t2 - t1;
    }
    state.counters["sequencer_pct"] = 100.0 * std::chrono::duration<double>(sequencerTime).count() /
                                      std::chrono::duration<double>(renderTime).count();
}

BENCHMARK(songRender)->Name("song_render");
BENCHMARK(songSequencerShare)->Name("song_sequencer_share");

} // namespace
} // namespace quorvel
