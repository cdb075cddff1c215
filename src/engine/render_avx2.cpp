// The vector block renderer: eight channels at once with AVX2, the same arithmetic as the scalar
// reference in the same order for every channel, so both give the same samples to the bit.
//
// The operator state lives lane-wise in the engine (OperatorLanes), so the lanes are fixed:
// lane columns 0-7, 8-15 and 16-23 are the three groups (a note packs its channel into a sounding
// group's idle column where it can, see packLane), and a group with no channel to synthesise is
// skipped. The mix still takes the channels in channel order. A group's rows are copied with vector
// moves (the block's ramps computed on the way), its eight frames are synthesised, and the rows are
// written back with masked stores, so channels that are not synthesised (idle or muted) never
// advance. A group's signal slots are slot-major (slot x 8 + lane): when every synthesised lane has
// the same routing, an input is one vector load of a slot row; otherwise each lane's input is
// gathered through the routing rows worked out when the instrument loaded. When some fixed group
// mixes routings, the lanes are dealt by routing instead (rows gathered, written back channel by
// channel), so that groups keep one routing where the routings fill them. Either way the synthesis
// never branches on the routing.
//
// Two schedules synthesise a block. When every routing is feed-forward (each modulator earlier in
// the order, operator 1 feeding back only on itself), the block runs operator by operator over all
// its frames, keeping every slot's value per frame: an operator's eight table reads are then
// independent. Otherwise it runs frame by frame with the operators in order, interleaving the
// groups so that one group's table reads overlap another's. Blocks of one to three channels run
// them one by one instead, a feed-forward channel with its block's frames in the lanes (the
// others through the scalar frame loop), which costs less than mostly idle channel lanes.
//
// The cross-channel sums then run in channel order, vectorised over the frames of the block, and
// the reverb runs frame by frame as in the scalar path.
//
// Spans. The block update reads nothing the synthesis writes but the phases and amplitudes, which
// it can advance itself exactly as the synthesis does; so consecutive whole blocks with the same
// feed-forward channels on fixed lanes, and no row start or tick with an effect between them, run
// their block updates first (up to eight, each keeping its ramps, silent lanes and pan gains) and
// are then synthesised together: the groups load and store once, and each operator runs through
// every frame of the span. One to three feed-forward channels make spans too, each operator a
// gather per block with the blocks' gathers overlapping. Any other block goes block by block.
//
// Only this file is compiled for AVX2 (through target attributes, so no AVX2 code leaks into
// inline functions shared with the rest of the program); render picks it only when the CPU has it.
#if defined(__x86_64__)

#include "engine/render_kernels.h"
#include "engine/sequencer.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

#define QUORVEL_AVX2 __attribute__((target("avx2")))

namespace quorvel {

namespace {

constexpr int kLanes = 8;
// Blocks with at most this many channels to synthesise run them one by one, a block's frames in
// the lanes (synthesizeFramesInLanes): mostly idle channel lanes cost more.
constexpr int kFewChannels = 3;
// A span is at most this many blocks (see renderSpansAvx2).
constexpr int kSpanBlocks = 8;
constexpr int kSpanFrames = kSpanBlocks * kBlockFrames;

// One group's state in lane order. Lanes that are not synthesised run along silent, reading only
// the zero slot; their results are never written back or mixed.
struct alignas(32) LaneGroup {
    uint32_t phase[kOperatorCount][kLanes];
    int32_t step[kOperatorCount][kLanes];
    float amplitude[kOperatorCount][kLanes];
    float amplitudeStep[kOperatorCount][kLanes];
    int32_t waveBase[kOperatorCount][kLanes];   // offset of the operator's table in gWaveTables
    int32_t modulatorA[kOperatorCount][kLanes]; // slot x 8 + lane (lane 0 only when shared)
    int32_t modulatorB[kOperatorCount][kLanes];
    int32_t mixSource[kOperatorCount][kLanes];
    int32_t busSource[4][kLanes];
    int32_t feedbackSource[kLanes];
    float feedback[kLanes];
    float volume[kLanes];
    float instrumentVolume[kLanes];
    float output[kLanes];
    float previousOutput[kLanes];
    float fadeWeight[kLanes];
    float fadeHeld[kLanes];
    float fadeSlope[kLanes];
    float fadeDecay[kLanes];
    float signals[kSignalCount][kLanes]; // slot-major
    float samples[kBlockFrames][kLanes]; // the channel sample of each frame
    // Lanes whose operator is silent for the block (no amplitude, no ramp): they give +0, as in
    // the scalar path. All bits set in a silent lane.
    float silent[kOperatorCount][kLanes];
    // Feed-forward groups: every slot's value in every frame of the block (slot, frame, lane).
    float history[kSignalCount][kBlockFrames][kLanes];
    int quiet; // bit k: operator k is silent in every lane
};

// Every row of a group is loaded and stored with aligned vector moves.
static_assert(offsetof(LaneGroup, waveBase) % 32 == 0 &&
              offsetof(LaneGroup, feedbackSource) % 32 == 0 &&
              offsetof(LaneGroup, feedback) % 32 == 0 && offsetof(LaneGroup, fadeDecay) % 32 == 0 &&
              offsetof(LaneGroup, signals) % 32 == 0 && offsetof(LaneGroup, samples) % 32 == 0 &&
              offsetof(LaneGroup, silent) % 32 == 0 && offsetof(LaneGroup, history) % 32 == 0);

QUORVEL_AVX2 inline void transpose8(__m256* r) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

bool sameRouting(const Channel& a, const Channel& b) noexcept
{
    return a.routingKey[0] == b.routingKey[0] && a.routingKey[1] == b.routingKey[1];
}

// All bits set in the lanes of `lanes` (bit l for lane l).
QUORVEL_AVX2 inline __m256i laneMask(unsigned lanes) noexcept
{
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(lanes)), bit),
                              bit);
}

template <typename T> QUORVEL_AVX2 inline __m256i loadRow(const T* row) noexcept
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(row));
}

template <typename T> QUORVEL_AVX2 inline void storeRow(T* row, __m256i v) noexcept
{
    _mm256_store_si256(reinterpret_cast<__m256i*>(row), v);
}

// Where a group's lanes come from: lane columns first..first + 7 in order (the fixed lanes: rows
// load and store as vectors), or any eight columns (`channel`, gathered and written back one by
// one). `channel` names columns; engine.channelOf gives their channels.
struct LaneSource {
    bool fixed = true;
    int first = 0;
    unsigned lanes = 0;       // bit l: lane l is synthesised
    int lead = 0;             // the first synthesised lane
    int channel[kLanes] = {}; // the column of each lane (the lead's for unused lanes)
    alignas(32) int32_t index[kLanes] = {};
};

QUORVEL_AVX2 inline __m256 loadFloats(const float* row, const LaneSource& from) noexcept
{
    if (from.fixed)
        return _mm256_load_ps(row + from.first);
    return _mm256_i32gather_ps(row, loadRow(from.index), 4);
}

template <typename T>
QUORVEL_AVX2 inline __m256i loadInts(const T* row, const LaneSource& from) noexcept
{
    if (from.fixed)
        return loadRow(row + from.first);
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), loadRow(from.index), 4);
}

// The block's ramps of lane columns first..first + 7, as updateRamps computes them, lane-wise:
// written for the columns of `lanes` (bit l for column first + l), the others keep theirs.
QUORVEL_AVX2 void rampGroup(FmEngine& engine, int first, unsigned lanes) noexcept
{
    OperatorLanes& rows = engine.lanes;
    alignas(32) float lfoValue[kLanes], pitchBend[kLanes];
    if (engine.lanesInChannelOrder) {
        // The columns' channels at fixed offsets: no index to wait for.
        for (int l = 0; l < kLanes; ++l) {
            const Channel& c = engine.channels[first + l];
            lfoValue[l] = c.lfoValue;
            pitchBend[l] = c.pitchBend;
        }
    } else {
        for (int l = 0; l < kLanes; ++l) {
            const Channel& c = engine.channels[engine.channelOf[first + l]];
            lfoValue[l] = c.lfoValue;
            pitchBend[l] = c.pitchBend;
        }
    }
    const __m256 lfo = _mm256_load_ps(lfoValue);
    const __m256 bend = _mm256_load_ps(pitchBend);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 eighth = _mm256_set1_ps(0.125f);
    const bool all = lanes == 0xFFu;
    const __m256i written = laneMask(lanes);
    for (int k = 0; k < kOperatorCount; ++k) {
        const __m256 amplitude = _mm256_load_ps(&rows.amplitude[k][first]);
        const __m256 envelope = _mm256_load_ps(&rows.envelope[k][first]);
        const __m256 level = _mm256_load_ps(&rows.level[k][first]);
        const __m256 increment = _mm256_load_ps(&rows.increment[k][first]);
        const __m256 pitchFactor = _mm256_load_ps(&rows.pitchFactor[k][first]);
        const __m256 lfoFm = _mm256_load_ps(&rows.lfoFm[k][first]);
        const __m256 lfoAm = _mm256_load_ps(&rows.lfoAm[k][first]);
        const __m256 tremolo = _mm256_sub_ps(one, _mm256_mul_ps(lfoAm, lfo));
        const __m256 target = _mm256_mul_ps(_mm256_mul_ps(tremolo, envelope), level);
        const __m256i amplitudeStep =
            _mm256_castps_si256(_mm256_mul_ps(_mm256_sub_ps(target, amplitude), eighth));
        const __m256i step = _mm256_cvtps_epi32(
            _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(increment, pitchFactor), bend),
                          _mm256_add_ps(_mm256_mul_ps(lfoFm, lfo), one)));
        float* stepsOut = &rows.amplitudeStep[k][first];
        int32_t* phaseStepsOut = &rows.step[k][first];
        storeRow(stepsOut, all ? amplitudeStep
                               : _mm256_blendv_epi8(loadRow(stepsOut), amplitudeStep, written));
        storeRow(phaseStepsOut,
                 all ? step : _mm256_blendv_epi8(loadRow(phaseStepsOut), step, written));
    }
}

