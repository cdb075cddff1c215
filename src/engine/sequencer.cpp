// Sections: row and tick lengths; the sequencer step (row processing, row advance, ticks); row
// states; transport.
#include "engine/sequencer.h"

#include "engine/effects.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <algorithm>
#include <atomic>

namespace quorvel {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

bool rowStatesValid(FmEngine& engine)
{
    return std::atomic_ref<uint32_t>(engine.rowStateValid).load(kRelaxed) != 0;
}

} // namespace

// ---- Row and tick lengths -----------------------------------------------------------------------

// Both lengths are computed in double precision, the one precision used for timing everywhere, so
// every build advances rows and ticks on the same blocks (at 48000 Hz, 120 BPM and 4 rows per beat
// a tick is exactly 30 blocks). Tempo and rows per beat of 0 count as 1.
double rowLengthSamples(const FmEngine& engine)
{
    const int tempo = std::max<int>(engine.tempo, 1);
    const int rowsPerBeat = std::max<int>(engine.rowsPerBeat, 1);
    return 60.0 * engine.sampleRate / (rowsPerBeat * tempo);
}

// A row has 25 ticks: a tick lasts 1/200 of the row's samples, counted in blocks of 8.
double tickLengthBlocks(const FmEngine& engine)
{
    return rowLengthSamples(engine) * 0.005;
}

// ---- Sequencer step -----------------------------------------------------------------------------

namespace {

// The cells of the current row, channel by channel: note column first, then the effect's row part.
void processRow(FmEngine& engine, uint32_t pattern, uint32_t row) noexcept
{
    const PatternCell* cells =
        engine.patternData[pattern].data() + static_cast<size_t>(row) * kChannelCount;
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& channel = engine.channels[c];
        const PatternCell cell = loadCell(cells[c]);
        channel.effect = 0;
        if (cell.note == kNoteOff) {
            if (cell.effect != 'D')
                releaseNote(engine, c);
        } else if (cell.note == kEmpty) {
            // A volume without a note changes the sounding note's level without restarting it.
            if (cell.volume < 100 && channel.instrument) {
                channel.noteVolume = cell.volume;
                const uint8_t note = channel.note < 128
                                         ? channel.note
                                         : transposedNote(engine, channel, channel.requestedNote);
                for (int k = 0; k < kOperatorCount; ++k)
                    engine.lanes.level[k][laneOf(engine, c)] =
                        operatorLevel(channel.operators[k], note, cell.volume);
            }
        } else if (cell.effect != 'D' && !(cell.effect == 'G' && channel.note != kEmpty)) {
            playNote(engine, cell.instrument, cell.note, c, cell.volume);
            channel.rowNote = cell.note;
        }
        channel.effectValue = cell.effectValue;
        applyRowEffect(engine, c, cell);
    }
}

// Next row; then the jumps requested by B and C, the wrap to pattern 0 and the loop limit. A jump
// counts as one loop, and so does the wrap.
void advanceRow(FmEngine& engine, uint32_t pattern, uint32_t row) noexcept
{
    const uint32_t count = engine.patternCount;
    engine.samplesInRow = 0;
    if (++row >= engine.patternRows[pattern]) {
        row = 0;
        ++pattern;
    }
    int loops = engine.loopCount;
    if (engine.pendingPattern != -1 || engine.pendingRow != -1)
        ++loops;
    if (engine.pendingPattern != -1) {
        pattern = std::min(static_cast<uint32_t>(engine.pendingPattern), count - 1);
        engine.pendingPattern = -1;
    }
    if (pattern >= count) {
        ++loops;
        pattern = 0;
    }
    // The row jump is limited by the pattern it lands in, which is known only after the wrap.
    if (engine.pendingRow != -1) {
        row = std::min(static_cast<uint32_t>(engine.pendingRow), engine.patternRows[pattern] - 1);
        engine.pendingRow = -1;
    }
    engine.loopCount = static_cast<uint8_t>(loops);
    engine.pattern.store(pattern, kRelaxed);
    engine.row.store(row, kRelaxed);
    if (engine.loopLimit != -1 && engine.loopCount > engine.loopLimit)
        engine.playing.store(0, kRelaxed);
}

} // namespace

