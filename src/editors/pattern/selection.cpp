/*
 * Converts the cursor and the signed selection rectangle into ordered bounds clipped to the
 * pattern, and reads single cells from the pattern data. Ends are exclusive throughout.
 */
#include "editors/pattern/selection.h"

#include "engine/fm_engine.h"
#include "engine/song.h"

#include <algorithm>
#include <cstdlib>

namespace quorvel {

SelectionBounds selectionBounds(const Selection& selection, int patternRows)
{
    SelectionBounds b;
    b.c1 = std::min(selection.column, selection.column + selection.columns);
    b.c2 = std::max(selection.column, selection.column + selection.columns);
    b.r1 = std::min(selection.row, selection.row + selection.rows);
    b.r2 = std::max(selection.row, selection.row + selection.rows);
    const int rows = std::max(patternRows, 0);
    b.c1 = std::clamp(b.c1, 0, kSubColumnCount);
    // The lower limit is the start just clamped, so a selection wholly outside becomes empty
    // instead of reversed: row 70 in a 64-row pattern gives r1 = r2 = 64.
    b.c2 = std::clamp(b.c2, b.c1, kSubColumnCount);
    b.r1 = std::clamp(b.r1, 0, rows);
    b.r2 = std::clamp(b.r2, b.r1, rows);
    // Judged by the size before clipping, so a larger selection cut down to one cell still counts
    // as a range.
    b.singleCell = std::abs(selection.columns) <= 1 && std::abs(selection.rows) <= 1 && !b.empty();
    return b;
}

SelectionBounds selectionBounds(const Selection& selection, const FmEngine& engine,
                                uint32_t pattern)
{
    return selectionBounds(selection, int(patternRowCount(engine, pattern)));
}

PatternCell readCell(const FmEngine& engine, uint32_t pattern, int row, int channel)
{
    // Only the interface thread writes cells, and it is the one reading here: no atomics needed.
    return engine.patternData[pattern][size_t(row) * kChannelCount + size_t(channel)];
}

Selection cursorSelection(const CellCursor& cursor)
{
    return Selection{cursor.subColumn(), cursor.row, 1, 1};
}

Selection wholePatternSelection(int rows)
{
    return Selection{0, 0, kSubColumnCount, std::max(rows, 1)};
}

} // namespace quorvel
