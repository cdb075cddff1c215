// The pattern editor's undo records: copies of whole pattern rows (all 24 channels) with the row
// count the pattern had, one history per pattern. Undo and redo move four records at a time,
// because every edit records its rows twice before and twice after the change.
#pragma once

#include "editors/undo/history_list.h"
#include "engine/pattern.h"

#include <cstdint>
#include <vector>

namespace quorvel {

struct FmEngine;

struct PatternUndoRecord {
    std::vector<PatternCell> rows; // whole rows, 24 cells each
    uint32_t firstRow = 0;         // pattern row of the first copy
    uint32_t patternRows = 1;      // the pattern's row count (1..256) when recorded
    uint32_t rowCount() const { return uint32_t(rows.size() / kChannelCount); }
};

inline constexpr size_t kPatternHistoryCap = 4000;
// Records one edit adds to a pattern history, and so the step of one undo or redo.
inline constexpr int kRecordsPerEdit = 4;

using PatternHistories = HistoryList<PatternUndoRecord>;

// Copies rows firstRow .. firstRow + count - 1 of `pattern` into a new record of its history. A
// negative first row is raised to 0 (the count shrinks by as much) and the count is cut at the
// pattern's end; a pattern that does not exist records nothing.
void recordRows(PatternHistories& histories, const FmEngine& engine, uint32_t pattern, int firstRow,
                int count);

// Writes a record back: the pattern first grows to hold the stored rows, or returns to the row
// count it had when the record was made; then the stored rows are copied in, never past its end.
// Returns true when the row count changed.
bool restoreRecord(FmEngine& engine, uint32_t pattern, const PatternUndoRecord& record);

bool canUndo(const PatternHistories& histories, uint32_t pattern);
bool canRedo(const PatternHistories& histories, uint32_t pattern);

// What an undo or redo did, for the screen to refresh.
struct UndoResult {
    bool changed = false;         // records were restored: rebuild the channel texts, mark modified
    bool rowCountChanged = false; // relayout and update the pattern-size field
};

// One user action back or forward in `pattern`'s history (four records).
UndoResult undoPattern(FmEngine& engine, PatternHistories& histories, uint32_t pattern);
UndoResult redoPattern(FmEngine& engine, PatternHistories& histories, uint32_t pattern);

} // namespace quorvel