// The group's lanes as `from` names them, after their ramps: their rows of the operator lanes are
// copied as they stand. The lanes not synthesised run along unseen: silent, never written back
// or mixed. `shared` tells that every synthesised lane has the routing of the lead lane.
QUORVEL_AVX2 void loadGroup(LaneGroup& g, FmEngine& engine, const LaneSource& from,
                            bool shared) noexcept
{
    OperatorLanes& rows = engine.lanes;
    const __m256 zero = _mm256_setzero_ps();
    const __m256i synthesised = laneMask(from.lanes);
    const __m256 unseen = _mm256_castsi256_ps(_mm256_xor_si256(synthesised, _mm256_set1_epi32(-1)));
    int quiet = 0;
    for (int k = 0; k < kOperatorCount; ++k) {
        const __m256 amplitude = loadFloats(rows.amplitude[k], from);
        const __m256 amplitudeStep = loadFloats(rows.amplitudeStep[k], from);
        storeRow(g.phase[k], loadInts(rows.phase[k], from));
        storeRow(g.step[k], loadInts(rows.step[k], from));
        _mm256_store_ps(g.amplitude[k], amplitude);
        _mm256_store_ps(g.amplitudeStep[k], amplitudeStep);
        storeRow(g.waveBase[k], loadInts(rows.waveBase[k], from));
        const __m256 silent =
            _mm256_or_ps(unseen, _mm256_and_ps(_mm256_cmp_ps(amplitude, zero, _CMP_EQ_OQ),
                                               _mm256_cmp_ps(amplitudeStep, zero, _CMP_EQ_OQ)));
        _mm256_store_ps(g.silent[k], silent);
        quiet |= (_mm256_movemask_ps(silent) == 0xFF) << k;
    }
    g.quiet = quiet;
    for (int s = 0; s < kSignalCount; ++s)
        _mm256_store_ps(g.signals[s], loadFloats(rows.signals[s], from));

    if (shared) {
        // Every input is one slot row: the lead lane's slot, as the row's start.
        const int c = from.channel[from.lead];
        const int lane = c % kLanes; // the lane the routing rows were worked out for
        for (int k = 0; k < kOperatorCount; ++k) {
            g.modulatorA[k][0] = rows.modulatorA[k][c] - lane;
            g.modulatorB[k][0] = rows.modulatorB[k][c] - lane;
            g.mixSource[k][0] = rows.mixSource[k][c] - lane;
        }
        for (int k = 0; k < 4; ++k)
            g.busSource[k][0] = rows.busSource[k][c] - lane;
        g.feedbackSource[0] = rows.feedbackSource[c] - lane;
    } else {
        // Each lane's slot x 8 + lane; the unseen lanes read the zero slot, since a routing of
        // theirs that is not feed-forward would read slots the block has not written yet.
        const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i zeroSlot =
            _mm256_add_epi32(_mm256_set1_epi32(kSignalZero * kLanes), laneIndex);
        const __m256i slotBits = _mm256_set1_epi32(~(kLanes - 1));
        const auto fill = [&](int32_t* out, const int32_t* row) QUORVEL_AVX2 {
            const __m256i own =
                _mm256_or_si256(_mm256_and_si256(loadInts(row, from), slotBits), laneIndex);
            storeRow(out, _mm256_blendv_epi8(zeroSlot, own, synthesised));
        };
        for (int k = 0; k < kOperatorCount; ++k) {
            fill(g.modulatorA[k], rows.modulatorA[k]);
            fill(g.modulatorB[k], rows.modulatorB[k]);
            fill(g.mixSource[k], rows.mixSource[k]);
        }
        for (int k = 0; k < 4; ++k)
            fill(g.busSource[k], rows.busSource[k]);
        fill(g.feedbackSource, rows.feedbackSource);
    }

    for (int l = 0; l < kLanes; ++l) {
        const Channel& c = engine.channels[engine.channelOf[from.channel[l]]];
        g.feedback[l] = c.feedback;
        g.volume[l] = c.volume;
        g.instrumentVolume[l] = c.instrumentVolume;
        g.output[l] = c.output;
        g.previousOutput[l] = c.previousOutput;
        g.fadeWeight[l] = c.fadeWeight;
        g.fadeHeld[l] = c.fadeHeld;
        g.fadeSlope[l] = c.fadeSlope;
        g.fadeDecay[l] = c.fadeDecay;
    }
}

// Writes back the ramps and what the frames changed, in the synthesised lanes only: the others
// never advance.
QUORVEL_AVX2 void storeGroup(const LaneGroup& g, FmEngine& engine, const LaneSource& from) noexcept
{
    OperatorLanes& rows = engine.lanes;
    if (from.fixed) {
        const __m256i synthesised = laneMask(from.lanes);
        const int first = from.first;
        // A blend and a plain store: masked stores are slow on some CPUs of this kind.
        const bool all = from.lanes == 0xFFu;
        const auto store = [&](auto* row, const auto* values) QUORVEL_AVX2 {
            const __m256i v = loadRow(values);
            storeRow(row + first,
                     all ? v : _mm256_blendv_epi8(loadRow(row + first), v, synthesised));
        };
        for (int k = 0; k < kOperatorCount; ++k) {
            store(rows.phase[k], g.phase[k]);
            store(rows.amplitude[k], g.amplitude[k]);
        }
        for (int s = 0; s < kSignalCount; ++s)
            store(rows.signals[s], g.signals[s]);
    } else {
        for (unsigned rest = from.lanes; rest; rest &= rest - 1) {
            const int l = __builtin_ctz(rest);
            const int c = from.channel[l];
            for (int k = 0; k < kOperatorCount; ++k) {
                rows.phase[k][c] = g.phase[k][l];
                rows.amplitude[k][c] = g.amplitude[k][l];
            }
            for (int s = 0; s < kSignalCount; ++s)
                rows.signals[s][c] = g.signals[s][l];
        }
    }
    for (unsigned rest = from.lanes; rest; rest &= rest - 1) {
        const int l = __builtin_ctz(rest);
        Channel& c = engine.channels[engine.channelOf[from.channel[l]]];
        c.output = g.output[l];
        c.previousOutput = g.previousOutput[l];
        c.fadeWeight = g.fadeWeight[l];
        c.fadeHeld = g.fadeHeld[l];
    }
}

// Orders the synthesised channels (channel order in `order`) so that channels of one routing are
// neighbours, in channel order within a routing, and deals them into groups of eight lanes: groups
// then get shared routing whenever the routings fill whole groups, as three instruments over 24
// channels do. Returns whether every group has shared routing.
bool sortedLanes(const FmEngine& engine, const int* order, int count, LaneSource* groups,
                 int& groupCount) noexcept
{
    int routingOf[kChannelCount];
    int routings[kChannelCount]; // a channel of each routing
    int routingCount = 0;
    for (int i = 0; i < count; ++i) {
        const Channel& channel = engine.channels[order[i]];
        int r = 0;
        while (r < routingCount && !sameRouting(engine.channels[routings[r]], channel))
            ++r;
        if (r == routingCount)
            routings[routingCount++] = order[i];
        routingOf[i] = r;
    }
    int sorted[kChannelCount], sortedRouting[kChannelCount];
    int n = 0;
    for (int r = 0; r < routingCount; ++r) {
        for (int i = 0; i < count; ++i) {
            if (routingOf[i] == r) {
                sortedRouting[n] = r;
                sorted[n++] = order[i];
            }
        }
    }
    bool shared = true;
    groupCount = 0;
    for (int first = 0; first < count; first += kLanes) {
        LaneSource& from = groups[groupCount++];
        const int lanes = count - first < kLanes ? count - first : kLanes;
        from.fixed = false;
        from.lanes = (1u << lanes) - 1;
        from.lead = 0;
        for (int l = 0; l < kLanes; ++l) {
            from.channel[l] = laneOf(engine, sorted[first + (l < lanes ? l : 0)]);
            from.index[l] = from.channel[l];
        }
        shared = shared && sortedRouting[first] == sortedRouting[first + lanes - 1];
    }
    return shared;
}

// Reads one input of every lane: a slot row when the routing is shared, a gather otherwise.
template <bool Shared>
QUORVEL_AVX2 inline __m256 readInput(const float* signals, const int32_t* index) noexcept
{
    if constexpr (Shared)
        return _mm256_load_ps(signals + index[0]); // lane 0's index is the row start
    else
        return _mm256_i32gather_ps(signals,
                                   _mm256_load_si256(reinterpret_cast<const __m256i*>(index)), 4);
}

// Synthesises the frames of G groups together: their operator chains are independent, so
// interleaving them lets one group's table reads overlap another's, instead of each operator
// waiting for the one before it.
template <bool Shared, int G>
QUORVEL_AVX2 void synthesizeGroups(LaneGroup* groups, int frames) noexcept
{
    const __m256i mask = _mm256_set1_epi32(0x7FF);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 fadeEnd = _mm256_set1_ps(kFadeEnd);

    // The operator state stays in the groups: G x 6 x 5 vectors do not fit in registers anyway.
    __m256 output[G], previousOutput[G], fadeWeight[G], fadeHeld[G];
    for (int i = 0; i < G; ++i) {
        const LaneGroup& g = groups[i];
        output[i] = _mm256_load_ps(g.output);
        previousOutput[i] = _mm256_load_ps(g.previousOutput);
        fadeWeight[i] = _mm256_load_ps(g.fadeWeight);
        fadeHeld[i] = _mm256_load_ps(g.fadeHeld);
    }

    for (int f = 0; f < frames; ++f) {
        __m256i feedback[G];
        for (int i = 0; i < G; ++i) {
            const LaneGroup& g = groups[i];
            feedback[i] = _mm256_cvtps_epi32(_mm256_mul_ps(
                readInput<Shared>(&g.signals[0][0], g.feedbackSource), _mm256_load_ps(g.feedback)));
        }
        // One operator of every group; the first one adds its feedback (peeled, not tested).
        const auto synthesizeOperator = [&](int k, auto withFeedback) QUORVEL_AVX2 {
            for (int i = 0; i < G; ++i) {
                LaneGroup& g = groups[i];
                float* signals = &g.signals[0][0];
                __m256i* phaseRow = reinterpret_cast<__m256i*>(g.phase[k]);
                const __m256 amplitude = _mm256_add_ps(_mm256_load_ps(g.amplitude[k]),
                                                       _mm256_load_ps(g.amplitudeStep[k]));
                _mm256_store_ps(g.amplitude[k], amplitude);
                const __m256i phase = _mm256_add_epi32(
                    _mm256_load_si256(phaseRow),
                    _mm256_load_si256(reinterpret_cast<const __m256i*>(g.step[k])));
                _mm256_store_si256(phaseRow, phase);
                if (g.quiet >> k & 1) { // silent in every lane: no table to read
                    _mm256_store_ps(signals + k * kLanes, _mm256_setzero_ps());
                    continue;
                }
                // Integer adds wrap; the independent terms go first, the modulator last.
                __m256i index = _mm256_add_epi32(
                    _mm256_srli_epi32(phase, 10),
                    _mm256_cvtps_epi32(readInput<Shared>(signals, g.modulatorB[k])));
                if constexpr (decltype(withFeedback)::value)
                    index = _mm256_add_epi32(index, feedback[i]);
                index = _mm256_add_epi32(
                    index, _mm256_cvtps_epi32(readInput<Shared>(signals, g.modulatorA[k])));
                const __m256i* waveBase = reinterpret_cast<const __m256i*>(g.waveBase[k]);
                index =
                    _mm256_add_epi32(_mm256_and_si256(index, mask), _mm256_load_si256(waveBase));
                const __m256 wave = _mm256_i32gather_ps(gWaveTables, index, 4);
                _mm256_store_ps(
                    signals + k * kLanes,
                    _mm256_andnot_ps(_mm256_load_ps(g.silent[k]), _mm256_mul_ps(wave, amplitude)));
            }
        };
        synthesizeOperator(0, std::true_type{});
        for (int k = 1; k < kOperatorCount; ++k)
            synthesizeOperator(k, std::false_type{});
        for (int i = 0; i < G; ++i) {
            LaneGroup& g = groups[i];
            float* signals = &g.signals[0][0];
            const __m256 bus = _mm256_add_ps(
                _mm256_add_ps(_mm256_add_ps(readInput<Shared>(signals, g.busSource[0]),
                                            readInput<Shared>(signals, g.busSource[1])),
                              readInput<Shared>(signals, g.busSource[2])),
                readInput<Shared>(signals, g.busSource[3]));
            _mm256_store_ps(signals + kSignalBus * kLanes, bus);

            __m256 sum = _mm256_add_ps(readInput<Shared>(signals, g.mixSource[0]),
                                       readInput<Shared>(signals, g.mixSource[1]));
            for (int k = 2; k < kOperatorCount; ++k)
                sum = _mm256_add_ps(sum, readInput<Shared>(signals, g.mixSource[k]));
            const __m256 mix = _mm256_mul_ps(_mm256_mul_ps(sum, _mm256_load_ps(g.volume)),
                                             _mm256_load_ps(g.instrumentVolume));
            previousOutput[i] = output[i];
            output[i] = mix;

            // The crossfade of a smooth transition, in the lanes whose weight is still above the
            // end.
            const __m256 fading = _mm256_cmp_ps(fadeWeight[i], fadeEnd, _CMP_GT_OQ);
            const __m256 w = fadeWeight[i];
            const __m256 blended = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, w), mix),
                                                 _mm256_mul_ps(w, fadeHeld[i]));
            const __m256 held =
                _mm256_add_ps(fadeHeld[i], _mm256_mul_ps(_mm256_load_ps(g.fadeSlope), w));
            fadeHeld[i] = _mm256_blendv_ps(fadeHeld[i], held, fading);
            fadeWeight[i] =
                _mm256_blendv_ps(w, _mm256_mul_ps(_mm256_load_ps(g.fadeDecay), w), fading);
            _mm256_store_ps(g.samples[f], _mm256_blendv_ps(mix, blended, fading));
        }
    }

    for (int i = 0; i < G; ++i) {
        LaneGroup& g = groups[i];
        _mm256_store_ps(g.output, output[i]);
        _mm256_store_ps(g.previousOutput, previousOutput[i]);
        _mm256_store_ps(g.fadeWeight, fadeWeight[i]);
        _mm256_store_ps(g.fadeHeld, fadeHeld[i]);
    }
}

