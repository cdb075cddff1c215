/*
 * Checks copying cells to a clipboard and pasting them back, for blocks of sub-columns and for
 * whole patterns. copySelection and copyPattern fill the clipboards, pasteAtCursor and pasteBlock
 * write a block into a pattern, and the last test keeps copies in step with a changed instrument
 * list. The cursor paste reports where it landed and goes through the edit context, which leads to
 * the undo step and the modified count.
 */
#include "edit_fixture.h"

#include "editors/pattern/clipboard.h"
#include "engine/instrument_order.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::EditFixture;
using test::noteCell;

TEST(Clipboard, ABlockKeepsItsSubColumnKindsInTheTargetChannel)
{
    EditFixture f;
    // Volume and effect of channel 3, two rows.
    f.put(0, 0, 3, noteCell(60, 1, 40, 'H', 0x35));
    f.put(0, 1, 3, noteCell(62, 1, 50, kEmpty, 0));
    PatternClipboard clip;
    // Column 14 is 3 * 4 + 2, the volume of channel 3, and the end column 16 is excluded, so the
    // block is volume and effect. The effect sub-column carries both letter and value.
    copySelection(f.engine, 0, SelectionBounds{14, 16, 0, 2}, clip);
    ASSERT_EQ(clip.columnCount(), 2);
    ASSERT_EQ(clip.rowCount(), 2);

    f.put(0, 10, 0, noteCell(48, 3, kEmpty, 'A', 9));
    CellCursor cursor{0, 10, 0, 0};
    SelectionBounds landed;
    const PatternChange change = pasteAtCursor(f.context, clip, cursor, true, &landed);
    EXPECT_TRUE(change.changed);
    EXPECT_EQ(f.cell(0, 10, 0), noteCell(48, 3, 40, 'H', 0x35)) << "note and instrument stay";
    EXPECT_EQ(f.cell(0, 11, 0), noteCell(kEmpty, kEmpty, 50, kEmpty, 0));
    // The cursor stood in the note column, 0, yet the block starts at 2, the volume of channel 0:
    // the cursor gives only the row and channel.
    EXPECT_EQ(landed.c1, 2);
    EXPECT_EQ(landed.c2, 4);
    EXPECT_EQ(landed.r1, 10);
    EXPECT_EQ(landed.r2, 12);
    EXPECT_EQ(f.records(0), 4u);
    EXPECT_EQ(f.modified, 1);
}

TEST(Clipboard, APasteIsCutAtTheLastRowAndTheLastChannel)
{
    EditFixture f({64});
    // Volume 10 * c marks the source channel, so a cell that came from channel 1 would show as 10
    // in the checks below.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c)
            f.put(0, r, c, noteCell(40 + r, 0, 10 * c));
    PatternClipboard clip;
    copySelection(f.engine, 0, SelectionBounds{0, 8, 0, 4}, clip);

    SelectionBounds landed;
    pasteAtCursor(f.context, clip, CellCursor{0, 62, 23, 0}, false, &landed);
    EXPECT_EQ(f.cell(0, 62, 23), noteCell(40, 0, 0));
    EXPECT_EQ(f.cell(0, 63, 23), noteCell(41, 0, 0));
    EXPECT_EQ(f.rows(0), 64) << "the pattern never grows under a paste";
    EXPECT_EQ(landed.c1, 92);
    EXPECT_EQ(landed.c2, 96) << "the second channel fell past channel 23";
    EXPECT_EQ(landed.r2, 64);
    // Undo covers what was pasted: the rows written come back empty.
    undoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.cell(0, 62, 23), PatternCell{});
    EXPECT_EQ(f.cell(0, 63, 23), PatternCell{});
}

TEST(Clipboard, PastingAnEmptyClipboardChangesAndRecordsNothing)
{
    EditFixture f;
    f.put(0, 0, 0, noteCell(60));
    PatternClipboard clip;
    SelectionBounds landed;
    EXPECT_FALSE(pasteAtCursor(f.context, clip, CellCursor{}, true, &landed).changed);
    EXPECT_TRUE(landed.empty());
    EXPECT_EQ(f.records(0), 0u);
    EXPECT_EQ(f.modified, 0);
    EXPECT_EQ(f.cell(0, 0, 0), noteCell(60));
}