void sequencerStep(FmEngine& engine) noexcept
{
    const uint32_t count = engine.patternCount;
    if (count == 0) {
        engine.playing.store(0, kRelaxed);
        return;
    }
    // The structural operations keep the position valid; this only guards the array reads.
    uint32_t pattern = engine.pattern.load(kRelaxed);
    uint32_t row = engine.row.load(kRelaxed);
    if (pattern >= count || row >= engine.patternRows[pattern]) {
        pattern = std::min(pattern, count - 1);
        row = std::min(row, engine.patternRows[pattern] - 1);
        engine.pattern.store(pattern, kRelaxed);
        engine.row.store(row, kRelaxed);
    }

    if (engine.samplesInRow == 0)
        processRow(engine, pattern, row);

    // The row length follows the current tempo, so T takes effect within its own row. A row ends
    // in the block that reaches its length counted from where it should have started; what that
    // block runs past the length carries into the next row, so rows keep their exact length on
    // average and a song ends within one block of its length at any length. A row shorter than a
    // block still takes one: the carry stays at most a block then.
    engine.samplesInRow += 8;
    const double rowLength = rowLengthSamples(engine);
    const double reached = engine.samplesInRow + engine.rowOverrun;
    if (reached >= rowLength) {
        engine.rowOverrun = std::min(reached - rowLength, 8.0);
        advanceRow(engine, pattern, row);
    }

    // At most one tick per block; the clock runs on across rows, so ticks keep an even spacing.
    const double tick = tickLengthBlocks(engine);
    if (engine.tickClock >= tick) {
        for (int c = 0; c < kChannelCount; ++c) {
            if (engine.channels[c].effect)
                applyTickEffect(engine, c);
        }
        engine.tickClock = static_cast<float>(engine.tickClock - tick);
    }
    engine.tickClock += 1;
}

// ---- Row states ---------------------------------------------------------------------------------

namespace {

// The row states of the first `count` patterns into `states`, which has the song's shape.
void fillRowStates(const FmEngine& engine, uint32_t count,
                   std::vector<std::vector<RowState>>& states)
{
    count = std::min(count, engine.patternCount);
    RowState state;
    state.tempo = std::max<uint8_t>(engine.songTempo, 1);
    for (int c = 0; c < kChannelCount; ++c) {
        state.volume[c] = engine.channels[c].initialVolume;
        state.pan[c] = engine.channels[c].initialPan;
    }
    const int rowsPerBeat = std::max<int>(engine.rowsPerBeat, 1);
    double time = 0; // accumulated in double, stored in the single-precision field
    for (uint32_t p = 0; p < count; ++p) {
        const PatternCell* cells = engine.patternData[p].data();
        for (uint32_t r = 0; r < engine.patternRows[p]; ++r) {
            state.time = static_cast<float>(time);
            for (int c = 0; c < kChannelCount; ++c) {
                const PatternCell cell =
                    loadCell(cells[static_cast<size_t>(r) * kChannelCount + c]);
                if (cell.effect == 'M')
                    state.volume[c] = cell.effectValue;
                else if (cell.effect == 'X')
                    state.pan[c] = cell.effectValue;
                else if (cell.effect == 'T')
                    state.tempo = std::max<uint8_t>(cell.effectValue, 1);
            }
            states[p][r] = state;
            time += 60.0 / (state.tempo * rowsPerBeat);
        }
    }
}

} // namespace

void buildRowStates(FmEngine& engine, uint32_t count)
{
    fillRowStates(engine, count, engine.rowStates);
    std::atomic_ref<uint32_t>(engine.rowStateValid).store(1, kRelaxed);
}

void computeRowStates(const FmEngine& engine, std::vector<std::vector<RowState>>& out)
{
    out.resize(engine.patternCount);
    for (uint32_t p = 0; p < engine.patternCount; ++p)
        out[p].resize(engine.patternRows[p]);
    fillRowStates(engine, engine.patternCount, out);
}

