// Dragging a selected block to another place in the pattern.
#pragma once

#include "editors/pattern/clipboard.h"
#include "editors/pattern/selection.h"
#include "editors/undo/pattern_edit.h"

namespace quorvel {

// Where a drop lands: the block's target channel and row (either may be negative: the part that
// falls outside the pattern is dropped), derived from the drop outline's top-left cell.
struct BlockDrop {
    int channel = 0;
    int row = 0;
};

// The target of a block whose outline's top-left lands on sub-column `dropColumn` and row
// `dropRow`: the channel whose sub-column of the block's first kind lies nearest.
BlockDrop blockDropAt(const SelectionBounds& source, int dropColumn, int dropRow);

// Moves the block: cuts the source into `moveClipboard` and pastes it at the drop. One undo
// record group covers both the source and the destination rows, so a single undo returns both
// to what they held before. Nothing happens (false `changed`) when the drop is the source place.
// `landed` receives the cells the block now covers, for the new selection.
PatternChange moveBlock(EditContext& context, uint32_t pattern, const SelectionBounds& source,
                        const BlockDrop& drop, PatternClipboard& moveClipboard,
                        SelectionBounds* landed);

} // namespace quorvel
