// The render call: the sequencer, the pan smoothing and the control update of every block, then
// the block renderer the CPU allows; and the choice of that renderer.
#include "engine/render.h"

#include "engine/render_kernels.h"
#include "engine/sequencer.h"
#include "engine/voice.h"

#include <algorithm>

namespace quorvel {

uint32_t updateBlock(FmEngine& engine, SettleCarriers settle) noexcept
{
    if (engine.playing.load(std::memory_order_relaxed))
        sequencerStep(engine);
    // The pan divisions, in a loop of their own, need not wait for each other.
    const float smoothing = engine.panSmoothing;
    for (uint32_t rest = engine.activeChannels; rest; rest &= rest - 1) {
        Channel& channel = engine.channels[__builtin_ctz(rest)];
        if (channel.active)
            channel.pan = ((smoothing - 1) * channel.pan + channel.panTarget) / smoothing;
    }
    const uint32_t updated = updateControls(engine, settle);
    for (uint32_t rest = updated; rest; rest &= rest - 1) {
        const int c = __builtin_ctz(rest);
        const Channel& channel = engine.channels[c];
        // Still updated when silent now or muted: only the synthesised ones are left to the
        // block renderer.
        if (!channel.active || channel.muted)
            updateRamps(engine, c);
    }
    return updated;
}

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
#if defined(__x86_64__)
    if (block == renderBlockAvx2) {
        renderSpansAvx2(engine, out, frames);
        return;
    }
#endif
    while (frames > 0) {
        updateBlock(engine, nullptr);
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

} // namespace quorvel
