// Sections: cell access; pattern arrays (count, resize, clear, insert, remove, free, new song);
// cell, row, pattern and channel edits; queries; song adoption.
//
// Every structural operation takes the engine lock and calls the *Locked helpers, so that one
// operation can use another (insertRows resizes and clears) without locking twice. The helpers keep
// the invariant patternData.size() == rowStates.size() == patternRows.size() == patternCount, with
// patternRows[p] x 24 cells and patternRows[p] row states per pattern.
#include "engine/song.h"

#include "engine/conversions.h"
#include "engine/sequencer.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace quorvel {

// ---- Cell access --------------------------------------------------------------------------------

PatternCell loadCell(const PatternCell& cell) noexcept
{
    auto byte = [](const uint8_t& b) {
        return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(b)).load(std::memory_order_relaxed);
    };
    return PatternCell{byte(cell.note), byte(cell.instrument), byte(cell.volume), byte(cell.effect),
                       byte(cell.effectValue)};
}

namespace {

void storeByte(uint8_t& b, uint8_t value) noexcept
{
    std::atomic_ref<uint8_t>(b).store(value, std::memory_order_relaxed);
}

void invalidateRowStates(FmEngine& engine) noexcept
{
    std::atomic_ref<uint32_t>(engine.rowStateValid).store(0, std::memory_order_relaxed);
}

bool isCellOfSong(const FmEngine& engine, uint32_t pattern, uint32_t row, uint32_t channel)
{
    return pattern < engine.patternCount && row < engine.patternRows[pattern] &&
           channel < kChannelCount;
}

// A row state that nobody has computed yet: every byte 255 until buildRowStates runs.
RowState emptyRowState() noexcept
{
    RowState state;
    state.time = 0;
    state.tempo = kEmpty;
    std::fill(std::begin(state.volume), std::end(state.volume), kEmpty);
    std::fill(std::begin(state.pan), std::end(state.pan), kEmpty);
    return state;
}

PatternCell* rowCells(FmEngine& engine, uint32_t pattern, uint32_t row) noexcept
{
    return engine.patternData[pattern].data() + static_cast<size_t>(row) * kChannelCount;
}

void copyRow(FmEngine& engine, uint32_t pattern, uint32_t from, uint32_t to) noexcept
{
    if (from == to)
        return;
    std::copy_n(rowCells(engine, pattern, from), kChannelCount, rowCells(engine, pattern, to));
}

void emptyRow(FmEngine& engine, uint32_t pattern, uint32_t row) noexcept
{
    std::fill_n(rowCells(engine, pattern, row), kChannelCount, PatternCell{});
    engine.rowStates[pattern][row] = emptyRowState();
}

// Keeps the play position on an existing row after rows or patterns went away.
void limitPosition(FmEngine& engine) noexcept
{
    if (engine.patternCount == 0) {
        engine.pattern.store(0, std::memory_order_relaxed);
        engine.row.store(0, std::memory_order_relaxed);
        return;
    }
    const uint32_t pattern =
        std::min(engine.pattern.load(std::memory_order_relaxed), engine.patternCount - 1);
    engine.pattern.store(pattern, std::memory_order_relaxed);
    const uint32_t last = engine.patternRows[pattern] - 1;
    if (engine.row.load(std::memory_order_relaxed) > last)
        engine.row.store(last, std::memory_order_relaxed);
}

// ---- Pattern arrays -----------------------------------------------------------------------------

int clearRowsLocked(FmEngine& engine, uint32_t pattern, uint32_t firstRow, uint32_t count)
{
    if (pattern >= engine.patternCount || firstRow >= kMaxRows || count > kMaxRows)
        return 0;
    // Rows past the end of the pattern do not exist; they are not written.
    const uint32_t end = std::min(firstRow + count, engine.patternRows[pattern]);
    for (uint32_t r = firstRow; r < end; ++r)
        emptyRow(engine, pattern, r);
    invalidateRowStates(engine);
    return 1;
}

int resizePatternLocked(FmEngine& engine, uint32_t pattern, uint32_t rows, bool stretch)
{
    if (pattern >= engine.patternCount || rows == 0)
        return 0;
    rows = std::min<uint32_t>(rows, kMaxRows);
    const uint32_t old = engine.patternRows[pattern];
    std::vector<PatternCell>& cells = engine.patternData[pattern];
    std::vector<RowState>& states = engine.rowStates[pattern];

    if (rows < old) {
        // Halving: old row i lands on row i / 2 rounded half away from zero, so each even row
        // overwrites the odd row written just before it and rows 0, 2, 4 ... survive.
        if (stretch) {
            for (uint32_t i = 1; i < old; ++i)
                copyRow(engine, pattern, i, static_cast<uint32_t>(roundHalfAwayToInt(i * 0.5)));
        }
        cells.resize(static_cast<size_t>(rows) * kChannelCount); // shrinking never allocates
        states.resize(rows);
    } else if (rows > old) {
        try {
            cells.reserve(static_cast<size_t>(rows) * kChannelCount);
            states.reserve(rows);
        } catch (const std::bad_alloc&) {
            return 0; // both arrays keep their old size
        }
        cells.resize(static_cast<size_t>(rows) * kChannelCount, PatternCell{});
        states.resize(rows, emptyRowState());
        // Stretching: old row i moves to row i x ratio (rounded half away from zero), from the
        // last row down so that no source is overwritten before it moves; every row that receives
        // no old row is emptied. With the double command's ratio of 2 row i lands on 2i and row
        // 2i + 1 is empty; with other ratios no moved row is cleared by a later one.
        if (stretch) {
            const double ratio = static_cast<double>(rows) / old;
            bool target[kMaxRows] = {};
            for (uint32_t i = old; i-- > 0;) {
                const uint32_t to = std::min<uint32_t>(
                    static_cast<uint32_t>(roundHalfAwayToInt(i * ratio)), rows - 1);
                copyRow(engine, pattern, i, to);
                target[to] = true;
            }
            for (uint32_t r = 0; r < old; ++r) {
                if (!target[r])
                    emptyRow(engine, pattern, r);
            }
        }
    }
    engine.patternRows[pattern] = rows;
    limitPosition(engine);
    invalidateRowStates(engine);
    return 1;
}

int setPatternCountLocked(FmEngine& engine, uint32_t count)
{
    count = std::min<uint32_t>(count, kMaxPatterns);
    const uint32_t old = engine.patternCount;
    if (count <= old) {
        engine.patternData.resize(count);
        engine.rowStates.resize(count);
        engine.patternRows.resize(count);
    } else {
        try {
            engine.patternData.reserve(count);
            engine.rowStates.reserve(count);
            engine.patternRows.reserve(count);
            for (uint32_t p = old; p < count; ++p) {
                std::vector<PatternCell> cells(kChannelCount);
                std::vector<RowState> states(1, emptyRowState());
                engine.patternData.push_back(std::move(cells));
                engine.rowStates.push_back(std::move(states));
                engine.patternRows.push_back(1);
            }
        } catch (const std::bad_alloc&) {
            engine.patternData.resize(old);
            engine.rowStates.resize(old);
            engine.patternRows.resize(old);
            return 0;
        }
    }
    engine.patternCount = count;
    limitPosition(engine);
    invalidateRowStates(engine);
    return 1;
}

} // namespace

