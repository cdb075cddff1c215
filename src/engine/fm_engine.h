// The one engine record: the song, the 24 playback channels, the reverb, the play position and the
// sample-rate dependent tables, with its creation and sample-rate set-up.
//
// Threads and the engine lock. The audio callback (or the export worker) holds `lock` for each
// whole `render` call. Code on any other thread holds it around every engine call that touches
// channels, the play position or song memory: live notes and previews, the transport, position
// changes, instrument byte edits. The structural operations (pattern and instrument arrays, sample
// rate, room size from the interface, new song, song adoption) take the lock themselves and must
// be called without it. A single cell write goes through `setCell`, which needs no lock. The
// position fields `row`, `pattern` and `playing` are atomics, so the editors may read them to
// follow playback without the lock.
#pragma once

#include "engine/channel.h"
#include "engine/instrument.h"
#include "engine/pattern.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

// Lane columns in channel order: column c for channel c.
constexpr std::array<uint8_t, kChannelCount> channelOrder() noexcept
{
    std::array<uint8_t, kChannelCount> order{};
    for (int c = 0; c < kChannelCount; ++c)
        order[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
    return order;
}

using LaneBitTable = std::array<std::array<uint32_t, 256>, kChannelCount / 8>;

constexpr LaneBitTable laneBitTable(const uint8_t* laneOf) noexcept
{
    LaneBitTable table{};
    for (size_t b = 0; b < table.size(); ++b) {
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t lanes = 0;
            for (size_t i = 0; i < 8; ++i) {
                if (v >> i & 1)
                    lanes |= 1u << laneOf[b * 8 + i];
            }
            table[b][v] = lanes;
        }
    }
    return table;
}

struct FmEngine {
    // Song
    char title[64] = {};
    char author[64] = {};
    char comments[256] = {};
    float masterGain = 0;
    uint8_t globalVolume = 60;
    std::vector<Instrument> instruments; // at least instrumentCount records
    uint8_t instrumentCount = 0;
    int8_t transpose = 0;
    int8_t loopLimit = -1; // -1 unlimited; else stop once loopCount exceeds it
    uint8_t loopCount = 0;
    uint32_t rowStateValid = 0;

    // Reverb: eight delay lines in one buffer (comb 1..4, all-pass 1..4). The buffer is sized at
    // setSampleRate for the largest room, so a room change during playback only re-slices it.
    uint32_t combPosition[4] = {};
    std::vector<float> reverbBuffer;
    uint32_t reverbBufferLength = 0; // floats in use
    // Some channel started a note since the last block: the renderer then looks for live
    // releases waiting for that block (releaseWaitingNotes), and otherwise skips the look.
    bool notesUnheard = false;
    uint32_t allpassPosition[4] = {};
    uint32_t allpassLength[2] = {};
    uint32_t combLength[4] = {};
    uint32_t combStart[2] = {}; // starts of comb lines 3 and 4
    uint32_t allpassStart[4] = {};
    float allocatedRoomSize = 0;
    float roomSize = 0.55f;
    float reverbFeedback = 0.875f;
    float songReverbFeedback = 0.875f;

    // Play position
    uint8_t tempo = 120;
    uint8_t songTempo = 120;
    std::atomic<uint32_t> row{0};
    std::atomic<uint32_t> pattern{0};
    std::atomic<uint32_t> playing{0};

    // Patterns: patternCount patterns of patternRows[p] rows x 24 cells, row-major.
    std::vector<std::vector<RowState>> rowStates;
    std::vector<std::vector<PatternCell>> patternData;
    uint32_t patternCount = 0;
    std::vector<uint32_t> patternRows;

