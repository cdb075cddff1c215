// The block clipboard (a rectangle of sub-columns and rows) and the pattern clipboard (whole rows
// of one pattern), with copying and pasting. Both live as long as the editor and survive loading
// another song.
#pragma once

#include "editors/pattern/selection.h"
#include "editors/undo/pattern_edit.h"
#include "engine/pattern.h"

#include <cstdint>
#include <vector>

namespace quorvel {

// One list of values per sub-column c1 .. c2 - 1, each with r2 - r1 values. Note, instrument and
// volume sub-columns store the byte; an effect sub-column stores letter + 256 x value, so a
// block keeps its effect values and lands in the same kinds it came from.
struct PatternClipboard {
    int c1 = 0;
    int c2 = 0;
    int r1 = 0;
    int r2 = 0;
    uint32_t pattern = 0;
    std::vector<std::vector<int>> columns;

    bool empty() const { return columns.empty() || columns.front().empty(); }
    int columnCount() const { return int(columns.size()); }
    int rowCount() const { return columns.empty() ? 0 : int(columns.front().size()); }
    void clear() { *this = PatternClipboard{}; }
};

// Whole rows of one pattern, for the pattern list's copy, cut and paste.
struct PatternRowsClipboard {
    std::vector<PatternCell> cells; // rows x 24
    int rows() const { return int(cells.size() / kChannelCount); }
    bool empty() const { return cells.empty(); }
};

// The value a block stores for a cell's sub-column kind, and the cell with that value written.
int cellValue(const PatternCell& cell, CellKind kind);
void setCellValue(PatternCell& cell, CellKind kind, int value);

// Copies the selection's cells of `pattern` into the clipboard (an empty selection empties it).
void copySelection(const FmEngine& engine, uint32_t pattern, const SelectionBounds& selection,
                   PatternClipboard& clipboard);

// Pastes the block with its top-left cell at (channel, row) of `pattern`, keeping each value's
// sub-column kind: a block copied from volume and effect columns lands in the volume and effect
// columns of the target channel. Rows past the pattern's end, rows above 0 and channels outside
// 0..23 are cut. A single 255 pasted onto a single-cell selection empties the cursor's byte.
// `landed` receives the cells written (empty when nothing was), the new selection. Does not
// record undo: callers wrap it in a PatternEdit (pasteAtCursor does).
PatternChange pasteBlock(FmEngine& engine, const PatternClipboard& clipboard, uint32_t pattern,
                         int channel, int row, const CellCursor& cursor, bool singleCellSelection,
                         SelectionBounds* landed);

// Ctrl+V and the menu's "Paste": with undo over the rows the block covers from the cursor row.
// An empty clipboard changes and records nothing.
PatternChange pasteAtCursor(EditContext& context, const PatternClipboard& clipboard,
                            const CellCursor& cursor, bool singleCellSelection,
                            SelectionBounds* landed);

// Copies every row of a pattern.
void copyPattern(const FmEngine& engine, uint32_t pattern, PatternRowsClipboard& clipboard);

// The clipboards rewritten as the engine rewrites the song's cells when an instrument is removed
// (its cells emptied, the numbers above down by one) or the instruments are reordered (instrument
// i becomes permutation[i]), so a later paste names the instruments as they are numbered now. In
// a block, a cell counts as the removed instrument's when its instrument value is in the block;
// every value of that cell the block holds is emptied.
void removeInstrumentInClipboard(PatternClipboard& clipboard, int index);
void removeInstrumentInClipboard(PatternRowsClipboard& clipboard, int index);
void reorderInstrumentsInClipboard(PatternClipboard& clipboard,
                                   const std::vector<int>& permutation);
void reorderInstrumentsInClipboard(PatternRowsClipboard& clipboard,
                                   const std::vector<int>& permutation);

} // namespace quorvel
