// The vector block renderer: eight channels at once with AVX2, the same arithmetic as the scalar
// reference in the same order for every channel, so both give the same samples to the bit.
//
// The synthesised channels of a block are taken in groups of eight lanes. A group's operator state
// is transposed into lane-wise arrays, its eight frames are synthesised with the operators in
// order, and the state is written back. A channel's signal slots live in a slot-major array
// (slot x 8 + lane): when every lane of the group has the same routing, an input is one vector
// load of a slot row; otherwise each lane's input is gathered. Either way the frame loop never
// branches on the routing. The cross-channel sums then run in channel order, vectorised over the
// frames of the block, and the reverb runs frame by frame as in the scalar path.
//
// Only this file is compiled for AVX2 (through target attributes, so no AVX2 code leaks into
// inline functions shared with the rest of the program); render picks it only when the CPU has it.
#if defined(__x86_64__)

#include "engine/render_kernels.h"
#include "engine/tables.h"

#include <immintrin.h>

#include <cstring>

#define QUORVEL_AVX2 __attribute__((target("avx2")))

namespace quorvel {

namespace {

constexpr int kLanes = 8;

// One group's state in lane order. Lanes past the group's size are idle: zero amplitude, zero
// step, every input the zero slot; their results are never written back or mixed.
struct alignas(32) LaneGroup {
    uint32_t phase[kOperatorCount][kLanes];
    int32_t step[kOperatorCount][kLanes];
    float amplitude[kOperatorCount][kLanes];
    float amplitudeStep[kOperatorCount][kLanes];
    int32_t waveBase[kOperatorCount][kLanes];     // offset of the operator's table in gWaveTables
    int32_t modulatorA[kOperatorCount][kLanes];   // slot x 8 + lane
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
    float signals[kSignalCount][kLanes];          // slot-major
    float samples[kBlockFrames][kLanes];          // the channel sample of each frame
};

// True when every lane reads the same slots: then an input is one row of the signal array.
bool sameRouting(const LaneGroup& g, int lanes) noexcept
{
    for (int l = 1; l < lanes; ++l) {
        if (g.feedbackSource[l] - l != g.feedbackSource[0])
            return false;
        for (int k = 0; k < kOperatorCount; ++k) {
            if (g.modulatorA[k][l] - l != g.modulatorA[k][0] || g.modulatorB[k][l] - l != g.modulatorB[k][0]
                || g.mixSource[k][l] - l != g.mixSource[k][0])
                return false;
        }
        for (int k = 0; k < 4; ++k) {
            if (g.busSource[k][l] - l != g.busSource[k][0])
                return false;
        }
    }
    return true;
}

void loadGroup(LaneGroup& g, Channel* const* channels, int lanes) noexcept
{
    for (int l = 0; l < lanes; ++l) {
        const Channel& c = *channels[l];
        for (int k = 0; k < kOperatorCount; ++k) {
            const ChannelOperator& op = c.operators[k];
            g.phase[k][l] = op.phase;
            g.step[k][l] = op.step;
            g.amplitude[k][l] = op.amplitude;
            g.amplitudeStep[k][l] = op.amplitudeStep;
            g.waveBase[k][l] = static_cast<int32_t>(op.wave - gWaveTables);
            g.modulatorA[k][l] = op.modulatorA * kLanes + l;
            g.modulatorB[k][l] = op.modulatorB * kLanes + l;
            g.mixSource[k][l] = op.mixSource * kLanes + l;
        }
        for (int k = 0; k < 4; ++k)
            g.busSource[k][l] = c.operators[k].busSource * kLanes + l;
        g.feedbackSource[l] = c.feedbackSource * kLanes + l;
        g.feedback[l] = c.feedback;
        g.volume[l] = c.volume;
        g.instrumentVolume[l] = c.instrumentVolume;
        g.output[l] = c.output;
        g.previousOutput[l] = c.previousOutput;
        g.fadeWeight[l] = c.fadeWeight;
        g.fadeHeld[l] = c.fadeHeld;
        g.fadeSlope[l] = c.fadeSlope;
        g.fadeDecay[l] = c.fadeDecay;
        for (int s = 0; s < kSignalZero; ++s)
            g.signals[s][l] = c.signals[s];
        g.signals[kSignalZero][l] = 0;
    }
    // Idle lanes: silent operators that read only their own zero slot.
    for (int l = lanes; l < kLanes; ++l) {
        const int zero = kSignalZero * kLanes + l;
        for (int k = 0; k < kOperatorCount; ++k) {
            g.phase[k][l] = 0;
            g.step[k][l] = 0;
            g.amplitude[k][l] = 0;
            g.amplitudeStep[k][l] = 0;
            g.waveBase[k][l] = 0;
            g.modulatorA[k][l] = g.modulatorB[k][l] = g.mixSource[k][l] = zero;
        }
        for (int k = 0; k < 4; ++k)
            g.busSource[k][l] = zero;
        g.feedbackSource[l] = zero;
        g.feedback[l] = g.volume[l] = g.instrumentVolume[l] = 0;
        g.output[l] = g.previousOutput[l] = 0;
        g.fadeWeight[l] = g.fadeHeld[l] = g.fadeSlope[l] = g.fadeDecay[l] = 0;
        for (int s = 0; s < kSignalCount; ++s)
            g.signals[s][l] = 0;
    }
}

void storeGroup(const LaneGroup& g, Channel* const* channels, int lanes) noexcept
{
    for (int l = 0; l < lanes; ++l) {
        Channel& c = *channels[l];
        for (int k = 0; k < kOperatorCount; ++k) {
            c.operators[k].phase = g.phase[k][l];
            c.operators[k].amplitude = g.amplitude[k][l];
        }
        c.output = g.output[l];
        c.previousOutput = g.previousOutput[l];
        c.fadeWeight = g.fadeWeight[l];
        c.fadeHeld = g.fadeHeld[l];
        for (int s = 0; s < kSignalZero; ++s)
            c.signals[s] = g.signals[s][l];
    }
}

// Reads one input of every lane: a slot row when the routing is shared, a gather otherwise.
template <bool Shared>
QUORVEL_AVX2 inline __m256 readInput(const float* signals, const int32_t* index) noexcept
{
    if constexpr (Shared)
        return _mm256_load_ps(signals + index[0]);  // lane 0's index is the row start
    else
        return _mm256_i32gather_ps(signals, _mm256_load_si256(reinterpret_cast<const __m256i*>(index)), 4);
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

    __m256i phase[G][kOperatorCount], step[G][kOperatorCount], waveBase[G][kOperatorCount];
    __m256 amplitude[G][kOperatorCount], amplitudeStep[G][kOperatorCount];
    __m256 output[G], previousOutput[G], fadeWeight[G], fadeHeld[G];
    for (int i = 0; i < G; ++i) {
        const LaneGroup& g = groups[i];
        for (int k = 0; k < kOperatorCount; ++k) {
            phase[i][k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.phase[k]));
            step[i][k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.step[k]));
            waveBase[i][k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.waveBase[k]));
            amplitude[i][k] = _mm256_load_ps(g.amplitude[k]);
            amplitudeStep[i][k] = _mm256_load_ps(g.amplitudeStep[k]);
        }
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
        for (int k = 0; k < kOperatorCount; ++k) {
            for (int i = 0; i < G; ++i) {
                LaneGroup& g = groups[i];
                float* signals = &g.signals[0][0];
                amplitude[i][k] = _mm256_add_ps(amplitude[i][k], amplitudeStep[i][k]);
                phase[i][k] = _mm256_add_epi32(phase[i][k], step[i][k]);
                // Integer adds wrap; the independent terms go first, the modulator last.
                __m256i index = _mm256_add_epi32(
                    _mm256_srli_epi32(phase[i][k], 10),
                    _mm256_cvtps_epi32(readInput<Shared>(signals, g.modulatorB[k])));
                if (k == 0)
                    index = _mm256_add_epi32(index, feedback[i]);
                index = _mm256_add_epi32(index,
                                         _mm256_cvtps_epi32(readInput<Shared>(signals, g.modulatorA[k])));
                index = _mm256_add_epi32(_mm256_and_si256(index, mask), waveBase[i][k]);
                const __m256 wave = _mm256_i32gather_ps(gWaveTables, index, 4);
                _mm256_store_ps(signals + k * kLanes, _mm256_mul_ps(wave, amplitude[i][k]));
            }
        }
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

