// The cursor and the selection rectangle of the pattern grid, in cells: the sub-column (0..95)
// and row where a selection began, and its signed size. A one-cell selection is the cursor.
#pragma once

#include "editors/pattern/pattern_geometry.h"

namespace quorvel {

struct GridSelection {
    int column = 0; // sub-column of the anchor, 0..95
    int row = 0;
    int width = 1; // in sub-columns; negative extends left of the anchor
    int height = 1;

    bool single() const { return width == 1 && height == 1; }
    // Ordered bounds, ends exclusive, negative starts raised to 0.
    int firstColumn() const;
    int endColumn() const;
    int firstRow() const;
    int endRow() const;
    bool contains(int columnIndex, int rowIndex) const;
    void setCell(int columnIndex, int rowIndex)
    {
        column = columnIndex;
        row = rowIndex;
        width = 1;
        height = 1;
    }
    // Grows the rectangle from its anchor to reach a cell (the cell is included).
    void extendTo(int columnIndex, int rowIndex);
    // The bounds the editing operations take, cut at the pattern's rows.
    SelectionBounds bounds(int patternRows) const;
};

struct PatternCursor {
    int row = 0;
    int channel = 0;
    int column = 0; // sub-column inside the channel

    int columnIndex() const { return channel * 4 + column; }
    // Clamps to 0..95 and splits into channel and sub-column.
    void setColumnIndex(int index);
};

} // namespace quorvel
