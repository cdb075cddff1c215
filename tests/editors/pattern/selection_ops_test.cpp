/*
 * Runs applyToSelection on small patterns and compares the cells it leaves with the cells
 * expected. One table covers ranges and another the single cell under a cursor, where the same
 * operations follow looser rules. The remaining tests check what surrounds an edit: the reported
 * change, the undo records and the clipboard. Columns are counted in sub-columns, four to a
 * channel (note, instrument, volume, effect), and the end of a range is exclusive.
 */
#include "edit_fixture.h"

#include "editors/pattern/selection_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

using test::EditFixture;
using test::noteCell;

// Channel 1 of a six-row pattern, one kind of cell per row, and an operation over a range.
struct RangeCase {
    const char* name;
    SelectionOp op;
    // The meaning of the two values depends on op: semitones for Transpose, first and last volume
    // for FadeVolume, a percentage for ScaleVolume, the effect letter and its value for SetEffect.
    int value1;
    int value2;
    // c2 is exclusive, so 4 and 8 span the whole channel, 6 and 7 the volume alone, and 5 and 8
    // all but the note.
    int c1, c2; // sub-columns of channel 1: 4..7
    std::vector<PatternCell> before;
    std::vector<PatternCell> after;
};

const PatternCell kE{}; // an empty cell

TEST(ApplyToSelection, RangeOperationsTouchOnlyTheirKind)
{
    // Fading 0 to 99 over five rows steps by 24.75, so 24.75, 49.5 and 74.25 round to 25, 50 and
    // 74. Scaling by 150 percent takes 10 to 15 and 80 to 120, which is cut to 99. Half of the
    // assumed 99 is 49.5, rounded to 50. Empty cells stay empty except under fade and set effect,
    // which fill them.
    const RangeCase cases[] = {
        {"transpose clamps at 127, skips note-offs and empty notes",
         SelectionOp::Transpose,
         12,
         0,
         4,
         8,
         {noteCell(120), noteCell(kNoteOff), kE, noteCell(0, 1, 5)},
         {noteCell(127), noteCell(kNoteOff), kE, noteCell(12, 1, 5)}},
        {"transpose down clamps at 0",
         SelectionOp::Transpose,
         -12,
         0,
         4,
         5,
         {noteCell(5)},
         {noteCell(0)}},
        {"set note changes notes, not note-offs",
         SelectionOp::SetNote,
         50,
         0,
         4,
         8,
         {noteCell(60), noteCell(kNoteOff), kE},
         {noteCell(50), noteCell(kNoteOff), kE}},
        {"set instrument changes only present instruments",
         SelectionOp::SetInstrument,
         3,
         0,
         4,
         8,
         {noteCell(60, 0), noteCell(60)},
         {noteCell(60, 3), noteCell(60)}},
        {"fade writes every row, rounding to nearest",
         SelectionOp::FadeVolume,
         0,
         99,
         6,
         7,
         {kE, kE, kE, kE, kE},
         {noteCell(kEmpty, kEmpty, 0), noteCell(kEmpty, kEmpty, 25), noteCell(kEmpty, kEmpty, 50),
          noteCell(kEmpty, kEmpty, 74), noteCell(kEmpty, kEmpty, 99)}},
        {"scale: a note without volume scales from 99, volumes cap at 99",
         SelectionOp::ScaleVolume,
         150,
         0,
         6,
         7,
         {noteCell(60), noteCell(kEmpty, kEmpty, 80), noteCell(kNoteOff), kE,
          noteCell(60, kEmpty, 10)},
         {noteCell(60, kEmpty, 99), noteCell(kEmpty, kEmpty, 99), noteCell(kNoteOff), kE,
          noteCell(60, kEmpty, 15)}},
        {"scale half",
         SelectionOp::ScaleVolume,
         50,
         0,
         6,
         7,
         {noteCell(60)},
         {noteCell(60, kEmpty, 50)}},
        {"set volume: cells with a note, a note-off or a volume",
         SelectionOp::SetVolume,
         30,
         0,
         4,
         8,
         {noteCell(60), noteCell(kNoteOff), kE, noteCell(kEmpty, kEmpty, 70)},
         {noteCell(60, kEmpty, 30), noteCell(kNoteOff, kEmpty, 30), kE,
          noteCell(kEmpty, kEmpty, 30)}},
        {"set effect writes every effect cell",
         SelectionOp::SetEffect,
         'J',
         0x47,
         7,
         8,
         {kE, noteCell(60, 1, 2, 'A', 1)},
         {noteCell(kEmpty, kEmpty, kEmpty, 'J', 0x47), noteCell(60, 1, 2, 'J', 0x47)}},
        {"clear keeps the effect value",
         SelectionOp::Clear,
         0,
         0,
         5,
         8,
         {noteCell(60, 1, 2, 'A', 9)},
         {noteCell(60, kEmpty, kEmpty, kEmpty, 9)}},
    };
    for (const RangeCase& c : cases) {
        EditFixture f({8});
        for (size_t r = 0; r < c.before.size(); ++r)
            f.put(0, int(r), 1, c.before[r]);
        f.put(0, 0, 2, noteCell(77, 1, 1, 'A', 1)); // a neighbour that must stay
        SelectionOpArgs args{c.op, c.value1, c.value2, nullptr, true};
        const int rows = int(c.before.size());
        applyToSelection(f.context, 0, SelectionBounds{c.c1, c.c2, 0, rows, false}, args);
        for (size_t r = 0; r < c.after.size(); ++r)
            EXPECT_EQ(f.cell(0, int(r), 1), c.after[r]) << c.name << ", row " << r;
        // Channel 2 begins at sub-column 8, the exclusive end of the widest ranges, so an end
        // taken as inclusive would alter its note.
        EXPECT_EQ(f.cell(0, 0, 2), noteCell(77, 1, 1, 'A', 1)) << c.name;
    }
}