TEST(Clipboard, OneEmptyValueEmptiesTheCursorsByte)
{
    EditFixture f;
    f.put(0, 5, 2, noteCell(60, 1, 30, 'A', 4));
    PatternClipboard clip;
    // Column 5 is the instrument of channel 1. A clipboard of one value drops its own kind and
    // takes the cursor's sub-column, here 2, the volume, unlike the larger blocks above.
    copySelection(f.engine, 0, SelectionBounds{5, 6, 1, 2}, clip); // an empty instrument
    ASSERT_EQ(clip.columns[0][0], kEmpty);
    pasteAtCursor(f.context, clip, CellCursor{0, 5, 2, 2}, true, nullptr);
    EXPECT_EQ(f.cell(0, 5, 2), noteCell(60, 1, kEmpty, 'A', 4)) << "the cursor's volume emptied";
}

TEST(Clipboard, PatternCopyTakesEveryRow)
{
    EditFixture f({3, 5});
    f.put(1, 4, 23, noteCell(99));
    PatternRowsClipboard rows;
    copyPattern(f.engine, 1, rows);
    EXPECT_EQ(rows.rows(), 5);
    EXPECT_EQ(rows.cells.back(), noteCell(99));
    copyPattern(f.engine, 9, rows);
    EXPECT_TRUE(rows.empty()) << "a pattern that does not exist copies as nothing";
}

// After the instrument list changes, what a clipboard pastes is what a copy made now would hold:
// the engine rewrites the cells, the clipboards are rewritten the same way.
TEST(Clipboard, TheClipboardsFollowARemovedOrReorderedInstrument)
{
    struct Change {
        const char* name;
        void (*engine)(FmEngine&);
        void (*block)(PatternClipboard&);
        void (*rows)(PatternRowsClipboard&);
    };
    const Change changes[] = {
        {"instrument 1 removed", [](FmEngine& e) { removeInstrument(e, 1); },
         [](PatternClipboard& c) { removeInstrumentInClipboard(c, 1); },
         [](PatternRowsClipboard& c) { removeInstrumentInClipboard(c, 1); }},
        {"instrument 0 moved to the end", [](FmEngine& e) { ASSERT_TRUE(moveInstrument(e, 0, 3)); },
         [](PatternClipboard& c) { reorderInstrumentsInClipboard(c, movePermutation(4, 0, 3)); },
         [](PatternRowsClipboard& c) {
             reorderInstrumentsInClipboard(c, movePermutation(4, 0, 3));
         }},
    };
    // Blocks holding each channel's instrument column: whole channels, one from the instrument
    // column of channel 0 to the end of channel 1, and an instrument column alone.
    const SelectionBounds blocks[] = {{0, 12, 0, 4}, {1, 8, 0, 4}, {5, 6, 0, 4}};
    // The instrument columns sit at different places in the three blocks: clipboard columns 1, 5
    // and 9 in the first, 0 and 4 in the second, 0 in the third. A rewrite has to go by kind, not
    // by position.
    for (const Change& change : changes)
        for (const SelectionBounds& block : blocks) {
            EditFixture f({4, 4});
            // r + c runs from 0 to 5, giving instruments 0, 1, 2, 3, empty and 0 again, so both
            // changes meet every instrument as well as an empty one.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c)
                    f.put(0, r, c,
                          noteCell(40 + r + c, (r + c) % 5 == 4 ? kEmpty : (r + c) % 5, 10 * r,
                                   'A' + c, r));
            PatternClipboard clip;
            copySelection(f.engine, 0, block, clip);
            PatternRowsClipboard rows;
            copyPattern(f.engine, 0, rows);

            change.engine(f.engine);
            change.block(clip);
            change.rows(rows);
            // Pasting at the block's own channel in pattern 1 lets each sub-column be compared
            // with the same place in pattern 0, which the engine rewrote.
            pasteBlock(f.engine, clip, 1, block.c1 / kSubColumns, 0, CellCursor{}, false, nullptr);
            for (int e = block.c1; e < block.c2; ++e)
                for (int r = 0; r < 4; ++r) {
                    const CellKind kind = CellKind(e % kSubColumns);
                    EXPECT_EQ(cellValue(f.cell(1, r, e / kSubColumns), kind),
                              cellValue(f.cell(0, r, e / kSubColumns), kind))
                        << change.name << ", block from " << block.c1 << ", sub-column " << e
                        << ", row " << r;
                }
            EXPECT_EQ(rows.cells, f.engine.patternData[0]) << change.name;
        }
}

} // namespace
} // namespace quorvel
