// The block's ramps of one channel and its pan gains.
#include "engine/ramps.h"

#include "engine/render_kernels.h"
#include "engine/tables.h"

#include <algorithm>

namespace quorvel {

void updateRamps(FmEngine& engine, int c) noexcept
{
    const Channel& channel = engine.channels[c];
    for (int k = 0; k < kOperatorCount; ++k)
        rampOperator(engine.lanes, k, laneOf(engine, c), channel.lfoValue, channel.pitchBend);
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

} // namespace quorvel
