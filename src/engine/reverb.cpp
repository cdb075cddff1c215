// The reverb of the mix.
#include "engine/render_kernels.h"

#include <algorithm>

namespace quorvel {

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

    // The comb element each frame averages with is the one the frame before wrote: it stays in a
    // local, so the chain from frame to frame does not go through memory.
    float v1 = c1[p1], v2 = c2[p2], v3 = c3[p3], v4 = c4[p4];
    for (int n = 0; n < frames; ++n) {
        const float dryLeft = sums[0][n], dryRight = sums[1][n];
        const float wetLeft = sums[2][n], wetRight = sums[3][n];
        const uint32_t a1 = p1 + 1 < l1 ? p1 + 1 : 0;
        const uint32_t a2 = p2 + 1 < l2 ? p2 + 1 : 0;
        const uint32_t a3 = p3 + 1 < l3 ? p3 + 1 : 0;
        const uint32_t a4 = p4 + 1 < l4 ? p4 + 1 : 0;

        const float o1 = c1[a1], o2 = c2[a2], o3 = c3[a3], o4 = c4[a4];
        t1 = (o2 + o1) * 0.5f;
        v1 = (v1 + o1) * 0.5f * f + wetRight;
        v2 = (v2 + o2) * 0.5f * f + wetLeft;
        c1[a1] = v1;
        c2[a2] = v2;
        t2 = (o4 + o3) * 0.5f;
        v3 = (v3 + o3) * 0.5f * f + wetLeft;
        v4 = (v4 + o4) * 0.5f * f + wetRight;
        c3[a3] = v3;
        c4[a4] = v4;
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

} // namespace quorvel
