// Rendering: the per-block control update of the channels, the per-frame synthesis, the mix and
// the reverb, and the conversion of rendered samples to sample formats.
//
// Sections: channel block update (LFO, envelopes, pitch envelope, gains); the scalar frame loop;
// the reverb; render and its dispatch; sample formats.
#include "engine/render.h"

#include "engine/conversions.h"
#include "engine/render_kernels.h"
#include "engine/sequencer.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorvel {

namespace {

// ---- Channel block update -----------------------------------------------------------------------

// One block of an operator's envelope (operator k of channel c). A loop restart (counter pushed to
// 99999999 after the decay) runs through the delay stage again, but the counter is far beyond any
// delay or hold, so it goes straight to the attack from the sustain level.
inline void stepEnvelope(OperatorLanes& lanes, const Channel& channel, ChannelOperator& op, int k,
                         int c) noexcept
{
    int32_t& stage = lanes.envelopeStage[k][c];
    float& envelope = lanes.envelope[k][c];
    switch (stage) {
    case kStageDelay: {
        const uint32_t n = op.stageCounter++;
        if (n < op.delay)
            return;
        lanes.pitchFactor[k][c] = op.pitchStartFactor;
        lanes.pitchRate[k][c] = op.pitchStartRate;
        lanes.pitchTarget[k][c] = 1;
        if (channel.resetPhase || envelope < 0.1f)
            lanes.phase[k][c] = op.startPhase;
        if (op.stageCounter >= kLoopRestartCounter)
            envelope = op.sustainLevel;
        else if (channel.resetEnvelope)
            envelope = op.initialLevel;
        stage = kStageAttack;
        [[fallthrough]];
    }
    case kStageAttack:
        // The attack aims above full level so that it reaches 1.0 in finite time.
        envelope += (1.4f - envelope) * op.attackRate;
        if (envelope >= 1.0f) {
            envelope = 1.0f;
            stage = op.hold > 0 ? kStageHold : kStageDecay;
        }
        return;
    case kStageHold: {
        const uint32_t n = op.stageCounter++;
        if (static_cast<float>(n) >= op.hold)
            stage = kStageDecay;
        return;
    }
    case kStageDecay:
        envelope -= (envelope - op.sustainLevel) * op.decayRate;
        if (envelope - op.sustainLevel < 0.001f) {
            envelope = op.sustainLevel;
            if (op.sustainLevel >= 0.001f || op.envelopeLoop) {
                op.stageCounter = kLoopRestartCounter;
                stage = op.envelopeLoop ? kStageDelay : kStageSustain;
            } else {
                lanes.amplitude[k][c] = 0;
                envelope = 0;
                stage = kStageOff;
            }
        }
        return;
    case kStageRelease:
        envelope *= op.releaseFactor;
        if (op.releaseFactor <= 1.0f) {
            if (envelope < 0.001f) {
                lanes.amplitude[k][c] = 0;
                envelope = 0;
                stage = kStageOff;
            }
        } else if (envelope >= 1.0f) {
            envelope = 1.0f; // a negative release rises to full level and stays there
            stage = kStageSustain;
        }
        return;
    default: // off, sustain
        return;
    }
}

// Four floats or ints of neighbouring channels: GCC's vector types, which compile to the vector
// instructions every target of this kind has (the arithmetic is per element, so the results are
// the scalar ones to the bit).
using FloatLanes = float __attribute__((vector_size(16)));
using IntLanes = int32_t __attribute__((vector_size(16)));
constexpr int kVectorLanes = 4;

inline FloatLanes loadLanes(const float* p) noexcept
{
    FloatLanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// Control values of the active channels for the next block (their pan aside): LFO, then every
// operator's envelope in order, with the carrier sum reading each mixed operator as it stands when
// its slot comes (already stepped this block when it comes earlier in the order), then the pitch
// envelopes, eight channels at a time. Most operators of a playing song hold their sustain (or
// are off), which costs one test. The ramps (amplitude ramp, phase step) read nothing the
// envelopes of later operators change, so they follow as a second pass: updateRamps, done by the
// block renderer for the channels it synthesises. `settle`, when given, does the carrier sums of
// the channels whose envelopes all hold, lane-wise (the same sums in the same order), and returns
// them. Returns the channels that were active (bit c).
using SettleCarriers = uint32_t (*)(FmEngine& engine, uint32_t active) noexcept;

uint32_t updateControls(FmEngine& engine, SettleCarriers settle) noexcept
{
    OperatorLanes& lanes = engine.lanes;
    uint32_t active = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& channel = engine.channels[c];
        if (!channel.active)
            continue;
        active |= 1u << c;
        const uint32_t n = channel.lfoDelayCounter++;
        if (n >= channel.lfoDelay) {
            channel.lfoPhase += channel.lfoIncrement;
            channel.lfoAmount = (1 - channel.lfoAmount) * channel.lfoAttack + channel.lfoAmount;
            const uint32_t index = (channel.lfoPhase >> 10) & (channel.lfoMask >> 10) & 0x7FF;
            channel.lfoValue =
                waveTable(static_cast<int>(channel.lfoTable))[index] * channel.lfoAmount;
        }
    }
    // For a few channels the lane-wise sums cost more than channel by channel.
    const uint32_t settled = settle && std::popcount(active) > 2 ? settle(engine, active) : 0;
    for (uint32_t rest = active & ~settled; rest; rest &= rest - 1) {
        const int c = __builtin_ctz(rest);
        Channel& channel = engine.channels[c];
        // The rows of the bus and zero slots hold no envelope: a mixed zero slot adds +0.
        float carrierLevel = 0;
        int32_t stages = 0;
        for (int k = 0; k < kOperatorCount; ++k) {
            ChannelOperator& op = channel.operators[k];
            carrierLevel += lanes.envelope[op.mixSource][c];
            stages += lanes.envelopeStage[op.mixSource][c];
            const int32_t stage = lanes.envelopeStage[k][c];
            if (stage != kStageSustain && stage != kStageOff)
                stepEnvelope(lanes, channel, op, k, c);
        }
        channel.carrierLevel = carrierLevel;
        channel.active = static_cast<uint32_t>(stages);
    }

    // The pitch envelopes move after their envelopes' steps (the delay stage's end sets them).
    for (int first = 0; first < kChannelCount; first += kVectorLanes) {
        const unsigned group = active >> first & 0xFu;
        if (!group)
            continue;
        IntLanes moving;
        for (int l = 0; l < kVectorLanes; ++l)
            moving[l] = group >> l & 1 ? -1 : 0;
        for (int k = 0; k < kOperatorCount; ++k) {
            float* row = &lanes.pitchFactor[k][first];
            const FloatLanes factor = loadLanes(row);
            const FloatLanes target = loadLanes(&lanes.pitchTarget[k][first]);
            const FloatLanes rate = loadLanes(&lanes.pitchRate[k][first]);
            const FloatLanes moved = factor - (factor - target) * rate;
            const FloatLanes next = moving ? moved : factor;
            __builtin_memcpy(row, &next, sizeof next);
        }
    }
    return active;
}

} // namespace