TEST(ApplyToSelection, OneCellActsOnTheCellWhateverTheCursorsKind)
{
    struct Case {
        const char* name;
        SelectionOp op;
        int value1, value2;
        int column;
        PatternCell before, after;
    };
    // Unlike a range, a single cell receives a note, instrument or volume even when it was empty.
    // The note then also gets instrument 2, the fixture's current one, while an instrument already
    // present stays, even number 0. The one-cell fade takes the mean: (10 + 21) / 2 = 15.5,
    // rounded to 16.
    const Case cases[] = {
        {"set note on an empty cell brings the current instrument", SelectionOp::SetNote, 64, 0, 0,
         kE, noteCell(64, 2)},
        {"set note keeps an instrument", SelectionOp::SetNote, 64, 0, 0, noteCell(60, 0),
         noteCell(64, 0)},
        {"set instrument on an empty cell", SelectionOp::SetInstrument, 1, 0, 1, kE,
         noteCell(kEmpty, 1)},
        {"set volume on an empty cell", SelectionOp::SetVolume, 12, 0, 2, kE,
         noteCell(kEmpty, kEmpty, 12)},
        {"a one-cell fade gives the middle value", SelectionOp::FadeVolume, 10, 21, 2, kE,
         noteCell(kEmpty, kEmpty, 16)},
        {"scale from the note column", SelectionOp::ScaleVolume, 50, 0, 0, noteCell(60, 1, 40),
         noteCell(60, 1, 20)},
        {"set effect from the note column", SelectionOp::SetEffect, 'H', 0x53, 0, kE,
         noteCell(kEmpty, kEmpty, kEmpty, 'H', 0x53)},
    };
    for (const Case& c : cases) {
        EditFixture f;
        f.put(0, 4, 3, c.before);
        SelectionOpArgs args{c.op, c.value1, c.value2, nullptr, true};
        // Channel 3 starts at sub-column 3 * 4 = 12. The final true marks the bounds as a cursor
        // rather than a range, which selects the looser rules.
        applyToSelection(f.context, 0, SelectionBounds{12 + c.column, 13 + c.column, 4, 5, true},
                         args);
        EXPECT_EQ(f.cell(0, 4, 3), c.after) << c.name;
    }
}

TEST(ApplyToSelection, AFadeOneRowHighGivesTheMiddleValueInEveryChannel)
{
    EditFixture f;
    SelectionOpArgs args{SelectionOp::FadeVolume, 0, 99, nullptr, true};
    // Sub-columns 0 to 11 are channels 0 to 2, and the range holds row 2 alone. A step computed
    // over rows - 1 would divide by zero here; the expected mean is 49.5, rounded to 50.
    applyToSelection(f.context, 0, SelectionBounds{0, 12, 2, 3, false}, args);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(f.cell(0, 2, c).volume, 50) << "channel " << c;
}

TEST(ApplyToSelection, UndoCoversTheSelectionAndNoChangeRecordsNothing)
{
    EditFixture f;
    f.put(0, 10, 0, noteCell(60));
    SelectionOpArgs up{SelectionOp::Transpose, 1, 0, nullptr, true};
    // Nothing to transpose in rows 0..9: no record, no modification.
    EXPECT_FALSE(applyToSelection(f.context, 0, SelectionBounds{0, 96, 0, 10, false}, up).changed);
    EXPECT_EQ(f.records(0), 0u);
    EXPECT_EQ(f.modified, 0);

    const PatternChange change =
        applyToSelection(f.context, 0, SelectionBounds{0, 8, 5, 12, false}, up);
    EXPECT_TRUE(change.changed);
    EXPECT_EQ(change.firstChannel, 0);
    // The reported channels are those of the selection, although the only note is in channel 0.
    EXPECT_EQ(change.lastChannel, 1);
    EXPECT_EQ(f.records(0), 4u);
    // The record starts at the selection's first row and spans 12 - 5 = 7 rows, although only row
    // 10 changed.
    EXPECT_EQ(f.histories.at(0).at(0).firstRow, 5u);
    EXPECT_EQ(f.histories.at(0).at(0).rowCount(), 7u);
    EXPECT_EQ(f.modified, 1);
    undoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.cell(0, 10, 0).note, 60);
}

TEST(ApplyToSelection, CutCopiesThenClearsAndCopyChangesNothing)
{
    EditFixture f;
    f.put(0, 0, 0, noteCell(60, 1, 20, 'A', 3));
    PatternClipboard clip;
    SelectionOpArgs copy{SelectionOp::Copy, 0, 0, &clip, true};
    EXPECT_FALSE(applyToSelection(f.context, 0, SelectionBounds{0, 4, 0, 1, false}, copy).changed);
    EXPECT_EQ(clip.columnCount(), 4);
    EXPECT_EQ(f.records(0), 0u);

    PatternClipboard cut;
    SelectionOpArgs args{SelectionOp::Cut, 0, 0, &cut, true};
    EXPECT_TRUE(applyToSelection(f.context, 0, SelectionBounds{0, 4, 0, 1, false}, args).changed);
    // Equal to the copy taken while the cell was still intact, so Cut has to fill the clipboard
    // before it clears.
    EXPECT_EQ(cut.columns, clip.columns);
    // As with Clear, the effect value survives while the other four fields are emptied.
    EXPECT_EQ(f.cell(0, 0, 0), noteCell(kEmpty, kEmpty, kEmpty, kEmpty, 3));
}

} // namespace
} // namespace quorvel
