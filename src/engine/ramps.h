// The second pass of a block's control update: an operator's amplitude ramp and phase step, which
// the block renderers work out for the channels they synthesise.
#pragma once

#include "engine/channel.h"
#include "engine/conversions.h"

namespace quorvel {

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

} // namespace quorvel