void classifyRouting(Channel& channel) noexcept
{
    const auto bits = [](uint8_t slot) { return static_cast<uint64_t>(slot ^ kSignalZero); };
    uint64_t sources = 0, buses = 0;
    bool feedForward = channel.feedbackSource == 0 || channel.feedbackSource == kSignalZero;
    for (int k = 0; k < kOperatorCount; ++k) {
        const ChannelOperator& op = channel.operators[k];
        sources |= (bits(op.modulatorA) | bits(op.modulatorB) << 3 | bits(op.mixSource) << 6)
                   << (9 * k);
        if (k < 4)
            buses |= bits(op.busSource) << (3 * k);
        const bool earlierA = op.modulatorA < k || op.modulatorA == kSignalZero;
        const bool earlierB = op.modulatorB < k || op.modulatorB == kSignalZero;
        feedForward = feedForward && earlierA && earlierB;
    }
    static_assert(kOperatorCount * 9 <= 64 && kSignalCount == 8);
    channel.routingKey[0] = sources;
    channel.routingKey[1] = buses | bits(channel.feedbackSource) << 12;
    channel.feedForward = feedForward;
}

namespace {

// Operator k's amplitude ramp and phase step of channel c for the block, written to the lanes.
inline void rampOperator(OperatorLanes& lanes, int k, int c, float lfo, float bend) noexcept
{
    lanes.amplitudeStep[k][c] =
        ((1 - lanes.lfoAm[k][c] * lfo) * lanes.envelope[k][c] * lanes.level[k][c] -
         lanes.amplitude[k][c]) *
        0.125f;
    lanes.step[k][c] = roundToInt(lanes.increment[k][c] * lanes.pitchFactor[k][c] * bend *
                                  (lanes.lfoFm[k][c] * lfo + 1));
}

} // namespace

