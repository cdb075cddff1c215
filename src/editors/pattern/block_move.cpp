#include "editors/pattern/block_move.h"

#include "editors/pattern/selection_ops.h"
#include "engine/song.h"

#include <algorithm>

namespace quorvel {

namespace {

int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

BlockDrop blockDropAt(const SelectionBounds& source, int dropColumn, int dropRow)
{
    // A block keeps its sub-column kinds, so it can only move by whole channels: the shift is the
    // number of channels nearest to how far the outline moved.
    const int shift = floorDiv(dropColumn - source.c1 + kSubColumns / 2, kSubColumns);
    return BlockDrop{source.firstChannel() + shift, dropRow};
}

PatternChange moveBlock(EditContext& context, uint32_t pattern, const SelectionBounds& source,
                        const BlockDrop& drop, PatternClipboard& moveClipboard,
                        SelectionBounds* landed)
{
    if (landed)
        *landed = SelectionBounds{};
    const int rows = int(patternRowCount(context.engine, pattern));
    SelectionBounds b = source;
    b.c1 = std::clamp(b.c1, 0, kSubColumnCount);
    b.c2 = std::clamp(b.c2, b.c1, kSubColumnCount);
    b.r1 = std::clamp(b.r1, 0, rows);
    b.r2 = std::clamp(b.r2, b.r1, rows);
    if (b.empty() || (drop.channel == b.firstChannel() && drop.row == b.r1))
        return PatternChange{};

    // The rows the block lands on, cut at both ends of the pattern.
    const int landFirst = std::clamp(drop.row, 0, rows);
    const int landEnd = std::clamp(drop.row + b.rowCount(), landFirst, rows);
    // One record group over the source and the destination together: the move is one action, and
    // one undo must give back both what the block left and what it covered.
    int first = b.r1;
    int end = b.r2;
    if (landFirst < landEnd) {
        first = std::min(first, landFirst);
        end = std::max(end, landEnd);
    }
    PatternChange change;
    {
        PatternEdit edit(context, pattern, first, end - first);
        SelectionOpArgs cut;
        cut.op = SelectionOp::Cut;
        cut.clipboard = &moveClipboard;
        cut.recordUndo = false;
        change = applyToSelection(context, pattern, b, cut);
        CellCursor cursor;
        cursor.pattern = pattern;
        const PatternChange pasted = pasteBlock(context.engine, moveClipboard, pattern,
                                                drop.channel, drop.row, cursor, false, landed);
        if (pasted.changed) {
            change.changed = true;
            change.touchChannels(pasted.firstChannel, pasted.lastChannel);
        }
    }
    change.changed = true;
    change.touchChannels(b.firstChannel(), b.lastChannel());
    return change;
}

} // namespace quorvel