int setPatternCount(FmEngine& engine, uint32_t count)
{
    EngineLock hold(engine.lock);
    return setPatternCountLocked(engine, count);
}

int resizePattern(FmEngine& engine, uint32_t pattern, uint32_t rows, bool stretch)
{
    EngineLock hold(engine.lock);
    return resizePatternLocked(engine, pattern, rows, stretch);
}

int clearRows(FmEngine& engine, uint32_t pattern, uint32_t firstRow, uint32_t count)
{
    EngineLock hold(engine.lock);
    return clearRowsLocked(engine, pattern, firstRow, count);
}

int insertPattern(FmEngine& engine, uint32_t rows, uint32_t index)
{
    EngineLock hold(engine.lock);
    if (index > engine.patternCount || engine.patternCount >= kMaxPatterns)
        return 0;
    rows = std::clamp<uint32_t>(rows, 1, kMaxRows);
    try {
        std::vector<PatternCell> cells(static_cast<size_t>(rows) * kChannelCount);
        std::vector<RowState> states(rows, emptyRowState());
        engine.patternData.reserve(engine.patternCount + 1);
        engine.rowStates.reserve(engine.patternCount + 1);
        engine.patternRows.reserve(engine.patternCount + 1);
        // With the capacity in place the inserts only move vectors, which cannot fail.
        engine.patternData.insert(engine.patternData.begin() + index, std::move(cells));
        engine.rowStates.insert(engine.rowStates.begin() + index, std::move(states));
        engine.patternRows.insert(engine.patternRows.begin() + index, rows);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ++engine.patternCount;
    invalidateRowStates(engine);
    return 1;
}

int removePattern(FmEngine& engine, uint32_t index)
{
    EngineLock hold(engine.lock);
    if (index >= engine.patternCount)
        return 0;
    if (engine.patternCount == 1)
        return clearRowsLocked(engine, 0, 0, engine.patternRows[0]);
    engine.patternData.erase(engine.patternData.begin() + index);
    engine.rowStates.erase(engine.rowStates.begin() + index);
    engine.patternRows.erase(engine.patternRows.begin() + index);
    --engine.patternCount;
    limitPosition(engine);
    invalidateRowStates(engine);
    return 1;
}

void freePatterns(FmEngine& engine)
{
    EngineLock hold(engine.lock);
    if (engine.patternCount == 0)
        return;
    setPatternCountLocked(engine, 0);
}

void newSong(FmEngine& engine)
{
    EngineLock hold(engine.lock);
    setPatternCountLocked(engine, 0);
    engine.transpose = 0;
    engine.row.store(0, std::memory_order_relaxed);
    engine.pattern.store(0, std::memory_order_relaxed);
    resetChannels(engine);
    // The running tempo is what the interface shows: the previous song's must not stay until
    // playback starts.
    engine.tempo = engine.songTempo;
    std::memset(engine.title, 0, sizeof engine.title);
    std::memset(engine.author, 0, sizeof engine.author);
    std::memset(engine.comments, 0, sizeof engine.comments);
}

// ---- Cell, row, pattern and channel edits -------------------------------------------------------

int setCell(FmEngine& engine, uint32_t pattern, uint32_t row, uint32_t channel, uint32_t packed,
            uint8_t effectValue)
{
    if (!isCellOfSong(engine, pattern, row, channel))
        return 0;
    PatternCell& cell = cellAt(engine, pattern, row, channel);
    const uint8_t note = static_cast<uint8_t>(packed);
    const uint8_t instrument = static_cast<uint8_t>(packed >> 8);
    const uint8_t volume = static_cast<uint8_t>(packed >> 16);
    const uint8_t effect = static_cast<uint8_t>(packed >> 24);
    if (note != kEmpty)
        storeByte(cell.note, note);
    if (instrument != kEmpty)
        storeByte(cell.instrument, instrument);
    if (volume != kEmpty)
        storeByte(cell.volume, volume);
    if (effect != kEmpty)
        storeByte(cell.effect, effect);
    if (effectValue != kEmpty)
        storeByte(cell.effectValue, effectValue);
    if (effect != kEmpty || effectValue != kEmpty)
        invalidateRowStates(engine);
    return 1;
}

int writeCell(FmEngine& engine, uint32_t pattern, uint32_t row, uint32_t channel,
              const PatternCell& value)
{
    if (!isCellOfSong(engine, pattern, row, channel))
        return 0;
    PatternCell& cell = cellAt(engine, pattern, row, channel);
    const bool effectChanged = cell.effect != value.effect || cell.effectValue != value.effectValue;
    storeByte(cell.note, value.note);
    storeByte(cell.instrument, value.instrument);
    storeByte(cell.volume, value.volume);
    storeByte(cell.effect, value.effect);
    storeByte(cell.effectValue, value.effectValue);
    if (effectChanged)
        invalidateRowStates(engine);
    return 1;
}

uint32_t patternRowCount(const FmEngine& engine, uint32_t pattern)
{
    return pattern < engine.patternCount ? engine.patternRows[pattern] : 0;
}

int insertRows(FmEngine& engine, uint32_t pattern, uint32_t at, uint32_t count)
{
    EngineLock hold(engine.lock);
    if (pattern >= engine.patternCount)
        return 0;
    const uint32_t old = engine.patternRows[pattern];
    if (at >= old || count > kMaxRows - old)
        return 0;
    if (!resizePatternLocked(engine, pattern, old + count, false))
        return 0;
    for (uint32_t r = old + count; r-- > at + count;)
        copyRow(engine, pattern, r - count, r);
    return clearRowsLocked(engine, pattern, at, count);
}

int removeRows(FmEngine& engine, int keep, uint32_t pattern, uint32_t at, uint32_t count)
{
    EngineLock hold(engine.lock);
    if (pattern >= engine.patternCount)
        return 0;
    const uint32_t old = engine.patternRows[pattern];
    if (static_cast<uint64_t>(at) + count > old)
        return 0;
    if (count == old)
        return keep; // a pattern keeps at least one row
    for (uint32_t r = at + count; r < old; ++r)
        copyRow(engine, pattern, r, r - count);
    return resizePatternLocked(engine, pattern, old - count, false);
}

void movePattern(FmEngine& engine, uint32_t from, uint32_t to)
{
    EngineLock hold(engine.lock);
    if (from >= engine.patternCount || to >= engine.patternCount || from == to)
        return;
    // A rotation of the range is the same as moving the pattern one neighbour swap at a time.
    auto move = [from, to](auto& items) {
        auto first = items.begin();
        if (from < to)
            std::rotate(first + from, first + from + 1, first + to + 1);
        else
            std::rotate(first + to, first + from, first + from + 1);
    };
    move(engine.patternData);
    move(engine.rowStates);
    move(engine.patternRows);
    invalidateRowStates(engine);
}

void moveChannel(FmEngine& engine, int from, int to)
{
    if (from < 0 || from >= kChannelCount || to < 0 || to >= kChannelCount || from == to)
        return;
    EngineLock hold(engine.lock);
    auto move = [from, to](auto* items) {
        if (from < to)
            std::rotate(items + from, items + from + 1, items + to + 1);
        else
            std::rotate(items + to, items + from, items + from + 1);
    };
    for (uint32_t p = 0; p < engine.patternCount; ++p) {
        for (uint32_t r = 0; r < engine.patternRows[p]; ++r) {
            move(rowCells(engine, p, r));
            RowState& state = engine.rowStates[p][r];
            move(state.volume);
            move(state.pan);
        }
    }
    // Channel records carry signal slots, not pointers into themselves, so they move whole, and
    // keep their columns of the operator lanes: only the column each channel names moves with it.
    // silenceAll drops every loaded instrument, so the moved channels reload at their next note.
    silenceAll(engine);
    move(engine.channels);
    move(engine.laneOf.data());
    engine.lanesInChannelOrder = true;
    for (int c = 0; c < kChannelCount; ++c) {
        engine.channelOf[engine.laneOf[c]] = static_cast<uint8_t>(c);
        engine.lanesInChannelOrder = engine.lanesInChannelOrder && engine.laneOf[c] == c;
    }
    engine.laneBitsOfByte = laneBitTable(engine.laneOf.data());
}

void setSongTempo(FmEngine& engine, int tempo)
{
    const uint8_t t = static_cast<uint8_t>(std::clamp(tempo, 1, 255));
    EngineLock hold(engine.lock);
    engine.songTempo = t;
    engine.tempo = t;
    invalidateRowStates(engine);
}

// ---- Queries ------------------------------------------------------------------------------------

double songLength(FmEngine& engine)
{
    if (engine.patternCount == 0)
        return 0;
    // The sum of every row's length in double precision: the start time of the last row plus its
    // own length, without the single-precision rounding of the stored start times.
    const double beat = 60.0 / std::max<int>(engine.rowsPerBeat, 1);
    const auto length = [&](const std::vector<std::vector<RowState>>& states) {
        double seconds = 0;
        for (uint32_t p = 0; p < engine.patternCount; ++p) {
            for (uint32_t r = 0; r < engine.patternRows[p]; ++r)
                seconds += beat / std::max<int>(states[p][r].tempo, 1);
        }
        return seconds;
    };
    if (std::atomic_ref<uint32_t>(engine.rowStateValid).load(std::memory_order_relaxed)) {
        EngineLock hold(engine.lock); // an export's worker may have built them
        return length(engine.rowStates);
    }
    std::vector<std::vector<RowState>> fresh; // the old states once swapped, freed after the lock
    computeRowStates(engine, fresh);
    const double seconds = length(fresh);
    EngineLock hold(engine.lock);
    engine.rowStates.swap(fresh);
    std::atomic_ref<uint32_t>(engine.rowStateValid).store(1, std::memory_order_relaxed);
    return seconds;
}

void refreshRowStates(FmEngine& engine)
{
    if (std::atomic_ref<uint32_t>(engine.rowStateValid).load(std::memory_order_relaxed))
        return;
    std::vector<std::vector<RowState>> fresh; // the old states once swapped, freed after the lock
    computeRowStates(engine, fresh);
    EngineLock hold(engine.lock);
    engine.rowStates.swap(fresh);
    std::atomic_ref<uint32_t>(engine.rowStateValid).store(1, std::memory_order_relaxed);
}

int instrumentUsed(const FmEngine& engine, int index)
{
    if (index < 0 || index >= kEmpty)
        return 0;
    for (uint32_t p = 0; p < engine.patternCount; ++p) {
        for (const PatternCell& cell : engine.patternData[p]) {
            if (cell.instrument == index)
                return 1;
        }
    }
    return 0;
}

// ---- Song adoption ------------------------------------------------------------------------------

void adoptSong(FmEngine& engine, FmEngine& staging)
{
    {
        EngineLock hold(engine.lock);
        std::swap(engine.title, staging.title);
        std::swap(engine.author, staging.author);
        std::swap(engine.comments, staging.comments);
        std::swap(engine.globalVolume, staging.globalVolume);
        engine.instruments.swap(staging.instruments);
        std::swap(engine.instrumentCount, staging.instrumentCount);
        std::swap(engine.transpose, staging.transpose);
        std::swap(engine.songTempo, staging.songTempo);
        std::swap(engine.rowsPerBeat, staging.rowsPerBeat);
        std::swap(engine.songReverbFeedback, staging.songReverbFeedback);
        std::swap(engine.roomSize, staging.roomSize);
        engine.patternData.swap(staging.patternData);
        engine.rowStates.swap(staging.rowStates);
        engine.patternRows.swap(staging.patternRows);
        std::swap(engine.patternCount, staging.patternCount);
        std::swap(engine.rowStateValid, staging.rowStateValid);

        // The old song stops; nothing may point into its instrument array any more.
        engine.playing.store(0, std::memory_order_relaxed);
        silenceAll(engine);
        for (int c = 0; c < kChannelCount; ++c) {
            Channel& channel = engine.channels[c];
            Channel& source = staging.channels[c];
            std::swap(channel.initialPan, source.initialPan);
            std::swap(channel.initialVolume, source.initialVolume);
            std::swap(channel.initialReverb, source.initialReverb);
            channel.instrument = nullptr;
            channel.instrumentIndex = kEmpty;
            channel.instrumentLoaded = false;
            channel.effect = 0;
            // Notes previewed before playback starts hear the new song's channel settings.
            channel.pan = channel.panTarget = channel.initialPan;
            channel.volume = volumeAt(channel.initialVolume);
            channel.reverbSend = volumeAt(channel.initialReverb);
            channel.pitchBend = 1;
        }
        for (Channel& channel : staging.channels) {
            channel.instrument = nullptr;
            channel.instrumentLoaded = false;
        }
        engine.pattern.store(0, std::memory_order_relaxed);
        engine.row.store(0, std::memory_order_relaxed);
        engine.samplesInRow = 0;
        engine.rowOverrun = 0;
        engine.tickClock = 0;
        engine.pendingPattern = engine.pendingRow = -1;
        engine.tempo = std::max<uint8_t>(engine.songTempo, 1);
        applySongMix(engine);
    }
    // The old song now lives in the staging engine, which the caller frees outside the lock.
}

} // namespace quorvel