void updateRamps(FmEngine& engine, int c) noexcept
{
    const Channel& channel = engine.channels[c];
    for (int k = 0; k < kOperatorCount; ++k)
        rampOperator(engine.lanes, k, c, channel.lfoValue, channel.pitchBend);
}

namespace {

// ---- Scalar frame loop --------------------------------------------------------------------------

// One channel's column of the operator lanes, held in locals while its frames run: the column is
// strided in the lanes, and locals need not be reread after every store.
struct ChannelColumn {
    uint32_t phase[kOperatorCount];
    uint32_t step[kOperatorCount];
    float amplitude[kOperatorCount];
    float amplitudeStep[kOperatorCount];
    const float* wave[kOperatorCount];
    float signals[kSignalCount];
};

// Works out channel c's ramps for the block (as updateRamps) and loads its column. Returns the
// silent operators (bit k): no amplitude and no ramp, as unused and ended operators are. Such an
// operator stays at zero amplitude for the whole block.
inline unsigned loadColumn(ChannelColumn& column, OperatorLanes& lanes, const Channel& channel,
                           int c) noexcept
{
    unsigned silent = 0;
    for (int k = 0; k < kOperatorCount; ++k) {
        rampOperator(lanes, k, c, channel.lfoValue, channel.pitchBend);
        silent |=
            static_cast<unsigned>(lanes.amplitude[k][c] == 0 && lanes.amplitudeStep[k][c] == 0)
            << k;
        column.phase[k] = lanes.phase[k][c];
        column.step[k] = static_cast<uint32_t>(lanes.step[k][c]);
        column.amplitude[k] = lanes.amplitude[k][c];
        column.amplitudeStep[k] = lanes.amplitudeStep[k][c];
        column.wave[k] = gWaveTables + lanes.waveBase[k][c];
    }
    for (int s = 0; s < kSignalCount; ++s)
        column.signals[s] = lanes.signals[s][c];
    return silent;
}

inline void storeColumn(const ChannelColumn& column, OperatorLanes& lanes, int c) noexcept
{
    for (int k = 0; k < kOperatorCount; ++k) {
        lanes.phase[k][c] = column.phase[k];
        lanes.amplitude[k][c] = column.amplitude[k];
    }
    for (int s = 0; s < kSignalCount; ++s)
        lanes.signals[s][c] = column.signals[s];
}

// One frame of one channel: the six operators in order, the bus, the mix and the crossfade.
// Returns the channel's sample before pan. With AnySilent false no operator is silent and the loop
// tests nothing.
template <bool AnySilent>
inline float synthesizeFrame(ChannelColumn& column, Channel& channel, unsigned silent) noexcept
{
    float* signal = column.signals;
    const uint32_t feedback =
        static_cast<uint32_t>(roundToInt(signal[channel.feedbackSource] * channel.feedback));
    for (int k = 0; k < kOperatorCount; ++k) {
        const ChannelOperator& op = channel.operators[k];
        column.amplitude[k] += column.amplitudeStep[k];
        column.phase[k] += column.step[k];
        // A silent operator gives +0 without reading its table or inputs: wave x 0 would only
        // differ in the sign of the zero, which no sum that reaches the output keeps.
        if (AnySilent && (silent >> k & 1)) {
            signal[k] = 0;
            continue;
        }
        // Integer adds wrap; only the low 11 bits of the index matter.
        uint32_t index = (column.phase[k] >> 10) +
                         static_cast<uint32_t>(roundToInt(signal[op.modulatorA])) +
                         static_cast<uint32_t>(roundToInt(signal[op.modulatorB]));
        if (k == 0)
            index += feedback;
        signal[k] = column.wave[k][index & 0x7FF] * column.amplitude[k];
    }
    const ChannelOperator* ops = channel.operators;
    signal[kSignalBus] = signal[ops[0].busSource] + signal[ops[1].busSource] +
                         signal[ops[2].busSource] + signal[ops[3].busSource];
    const float sum = signal[ops[0].mixSource] + signal[ops[1].mixSource] +
                      signal[ops[2].mixSource] + signal[ops[3].mixSource] +
                      signal[ops[4].mixSource] + signal[ops[5].mixSource];
    const float mix = sum * channel.volume * channel.instrumentVolume;
    channel.previousOutput = channel.output;
    channel.output = mix;
    if (channel.fadeWeight > kFadeEnd) {
        const float w = channel.fadeWeight;
        const float s = (1 - w) * mix + w * channel.fadeHeld;
        channel.fadeHeld += channel.fadeSlope * w;
        channel.fadeWeight = channel.fadeDecay * w;
        return s;
    }
    return mix;
}

} // namespace