            // The crossfade of a smooth transition, in the lanes whose weight is still above the end.
            const __m256 fading = _mm256_cmp_ps(fadeWeight[i], fadeEnd, _CMP_GT_OQ);
            const __m256 w = fadeWeight[i];
            const __m256 blended = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, w), mix),
                                                 _mm256_mul_ps(w, fadeHeld[i]));
            const __m256 held = _mm256_add_ps(fadeHeld[i], _mm256_mul_ps(_mm256_load_ps(g.fadeSlope), w));
            fadeHeld[i] = _mm256_blendv_ps(fadeHeld[i], held, fading);
            fadeWeight[i] = _mm256_blendv_ps(w, _mm256_mul_ps(_mm256_load_ps(g.fadeDecay), w), fading);
            _mm256_store_ps(g.samples[f], _mm256_blendv_ps(mix, blended, fading));
        }
    }

    for (int i = 0; i < G; ++i) {
        LaneGroup& g = groups[i];
        for (int k = 0; k < kOperatorCount; ++k) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(g.phase[k]), phase[i][k]);
            _mm256_store_ps(g.amplitude[k], amplitude[i][k]);
        }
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
    case 1: synthesizeGroups<Shared, 1>(groups, frames); break;
    case 2: synthesizeGroups<Shared, 2>(groups, frames); break;
    default: synthesizeGroups<Shared, 3>(groups, frames); break;
    }
}

