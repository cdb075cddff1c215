/*
 * Copies pattern rows into undo records and writes them back into the song. recordRows clips the
 * requested range to the pattern and appends a record; undoPattern and redoPattern step through
 * the pattern's history and hand each record to restoreRecord, which sets the row count before the
 * cells. Fetching a record already moves the history's position, so both check first that the
 * pattern has rows to restore into.
 */
#include "editors/undo/row_snapshot.h"

#include "engine/fm_engine.h"
#include "engine/song.h"

#include <algorithm>

namespace quorvel {

void recordRows(PatternHistories& histories, const FmEngine& engine, uint32_t pattern, int firstRow,
                int count)
{
    const int rows = int(patternRowCount(engine, pattern));
    if (rows == 0)
        return;
    // First row -2 with count 5 becomes row 0 with count 3.
    if (firstRow < 0) {
        count += firstRow;
        firstRow = 0;
    }
    // A start past the end becomes the end and the count 0; the record then holds no cells but
    // still the pattern's row count.
    firstRow = std::min(firstRow, rows);
    count = std::clamp(count, 0, rows - firstRow);

    PatternUndoRecord record;
    record.firstRow = uint32_t(firstRow);
    record.patternRows = uint32_t(rows);
    // Cells are written only on the interface thread, which runs this, so plain reads are safe
    // beside the audio thread's atomic ones.
    const PatternCell* cells = engine.patternData[pattern].data();
    record.rows.assign(cells + size_t(firstRow) * kChannelCount,
                       cells + size_t(firstRow + count) * kChannelCount);
    histories.at(pattern).record(std::move(record));
}

bool restoreRecord(FmEngine& engine, uint32_t pattern, const PatternUndoRecord& record)
{
    const uint32_t rows = patternRowCount(engine, pattern);
    if (rows == 0)
        return false;
    // The recorded row count always holds the stored rows, since they were copied from it; going
    // back to it both restores a resize and makes room for every stored row.
    const uint32_t wanted = std::clamp<uint32_t>(record.patternRows, 1, kMaxRows);
    bool resized = false;
    if (rows != wanted)
        resized = resizePattern(engine, pattern, wanted, false) == 1;
    // Read again rather than taken from the wanted count, so the copy fits whatever length the
    // pattern has now. The test below also keeps the unsigned subtraction from wrapping.
    const uint32_t now = patternRowCount(engine, pattern);
    if (record.firstRow >= now)
        return resized;
    const uint32_t count = std::min(record.rowCount(), now - record.firstRow);
    for (uint32_t r = 0; r < count; ++r) {
        for (uint32_t c = 0; c < kChannelCount; ++c)
            writeCell(engine, pattern, record.firstRow + r, c, record.rows[r * kChannelCount + c]);
    }
    return resized;
}

bool canUndo(const PatternHistories& histories, uint32_t pattern)
{
    // Uses find because at would grow the list just to answer a question.
    const UndoHistory<PatternUndoRecord>* history = histories.find(pattern);
    return history && history->position() > 0;
}

bool canRedo(const PatternHistories& histories, uint32_t pattern)
{
    const UndoHistory<PatternUndoRecord>* history = histories.find(pattern);
    return history && history->position() < history->size();
}

UndoResult undoPattern(FmEngine& engine, PatternHistories& histories, uint32_t pattern)
{
    UndoResult result;
    if (!canUndo(histories, pattern) || patternRowCount(engine, pattern) == 0)
        return result;
    UndoHistory<PatternUndoRecord>& history = histories.at(pattern);
    // An edit leaves the records before, before, after, after. Going back restores after twice and
    // then before twice, so the earlier content is written last and stays.
    for (int i = 0; i < kRecordsPerEdit; ++i) {
        const PatternUndoRecord* record = history.back();
        if (!record)
            break;
        // Or-ed together because a resize in one of the four restores must survive the others that
        // change no length.
        result.rowCountChanged |= restoreRecord(engine, pattern, *record);
        result.changed = true;
    }
    return result;
}

UndoResult redoPattern(FmEngine& engine, PatternHistories& histories, uint32_t pattern)
{
    UndoResult result;
    if (!canRedo(histories, pattern) || patternRowCount(engine, pattern) == 0)
        return result;
    UndoHistory<PatternUndoRecord>& history = histories.at(pattern);
    // Going forward, the same four records end with the two taken after the edit, so the later
    // content stays.
    for (int i = 0; i < kRecordsPerEdit; ++i) {
        const PatternUndoRecord* record = history.forward();
        if (!record)
            break;
        result.rowCountChanged |= restoreRecord(engine, pattern, *record);
        result.changed = true;
    }
    return result;
}

} // namespace quorvel