// ---- Reverb -------------------------------------------------------------------------------------

// Four averaging comb filters (two per side, crossed feeds) into two pairs of all-pass stages,
// frame by frame from the block's sums. The positions and lengths live in locals for the block:
// kept in the engine record, they would have to be read again after every store into the lines.
void reverbBlock(FmEngine& engine, const float (*sums)[kBlockFrames], float* out,
                 int frames) noexcept
{
    float* b = engine.reverbBuffer.data();
    float* c1 = b;
    float* c2 = b + engine.combLength[0];
    float* c3 = b + engine.combStart[0];
    float* c4 = b + engine.combStart[1];
    float* ap1 = b + engine.allpassStart[0];
    float* ap2 = b + engine.allpassStart[1];
    float* ap3 = b + engine.allpassStart[2];
    float* ap4 = b + engine.allpassStart[3];
    const uint32_t l1 = engine.combLength[0], l2 = engine.combLength[1];
    const uint32_t l3 = engine.combLength[2], l4 = engine.combLength[3];
    const uint32_t la = engine.allpassLength[0], lb = engine.allpassLength[1];
    uint32_t p1 = engine.combPosition[0], p2 = engine.combPosition[1];
    uint32_t p3 = engine.combPosition[2], p4 = engine.combPosition[3];
    uint32_t q1 = engine.allpassPosition[0], q2 = engine.allpassPosition[1];
    uint32_t q3 = engine.allpassPosition[2], q4 = engine.allpassPosition[3];
    const float f = std::min(engine.reverbFeedback, kMaxReverbFeedback);
    const float gain = engine.masterGain;
    float t1 = engine.reverbTap[0], t2 = engine.reverbTap[1];

    for (int n = 0; n < frames; ++n) {
        const float dryLeft = sums[0][n], dryRight = sums[1][n];
        const float wetLeft = sums[2][n], wetRight = sums[3][n];
        const uint32_t a1 = p1 + 1 < l1 ? p1 + 1 : 0;
        const uint32_t a2 = p2 + 1 < l2 ? p2 + 1 : 0;
        const uint32_t a3 = p3 + 1 < l3 ? p3 + 1 : 0;
        const uint32_t a4 = p4 + 1 < l4 ? p4 + 1 : 0;

        t1 = (c2[a2] + c1[a1]) * 0.5f;
        c1[a1] = (c1[p1] + c1[a1]) * 0.5f * f + wetRight;
        c2[a2] = (c2[p2] + c2[a2]) * 0.5f * f + wetLeft;
        t2 = (c4[a4] + c3[a3]) * 0.5f;
        c3[a3] = (c3[p3] + c3[a3]) * 0.5f * f + wetLeft;
        c4[a4] = (c4[p4] + c4[a4]) * 0.5f * f + wetRight;
        p1 = a1;
        p2 = a2;
        p3 = a3;
        p4 = a4;

        const float x1 = t1 * 0.5f + ap1[q1];
        const float y1 = x1 * 0.5f;
        ap1[q1] = t1 - y1;
        const float x2 = t2 * 0.5f + ap2[q2];
        const float y2 = x2 * 0.5f;
        ap2[q2] = t2 - y2;
        const float z = ap3[q3] + y1;
        ap3[q3] = x1 - z * 0.5f;
        const float u = y2 + ap4[q4];
        ap4[q4] = x2 - u * 0.5f;
        q1 = q1 + 1 < la ? q1 + 1 : 0;
        q2 = q2 + 1 < la ? q2 + 1 : 0;
        q3 = q3 + 1 < lb ? q3 + 1 : 0;
        q4 = q4 + 1 < lb ? q4 + 1 : 0;

        out[2 * n] = (z + dryLeft) * gain;
        out[2 * n + 1] = (u + dryRight) * gain;
    }

    engine.combPosition[0] = p1;
    engine.combPosition[1] = p2;
    engine.combPosition[2] = p3;
    engine.combPosition[3] = p4;
    engine.allpassPosition[0] = q1;
    engine.allpassPosition[1] = q2;
    engine.allpassPosition[2] = q3;
    engine.allpassPosition[3] = q4;
    engine.reverbTap[0] = t1;
    engine.reverbTap[1] = t2;
}

