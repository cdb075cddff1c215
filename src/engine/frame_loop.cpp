// The scalar block renderer: channel by channel, frame by frame, the reference every other block
// renderer matches to the bit.
#include "engine/conversions.h"
#include "engine/ramps.h"
#include "engine/render_kernels.h"
#include "engine/tables.h"

namespace quorvel {

namespace {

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

// Works out the ramps for the block of the channel in lane column c (as updateRamps) and loads
// its column. Returns the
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

void synthesizeChannelScalar(FmEngine& engine, int c, float* samples, int frames) noexcept
{
    Channel& channel = engine.channels[c];
    ChannelColumn column;
    const unsigned silent = loadColumn(column, engine.lanes, channel, laneOf(engine, c));
    if (silent) {
        for (int f = 0; f < frames; ++f)
            samples[f] = synthesizeFrame<true>(column, channel, silent);
    } else {
        for (int f = 0; f < frames; ++f)
            samples[f] = synthesizeFrame<false>(column, channel, 0);
    }
    storeColumn(column, engine.lanes, laneOf(engine, c));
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
        const unsigned silent = loadColumn(column, engine.lanes, channel, laneOf(engine, c));
        if (silent) {
            for (int f = 0; f < frames; ++f)
                addToMix(frameSums[f], gains, synthesizeFrame<true>(column, channel, silent));
        } else {
            for (int f = 0; f < frames; ++f)
                addToMix(frameSums[f], gains, synthesizeFrame<false>(column, channel, 0));
        }
        storeColumn(column, engine.lanes, laneOf(engine, c));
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

} // namespace quorvel