template <bool Shared>
QUORVEL_AVX2 void synthesizeAll(LaneGroup* groups, int count, int frames) noexcept
{
    switch (count) {
    case 1:
        synthesizeGroups<Shared, 1>(groups, frames);
        break;
    case 2:
        synthesizeGroups<Shared, 2>(groups, frames);
        break;
    default:
        synthesizeGroups<Shared, 3>(groups, frames);
        break;
    }
}

// Where one input of a feed-forward group reads the history. With shared routing it is the row of
// the lead lane's slot. Otherwise it is the rows of the slots some lane reads, each with the mask
// of its lanes: the masks are disjoint and a lane reading the zero slot is in none, so the masked
// rows OR'ed together give every lane its own slot's value (and +0 for the zero slot), with no
// gather. The list is worked out once per block; the frames only run through it.
struct HistoryInput {
    const float* row; // shared routing, or the one row (the zero slot's for none) of at most one
    __m256 mask;      // the one row's lanes
    int count = 0;
    const float* rows[kOperatorCount];
    __m256 masks[kOperatorCount];
};

template <bool Shared>
QUORVEL_AVX2 inline void historyInput(LaneGroup& g, const int32_t* slotIndex,
                                      HistoryInput& in) noexcept
{
    if constexpr (Shared) {
        in.row = &g.history[0][0][0] + slotIndex[0] / kLanes * kBlockFrames * kLanes;
    } else {
        // Feed-forward routings read operator outputs and the zero slot only.
        const __m256i slots = _mm256_srli_epi32(loadRow(slotIndex), 3);
        in.count = 0;
        for (int slot = 0; slot < kOperatorCount; ++slot) {
            const __m256i lanes = _mm256_cmpeq_epi32(slots, _mm256_set1_epi32(slot));
            if (_mm256_movemask_epi8(lanes) == 0)
                continue;
            in.rows[in.count] = &g.history[slot][0][0];
            in.masks[in.count++] = _mm256_castsi256_ps(lanes);
        }
        // The usual case, lanes reading one slot or none, needs no loop.
        in.row = in.count ? in.rows[0] : &g.history[kSignalZero][0][0];
        in.mask = in.count ? in.masks[0] : _mm256_setzero_ps();
    }
}

// The input of every lane in frame f.
template <bool Shared>
QUORVEL_AVX2 inline __m256 readHistory(const HistoryInput& in, int f) noexcept
{
    if constexpr (Shared) {
        return _mm256_load_ps(in.row + f * kLanes);
    } else {
        __m256 v = _mm256_and_ps(_mm256_load_ps(in.row + f * kLanes), in.mask);
        if (in.count <= 1)
            return v;
        for (int i = 1; i < in.count; ++i)
            v = _mm256_or_ps(v,
                             _mm256_and_ps(_mm256_load_ps(in.rows[i] + f * kLanes), in.masks[i]));
        return v;
    }
}

// Whether an input reads anything but the zero slot in some lane.
template <bool Shared>
inline bool readsSomething(const int32_t* slotIndex, const HistoryInput& in) noexcept
{
    if constexpr (Shared)
        return slotIndex[0] / kLanes != kSignalZero;
    else
        return in.count > 0;
}

// Synthesises the frames of G feed-forward groups operator by operator. Every slot's value in
// every frame goes to the group's history, where the later operators, the bus and the mix read it;
// the arithmetic of each operator and frame is the frame loop's, in the same order. Operator 1 is
// a chain over the frames only when it feeds back (Feedback): then the groups take turns, so that
// one group's table read overlaps the others'.
template <bool Shared, bool Feedback, int G>
QUORVEL_AVX2 void synthesizeFeedForward(LaneGroup* groups, int frames) noexcept
{
    const __m256i mask = _mm256_set1_epi32(0x7FF);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 fadeEnd = _mm256_set1_ps(kFadeEnd);

    // Operator 1: its modulators are the zero slot; its feedback reads its own previous frame.
    {
        __m256 amplitude[G], amplitudeStep[G], input[G], feedback[G], own[G];
        __m256i phase[G], step[G], waveBase[G];
        for (int i = 0; i < G; ++i) {
            LaneGroup& g = groups[i];
            for (int f = 0; f < frames; ++f)
                _mm256_store_ps(g.history[kSignalZero][f], _mm256_setzero_ps());
            amplitude[i] = _mm256_load_ps(g.amplitude[0]);
            amplitudeStep[i] = _mm256_load_ps(g.amplitudeStep[0]);
            phase[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.phase[0]));
            step[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.step[0]));
            waveBase[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.waveBase[0]));
            if constexpr (Feedback) {
                input[i] = readInput<Shared>(&g.signals[0][0], g.feedbackSource);
                feedback[i] = _mm256_load_ps(g.feedback);
                // The lanes fed back from operator 1; the others read the zero slot.
                if constexpr (Shared)
                    own[i] =
                        _mm256_castsi256_ps(_mm256_set1_epi32(g.feedbackSource[0] == 0 ? -1 : 0));
                else
                    own[i] = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(g.feedbackSource)),
                        lane));
            }
        }
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < G; ++i) {
                amplitude[i] = _mm256_add_ps(amplitude[i], amplitudeStep[i]);
                phase[i] = _mm256_add_epi32(phase[i], step[i]);
                __m256i index = _mm256_srli_epi32(phase[i], 10);
                if constexpr (Feedback)
                    index = _mm256_add_epi32(
                        index, _mm256_cvtps_epi32(_mm256_mul_ps(input[i], feedback[i])));
                index = _mm256_add_epi32(_mm256_and_si256(index, mask), waveBase[i]);
                const __m256 out = _mm256_andnot_ps(
                    _mm256_load_ps(groups[i].silent[0]),
                    _mm256_mul_ps(_mm256_i32gather_ps(gWaveTables, index, 4), amplitude[i]));
                _mm256_store_ps(groups[i].history[0][f], out);
                if constexpr (Feedback)
                    input[i] = _mm256_and_ps(out, own[i]);
            }
        }
        for (int i = 0; i < G; ++i) {
            _mm256_store_ps(groups[i].amplitude[0], amplitude[i]);
            _mm256_store_si256(reinterpret_cast<__m256i*>(groups[i].phase[0]), phase[i]);
        }
    }

    for (int i = 0; i < G; ++i) {
        LaneGroup& g = groups[i];
        for (int k = 1; k < kOperatorCount; ++k) {
            __m256 amplitude = _mm256_load_ps(g.amplitude[k]);
            const __m256 amplitudeStep = _mm256_load_ps(g.amplitudeStep[k]);
            __m256i phase = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.phase[k]));
            const __m256i step = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.step[k]));
            const __m256i waveBase =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(g.waveBase[k]));
            const __m256 silent = _mm256_load_ps(g.silent[k]);
            if (g.quiet >> k & 1) {
                // Silent in every lane: nothing to read, only the phase and amplitude to run on.
                for (int f = 0; f < frames; ++f) {
                    amplitude = _mm256_add_ps(amplitude, amplitudeStep);
                    phase = _mm256_add_epi32(phase, step);
                    _mm256_store_ps(g.history[k][f], _mm256_setzero_ps());
                }
                _mm256_store_ps(g.amplitude[k], amplitude);
                _mm256_store_si256(reinterpret_cast<__m256i*>(g.phase[k]), phase);
                continue;
            }
            HistoryInput a, b;
            historyInput<Shared>(g, g.modulatorA[k], a);
            historyInput<Shared>(g, g.modulatorB[k], b);
            // An input every lane reads from the zero slot adds 0 to the index (integer adds
            // wrap, so leaving it out changes nothing): such inputs are not read at all.
            const auto frameLoop = [&](auto readA, auto readB) QUORVEL_AVX2 {
                for (int f = 0; f < frames; ++f) {
                    amplitude = _mm256_add_ps(amplitude, amplitudeStep);
                    phase = _mm256_add_epi32(phase, step);
                    __m256i index = _mm256_srli_epi32(phase, 10);
                    if constexpr (decltype(readB)::value)
                        index =
                            _mm256_add_epi32(index, _mm256_cvtps_epi32(readHistory<Shared>(b, f)));
                    if constexpr (decltype(readA)::value)
                        index =
                            _mm256_add_epi32(index, _mm256_cvtps_epi32(readHistory<Shared>(a, f)));
                    index = _mm256_add_epi32(_mm256_and_si256(index, mask), waveBase);
                    _mm256_store_ps(
                        g.history[k][f],
                        _mm256_andnot_ps(
                            silent,
                            _mm256_mul_ps(_mm256_i32gather_ps(gWaveTables, index, 4), amplitude)));
                }
            };
            const bool useA = readsSomething<Shared>(g.modulatorA[k], a);
            const bool useB = readsSomething<Shared>(g.modulatorB[k], b);
            if (useA && useB)
                frameLoop(std::true_type{}, std::true_type{});
            else if (useA)
                frameLoop(std::true_type{}, std::false_type{});
            else if (useB)
                frameLoop(std::false_type{}, std::true_type{});
            else
                frameLoop(std::false_type{}, std::false_type{});
            _mm256_store_ps(g.amplitude[k], amplitude);
            _mm256_store_si256(reinterpret_cast<__m256i*>(g.phase[k]), phase);
        }

        HistoryInput mixed[kOperatorCount];
        for (int k = 0; k < kOperatorCount; ++k)
            historyInput<Shared>(g, g.mixSource[k], mixed[k]);
        __m256 output = _mm256_load_ps(g.output), previousOutput = _mm256_load_ps(g.previousOutput);
        __m256 fadeWeight = _mm256_load_ps(g.fadeWeight), fadeHeld = _mm256_load_ps(g.fadeHeld);
        const __m256 channelVolume = _mm256_load_ps(g.volume);
        const __m256 instrumentVolume = _mm256_load_ps(g.instrumentVolume);
        const __m256 fadeSlope = _mm256_load_ps(g.fadeSlope),
                     fadeDecay = _mm256_load_ps(g.fadeDecay);
        for (int f = 0; f < frames; ++f) {
            __m256 sum =
                _mm256_add_ps(readHistory<Shared>(mixed[0], f), readHistory<Shared>(mixed[1], f));
            for (int k = 2; k < kOperatorCount; ++k)
                sum = _mm256_add_ps(sum, readHistory<Shared>(mixed[k], f));
            const __m256 mix = _mm256_mul_ps(_mm256_mul_ps(sum, channelVolume), instrumentVolume);
            previousOutput = output;
            output = mix;
            const __m256 fading = _mm256_cmp_ps(fadeWeight, fadeEnd, _CMP_GT_OQ);
            const __m256 w = fadeWeight;
            const __m256 blended = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, w), mix),
                                                 _mm256_mul_ps(w, fadeHeld));
            fadeHeld = _mm256_blendv_ps(
                fadeHeld, _mm256_add_ps(fadeHeld, _mm256_mul_ps(fadeSlope, w)), fading);
            fadeWeight = _mm256_blendv_ps(w, _mm256_mul_ps(fadeDecay, w), fading);
            _mm256_store_ps(g.samples[f], _mm256_blendv_ps(mix, blended, fading));
        }
        _mm256_store_ps(g.output, output);
        _mm256_store_ps(g.previousOutput, previousOutput);
        _mm256_store_ps(g.fadeWeight, fadeWeight);
        _mm256_store_ps(g.fadeHeld, fadeHeld);

        // The slots as the frame loop leaves them: the last frame's outputs and its bus.
        const int last = frames - 1;
        for (int k = 0; k < kOperatorCount; ++k)
            _mm256_store_ps(g.signals[k], _mm256_load_ps(g.history[k][last]));
        HistoryInput bused[4];
        for (int k = 0; k < 4; ++k)
            historyInput<Shared>(g, g.busSource[k], bused[k]);
        const __m256 bus =
            _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(readHistory<Shared>(bused[0], last),
                                                      readHistory<Shared>(bused[1], last)),
                                        readHistory<Shared>(bused[2], last)),
                          readHistory<Shared>(bused[3], last));
        _mm256_store_ps(g.signals[kSignalBus], bus);
    }
}

