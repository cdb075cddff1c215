// The control update of a block: every active channel's LFO, its operators' envelope steps and
// carrier sum, then the pitch envelopes.
#include "engine/render_kernels.h"
#include "engine/tables.h"

namespace quorvel {

namespace {

// One block of an operator's envelope (operator k of the channel in lane column c). A loop restart
// (counter pushed to 99999999 after the decay) runs through the delay stage again, but the counter
// is far beyond any delay or hold, so it goes straight to the attack from the sustain level.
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

} // namespace

// Control values of the active channels for the next block (their pan aside): LFO, then every
// operator's envelope in order, with the carrier sum reading each mixed operator as it stands when
// its slot comes (already stepped this block when it comes earlier in the order), then the pitch
// envelopes, eight channels at a time. Most operators of a playing song hold their sustain (or
// are off), which costs one test. The ramps (amplitude ramp, phase step) read nothing the
// envelopes of later operators change, so they follow as a second pass: updateRamps, done by the
// block renderer for the channels it synthesises. `settle`, when given, does the carrier sums of
// the channels whose envelopes all hold, lane-wise (the same sums in the same order), and returns
// them. Returns the channels that were active (bit c).
uint32_t updateControls(FmEngine& engine, SettleCarriers settle) noexcept
{
    OperatorLanes& lanes = engine.lanes;
    uint32_t active = 0, held = 0;
    for (uint32_t rest = engine.activeChannels; rest; rest &= rest - 1) {
        const int c = __builtin_ctz(rest);
        Channel& channel = engine.channels[c];
        if (!channel.active)
            continue;
        active |= 1u << c;
        held |= static_cast<uint32_t>(channel.settled) << c;
        const uint32_t n = channel.lfoDelayCounter++;
        if (n >= channel.lfoDelay) {
            channel.lfoPhase += channel.lfoIncrement;
            channel.lfoAmount = (1 - channel.lfoAmount) * channel.lfoAttack + channel.lfoAmount;
            const uint32_t index = (channel.lfoPhase >> 10) & (channel.lfoMask >> 10) & 0x7FF;
            channel.lfoValue =
                waveTable(static_cast<int>(channel.lfoTable))[index] * channel.lfoAmount;
        }
    }
    engine.activeChannels = active;
    // The vector path skips the settled channels; the scalar reference works out every sum, which
    // proves the skip exact.
    const uint32_t unsettled = settle ? active & ~held : active;
    // For a few channels the lane-wise sums cost more than channel by channel. Two bits cleared
    // leave some when three or more are set (a bit count without the library call it compiles to
    // on the baseline target).
    const uint32_t lowTwoCleared =
        unsettled & (unsettled - 1) & ((unsettled & (unsettled - 1)) - 1);
    const uint32_t summed = settle && lowTwoCleared ? settle(engine, unsettled) : 0;
    for (uint32_t rest = unsettled & ~summed; rest; rest &= rest - 1) {
        const int c = __builtin_ctz(rest);
        Channel& channel = engine.channels[c];
        const int lane = engine.lanesInChannelOrder ? c : laneOf(engine, c);
        // The rows of the bus and zero slots hold no envelope: a mixed zero slot adds +0.
        float carrierLevel = 0;
        int32_t stages = 0;
        bool stepped = false;
        for (int k = 0; k < kOperatorCount; ++k) {
            ChannelOperator& op = channel.operators[k];
            carrierLevel += lanes.envelope[op.mixSource][lane];
            stages += lanes.envelopeStage[op.mixSource][lane];
            const int32_t stage = lanes.envelopeStage[k][lane];
            if (stage != kStageSustain && stage != kStageOff) {
                stepEnvelope(lanes, channel, op, k, lane);
                stepped = true;
            }
        }
        channel.carrierLevel = carrierLevel;
        channel.active = static_cast<uint32_t>(stages);
        // Nothing stepped: the sums read every envelope as it will stay.
        channel.settled = !stepped;
    }

    // The pitch envelopes move after their envelopes' steps (the delay stage's end sets them).
    const uint32_t activeLanes = laneBits(engine, active);
    for (int first = 0; first < kChannelCount; first += kVectorLanes) {
        const unsigned group = activeLanes >> first & 0xFu;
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

} // namespace quorvel