void applySongMix(FmEngine& engine)
{
    engine.reverbFeedback = engine.songReverbFeedback;
    engine.masterGain = 2 * volumeAt(engine.globalVolume);
    if (engine.roomSize != engine.allocatedRoomSize)
        setRoomSizeLocked(engine, engine.roomSize);
}

void applyRowState(FmEngine& engine)
{
    // Rows inserted or edited since the last build carry unknown states (tempo 255, volume 255,
    // which would silence the channels); the build needs no memory, so it is done here.
    if (!rowStatesValid(engine))
        buildRowStates(engine, engine.patternCount);
    const uint32_t pattern = engine.pattern.load(kRelaxed);
    const uint32_t row = engine.row.load(kRelaxed);
    if (pattern >= engine.patternCount || row >= engine.patternRows[pattern])
        return;
    const RowState& state = engine.rowStates[pattern][row];
    engine.tempo = std::max<uint8_t>(state.tempo, 1);
    engine.rowOverrun = 0; // the row starts on this block
    applySongMix(engine);
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& channel = engine.channels[c];
        channel.instrumentLoaded = false;
        channel.pan = channel.panTarget = state.pan[c];
        channel.volume = volumeAt(state.volume[c]);
        channel.pitchBend = 1;
        channel.fadeHeld = 0;
        channel.carrierLevel = 0;
        channel.settled = false;
        channel.reverbSend = volumeAt(channel.initialReverb);
    }
}

// ---- Transport ----------------------------------------------------------------------------------

namespace {

void releaseAll(FmEngine& engine)
{
    for (int c = 0; c < kChannelCount; ++c) {
        releaseNote(engine, c);
        engine.channels[c].instrumentLoaded = false;
    }
}

} // namespace

void startPlayback(FmEngine& engine)
{
    // Play while playing restarts from the top of the song.
    if (engine.playing.load(kRelaxed)) {
        silenceAll(engine);
        releaseAll(engine);
        engine.playing.store(0, kRelaxed);
        silenceAll(engine);
        engine.pattern.store(0, kRelaxed);
        engine.row.store(0, kRelaxed);
    }
    if (!rowStatesValid(engine))
        buildRowStates(engine, engine.patternCount);
    engine.tickClock = 0;
    engine.samplesInRow = 0;
    engine.rowOverrun = 0;
    engine.pendingPattern = engine.pendingRow = -1;
    engine.playing.store(engine.patternCount > 0 ? 1 : 0, kRelaxed);
    engine.loopLimit = -1;
    engine.loopCount = 0;
    applyRowState(engine);
}

void setPosition(FmEngine& engine, uint32_t pattern, int32_t row, PositionMode mode)
{
    if (mode == PositionMode::ReleaseNotes) {
        for (int c = 0; c < kChannelCount; ++c)
            releaseNote(engine, c);
    } else if (mode == PositionMode::Silence) {
        silenceAll(engine);
    }
    if (engine.patternCount == 0) {
        engine.pattern.store(0, kRelaxed);
        engine.row.store(0, kRelaxed);
    } else {
        pattern = std::min(pattern, engine.patternCount - 1);
        const int32_t last = static_cast<int32_t>(engine.patternRows[pattern]) - 1;
        engine.pattern.store(pattern, kRelaxed);
        engine.row.store(static_cast<uint32_t>(std::clamp(row, 0, last)), kRelaxed);
    }
    engine.tickClock = 0;
    engine.samplesInRow = 0;
    engine.rowOverrun = 0;
    if (engine.playing.load(kRelaxed))
        applyRowState(engine);
}

void pausePlaybackEngine(FmEngine& engine)
{
    releaseAll(engine);
    engine.playing.store(0, kRelaxed);
}

void stopPlaybackEngine(FmEngine& engine)
{
    silenceAll(engine);
    pausePlaybackEngine(engine);
}

} // namespace quorvel