    uint32_t samplesInRow = 0; // counted in steps of 8
    // How far the previous row's last block ran past that row's length, in samples (0..8): rows
    // change on block boundaries only, so the current row started this much late, and ends that
    // much earlier for the song to keep its tempo.
    double rowOverrun = 0;
    float tickClock = 0; // in blocks of 8 samples
    float reverbTap[2] = {};
    uint8_t rowsPerBeat = 4;
    float rateRatio = 1; // 48000 / sampleRate
    int32_t sampleRate = 0;
    float noteIncrement[128] = {};
    Channel channels[kChannelCount];
    // Bit c is set whenever channel c is active, and maybe for a while after: a note sets it, the
    // block update clears it once the channel has ended. The per-block loops run over these
    // channels only, so a few voices do not pay for 24.
    uint32_t activeChannels = 0;
    OperatorLanes lanes; // the channels' operators, lane-wise
    // Channel c keeps its operators in column laneOf[c] of the lanes, and column l holds channel
    // channelOf[l]. A note starting in a group of eight columns where nothing else sounds trades
    // columns with an idle channel of a sounding group (packLane), so the sounding channels fill
    // few groups; only the order of the columns changes, never a value.
    std::array<uint8_t, kChannelCount> laneOf = channelOrder();
    std::array<uint8_t, kChannelCount> channelOf = channelOrder();
    bool lanesInChannelOrder = true; // laneOf[c] == c for every channel
    // laneBitsOfByte[b][v]: the columns (bit l) of the channels 8b + i for the bits i of v, so a
    // set of channels converts to its columns with three reads.
    LaneBitTable laneBitsOfByte = laneBitTable(channelOrder().data());
    float panSmoothing = 20;     // sampleRate / 2400
    int32_t pendingRow = -1;     // requested by effect C
    int32_t pendingPattern = -1; // requested by effect B

    std::mutex lock;
    std::vector<float> renderScratch; // renderConverted's float buffer, made once by createEngine
};

// The column of channel c in the operator lanes.
inline int laneOf(const FmEngine& engine, int c) noexcept
{
    return engine.laneOf[c];
}

// The columns (bit l) of the channels of `channels` (bit c).
inline uint32_t laneBits(const FmEngine& engine, uint32_t channels) noexcept
{
    static_assert(kChannelCount == 24);
    if (engine.lanesInChannelOrder)
        return channels;
    return engine.laneBitsOfByte[0][channels & 0xFFu] |
           engine.laneBitsOfByte[1][channels >> 8 & 0xFFu] |
           engine.laneBitsOfByte[2][channels >> 16 & 0xFFu];
}

// The comb lines average two neighbouring samples, which passes a constant unchanged: at a
// feedback of 1.0 (room reverberation 40, effect S 40) any offset in the wet signal adds up
// without end and the output runs into clipping within a minute. The reverb uses at most this
// feedback; the song keeps the value it stores.
inline constexpr float kMaxReverbFeedback = 0.99f;
// The largest room a song can store (byte 255 / 160); effect S stays at or below 1.0.
inline constexpr float kMaxRoomSize = 255.0f / 160.0f;
// renderConverted renders in chunks of this many floats: a whole number of 8-frame blocks, so the
// chunks give the same samples as one long render.
inline constexpr size_t kRenderScratchFloats = 4096;
// Sample rates setSampleRate accepts.
inline constexpr int32_t kMinSampleRate = 1000;
inline constexpr int32_t kMaxSampleRate = 384000;

using EngineLock = std::scoped_lock<std::mutex>;

// Builds the global tables (once), resets the channels and sets 44100 Hz. Null when memory fails.
std::unique_ptr<FmEngine> createEngine();

// Sets the rate and every rate-dependent value; sizes the reverb for the largest room. Returns 0
// (and changes nothing) when the rate is outside kMinSampleRate..kMaxSampleRate or the reverb
// buffer cannot be allocated. Takes the lock.
int setSampleRate(FmEngine& engine, int32_t rate);

// Re-slices the reverb buffer into delay lines for a room size (clamped to 0..kMaxRoomSize) and
// clears them. Never allocates: the buffer was sized by setSampleRate. Every line keeps at least
// one element. Returns 1. `setRoomSize` takes the lock; `setRoomSizeLocked` is for callers that
// hold it (effect S inside render, the row state at playback start).
int setRoomSize(FmEngine& engine, float size);
int setRoomSizeLocked(FmEngine& engine, float size);

// Song-level channel settings, tempo, volume and reverb back to their defaults.
void resetChannels(FmEngine& engine);

} // namespace quorvel
