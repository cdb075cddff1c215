#include "engine/fm_engine.h"

#include "engine/conversions.h"
#include "engine/tables.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quorvel {

namespace {

// Lengths of the eight reverb delay lines for a room at a sample rate. The base lengths are
// samples at 48000 Hz; comb lines 1 and 3 scale by 1.6 x size, the others by 1.5 x size.
struct ReverbLayout {
    uint32_t comb[4];
    uint32_t allpass[2]; // lines 1 and 2, lines 3 and 4
    uint32_t total;
};

uint32_t lineLength(float base, float scale, float rateScale)
{
    // A room of size 0 would give empty lines; positions advance modulo the length, so every
    // line keeps at least one element (a one-sample line is a plain feedback of the last input).
    return static_cast<uint32_t>(std::max(1, roundToInt(base * scale * rateScale)));
}

ReverbLayout reverbLayout(int32_t sampleRate, float size)
{
    const float s = static_cast<float>(sampleRate) / 48000.0f;
    const float a = 1.6f * size;
    const float b = 1.5f * size;
    ReverbLayout layout;
    layout.comb[0] = lineLength(4096, a, s);
    layout.comb[1] = lineLength(2485, b, s);
    layout.comb[2] = lineLength(3801, a, s);
    layout.comb[3] = lineLength(2333, b, s);
    layout.allpass[0] = lineLength(2508, b, s);
    layout.allpass[1] = lineLength(1170, b, s);
    layout.total = layout.comb[0] + layout.comb[1] + layout.comb[2] + layout.comb[3] +
                   2 * layout.allpass[0] + 2 * layout.allpass[1];
    return layout;
}

} // namespace

std::unique_ptr<FmEngine> createEngine()
{
    std::unique_ptr<FmEngine> engine(new (std::nothrow) FmEngine);
    if (!engine)
        return nullptr;
    buildTables();
    resetChannels(*engine);
    try {
        engine->renderScratch.assign(kRenderScratchFloats, 0.0f);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!setSampleRate(*engine, 44100))
        return nullptr;
    return engine;
}

int setSampleRate(FmEngine& engine, int32_t rate)
{
    if (rate < kMinSampleRate || rate > kMaxSampleRate)
        return 0;
    // The buffer is made before taking the lock, so the audio thread never waits for the allocator.
    std::vector<float> buffer;
    try {
        buffer.assign(reverbLayout(rate, kMaxRoomSize).total, 0.0f);
    } catch (const std::bad_alloc&) {
        return 0;
    }

    EngineLock hold(engine.lock);
    engine.sampleRate = rate;
    engine.rateRatio = 48000.0f / static_cast<float>(rate);
    engine.panSmoothing = 20.0f / engine.rateRatio;
    // Note 69 is A 440 Hz times 32840 / 32768; a cycle spans 2^21 phase units, so the factor
    // 2^((n - 9) / 12) x 2 counts the octaves above note 9 in those units.
    for (int n = 0; n < 128; ++n)
        engine.noteIncrement[n] =
            static_cast<float>(std::exp2((n - 9) / 12.0) * 440.0 * 2.0 * 32840.0 / rate);
    for (Channel& channel : engine.channels)
        channel.instrumentLoaded = false;
    engine.reverbBuffer.swap(buffer);
    setRoomSizeLocked(engine, engine.roomSize);
    return 1;
}

int setRoomSize(FmEngine& engine, float size)
{
    EngineLock hold(engine.lock);
    return setRoomSizeLocked(engine, size);
}

int setRoomSizeLocked(FmEngine& engine, float size)
{
    if (!(size >= 0.0f))
        size = 0.0f;
    size = std::min(size, kMaxRoomSize);
    const ReverbLayout layout = reverbLayout(engine.sampleRate, size);
    if (layout.total > engine.reverbBuffer.size())
        return 0; // only before the first setSampleRate: the buffer fits the largest room

    engine.combLength[0] = layout.comb[0];
    engine.combLength[1] = layout.comb[1];
    engine.combLength[2] = layout.comb[2];
    engine.combLength[3] = layout.comb[3];
    engine.combStart[0] = layout.comb[0] + layout.comb[1];
    engine.combStart[1] = engine.combStart[0] + layout.comb[2];
    engine.allpassLength[0] = layout.allpass[0];
    engine.allpassLength[1] = layout.allpass[1];
    engine.allpassStart[0] = engine.combStart[1] + layout.comb[3];
    engine.allpassStart[1] = engine.allpassStart[0] + layout.allpass[0];
    engine.allpassStart[2] = engine.allpassStart[1] + layout.allpass[0];
    engine.allpassStart[3] = engine.allpassStart[2] + layout.allpass[1];
    engine.reverbBufferLength = layout.total;
    std::fill_n(engine.reverbBuffer.begin(), layout.total, 0.0f);
    std::fill(std::begin(engine.combPosition), std::end(engine.combPosition), 0u);
    std::fill(std::begin(engine.allpassPosition), std::end(engine.allpassPosition), 0u);
    engine.allocatedRoomSize = size;
    return 1;
}

void resetChannels(FmEngine& engine)
{
    for (Channel& channel : engine.channels) {
        channel.note = 255;
        channel.instrumentIndex = 255;
        channel.volume = volumeCurve[99];
        channel.initialPan = 127;
        channel.initialVolume = 99;
        channel.initialReverb = 0;
        channel.reverbSend = 0;
        channel.pan = 127.0f;
        channel.panTarget = 127.0f;
        channel.noteVolume = 99;
    }
    engine.globalVolume = 60;
    engine.songTempo = 120;
    engine.rowsPerBeat = 4;
    engine.reverbFeedback = 0.875f;
    engine.songReverbFeedback = 0.875f;
    engine.roomSize = 0.55f;
    engine.masterGain = 2 * volumeCurve[60];
    engine.loopLimit = -1;
    engine.rowStateValid = 0;
}

} // namespace quorvel
