// Every user action is one step of undo and one of redo: a random series of edits of every kind
// on one pattern, then undone one step at a time back to the start and redone to the end, with
// the pattern compared against what it held after each edit.
#include "../pattern/edit_fixture.h"

#include "editors/pattern/block_move.h"
#include "editors/pattern/note_entry.h"
#include "editors/pattern/pattern_ops.h"
#include "editors/pattern/search_replace.h"
#include "editors/pattern/selection_ops.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quorvel {
namespace {

using test::EditFixture;

struct PatternState {
    int rows = 0;
    std::vector<PatternCell> cells;
    bool operator==(const PatternState& other) const
    {
        // The loop below indexes the other side's cells without a bound of its own, so differing
        // row counts have to return first: 48 rows against 32 is unequal before a cell is read.
        if (rows != other.rows)
            return false;
        for (size_t i = 0; i < cells.size(); ++i)
            if (!(cells[i] == other.cells[i]))
                return false;
        return true;
    }
};

// Copies the cells of pattern 0, so a saved state stays as it was while later edits change the
// engine.
PatternState stateOf(EditFixture& f)
{
    return PatternState{f.rows(0), f.engine.patternData[0]};
}

// One random user action; returns whether it changed the song.
bool randomEdit(EditFixture& f, std::mt19937& random, PatternClipboard& clipboard)
{
    // Both ends are included: pick(0, 3) can give 0, 1, 2 or 3.
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Read afresh for each action, because earlier ones may have resized the pattern.
    const int rows = f.rows(0);
    const CellCursor cursor{0, pick(0, rows - 1), pick(0, 23), pick(0, 3)};
    const int c1 = pick(0, 95);
    const int r1 = pick(0, rows - 1);
    // The ends are exclusive and cut to the pattern. With c1 = 95 and a width of 12, min(96, 107)
    // gives 96, which leaves one column; the rows are cut in the same way.
    const SelectionBounds range{c1, std::min(96, c1 + pick(1, 12)), r1,
                                std::min(rows, r1 + pick(1, 10)), false};
    switch (pick(0, 13)) {
    case 0: {
        CellCursor noteCursor = cursor;
        // A note goes into column 0, whatever column was drawn for the cursor.
        noteCursor.column = 0;
        return enterNote(f.context, noteCursor,
                         NoteInput{pick(0, 127), pick(0, 127), pick(0, 23), true}, pick(0, 3))
            .written;
    }
    case 1:
        return typeValueDigit(f.context, cursor, pick(0, 9)).changed;
    case 2:
        return typeEffectLetter(f.context, CellCursor{0, cursor.row, cursor.channel, 3},
                                char('A' + pick(0, 24)))
            .changed;
    case 3:
        return typeNoteOff(f.context, CellCursor{0, cursor.row, cursor.channel, 0}).changed;
    case 4: {
        static const SelectionOp ops[] = {
            SelectionOp::Cut,       SelectionOp::Transpose,     SelectionOp::SetNote,
            SelectionOp::Clear,     SelectionOp::SetInstrument, SelectionOp::FadeVolume,
            SelectionOp::SetEffect, SelectionOp::ScaleVolume,   SelectionOp::SetVolume};
        SelectionOpArgs args{ops[pick(0, 8)], pick(-20, 120), pick(0, 255), &clipboard, true};
        // SetEffect takes a letter here, so the 0 to 255 draw is replaced by one from 'A' to 'Y'.
        if (args.op == SelectionOp::SetEffect)
            args.value1 = 'A' + pick(0, 24);
        return applyToSelection(f.context, 0, range, args).changed;
    }
    case 5: {
        // The copy comes first so that the paste has a block to write. The cursor is drawn apart
        // from the range, so the block may hang over the pattern's last row or channel.
        copySelection(f.engine, 0, range, clipboard);
        return pasteAtCursor(f.context, clipboard, cursor, false, nullptr).changed;
    }
    case 6: {
        // The move gets its own clipboard, which leaves the shared one as it was. The drop
        // position may lie outside the pattern on either side, for example at column -8 or row -4.
        PatternClipboard moving;
        return moveBlock(f.context, 0, range, blockDropAt(range, pick(-8, 100), pick(-4, rows + 2)),
                         moving, nullptr)
            .changed;
    }
    case 7:
        return insertRowsAtCursor(f.context, 0, cursor.row, pick(1, 20)).changed;
    case 8:
        return removeRowsAtCursor(f.context, 0, cursor.row, pick(1, 20)).changed;
    case 9:
        return resizePatternRows(f.context, 0, pick(1, 256)).changed;
    case 10:
        return pick(0, 1) ? scalePatternUp(f.context, 0).changed
                          : scalePatternDown(f.context, 0).changed;
    case 11:
        // Steps either the whole random range or just the one subcolumn and row under the cursor.
        return stepValue(f.context, cursor,
                         pick(0, 1) ? range
                                    : SelectionBounds{cursor.subColumn(), cursor.subColumn() + 1,
                                                      cursor.row, cursor.row + 1, true},
                         pick(0, 1) ? 1 : -1)
            .changed;
    case 12: {
        SearchQuery query;
        query.mask = kSearchNote;
        ReplaceSpec replace;
        replace.mask = kReplaceTranspose;
        replace.semitones = pick(-5, 5);
        return replaceAll(f.context, query, SearchScope::Selection, cursor, range, replace)
            .change.changed;
    }
    // Reached by the draw 13, the one value without a case of its own.
    default:
        return deleteSelection(f.context, 0, range).changed;
    }
}

TEST(OneStepUndo, EveryActionUndoesAndRedoesInOneStep)
{
    EditFixture f({48});
    // The fixed seed makes a failing edit number repeatable with the same build. Another standard
    // library may turn the same generator output into other picks.
    std::mt19937 random(1234);
    PatternClipboard clipboard;
    std::vector<PatternState> states{stateOf(f)};
    // 400 edits of four records make at most 1600, which is below the history's cap, so the
    // starting state can still be reached.
    for (int i = 0; i < 400; ++i) {
        // A state is saved only for a reported change, which keeps states one longer than the undo
        // steps: after 3 changing edits there are 4 states and 12 records.
        if (randomEdit(f, random, clipboard))
            states.push_back(stateOf(f));
        ASSERT_EQ(f.records(0), 4 * (states.size() - 1))
            << "edit " << i << ": an action adds four records, a no-op none";
    }
    // Keeps the test from passing on a series of no-ops: at least 200 of the 400 edits must have
    // changed the pattern.
    ASSERT_GT(states.size(), 200u);
    // The test comes before the decrement, so the unsigned index doesn't wrap inside the body.
    // With 3 states the body sees k = 1, then 0.
    for (size_t k = states.size() - 1; k-- > 0;) {
        ASSERT_TRUE(undoPattern(f.engine, f.histories, 0).changed);
        ASSERT_TRUE(stateOf(f) == states[k]) << "after undoing back to state " << k;
    }
    // A record left over from some action would still be undoable here, even if the cells already
    // match the start.
    EXPECT_FALSE(canUndo(f.histories, 0));
    for (size_t k = 1; k < states.size(); ++k) {
        ASSERT_TRUE(redoPattern(f.engine, f.histories, 0).changed);
        ASSERT_TRUE(stateOf(f) == states[k]) << "after redoing to state " << k;
    }
    EXPECT_FALSE(canRedo(f.histories, 0));
}

} // namespace
} // namespace quorvel