template <bool Shared, bool Feedback>
QUORVEL_AVX2 void synthesizeAllFeedForward(LaneGroup* groups, int count, int frames) noexcept
{
    switch (count) {
    case 1:
        synthesizeFeedForward<Shared, Feedback, 1>(groups, frames);
        break;
    case 2:
        synthesizeFeedForward<Shared, Feedback, 2>(groups, frames);
        break;
    default:
        synthesizeFeedForward<Shared, Feedback, 3>(groups, frames);
        break;
    }
}

// Pan gains of the groups with a synthesised lane column (bit l) for the block, as panGains
// computes them, eight columns at a time: rows left, right, send left, send right, by column.
static_assert(kChannelCount % kLanes == 0);
QUORVEL_AVX2 void panGainsAll(const FmEngine& engine, uint32_t synthesised,
                              float (*gains)[kChannelCount]) noexcept
{
    const float* sine = waveTable(0);
    for (int c = 0; c < kChannelCount; c += kLanes) {
        // Only the groups that are mixed: the others' gains are not read.
        if (!(synthesised >> c & 0xFFu))
            continue;
        alignas(32) float pan[kLanes], send[kLanes];
        if (engine.lanesInChannelOrder) {
            for (int l = 0; l < kLanes; ++l) {
                pan[l] = engine.channels[c + l].pan;
                send[l] = engine.channels[c + l].reverbSend;
            }
        } else {
            for (int l = 0; l < kLanes; ++l) {
                const Channel& channel = engine.channels[engine.channelOf[c + l]];
                pan[l] = channel.pan;
                send[l] = channel.reverbSend;
            }
        }
        // Out of range and NaN convert to INT32_MIN, which the clamp takes to 0 as the scalar one.
        const __m256i p = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_cvtps_epi32(_mm256_load_ps(pan)), _mm256_setzero_si256()),
            _mm256_set1_epi32(255));
        const __m256i index = _mm256_add_epi32(p, p);
        const __m256i quarter = _mm256_add_epi32(index, _mm256_set1_epi32(512));
        const __m256 left = _mm256_i32gather_ps(sine, quarter, 4);
        const __m256 right = _mm256_i32gather_ps(sine, index, 4);
        const __m256 s = _mm256_load_ps(send);
        _mm256_store_ps(gains[0] + c, left);
        _mm256_store_ps(gains[1] + c, right);
        _mm256_store_ps(gains[2] + c, _mm256_mul_ps(s, left));
        _mm256_store_ps(gains[3] + c, _mm256_mul_ps(s, right));
    }
}

// The four frame sums of the block over the synthesised channels, in channel order (`order` gives
// each one's row of samples and gains); lane f of each vector is frame f.
QUORVEL_AVX2 void mixBlock(const float (*samples)[kBlockFrames],
                           const float (*gains)[kChannelCount], const int* order, int count,
                           float (*sums)[kBlockFrames]) noexcept
{
    __m256 dryLeft = _mm256_setzero_ps(), dryRight = _mm256_setzero_ps();
    __m256 wetLeft = _mm256_setzero_ps(), wetRight = _mm256_setzero_ps();
    for (int i = 0; i < count; ++i) {
        const int c = order[i];
        const __m256 s = _mm256_load_ps(samples[c]);
        dryLeft = _mm256_add_ps(dryLeft, _mm256_mul_ps(_mm256_broadcast_ss(&gains[0][c]), s));
        dryRight = _mm256_add_ps(dryRight, _mm256_mul_ps(_mm256_broadcast_ss(&gains[1][c]), s));
        wetLeft = _mm256_add_ps(wetLeft, _mm256_mul_ps(_mm256_broadcast_ss(&gains[2][c]), s));
        wetRight = _mm256_add_ps(wetRight, _mm256_mul_ps(_mm256_broadcast_ss(&gains[3][c]), s));
    }
    _mm256_storeu_ps(sums[0], dryLeft);
    _mm256_storeu_ps(sums[1], dryRight);
    _mm256_storeu_ps(sums[2], wetLeft);
    _mm256_storeu_ps(sums[3], wetRight);
}

// One block of at most kFewChannels feed-forward channels with their frames in the lanes, as the
// block update left it: per channel, every operator's phase and step, and the amplitudes and their
// steps with operator k in lane k.
struct alignas(32) FewBlock {
    float amplitude[kFewChannels][kLanes];
    float amplitudeStep[kFewChannels][kLanes];
    uint32_t phase[kFewChannels][kOperatorCount];
    uint32_t step[kFewChannels][kOperatorCount];
};

// Takes the block's ramps of the channels (worked out already) into `block`, and advances their
// phases over the block in the lanes, and with `advance` their amplitudes too, as the synthesis
// advances them: eight adds of the step each, in order. (A lone block leaves the amplitudes to the
// synthesis, which works out the same sums anyway.)
QUORVEL_AVX2 void takeFewBlock(FmEngine& engine, const int* channel, int count, FewBlock& block,
                               bool advance) noexcept
{
    OperatorLanes& rows = engine.lanes;
    for (int i = 0; i < count; ++i) {
        const int c = channel[i];
        for (int k = 0; k < kOperatorCount; ++k) {
            const uint32_t phase = rows.phase[k][laneOf(engine, c)];
            const uint32_t step = static_cast<uint32_t>(rows.step[k][laneOf(engine, c)]);
            block.phase[i][k] = phase;
            block.step[i][k] = step;
            rows.phase[k][laneOf(engine, c)] = phase + step * kBlockFrames;
        }
        __m256 amplitude = _mm256_setr_ps(
            rows.amplitude[0][laneOf(engine, c)], rows.amplitude[1][laneOf(engine, c)],
            rows.amplitude[2][laneOf(engine, c)], rows.amplitude[3][laneOf(engine, c)],
            rows.amplitude[4][laneOf(engine, c)], rows.amplitude[5][laneOf(engine, c)], 0, 0);
        const __m256 step = _mm256_setr_ps(
            rows.amplitudeStep[0][laneOf(engine, c)], rows.amplitudeStep[1][laneOf(engine, c)],
            rows.amplitudeStep[2][laneOf(engine, c)], rows.amplitudeStep[3][laneOf(engine, c)],
            rows.amplitudeStep[4][laneOf(engine, c)], rows.amplitudeStep[5][laneOf(engine, c)], 0,
            0);
        _mm256_store_ps(block.amplitude[i], amplitude);
        _mm256_store_ps(block.amplitudeStep[i], step);
        if (!advance)
            continue;
        for (int f = 0; f < kBlockFrames; ++f)
            amplitude = _mm256_add_ps(amplitude, step);
        alignas(32) float end[kLanes];
        _mm256_store_ps(end, amplitude);
        for (int k = 0; k < kOperatorCount; ++k)
            rows.amplitude[k][laneOf(engine, c)] = end[k];
    }
}