// Pan gains of a channel for the block: cos and sin of pi p / 512 read from the sine table.
PanGains panGains(const Channel& channel) noexcept
{
    const int p = std::clamp(roundToInt(channel.pan), 0, 255);
    const float* sine = waveTable(0);
    PanGains g;
    g.left = sine[2 * p + 512];
    g.right = sine[2 * p];
    g.sendLeft = channel.reverbSend * g.left;
    g.sendRight = channel.reverbSend * g.right;
    return g;
}

void renderBlockScalar(FmEngine& engine, float* out, int frames) noexcept
{
    // Channel by channel, each one's ramps and frames in a row while its state is at hand; every
    // frame's sums still take the channels in order.
    MixSums frameSums[kBlockFrames];
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& channel = engine.channels[c];
        if (!channel.active || channel.muted)
            continue;
        const PanGains gains = panGains(channel);
        ChannelColumn column;
        const unsigned silent = loadColumn(column, engine.lanes, channel, c);
        if (silent) {
            for (int f = 0; f < frames; ++f)
                addToMix(frameSums[f], gains, synthesizeFrame<true>(column, channel, silent));
        } else {
            for (int f = 0; f < frames; ++f)
                addToMix(frameSums[f], gains, synthesizeFrame<false>(column, channel, 0));
        }
        storeColumn(column, engine.lanes, c);
    }
    float sums[4][kBlockFrames];
    for (int f = 0; f < frames; ++f) {
        sums[0][f] = frameSums[f].dryLeft;
        sums[1][f] = frameSums[f].dryRight;
        sums[2][f] = frameSums[f].wetLeft;
        sums[3][f] = frameSums[f].wetRight;
    }
    reverbBlock(engine, sums, out, frames);
}

// ---- render -------------------------------------------------------------------------------------

void renderWith(FmEngine& engine, float* out, size_t count, BlockRenderer block) noexcept
{
    if (engine.reverbBufferLength == 0 || engine.reverbBuffer.size() < engine.reverbBufferLength) {
        // A record that never went through setSampleRate (a staging song) has no delay lines.
        std::fill_n(out, count, 0.0f);
        return;
    }
    size_t frames = count / 2;
    if (count & 1)
        out[count - 1] = 0; // a stereo stream has no half frame: the odd float stays silent
    while (frames > 0) {
        if (engine.playing.load(std::memory_order_relaxed))
            sequencerStep(engine);
        // The pan divisions, in a loop of their own, need not wait for each other.
        const float smoothing = engine.panSmoothing;
        for (Channel& channel : engine.channels) {
            if (channel.active)
                channel.pan = ((smoothing - 1) * channel.pan + channel.panTarget) / smoothing;
        }
#if defined(__x86_64__)
        const SettleCarriers settle = block == renderBlockScalar ? nullptr : settledCarriersAvx2;
#else
        const SettleCarriers settle = nullptr;
#endif
        const uint32_t updated = updateControls(engine, settle);
        for (int c = 0; c < kChannelCount; ++c) {
            const Channel& channel = engine.channels[c];
            // Still updated when silent now or muted: only the synthesised ones are left to the
            // block renderer.
            if ((updated >> c & 1) && (!channel.active || channel.muted))
                updateRamps(engine, c);
        }
        const int n = frames < kBlockFrames ? static_cast<int>(frames) : kBlockFrames;
        block(engine, out, n);
        releaseWaitingNotes(engine);
        out += 2 * n;
        frames -= static_cast<size_t>(n);
    }
}

BlockRenderer blockRendererFor(RenderPath path) noexcept
{
#if defined(__x86_64__)
    if (path == RenderPath::kAvx2)
        return renderBlockAvx2;
#endif
    (void)path;
    return renderBlockScalar;
}

