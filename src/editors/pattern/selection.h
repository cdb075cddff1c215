// The pattern editor's cursor and rectangular selection in cell terms. A channel is four
// sub-columns wide (note, instrument, volume, effect); sub-column index = channel x 4 + kind.
#pragma once

#include "engine/pattern.h"

#include <cstdint>

namespace quorvel {

struct FmEngine;

inline constexpr int kSubColumns = 4;
inline constexpr int kSubColumnCount = 96; // 24 channels x 4

enum class CellKind { Note = 0, Instrument = 1, Volume = 2, Effect = 3 };

// Where the cursor stands: the current pattern, its row and the sub-column.
struct CellCursor {
    uint32_t pattern = 0;
    int row = 0;
    int channel = 0; // 0..23
    int column = 0;  // 0..3, a CellKind
    int subColumn() const { return channel * kSubColumns + column; }
};

// The selection as the screen keeps it, a rectangle of whole cells: the corner (column, row) where
// it began and a size that is negative when it extends left or up, so it spans the cells between
// column and column + columns, and row and row + rows, in either order. 1 x 1 is the cursor.
struct Selection {
    int column = 0; // anchor sub-column
    int row = 0;    // anchor row
    int columns = 1;
    int rows = 1;
};

// Normalised bounds: sub-columns c1 .. c2 - 1 and rows r1 .. r2 - 1, never outside the pattern's
// rows or sub-columns 0..95. `singleCell` marks the one-cell selection that is the cursor.
struct SelectionBounds {
    int c1 = 0;
    int c2 = 0;
    int r1 = 0;
    int r2 = 0;
    bool singleCell = false;

    bool empty() const { return c1 >= c2 || r1 >= r2; }
    int firstChannel() const { return c1 / kSubColumns; }
    int lastChannel() const { return (c2 - 1) / kSubColumns; }
    int rowCount() const { return r2 - r1; }
};

// Orders the corners whatever the sign of the size, raises negative starts to 0 and cuts the ends
// at sub-column 96 and at the pattern's row count.
SelectionBounds selectionBounds(const Selection& selection, int patternRows);
// The bounds of the selection in the engine's pattern (0 rows when it does not exist).
SelectionBounds selectionBounds(const Selection& selection, const FmEngine& engine,
                                uint32_t pattern);
// The one-cell selection at the cursor.
Selection cursorSelection(const CellCursor& cursor);
// A copy of one cell, read on the interface thread; the caller checks that it exists.
PatternCell readCell(const FmEngine& engine, uint32_t pattern, int row, int channel);

// A selection covering every cell of a pattern of `rows` rows (Ctrl+A).
Selection wholePatternSelection(int rows);

} // namespace quorvel