// N feed-forward channels' frames over `blocks` blocks, the frames in the lanes: an operator's
// frames depend only on earlier operators' frames, so each operator is one table gather per block,
// and the channels and blocks take turns operator by operator so that the gathers overlap.
// Operator 1 runs frame by frame when it feeds back on itself. The arithmetic of every frame is the
// frame loop's, in the same order: the phases of frame f are the block's start plus f steps
// (integer adds wrap, so a product gives the same bits), and the amplitudes are added one frame
// after another, all six operators at once. Writes channel[i]'s samples before pan to row i and
// leaves its slots, outputs and crossfade as the frame loop would. The phases are advanced already
// (takeFewBlock), and so are the amplitudes of a span; a lone block (Span false) advances its
// amplitudes here, and is a case of its own so that its loops have fixed lengths.
template <int N, bool Span>
QUORVEL_AVX2 void synthesizeFramesInLanes(FmEngine& engine, const int* channel,
                                          const FewBlock* block, int blockCount,
                                          float (*samples)[kSpanFrames]) noexcept
{
    OperatorLanes& rows = engine.lanes;
    const int blocks = Span ? blockCount : 1;
    const int frames = blocks * kBlockFrames;
    constexpr int kFrames = Span ? kSpanFrames : kBlockFrames; // room for the frames
    // channel, slot, frame; and ramp[b][i][k], operator k's amplitude in every frame of block b.
    alignas(32) float history[N][kSignalCount][kFrames];
    __m256 ramp[Span ? kSpanBlocks : 1][N][kLanes];
    // Bit k: operator k has no amplitude and no ramp in the block, and gives +0 without reading
    // its table, as in the frame loop.
    int silent[Span ? kSpanBlocks : 1][N];
    for (int i = 0; i < N; ++i) {
        for (int b = 0; b < blocks; ++b) {
            __m256 amplitude = _mm256_load_ps(block[b].amplitude[i]);
            const __m256 step = _mm256_load_ps(block[b].amplitudeStep[i]);
            const __m256 zero = _mm256_setzero_ps();
            silent[b][i] = _mm256_movemask_ps(_mm256_and_ps(
                _mm256_cmp_ps(amplitude, zero, _CMP_EQ_OQ), _mm256_cmp_ps(step, zero, _CMP_EQ_OQ)));
            for (int f = 0; f < kBlockFrames; ++f) {
                amplitude = _mm256_add_ps(amplitude, step);
                ramp[b][i][f] = amplitude;
            }
            if constexpr (!Span) {
                // A lone block: the block update left the amplitudes to advance here.
                alignas(32) float end[kLanes];
                _mm256_store_ps(end, amplitude);
                for (int k = 0; k < kOperatorCount; ++k)
                    rows.amplitude[k][laneOf(engine, channel[i])] = end[k];
            }
            transpose8(ramp[b][i]);
        }
        for (int f = 0; f < frames; f += kLanes)
            _mm256_store_ps(history[i][kSignalZero] + f, _mm256_setzero_ps());
    }
    const __m256i frameNumber = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    const __m256i mask = _mm256_set1_epi32(0x7FF);
    const auto phasesOf = [&](const FewBlock& at, int i, int k) QUORVEL_AVX2 {
        return _mm256_add_epi32(
            _mm256_set1_epi32(static_cast<int>(at.phase[i][k])),
            _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(at.step[i][k])), frameNumber));
    };

    // Operator 1: its modulators are the zero slot.
    {
        float feedback[N];
        bool feedsBack = false;
        for (int i = 0; i < N; ++i) {
            const Channel& ch = engine.channels[channel[i]];
            // A channel without feedback on itself adds 0 (every signal is finite).
            feedback[i] = ch.feedbackSource == 0 ? ch.feedback : 0;
            feedsBack = feedsBack || feedback[i] != 0;
            const float* wave = gWaveTables + rows.waveBase[0][laneOf(engine, channel[i])];
            for (int b = 0; b < blocks && feedback[i] == 0; ++b) {
                float* out = history[i][0] + b * kBlockFrames;
                if (silent[b][i] & 1) {
                    _mm256_store_ps(out, _mm256_setzero_ps());
                    continue;
                }
                const __m256i index =
                    _mm256_and_si256(_mm256_srli_epi32(phasesOf(block[b], i, 0), 10), mask);
                _mm256_store_ps(out,
                                _mm256_mul_ps(_mm256_i32gather_ps(wave, index, 4), ramp[b][i][0]));
            }
        }
        if (feedsBack) {
            // Each frame adds the feedback of the one before (the first, of the last frame of the
            // block before); the channels' chains interleave. A silent block gives +0.
            alignas(32) uint32_t index[N][kFrames];
            alignas(32) float amplitude[N][kFrames];
            float previous[N];
            const float* wave[N];
            for (int i = 0; i < N; ++i) {
                previous[i] = rows.signals[0][laneOf(engine, channel[i])];
                wave[i] = gWaveTables + rows.waveBase[0][laneOf(engine, channel[i])];
                for (int b = 0; b < blocks && feedback[i] != 0; ++b) {
                    _mm256_store_si256(reinterpret_cast<__m256i*>(index[i] + b * kBlockFrames),
                                       _mm256_srli_epi32(phasesOf(block[b], i, 0), 10));
                    _mm256_store_ps(amplitude[i] + b * kBlockFrames, ramp[b][i][0]);
                }
            }
            for (int b = 0; b < blocks; ++b) {
                bool runs[N];
                for (int i = 0; i < N; ++i) {
                    runs[i] = feedback[i] != 0 && !(silent[b][i] & 1);
                    if (feedback[i] != 0 && !runs[i]) {
                        _mm256_store_ps(history[i][0] + b * kBlockFrames, _mm256_setzero_ps());
                        previous[i] = 0;
                    }
                }
                for (int f = b * kBlockFrames; f < (b + 1) * kBlockFrames; ++f) {
                    for (int i = 0; i < N; ++i) {
                        if (!runs[i])
                            continue;
                        const uint32_t at =
                            index[i][f] + static_cast<uint32_t>(_mm_cvtss_si32(
                                              _mm_set_ss(previous[i] * feedback[i])));
                        previous[i] = wave[i][at & 0x7FF] * amplitude[i][f];
                        history[i][0][f] = previous[i];
                    }
                }
            }
        }
    }

    for (int k = 1; k < kOperatorCount; ++k) {
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < N; ++i) {
                const int c = channel[i];
                const ChannelOperator& op = engine.channels[c].operators[k];
                float* out = history[i][k] + b * kBlockFrames;
                if (silent[b][i] >> k & 1) {
                    _mm256_store_ps(out, _mm256_setzero_ps());
                    continue;
                }
                // Integer adds wrap; inputs from the zero slot add 0 and are left out.
                __m256i index = _mm256_srli_epi32(phasesOf(block[b], i, k), 10);
                if (op.modulatorB != kSignalZero)
                    index =
                        _mm256_add_epi32(index, _mm256_cvtps_epi32(_mm256_load_ps(
                                                    history[i][op.modulatorB] + b * kBlockFrames)));
                if (op.modulatorA != kSignalZero)
                    index =
                        _mm256_add_epi32(index, _mm256_cvtps_epi32(_mm256_load_ps(
                                                    history[i][op.modulatorA] + b * kBlockFrames)));
                const float* wave = gWaveTables + rows.waveBase[k][laneOf(engine, c)];
                _mm256_store_ps(
                    out, _mm256_mul_ps(_mm256_i32gather_ps(wave, _mm256_and_si256(index, mask), 4),
                                       ramp[b][i][k]));
            }
        }
    }

    for (int i = 0; i < N; ++i) {
        const int c = channel[i];
        Channel& ch = engine.channels[c];
        const ChannelOperator* ops = ch.operators;
        const __m256 volume = _mm256_set1_ps(ch.volume);
        const __m256 instrumentVolume = _mm256_set1_ps(ch.instrumentVolume);
        for (int f = 0; f < frames; f += kLanes) {
            const auto slot = [&](uint8_t s)
                                  QUORVEL_AVX2 { return _mm256_load_ps(history[i][s] + f); };
            __m256 sum = _mm256_add_ps(slot(ops[0].mixSource), slot(ops[1].mixSource));
            for (int k = 2; k < kOperatorCount; ++k)
                sum = _mm256_add_ps(sum, slot(ops[k].mixSource));
            _mm256_store_ps(samples[i] + f,
                            _mm256_mul_ps(_mm256_mul_ps(sum, volume), instrumentVolume));
        }
        ch.previousOutput = samples[i][frames - 2];
        ch.output = samples[i][frames - 1];
        // The crossfade of a smooth transition, frame by frame while its weight is above the end.
        for (int f = 0; f < frames && ch.fadeWeight > kFadeEnd; ++f) {
            const float w = ch.fadeWeight;
            samples[i][f] = (1 - w) * samples[i][f] + w * ch.fadeHeld;
            ch.fadeHeld += ch.fadeSlope * w;
            ch.fadeWeight = ch.fadeDecay * w;
        }
        // The slots as the frame loop leaves them: the last frame's outputs and its bus.
        const int last = frames - 1;
        for (int k = 0; k < kOperatorCount; ++k)
            rows.signals[k][laneOf(engine, c)] = history[i][k][last];
        rows.signals[kSignalBus][laneOf(engine, c)] =
            history[i][ops[0].busSource][last] + history[i][ops[1].busSource][last] +
            history[i][ops[2].busSource][last] + history[i][ops[3].busSource][last];
    }
}

QUORVEL_AVX2 void synthesizeFew(FmEngine& engine, const int* channel, int count,
                                const FewBlock* block, int blocks,
                                float (*samples)[kSpanFrames]) noexcept
{
    const bool span = blocks > 1;
    switch (count * 2 + span) {
    case 2:
        synthesizeFramesInLanes<1, false>(engine, channel, block, blocks, samples);
        break;
    case 3:
        synthesizeFramesInLanes<1, true>(engine, channel, block, blocks, samples);
        break;
    case 4:
        synthesizeFramesInLanes<2, false>(engine, channel, block, blocks, samples);
        break;
    case 5:
        synthesizeFramesInLanes<2, true>(engine, channel, block, blocks, samples);
        break;
    case 7:
        synthesizeFramesInLanes<3, true>(engine, channel, block, blocks, samples);
        break;
    default: // three channels, one block
        synthesizeFramesInLanes<3, false>(engine, channel, block, blocks, samples);
        break;
    }
}