bool renderPathAvailable(RenderPath path) noexcept
{
    switch (path) {
    case RenderPath::kScalar:
        return true;
    case RenderPath::kAvx2:
#if defined(__x86_64__)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

RenderPath activeRenderPath() noexcept
{
    // Chosen once: the CPU does not change while the program runs.
    static const RenderPath path =
        renderPathAvailable(RenderPath::kAvx2) ? RenderPath::kAvx2 : RenderPath::kScalar;
    return path;
}

BlockRenderer selectedBlockRenderer() noexcept
{
    return blockRendererFor(activeRenderPath());
}

void renderUsing(FmEngine& engine, float* out, size_t count, RenderPath path) noexcept
{
    renderWith(engine, out, count,
               renderPathAvailable(path) ? blockRendererFor(path) : renderBlockScalar);
}

void render(FmEngine& engine, float* out, size_t count) noexcept
{
    renderWith(engine, out, count, selectedBlockRenderer());
}

// ---- Sample formats -----------------------------------------------------------------------------

int sampleBytes(int format)
{
    const int code = format & 63;
    if (code > kFormatFloat)
        return 0;
    if ((format & kFormatContainer32) || code >= kFormat32)
        return 4;
    return code + 1;
}

namespace {

// Clamps with NaN going to the low bound, before the rounding conversion.
inline float clampSample(float x, float lo, float hi) noexcept
{
    return x >= lo ? (x <= hi ? x : hi) : lo;
}

inline void store32(uint8_t* out, uint32_t v) noexcept
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

void convertSample(float x, int format, uint8_t* out) noexcept
{
    const bool container = (format & kFormatContainer32) != 0;
    switch (format & 63) {
    case kFormat8:
        if (container) {
            const int32_t v = roundToInt(clampSample(x / 256, -128.0f, 127.0f));
            store32(out, static_cast<uint32_t>(v));
        } else {
            out[0] = static_cast<uint8_t>(roundToInt(clampSample(x / 256 + 128, 0.0f, 255.0f)));
        }
        return;
    case kFormat16: {
        const int32_t v = roundToInt(clampSample(x, -32768.0f, 32767.0f));
        if (container) {
            store32(out, static_cast<uint32_t>(v));
        } else {
            out[0] = static_cast<uint8_t>(v);
            out[1] = static_cast<uint8_t>(v >> 8);
        }
        return;
    }
    case kFormat24: {
        const int32_t v = roundToInt(clampSample(x * 256, -8388608.0f, 8388607.0f));
        if (container) {
            store32(out, static_cast<uint32_t>(v));
        } else {
            out[0] = static_cast<uint8_t>(v);
            out[1] = static_cast<uint8_t>(v >> 8);
            out[2] = static_cast<uint8_t>(v >> 16);
        }
        return;
    }
    case kFormat32: {
        const double wide = static_cast<double>(x) * 65536.0;
        const double clamped =
            wide >= -2147483648.0 ? (wide <= 2147483647.0 ? wide : 2147483647.0) : -2147483648.0;
        store32(out, static_cast<uint32_t>(static_cast<int32_t>(roundToInt64(clamped))));
        return;
    }
    case kFormatFloat: {
        const float v = clampSample(x / 32768, -1.0f, 1.0f);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        store32(out, bits);
        return;
    }
    default:
        return;
    }
}

namespace {

template <int Format> void convertAll(const float* in, size_t count, uint8_t* out) noexcept
{
    constexpr int bytes =
        (Format & kFormatContainer32) || (Format & 63) >= kFormat32 ? 4 : (Format & 63) + 1;
    for (size_t i = 0; i < count; ++i)
        convertSample(in[i], Format, out + i * bytes);
}

using Converter = void (*)(const float*, size_t, uint8_t*) noexcept;

Converter converterFor(int format) noexcept
{
    switch (format & (63 | kFormatContainer32)) {
    case kFormat8:
        return convertAll<kFormat8>;
    case kFormat16:
        return convertAll<kFormat16>;
    case kFormat24:
        return convertAll<kFormat24>;
    case kFormat32:
        return convertAll<kFormat32>;
    case kFormatFloat:
        return convertAll<kFormatFloat>;
    case kFormat8 | kFormatContainer32:
        return convertAll<kFormat8 | kFormatContainer32>;
    case kFormat16 | kFormatContainer32:
        return convertAll<kFormat16 | kFormatContainer32>;
    case kFormat24 | kFormatContainer32:
        return convertAll<kFormat24 | kFormatContainer32>;
    case kFormat32 | kFormatContainer32:
        return convertAll<kFormat32>;
    case kFormatFloat | kFormatContainer32:
        return convertAll<kFormatFloat>;
    default:
        return nullptr;
    }
}

} // namespace

int renderConverted(FmEngine& engine, void* buffer, size_t count, int format)
{
    const Converter convert = converterFor(format);
    if (!convert || engine.renderScratch.size() < kRenderScratchFloats)
        return 0;
    const int bytes = sampleBytes(format);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    float* scratch = engine.renderScratch.data();
    // Chunks are whole blocks, so a long request renders exactly what one render call would.
    while (count > 0) {
        const size_t n = std::min(count, kRenderScratchFloats);
        render(engine, scratch, n);
        convert(scratch, n, out);
        out += n * static_cast<size_t>(bytes);
        count -= n;
    }
    return 1;
}

} // namespace quorvel
