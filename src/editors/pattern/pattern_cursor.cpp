/*
 * Turns a signed selection, an anchor with a width and height that may be negative, into ordered
 * half-open ranges. The first and end methods resolve the sign, and the hit test and the bounds
 * given to edits both build on them, so they agree on the rectangle.
 */
#include "editors/pattern/pattern_cursor.h"

#include <algorithm>

namespace quorvel {

int GridSelection::firstColumn() const
{
    // Column 10 with width -3 starts at 8 and ends before 11: three sub-columns, the anchor
    // included.
    return std::max(0, width < 0 ? column + width + 1 : column);
}

int GridSelection::endColumn() const
{
    return std::min(kSubColumnCount, width < 0 ? column + 1 : column + width);
}

int GridSelection::firstRow() const
{
    return std::max(0, height < 0 ? row + height + 1 : row);
}

int GridSelection::endRow() const
{
    return height < 0 ? row + 1 : row + height;
}

bool GridSelection::contains(int columnIndex, int rowIndex) const
{
    return columnIndex >= firstColumn() && columnIndex < endColumn() && rowIndex >= firstRow() &&
           rowIndex < endRow();
}

void GridSelection::extendTo(int columnIndex, int rowIndex)
{
    // A size of +1 and -1 both cover the anchor alone; the sign says which side grows.
    width = columnIndex >= column ? columnIndex - column + 1 : columnIndex - column - 1;
    height = rowIndex >= row ? rowIndex - row + 1 : rowIndex - row - 1;
}

SelectionBounds GridSelection::bounds(int patternRows) const
{
    SelectionBounds b;
    b.c1 = firstColumn();
    b.c2 = std::max(b.c1, endColumn());
    b.r1 = std::min(firstRow(), std::max(0, patternRows));
    // Uses r1, already cut to the pattern, as the lower limit, so a selection below the last row
    // comes out empty, not inverted.
    b.r2 = std::clamp(endRow(), b.r1, std::max(0, patternRows));
    b.singleCell = single() && !b.empty();
    return b;
}

void PatternCursor::setColumnIndex(int index)
{
    const int i = std::clamp(index, 0, kSubColumnCount - 1);
    channel = i / 4;
    column = i % 4;
}

} // namespace quorvel