// A block of at most kFewChannels channels (those of `order`, in channel order): the feed-forward
// ones with their frames in the lanes when the block is whole, the others through the frame loop,
// then the mix and the reverb.
QUORVEL_AVX2 void renderFewChannels(FmEngine& engine, const int* order, int count, float* out,
                                    int frames) noexcept
{
    alignas(32) float samples[kChannelCount][kBlockFrames];
    alignas(32) float gains[4][kChannelCount];
    int lanesOf[kFewChannels];
    int inLanes = 0;
    for (int i = 0; i < count; ++i) {
        const int c = order[i];
        const Channel& channel = engine.channels[c];
        const PanGains g = panGains(channel);
        gains[0][c] = g.left;
        gains[1][c] = g.right;
        gains[2][c] = g.sendLeft;
        gains[3][c] = g.sendRight;
        if (frames == kBlockFrames && channel.feedForward) {
            updateRamps(engine, c);
            lanesOf[inLanes++] = c;
        } else {
            // Frames past the end of a short block are not mixed; they stay silent.
            _mm256_store_ps(samples[c], _mm256_setzero_ps());
            synthesizeChannelScalar(engine, c, samples[c], frames);
        }
    }
    if (inLanes) {
        FewBlock block;
        takeFewBlock(engine, lanesOf, inLanes, block, false);
        alignas(32) float laneSamples[kFewChannels][kSpanFrames];
        synthesizeFew(engine, lanesOf, inLanes, &block, 1, laneSamples);
        for (int i = 0; i < inLanes; ++i)
            _mm256_store_ps(samples[lanesOf[i]], _mm256_load_ps(laneSamples[i]));
    }
    float sums[4][kBlockFrames];
    mixBlock(samples, gains, order, count, sums);
    reverbBlock(engine, sums, out, frames);
}

} // namespace

QUORVEL_AVX2 uint32_t settledCarriersAvx2(FmEngine& engine, uint32_t active) noexcept
{
    OperatorLanes& rows = engine.lanes;
    const __m256i sustain = _mm256_set1_epi32(kStageSustain);
    const __m256i off = _mm256_set1_epi32(kStageOff);
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    uint32_t done = 0;
    const uint32_t activeLanes = laneBits(engine, active);
    for (int first = 0; first < kChannelCount; first += kLanes) {
        const unsigned lanes = activeLanes >> first & 0xFFu;
        if (!lanes)
            continue;
        __m256i moving = _mm256_setzero_si256();
        for (int k = 0; k < kOperatorCount; ++k) {
            const __m256i stage = loadRow(&rows.envelopeStage[k][first]);
            moving = _mm256_or_si256(
                moving, _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi32(stage, sustain),
                                                            _mm256_cmpeq_epi32(stage, off)),
                                            _mm256_set1_epi32(-1)));
        }
        moving = _mm256_and_si256(moving, laneMask(lanes));
        if (!_mm256_testz_si256(moving, moving))
            continue; // some envelope moves: the lanes step one by one
        __m256 carrier = _mm256_setzero_ps();
        __m256i stages = _mm256_setzero_si256();
        const __m256i column = _mm256_add_epi32(laneIndex, _mm256_set1_epi32(first));
        for (int k = 0; k < kOperatorCount; ++k) {
            const __m256i slot = _mm256_srli_epi32(loadRow(&rows.mixSource[k][first]), 3);
            const __m256i index = _mm256_add_epi32(
                _mm256_mullo_epi32(slot, _mm256_set1_epi32(kChannelCount)), column);
            carrier = _mm256_add_ps(carrier, _mm256_i32gather_ps(&rows.envelope[0][0], index, 4));
            stages = _mm256_add_epi32(stages,
                                      _mm256_i32gather_epi32(&rows.envelopeStage[0][0], index, 4));
        }
        alignas(32) float carrierLevel[kLanes];
        alignas(32) int32_t stageSum[kLanes];
        _mm256_store_ps(carrierLevel, carrier);
        storeRow(stageSum, stages);
        for (unsigned rest = lanes; rest; rest &= rest - 1) {
            const int l = __builtin_ctz(rest);
            const int c = engine.channelOf[first + l];
            Channel& channel = engine.channels[c];
            channel.carrierLevel = carrierLevel[l];
            channel.active = static_cast<uint32_t>(stageSum[l]);
            channel.settled = true;
            done |= 1u << c;
        }
    }
    return done;
}

