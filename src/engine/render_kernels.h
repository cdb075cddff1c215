// Internal to the renderer: the pieces every block renderer shares (pan gains, the cross-channel
// sums, the reverb) and the block renderers themselves, scalar and vectorised.
#pragma once

#include "engine/fm_engine.h"

namespace quorvel {

inline constexpr int kBlockFrames = 8;
// Below this weight the crossfade of a smooth transition is over.
inline constexpr float kFadeEnd = 0.00001f;

// Gains of one channel for one block: pan left and right, and the reverb send folded into each.
struct PanGains {
    float left = 0;
    float right = 0;
    float sendLeft = 0;  // reverbSend x left
    float sendRight = 0; // reverbSend x right
};

// The four sums of one frame over the channels. They are added in channel order: that order is
// part of the result, and every block renderer keeps it.
struct MixSums {
    float dryLeft = 0;
    float dryRight = 0;
    float wetLeft = 0;
    float wetRight = 0;
};

inline void addToMix(MixSums& sums, const PanGains& g, float s) noexcept
{
    sums.dryLeft += g.left * s;
    sums.dryRight += g.right * s;
    sums.wetLeft += g.sendLeft * s;
    sums.wetRight += g.sendRight * s;
}

PanGains panGains(const Channel& channel) noexcept;
// The reverb over `frames` frames from the block's sums (dry left, dry right, wet left, wet right;
// element n is frame n); writes 2 x frames floats, left and right, with the master gain.
void reverbBlock(FmEngine& engine, const float (*sums)[kBlockFrames], float* out,
                 int frames) noexcept;

// Works out routingKey and feedForward from a channel's routing slots. A routing is feed-forward
// when every modulator comes earlier in the order (never the operator itself, a later one or the
// bus) and only operator 1 feeds back, on itself: an operator's frames then depend on nothing but
// earlier operators' frames of the same block.
void classifyRouting(Channel& channel) noexcept;

// The second pass of channel c's block update: every operator's amplitude ramp and phase step
// from the envelopes, pitch envelopes and the LFO value the first pass left.
void updateRamps(FmEngine& engine, int c) noexcept;

// Synthesises `frames` (1..8) frames of every active, unmuted channel with the control values of
// the current block, mixes them and runs the reverb, writing 2 x frames floats. It first finishes
// those channels' block update with their ramps (updateRamps, or the same arithmetic lane-wise).
using BlockRenderer = void (*)(FmEngine& engine, float* out, int frames) noexcept;

void renderBlockScalar(FmEngine& engine, float* out, int frames) noexcept;
// The scalar frame loop of one active channel: its ramps, then `frames` samples before pan.
void synthesizeChannelScalar(FmEngine& engine, int c, float* samples, int frames) noexcept;
#if defined(__x86_64__)
void renderBlockAvx2(FmEngine& engine, float* out, int frames) noexcept;
// The carrier and stage sums of the block update (carrierLevel, active) for the channels of
// `active` in groups of eight whose active envelopes all hold their sustain or are off: nothing
// steps there, so the sums read every slot as it stands, eight channels at a time in the order
// of the operators. Returns the channels done; the rest step one by one.
uint32_t settledCarriersAvx2(FmEngine& engine, uint32_t active) noexcept;
#endif

// The first pass of the block's control update (LFO, envelopes, carrier sums, pitch envelopes) of
// the active channels. `settle`, when given, does the carrier sums of the channels whose envelopes
// all hold, lane-wise, and returns them. Returns the channels that were active (bit c).
using SettleCarriers = uint32_t (*)(FmEngine& engine, uint32_t active) noexcept;
uint32_t updateControls(FmEngine& engine, SettleCarriers settle) noexcept;

// The block's update before synthesis: the sequencer while playing, the pan smoothing, the control
// update (updateControls with `settle`) and the ramps of the channels that are updated but not
// synthesised. Returns the channels that were active.
uint32_t updateBlock(FmEngine& engine, SettleCarriers settle) noexcept;
#if defined(__x86_64__)
// `frames` frames through the vector path: consecutive blocks that change nothing the synthesis
// reads but the ramps and pan are synthesised as one span (see render_avx2.cpp); the others block
// by block with renderBlockAvx2.
void renderSpansAvx2(FmEngine& engine, float* out, size_t frames) noexcept;
#endif

// render with a given block renderer (the public render picks one for the CPU).
void renderWith(FmEngine& engine, float* out, size_t count, BlockRenderer block) noexcept;
BlockRenderer selectedBlockRenderer() noexcept;

} // namespace quorvel