// The four frame sums of the block over the synthesised channels, in channel order; lane f of each
// vector is frame f.
QUORVEL_AVX2 void mixBlock(const float (*samples)[kBlockFrames], const PanGains* gains,
                           const int* order, int count, float (*sums)[kBlockFrames]) noexcept
{
    __m256 dryLeft = _mm256_setzero_ps(), dryRight = _mm256_setzero_ps();
    __m256 wetLeft = _mm256_setzero_ps(), wetRight = _mm256_setzero_ps();
    for (int i = 0; i < count; ++i) {
        const int c = order[i];
        const __m256 s = _mm256_load_ps(samples[c]);
        const PanGains& g = gains[c];
        dryLeft = _mm256_add_ps(dryLeft, _mm256_mul_ps(_mm256_set1_ps(g.left), s));
        dryRight = _mm256_add_ps(dryRight, _mm256_mul_ps(_mm256_set1_ps(g.right), s));
        wetLeft = _mm256_add_ps(wetLeft, _mm256_mul_ps(_mm256_set1_ps(g.sendLeft), s));
        wetRight = _mm256_add_ps(wetRight, _mm256_mul_ps(_mm256_set1_ps(g.sendRight), s));
    }
    _mm256_storeu_ps(sums[0], dryLeft);
    _mm256_storeu_ps(sums[1], dryRight);
    _mm256_storeu_ps(sums[2], wetLeft);
    _mm256_storeu_ps(sums[3], wetRight);
}

} // namespace

QUORVEL_AVX2 void renderBlockAvx2(FmEngine& engine, float* out, int frames) noexcept
{
    PanGains gains[kChannelCount];
    Channel* synthesised[kChannelCount];
    int order[kChannelCount];
    int count = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& channel = engine.channels[c];
        gains[c] = panGains(channel);
        if (channel.active && !channel.muted) {
            synthesised[count] = &channel;
            order[count++] = c;
        }
    }

    alignas(32) float samples[kChannelCount][kBlockFrames];
    constexpr int kMaxGroups = (kChannelCount + kLanes - 1) / kLanes;
    LaneGroup groups[kMaxGroups];
    const int groupCount = (count + kLanes - 1) / kLanes;
    bool shared = true;
    for (int i = 0; i < groupCount; ++i) {
        const int first = i * kLanes;
        const int lanes = count - first < kLanes ? count - first : kLanes;
        loadGroup(groups[i], synthesised + first, lanes);
        shared = shared && sameRouting(groups[i], lanes);
    }
    if (groupCount > 0) {
        if (shared)
            synthesizeAll<true>(groups, groupCount, frames);
        else
            synthesizeAll<false>(groups, groupCount, frames);
    }
    for (int i = 0; i < groupCount; ++i) {
        const int first = i * kLanes;
        const int lanes = count - first < kLanes ? count - first : kLanes;
        storeGroup(groups[i], synthesised + first, lanes);
        // Frames past the end of a short block are not mixed; they stay silent.
        for (int l = 0; l < lanes; ++l) {
            for (int f = 0; f < kBlockFrames; ++f)
                samples[order[first + l]][f] = f < frames ? groups[i].samples[f][l] : 0.0f;
        }
    }

    float sums[4][kBlockFrames];
    mixBlock(samples, gains, order, count, sums);
    for (int f = 0; f < frames; ++f) {
        const MixSums frameSums{sums[0][f], sums[1][f], sums[2][f], sums[3][f]};
        reverbFrame(engine, frameSums, out + 2 * f);
    }
}

} // namespace quorvel

#endif
