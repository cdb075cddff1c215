/*
 * Checks moving a block of pattern cells to another place in the same pattern. blockDropAt turns a
 * drop column and row into a target channel and row, and moveBlock clears the source, writes the
 * block there and records the whole as one undo step. The tests cover a move over existing notes,
 * drops that fall partly or wholly outside the pattern, an overlap, and a drop that goes nowhere.
 */
#include "edit_fixture.h"

#include "editors/pattern/block_move.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::EditFixture;
using test::noteCell;

TEST(BlockMove, OneUndoReturnsSourceAndDestination)
{
    EditFixture f({32});
    // A two-row block in channel 0 moved onto rows 20..21 of channel 2, which held notes.
    f.put(0, 4, 0, noteCell(60, 1, 50));
    f.put(0, 5, 0, noteCell(62, 1, 55));
    f.put(0, 20, 2, noteCell(30, 3, 10));
    f.put(0, 21, 2, noteCell(31, 3, 11));
    // Bounds are first and end column, then first and end row, with the ends excluded: columns
    // 0..3 are the four sub-columns of channel 0, and rows 4..5 are the block.
    const SelectionBounds source{0, 4, 4, 6, false};
    PatternClipboard moving;
    SelectionBounds landed;
    const BlockDrop drop = blockDropAt(source, 8, 20);
    ASSERT_EQ(drop.channel, 2);
    const PatternChange change = moveBlock(f.context, 0, source, drop, moving, &landed);
    ASSERT_TRUE(change.changed);
    EXPECT_EQ(f.cell(0, 4, 0).note, kEmpty);
    EXPECT_EQ(f.cell(0, 20, 2), noteCell(60, 1, 50));
    EXPECT_EQ(f.cell(0, 21, 2), noteCell(62, 1, 55));
    EXPECT_EQ(landed.c1, 8);
    EXPECT_EQ(landed.r1, 20);
    EXPECT_EQ(landed.r2, 22);
    EXPECT_EQ(f.records(0), 4u) << "one action, one undo step";

    undoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.cell(0, 4, 0), noteCell(60, 1, 50));
    EXPECT_EQ(f.cell(0, 5, 0), noteCell(62, 1, 55));
    EXPECT_EQ(f.cell(0, 20, 2), noteCell(30, 3, 10)) << "the covered notes come back";
    EXPECT_EQ(f.cell(0, 21, 2), noteCell(31, 3, 11));
    EXPECT_FALSE(canUndo(f.histories, 0));

    redoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.cell(0, 4, 0).note, kEmpty);
    EXPECT_EQ(f.cell(0, 20, 2), noteCell(60, 1, 50));
}

TEST(BlockMove, PartsOutsideThePatternAreDroppedAndOverlapsMoveWhole)
{
    struct Case {
        const char* name;
        int dropColumn, dropRow;
        int firstLandedRow; // the block's row 0 lands here, or -1 when it fell off
        int landedChannel;  // where the block's channel 0 lands
    };
    // Notes 60 and 61 start in rows 2 and 3 of an 8-row pattern. Dropped at row 7, 60 lands there
    // and 61 would need row 8, so it is lost. At row 3 the target covers source row 3, so 61 must
    // be read before 60 is written over it. Column 5 goes to channel 1, whose start, 4, is nearer
    // than 8.
    const Case cases[] = {
        {"above row 0", 0, -1, -1, 0},
        {"past the last row", 0, 7, 7, 0},
        {"overlapping itself one row down", 0, 3, 3, 0},
        {"nearest channel", 5, 2, 2, 1},
        {"left of channel 0", -4, 5, 5, -1},
    };
    for (const Case& c : cases) {
        EditFixture f({8});
        f.put(0, 2, 0, noteCell(60));
        f.put(0, 3, 0, noteCell(61));
        PatternClipboard moving;
        const SelectionBounds source{0, 4, 2, 4, false};
        moveBlock(f.context, 0, source, blockDropAt(source, c.dropColumn, c.dropRow), moving,
                  nullptr);
        int notes = 0;
        for (int r = 0; r < 8; ++r)
            for (int ch = 0; ch < kChannelCount; ++ch)
                notes += f.cell(0, r, ch).note != kEmpty;
        // The second row needs only the lower check, since the smallest drop row here is -1.
        // Channel -1 gives 0 notes: the source is emptied even when nothing lands.
        const int expected = (c.landedChannel < 0 ? 0 : 1) *
                             ((c.dropRow >= 0 ? 1 : 0) + (c.dropRow + 1 < 8 ? 1 : 0));
        EXPECT_EQ(notes, expected) << c.name;
        if (c.firstLandedRow >= 0 && c.landedChannel >= 0) {
            EXPECT_EQ(f.cell(0, c.firstLandedRow, c.landedChannel).note, 60) << c.name;
        }
        if (c.dropRow == -1) {
            EXPECT_EQ(f.cell(0, 0, 0).note, 61) << c.name;
        }
        undoPattern(f.engine, f.histories, 0);
        EXPECT_EQ(f.cell(0, 2, 0).note, 60) << c.name;
        EXPECT_EQ(f.cell(0, 3, 0).note, 61) << c.name;
    }
}

TEST(BlockMove, ADropOnItsOwnPlaceChangesNothing)
{
    EditFixture f;
    f.put(0, 2, 0, noteCell(60));
    PatternClipboard moving;
    const SelectionBounds source{0, 4, 2, 4, false};
    // Column 1 still resolves to channel 0, so source and target are the same and no undo step is
    // recorded.
    EXPECT_FALSE(
        moveBlock(f.context, 0, source, blockDropAt(source, 1, 2), moving, nullptr).changed);
    EXPECT_EQ(f.records(0), 0u);
    EXPECT_EQ(f.cell(0, 2, 0).note, 60);
}

} // namespace
} // namespace quorvel
