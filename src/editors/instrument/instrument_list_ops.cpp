/*
 * Changes the engine's instrument list and the undo histories together, so that history i goes on
 * belonging to instrument i. Functions that add grow the engine first and insert empty histories
 * only once that has worked; reordering likewise moves the history after the engine has accepted
 * the indices. Removal takes the history first, while the instrument count still tells whether the
 * instrument is the last one.
 */
#include "editors/instrument/instrument_list_ops.h"

#include "editors/instrument/instrument_history.h"
#include "engine/fm_engine.h"
#include "engine/instrument_order.h"
#include "engine/song.h"
#include "engine/voice.h"
#include "files/file_io.h"
#include "files/instrument_file.h"

#include <cstring>

namespace quorvel {

bool looksLikeInstrumentFile(std::span<const unsigned char> bytes)
{
    // The size test comes first so that memcmp() does not read past the end of a short file.
    return bytes.size() >= 6 && std::memcmp(bytes.data(), "QRVI", 4) == 0;
}

int addInstrument(FmEngine& engine, InstrumentHistories& histories, const std::string& path)
{
    const int index = engine.instrumentCount;
    if (index >= kMaxInstruments)
        return -1;
    bool loaded = false;
    if (const auto bytes = readWholeFile(path); bytes && looksLikeInstrumentFile(*bytes)) {
        const int code = loadInstrument(engine, *bytes, index);
        // A damaged file still counts as loaded, so its instrument is kept instead of a default
        // one.
        loaded = code == kLoadOk || code == kLoadDamaged;
    }
    if (!loaded && !setInstrumentCount(engine, index + 1))
        return -1;
    histories.insert(index);
    return index;
}

int appendInstruments(FmEngine& engine, InstrumentHistories& histories,
                      const std::vector<Instrument>& records)
{
    const int first = engine.instrumentCount;
    // Records beyond the free places are dropped; a full song gives 0 and nothing is changed.
    const int count = std::min(int(records.size()), kMaxInstruments - first);
    if (count <= 0 || !setInstrumentCount(engine, first + count))
        return 0;
    {
        // Taken only after setInstrumentCount(), which runs here without the lock.
        EngineLock guard(engine.lock);
        for (int i = 0; i < count; ++i) {
            Instrument& record = engine.instruments[static_cast<size_t>(first + i)];
            record = records[static_cast<size_t>(i)];
            validateInstrument(record);
            instrumentChanged(engine, first + i);
        }
    }
    for (int i = 0; i < count; ++i)
        histories.insert(first + i);
    return count;
}

std::vector<int> removeUnusedInstruments(FmEngine& engine, InstrumentHistories& histories)
{
    std::vector<int> removed;
    // From the end, so the indices still to look at do not move.
    for (int i = engine.instrumentCount - 1; i >= 0 && engine.instrumentCount > 1; --i) {
        if (instrumentUsed(engine, i))
            continue;
        histories.erase(i);
        removeInstrument(engine, i);
        removed.push_back(i);
    }
    return removed;
}

bool removeInstrumentWithHistory(FmEngine& engine, InstrumentHistories& histories, int index)
{
    if (index < 0 || index >= engine.instrumentCount)
        return false;
    // The last instrument stays (only its notes go): so does its history's place.
    if (engine.instrumentCount > 1)
        histories.erase(index);
    else
        histories.at(index).clear();
    removeInstrument(engine, index);
    return true;
}

bool reorderInstrument(FmEngine& engine, InstrumentHistories& histories, int from, int to)
{
    if (!moveInstrument(engine, from, to))
        return false;
    histories.move(from, to);
    return true;
}

} // namespace quorvel