QUORVEL_AVX2 void renderBlockAvx2(FmEngine& engine, float* out, int frames) noexcept
{
    uint32_t synthesised = 0; // bit c: channel c is synthesised
    int order[kChannelCount]; // their indices in channel order: the order of the mix
    int count = 0;
    for (uint32_t rest = engine.activeChannels; rest; rest &= rest - 1) {
        const int c = __builtin_ctz(rest);
        const Channel& channel = engine.channels[c];
        if (channel.active && !channel.muted) {
            synthesised |= 1u << c;
            order[count++] = c;
        }
    }
    // A few channels cost less one by one, with a block's frames in the lanes, than as mostly
    // idle lanes of a group.
    if (count <= kFewChannels) {
        renderFewChannels(engine, order, count, out, frames);
        return;
    }
    const uint32_t synthesisedLanes = laneBits(engine, synthesised);
    int laneOrder[kChannelCount]; // the columns of `order`
    for (int i = 0; i < count; ++i)
        laneOrder[i] = laneOf(engine, order[i]);
    alignas(32) float gains[4][kChannelCount];
    panGainsAll(engine, synthesisedLanes, gains);

    // Column l is lane l % 8 of group l / 8; a group without a synthesised column is skipped.
    // When some fixed group mixes routings, the lanes are dealt by routing instead, so that groups
    // keep one routing where the routings fill them and the inputs need no gathers.
    constexpr int kMaxGroups = kChannelCount / kLanes;
    LaneSource sources[kMaxGroups];
    int groupCount = 0;
    bool shared = true, feedForward = true, feedback = false;
    for (int first = 0; first < kChannelCount; first += kLanes) {
        const unsigned lanes = synthesisedLanes >> first & 0xFFu;
        if (!lanes)
            continue;
        rampGroup(engine, first, lanes);
        LaneSource& from = sources[groupCount++];
        from.first = first;
        from.lanes = lanes;
        from.lead = __builtin_ctz(lanes);
        for (int l = 0; l < kLanes; ++l)
            from.channel[l] = first + l;
        const Channel& leader = engine.channels[engine.channelOf[first + from.lead]];
        for (unsigned rest = lanes; rest; rest &= rest - 1) {
            const Channel& channel = engine.channels[engine.channelOf[first + __builtin_ctz(rest)]];
            shared = shared && sameRouting(leader, channel);
            feedForward = feedForward && channel.feedForward;
            feedback = feedback || channel.feedback != 0;
        }
    }
    // Feed-forward routings read their inputs through masks on fixed lanes; the others are
    // dealt by routing, where they would otherwise need a gather per input and frame.
    if (!shared && !feedForward)
        shared = sortedLanes(engine, order, count, sources, groupCount);

    LaneGroup groups[kMaxGroups];
    // One group without shared routing sends them all through the gather path.
    for (int i = 0; i < groupCount; ++i)
        loadGroup(groups[i], engine, sources[i], shared);
    if (feedForward) {
        // Without feedback amounts operator 1 adds I(x x 0) = 0 (every signal is finite), so its
        // frames need not wait for each other.
        if (shared)
            feedback ? synthesizeAllFeedForward<true, true>(groups, groupCount, frames)
                     : synthesizeAllFeedForward<true, false>(groups, groupCount, frames);
        else
            feedback ? synthesizeAllFeedForward<false, true>(groups, groupCount, frames)
                     : synthesizeAllFeedForward<false, false>(groups, groupCount, frames);
    } else if (shared) {
        synthesizeAll<true>(groups, groupCount, frames);
    } else {
        synthesizeAll<false>(groups, groupCount, frames);
    }

    // Frames past the end of a short block are not mixed; they stay silent.
    alignas(32) float samples[kChannelCount][kBlockFrames];
    const __m256 played = _mm256_castsi256_ps(
        _mm256_cmpgt_epi32(_mm256_set1_epi32(frames), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    for (int i = 0; i < groupCount; ++i) {
        const LaneSource& from = sources[i];
        storeGroup(groups[i], engine, from);
        // Frame rows of lanes become the channels' rows of frames.
        __m256 rows[kLanes];
        for (int f = 0; f < kBlockFrames; ++f)
            rows[f] = _mm256_load_ps(groups[i].samples[f]);
        transpose8(rows);
        for (unsigned rest = from.lanes; rest; rest &= rest - 1) {
            const int l = __builtin_ctz(rest);
            _mm256_store_ps(samples[from.channel[l]], _mm256_and_ps(rows[l], played));
        }
    }

    float sums[4][kBlockFrames];
    mixBlock(samples, gains, laneOrder, count, sums);
    reverbBlock(engine, sums, out, frames);
}

// ---- Spans --------------------------------------------------------------------------------------

namespace {

constexpr int kSpanGroups = kChannelCount / kLanes;

// What one block of a span synthesises with, per group in lane order, as the block update left it:
// the operators' phases and amplitudes at the start of the block, their steps, and which are
// silent; and the channels' pan gains.
struct alignas(32) SpanBlock {
    uint32_t phase[kSpanGroups][kOperatorCount][kLanes];
    int32_t step[kSpanGroups][kOperatorCount][kLanes];
    float amplitude[kSpanGroups][kOperatorCount][kLanes];
    float amplitudeStep[kSpanGroups][kOperatorCount][kLanes];
    float silent[kSpanGroups][kOperatorCount][kLanes]; // all bits set in a silent lane
    alignas(32) float gains[4][kChannelCount];
    int quiet[kSpanGroups]; // bit k: operator k silent in every lane
    float* out;
};

// Consecutive whole blocks of one set of synthesised channels, all feed-forward on fixed lanes.
// The block update of each ran as it comes (it reads nothing the synthesis writes but the phases
// and amplitudes, which it advances itself as the synthesis will), and the span's frames are then
// synthesised together: the groups load and store once, and an operator runs through all the
// span's frames.
struct Span {
    SpanBlock blocks[kSpanBlocks];
    // At most kFewChannels channels: each with its frames in the lanes instead of the groups.
    bool few = false;
    FewBlock fewBlocks[kSpanBlocks];
    int count = 0;
    uint32_t synthesised = 0;
    uint32_t synthesisedLanes = 0;
    int order[kChannelCount];
    int laneOrder[kChannelCount]; // the columns of `order`
    int channelCount = 0;
    LaneSource sources[kSpanGroups];
    int groupCount = 0;
    bool shared = true;
    bool feedback = false;
};

// Where one input of a feed-forward group reads a span's history: as historyInput, over rows of
// `frames` frames.
template <bool Shared>
QUORVEL_AVX2 inline void spanHistoryInput(float* history, int frames, const int32_t* slotIndex,
                                          HistoryInput& in) noexcept
{
    const int rowFloats = frames * kLanes;
    if constexpr (Shared) {
        in.row = history + slotIndex[0] / kLanes * rowFloats;
    } else {
        const __m256i slots = _mm256_srli_epi32(loadRow(slotIndex), 3);
        in.count = 0;
        for (int slot = 0; slot < kOperatorCount; ++slot) {
            const __m256i lanes = _mm256_cmpeq_epi32(slots, _mm256_set1_epi32(slot));
            if (_mm256_movemask_epi8(lanes) == 0)
                continue;
            in.rows[in.count] = history + slot * rowFloats;
            in.masks[in.count++] = _mm256_castsi256_ps(lanes);
        }
        in.row = in.count ? in.rows[0] : history + kSignalZero * rowFloats;
        in.mask = in.count ? in.masks[0] : _mm256_setzero_ps();
    }
}

// The frames of a span's G groups, operator by operator over every frame of the span, each block
// with its own phases, amplitudes, steps and silent lanes: the arithmetic of synthesizeFeedForward
// for each block in turn. Writes the groups' samples (frame, lane) and leaves their signal slots,
// outputs and crossfades as the last frame does; the phases and amplitudes stay the block update's.
template <bool Shared, bool Feedback, int G>
QUORVEL_AVX2 void synthesizeSpan(LaneGroup* groups, const Span& span,
                                 float (*history)[kSignalCount][kSpanFrames][kLanes],
                                 float (*samples)[kSpanFrames][kLanes]) noexcept
{
    const __m256i mask = _mm256_set1_epi32(0x7FF);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 fadeEnd = _mm256_set1_ps(kFadeEnd);
    const int blocks = span.count;
    const int frames = blocks * kBlockFrames;

    // Operator 1: its modulators are the zero slot; its feedback reads its own previous frame.
    {
        __m256 input[G], feedback[G], own[G];
        __m256i waveBase[G];
        for (int i = 0; i < G; ++i) {
            LaneGroup& g = groups[i];
            for (int f = 0; f < frames; ++f)
                _mm256_store_ps(history[i][kSignalZero][f], _mm256_setzero_ps());
            waveBase[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.waveBase[0]));
            if constexpr (Feedback) {
                input[i] = readInput<Shared>(&g.signals[0][0], g.feedbackSource);
                feedback[i] = _mm256_load_ps(g.feedback);
                if constexpr (Shared)
                    own[i] =
                        _mm256_castsi256_ps(_mm256_set1_epi32(g.feedbackSource[0] == 0 ? -1 : 0));
                else
                    own[i] = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(g.feedbackSource)),
                        lane));
            }
        }
        for (int b = 0; b < blocks; ++b) {
            const SpanBlock& block = span.blocks[b];
            __m256 amplitude[G], amplitudeStep[G], silent[G];
            __m256i phase[G], step[G];
            for (int i = 0; i < G; ++i) {
                amplitude[i] = _mm256_load_ps(block.amplitude[i][0]);
                amplitudeStep[i] = _mm256_load_ps(block.amplitudeStep[i][0]);
                silent[i] = _mm256_load_ps(block.silent[i][0]);
                phase[i] = loadRow(block.phase[i][0]);
                step[i] = loadRow(block.step[i][0]);
            }
            for (int n = 0; n < kBlockFrames; ++n) {
                const int f = b * kBlockFrames + n;
                for (int i = 0; i < G; ++i) {
                    amplitude[i] = _mm256_add_ps(amplitude[i], amplitudeStep[i]);
                    phase[i] = _mm256_add_epi32(phase[i], step[i]);
                    __m256i index = _mm256_srli_epi32(phase[i], 10);
                    if constexpr (Feedback)
                        index = _mm256_add_epi32(
                            index, _mm256_cvtps_epi32(_mm256_mul_ps(input[i], feedback[i])));
                    index = _mm256_add_epi32(_mm256_and_si256(index, mask), waveBase[i]);
                    const __m256 out = _mm256_andnot_ps(
                        silent[i],
                        _mm256_mul_ps(_mm256_i32gather_ps(gWaveTables, index, 4), amplitude[i]));
                    _mm256_store_ps(history[i][0][f], out);
                    if constexpr (Feedback)
                        input[i] = _mm256_and_ps(out, own[i]);
                }
            }
        }
    }

    for (int i = 0; i < G; ++i) {
        LaneGroup& g = groups[i];
        float* rows = &history[i][0][0][0];
        for (int k = 1; k < kOperatorCount; ++k) {
            const __m256i waveBase =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(g.waveBase[k]));
            HistoryInput a, b;
            spanHistoryInput<Shared>(rows, kSpanFrames, g.modulatorA[k], a);
            spanHistoryInput<Shared>(rows, kSpanFrames, g.modulatorB[k], b);
            const bool useA = readsSomething<Shared>(g.modulatorA[k], a);
            const bool useB = readsSomething<Shared>(g.modulatorB[k], b);
            for (int blockIndex = 0; blockIndex < blocks; ++blockIndex) {
                const SpanBlock& block = span.blocks[blockIndex];
                const int first = blockIndex * kBlockFrames;
                if (block.quiet[i] >> k & 1) {
                    // Silent in every lane: nothing to read.
                    for (int n = 0; n < kBlockFrames; ++n)
                        _mm256_store_ps(history[i][k][first + n], _mm256_setzero_ps());
                    continue;
                }
                __m256 amplitude = _mm256_load_ps(block.amplitude[i][k]);
                const __m256 amplitudeStep = _mm256_load_ps(block.amplitudeStep[i][k]);
                const __m256 silent = _mm256_load_ps(block.silent[i][k]);
                __m256i phase = loadRow(block.phase[i][k]);
                const __m256i step = loadRow(block.step[i][k]);
                const auto frameLoop = [&](auto readA, auto readB) QUORVEL_AVX2 {
                    for (int n = 0; n < kBlockFrames; ++n) {
                        const int f = first + n;
                        amplitude = _mm256_add_ps(amplitude, amplitudeStep);
                        phase = _mm256_add_epi32(phase, step);
                        __m256i index = _mm256_srli_epi32(phase, 10);
                        if constexpr (decltype(readB)::value)
                            index = _mm256_add_epi32(index,
                                                     _mm256_cvtps_epi32(readHistory<Shared>(b, f)));
                        if constexpr (decltype(readA)::value)
                            index = _mm256_add_epi32(index,
                                                     _mm256_cvtps_epi32(readHistory<Shared>(a, f)));
                        index = _mm256_add_epi32(_mm256_and_si256(index, mask), waveBase);
                        _mm256_store_ps(
                            history[i][k][f],
                            _mm256_andnot_ps(
                                silent, _mm256_mul_ps(_mm256_i32gather_ps(gWaveTables, index, 4),
                                                      amplitude)));
                    }
                };
                if (useA && useB)
                    frameLoop(std::true_type{}, std::true_type{});
                else if (useA)
                    frameLoop(std::true_type{}, std::false_type{});
                else if (useB)
                    frameLoop(std::false_type{}, std::true_type{});
                else
                    frameLoop(std::false_type{}, std::false_type{});
            }
        }

        HistoryInput mixed[kOperatorCount];
        for (int k = 0; k < kOperatorCount; ++k)
            spanHistoryInput<Shared>(rows, kSpanFrames, g.mixSource[k], mixed[k]);
        __m256 output = _mm256_load_ps(g.output), previousOutput = _mm256_load_ps(g.previousOutput);
        __m256 fadeWeight = _mm256_load_ps(g.fadeWeight), fadeHeld = _mm256_load_ps(g.fadeHeld);
        const __m256 channelVolume = _mm256_load_ps(g.volume);
        const __m256 instrumentVolume = _mm256_load_ps(g.instrumentVolume);
        const __m256 fadeSlope = _mm256_load_ps(g.fadeSlope),
                     fadeDecay = _mm256_load_ps(g.fadeDecay);
        for (int f = 0; f < frames; ++f) {
            __m256 sum =
                _mm256_add_ps(readHistory<Shared>(mixed[0], f), readHistory<Shared>(mixed[1], f));
            for (int k = 2; k < kOperatorCount; ++k)
                sum = _mm256_add_ps(sum, readHistory<Shared>(mixed[k], f));
            const __m256 mix = _mm256_mul_ps(_mm256_mul_ps(sum, channelVolume), instrumentVolume);
            previousOutput = output;
            output = mix;
            const __m256 fading = _mm256_cmp_ps(fadeWeight, fadeEnd, _CMP_GT_OQ);
            const __m256 w = fadeWeight;
            const __m256 blended = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, w), mix),
                                                 _mm256_mul_ps(w, fadeHeld));
            fadeHeld = _mm256_blendv_ps(
                fadeHeld, _mm256_add_ps(fadeHeld, _mm256_mul_ps(fadeSlope, w)), fading);
            fadeWeight = _mm256_blendv_ps(w, _mm256_mul_ps(fadeDecay, w), fading);
            _mm256_store_ps(samples[i][f], _mm256_blendv_ps(mix, blended, fading));
        }
        _mm256_store_ps(g.output, output);
        _mm256_store_ps(g.previousOutput, previousOutput);
        _mm256_store_ps(g.fadeWeight, fadeWeight);
        _mm256_store_ps(g.fadeHeld, fadeHeld);

        // The slots as the frame loop leaves them: the last frame's outputs and its bus.
        const int last = frames - 1;
        for (int k = 0; k < kOperatorCount; ++k)
            _mm256_store_ps(g.signals[k], _mm256_load_ps(history[i][k][last]));
        HistoryInput bused[4];
        for (int k = 0; k < 4; ++k)
            spanHistoryInput<Shared>(rows, kSpanFrames, g.busSource[k], bused[k]);
        const __m256 bus =
            _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(readHistory<Shared>(bused[0], last),
                                                      readHistory<Shared>(bused[1], last)),
                                        readHistory<Shared>(bused[2], last)),
                          readHistory<Shared>(bused[3], last));
        _mm256_store_ps(g.signals[kSignalBus], bus);
    }
}

// Starts a span for the synthesised channels of `order`, when they can make one: more than a few,
// every routing feed-forward, and the fixed groups each of one routing or reading through masks.
bool startSpan(Span& span, const FmEngine& engine, uint32_t synthesised, const int* order,
               int count) noexcept
{
    if (count == 0)
        return false;
    span.count = 0;
    span.synthesised = synthesised;
    span.channelCount = count;
    for (int i = 0; i < count; ++i)
        span.order[i] = order[i];
    span.few = count <= kFewChannels;
    if (span.few) {
        for (int i = 0; i < count; ++i) {
            if (!engine.channels[order[i]].feedForward)
                return false;
        }
        return true;
    }
    span.groupCount = 0;
    span.shared = true;
    span.feedback = false;
    span.synthesisedLanes = laneBits(engine, synthesised);
    for (int i = 0; i < count; ++i)
        span.laneOrder[i] = laneOf(engine, order[i]);
    for (int first = 0; first < kChannelCount; first += kLanes) {
        const unsigned lanes = span.synthesisedLanes >> first & 0xFFu;
        if (!lanes)
            continue;
        LaneSource& from = span.sources[span.groupCount++];
        from.fixed = true;
        from.first = first;
        from.lanes = lanes;
        from.lead = __builtin_ctz(lanes);
        for (int l = 0; l < kLanes; ++l)
            from.channel[l] = first + l;
        const Channel& leader = engine.channels[engine.channelOf[first + from.lead]];
        for (unsigned rest = lanes; rest; rest &= rest - 1) {
            const Channel& channel = engine.channels[engine.channelOf[first + __builtin_ctz(rest)]];
            if (!channel.feedForward)
                return false;
            span.shared = span.shared && sameRouting(leader, channel);
            span.feedback = span.feedback || channel.feedback != 0;
        }
    }
    return true;
}

// The span's next block, after its block update: the ramps of the synthesised lanes, what the
// synthesis reads of them, and the phases and amplitudes advanced over the block in the lanes as
// the synthesis will advance them (in the synthesised lanes only: the others never advance).
QUORVEL_AVX2 void addSpanBlock(Span& span, FmEngine& engine, float* out) noexcept
{
    OperatorLanes& rows = engine.lanes;
    SpanBlock& block = span.blocks[span.count];
    block.out = out;
    if (span.few) {
        for (int i = 0; i < span.channelCount; ++i) {
            const int c = span.order[i];
            const PanGains g = panGains(engine.channels[c]);
            block.gains[0][c] = g.left;
            block.gains[1][c] = g.right;
            block.gains[2][c] = g.sendLeft;
            block.gains[3][c] = g.sendRight;
            updateRamps(engine, c);
        }
        takeFewBlock(engine, span.order, span.channelCount, span.fewBlocks[span.count++], true);
        return;
    }
    ++span.count;
    panGainsAll(engine, span.synthesisedLanes, block.gains);
    const __m256 zero = _mm256_setzero_ps();
    for (int i = 0; i < span.groupCount; ++i) {
        const LaneSource& from = span.sources[i];
        const int first = from.first;
        rampGroup(engine, first, from.lanes);
        const __m256i synthesised = laneMask(from.lanes);
        const __m256 unseen =
            _mm256_castsi256_ps(_mm256_xor_si256(synthesised, _mm256_set1_epi32(-1)));
        int quiet = 0;
        for (int k = 0; k < kOperatorCount; ++k) {
            const __m256i phase = loadRow(&rows.phase[k][first]);
            const __m256i step = loadRow(&rows.step[k][first]);
            const __m256 amplitude = _mm256_load_ps(&rows.amplitude[k][first]);
            const __m256 amplitudeStep = _mm256_load_ps(&rows.amplitudeStep[k][first]);
            storeRow(block.phase[i][k], phase);
            storeRow(block.step[i][k], step);
            _mm256_store_ps(block.amplitude[i][k], amplitude);
            _mm256_store_ps(block.amplitudeStep[i][k], amplitudeStep);
            const __m256 silent =
                _mm256_or_ps(unseen, _mm256_and_ps(_mm256_cmp_ps(amplitude, zero, _CMP_EQ_OQ),
                                                   _mm256_cmp_ps(amplitudeStep, zero, _CMP_EQ_OQ)));
            _mm256_store_ps(block.silent[i][k], silent);
            quiet |= (_mm256_movemask_ps(silent) == 0xFF) << k;
            // Eight frames of the synthesis: eight adds of the step each, in the same order.
            __m256i phaseEnd = phase;
            __m256 amplitudeEnd = amplitude;
            for (int n = 0; n < kBlockFrames; ++n) {
                phaseEnd = _mm256_add_epi32(phaseEnd, step);
                amplitudeEnd = _mm256_add_ps(amplitudeEnd, amplitudeStep);
            }
            storeRow(&rows.phase[k][first], _mm256_blendv_epi8(phase, phaseEnd, synthesised));
            storeRow(&rows.amplitude[k][first],
                     _mm256_blendv_epi8(_mm256_castps_si256(amplitude),
                                        _mm256_castps_si256(amplitudeEnd), synthesised));
        }
        block.quiet[i] = quiet;
    }
}

template <bool Shared, bool Feedback>
QUORVEL_AVX2 void synthesizeSpanGroups(LaneGroup* groups, const Span& span,
                                       float (*history)[kSignalCount][kSpanFrames][kLanes],
                                       float (*samples)[kSpanFrames][kLanes]) noexcept
{
    switch (span.groupCount) {
    case 1:
        synthesizeSpan<Shared, Feedback, 1>(groups, span, history, samples);
        break;
    case 2:
        synthesizeSpan<Shared, Feedback, 2>(groups, span, history, samples);
        break;
    default:
        synthesizeSpan<Shared, Feedback, 3>(groups, span, history, samples);
        break;
    }
}

// Synthesises the span's blocks, mixes each with its own pan gains and runs the reverb over it,
// then empties the span.
QUORVEL_AVX2 void finishSpan(Span& span, FmEngine& engine) noexcept
{
    if (span.count == 0)
        return;
    if (span.few) {
        alignas(32) float laneSamples[kFewChannels][kSpanFrames];
        synthesizeFew(engine, span.order, span.channelCount, span.fewBlocks, span.count,
                      laneSamples);
        for (int b = 0; b < span.count; ++b) {
            alignas(32) float channelSamples[kChannelCount][kBlockFrames];
            for (int i = 0; i < span.channelCount; ++i)
                _mm256_store_ps(channelSamples[span.order[i]],
                                _mm256_load_ps(laneSamples[i] + b * kBlockFrames));
            float sums[4][kBlockFrames];
            mixBlock(channelSamples, span.blocks[b].gains, span.order, span.channelCount, sums);
            reverbBlock(engine, sums, span.blocks[b].out, kBlockFrames);
        }
        span.count = 0;
        return;
    }
    LaneGroup groups[kSpanGroups];
    for (int i = 0; i < span.groupCount; ++i)
        loadGroup(groups[i], engine, span.sources[i], span.shared);
    alignas(32) float history[kSpanGroups][kSignalCount][kSpanFrames][kLanes];
    alignas(32) float samples[kSpanGroups][kSpanFrames][kLanes];
    if (span.shared)
        span.feedback ? synthesizeSpanGroups<true, true>(groups, span, history, samples)
                      : synthesizeSpanGroups<true, false>(groups, span, history, samples);
    else
        span.feedback ? synthesizeSpanGroups<false, true>(groups, span, history, samples)
                      : synthesizeSpanGroups<false, false>(groups, span, history, samples);
    // What the frames changed, in the synthesised lanes: the slots, outputs and crossfades (the
    // phases and amplitudes are the block update's already).
    OperatorLanes& rows = engine.lanes;
    for (int i = 0; i < span.groupCount; ++i) {
        const LaneSource& from = span.sources[i];
        const LaneGroup& g = groups[i];
        const __m256i synthesised = laneMask(from.lanes);
        for (int s = 0; s < kSignalCount; ++s) {
            float* row = &rows.signals[s][from.first];
            storeRow(row, _mm256_blendv_epi8(loadRow(row), loadRow(g.signals[s]), synthesised));
        }
        for (unsigned rest = from.lanes; rest; rest &= rest - 1) {
            const int l = __builtin_ctz(rest);
            Channel& c = engine.channels[engine.channelOf[from.channel[l]]];
            c.output = g.output[l];
            c.previousOutput = g.previousOutput[l];
            c.fadeWeight = g.fadeWeight[l];
            c.fadeHeld = g.fadeHeld[l];
        }
    }
    for (int b = 0; b < span.count; ++b) {
        alignas(32) float channelSamples[kChannelCount][kBlockFrames];
        for (int i = 0; i < span.groupCount; ++i) {
            const LaneSource& from = span.sources[i];
            __m256 frameRows[kLanes];
            for (int n = 0; n < kBlockFrames; ++n)
                frameRows[n] = _mm256_load_ps(samples[i][b * kBlockFrames + n]);
            transpose8(frameRows);
            for (unsigned rest = from.lanes; rest; rest &= rest - 1) {
                const int l = __builtin_ctz(rest);
                _mm256_store_ps(channelSamples[from.channel[l]], frameRows[l]);
            }
        }
        float sums[4][kBlockFrames];
        mixBlock(channelSamples, span.blocks[b].gains, span.laneOrder, span.channelCount, sums);
        reverbBlock(engine, sums, span.blocks[b].out, kBlockFrames);
    }
    span.count = 0;
}

// Whether the sequencer's next step may read or change what a span's synthesis uses: a row starts
// (notes, effects), or a tick is due while some channel runs an effect (which may start a note).
bool sequencerActsNext(const FmEngine& engine) noexcept
{
    if (!engine.playing.load(std::memory_order_relaxed))
        return false;
    if (engine.samplesInRow == 0)
        return true;
    if (engine.tickClock < tickLengthBlocks(engine))
        return false;
    for (const Channel& channel : engine.channels) {
        if (channel.effect)
            return true;
    }
    return false;
}

} // namespace

QUORVEL_AVX2 void renderSpansAvx2(FmEngine& engine, float* out, size_t frames) noexcept
{
    Span span;
    while (frames > 0) {
        if (span.count == kSpanBlocks || (span.count && sequencerActsNext(engine)))
            finishSpan(span, engine);
        updateBlock(engine, settledCarriersAvx2);
        const int n = frames < kBlockFrames ? static_cast<int>(frames) : kBlockFrames;
        uint32_t synthesised = 0;
        int order[kChannelCount];
        int count = 0;
        for (uint32_t rest = engine.activeChannels; rest; rest &= rest - 1) {
            const int c = __builtin_ctz(rest);
            const Channel& channel = engine.channels[c];
            if (channel.active && !channel.muted) {
                synthesised |= 1u << c;
                order[count++] = c;
            }
        }
        // A block joins the span when it synthesises the same channels; a whole block of other
        // channels starts a new span where it can, and the rest go block by block.
        if (span.count && (n != kBlockFrames || synthesised != span.synthesised))
            finishSpan(span, engine);
        if (n == kBlockFrames &&
            (span.count || startSpan(span, engine, synthesised, order, count))) {
            addSpanBlock(span, engine, out);
        } else {
            renderBlockAvx2(engine, out, n);
        }
        releaseWaitingNotes(engine);
        out += 2 * n;
        frames -= static_cast<size_t>(n);
    }
    finishSpan(span, engine);
}

} // namespace quorvel

#endif
