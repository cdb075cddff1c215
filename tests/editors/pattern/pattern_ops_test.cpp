/*
 * Checks edits that change how many rows a pattern has and edits to the list of patterns itself. A
 * row edit goes into the pattern's undo history and can be taken back with its content. A list
 * edit shifts the histories along with the patterns, so that each stays with its own. Notes
 * entered in row 0 tag the histories, and undoing and redoing shows which one sits at a given
 * index.
 */
#include "edit_fixture.h"

#include "editors/pattern/note_entry.h"
#include "editors/pattern/pattern_ops.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::EditFixture;
using test::noteCell;

TEST(PatternOps, RowCountsStayWithinOneTo256)
{
    struct Case {
        const char* name;
        int rows;
        PatternChange (*edit)(EditContext&);
        int expectedRows;
    };
    // Inserting, removing and resizing are cut to what fits: 250 rows have room for 6 of 10, and
    // 60 + 10 stops at 64, so 4 go. Doubling is all or nothing: 129 would need 258 rows, so it
    // does nothing. Halving rounds down, so 3 rows become 1.
    const Case cases[] = {
        {"insert 10 into 250 inserts 6", 250,
         [](EditContext& c) { return insertRowsAtCursor(c, 0, 100, 10); }, 256},
        {"insert into 256 does nothing", 256,
         [](EditContext& c) { return insertRowsAtCursor(c, 0, 0, 1); }, 256},
        {"remove past the end stops at the end", 64,
         [](EditContext& c) { return removeRowsAtCursor(c, 0, 60, 10); }, 60},
        {"remove every row keeps one", 64,
         [](EditContext& c) { return removeRowsAtCursor(c, 0, 0, 64); }, 1},
        {"remove from a 1-row pattern does nothing", 1,
         [](EditContext& c) { return removeRowsAtCursor(c, 0, 0, 1); }, 1},
        {"scale x2 on 128", 128, [](EditContext& c) { return scalePatternUp(c, 0); }, 256},
        {"scale x2 on 129 does nothing", 129, [](EditContext& c) { return scalePatternUp(c, 0); },
         129},
        {"scale /2 on 3", 3, [](EditContext& c) { return scalePatternDown(c, 0); }, 1},
        {"scale /2 on 1 does nothing", 1, [](EditContext& c) { return scalePatternDown(c, 0); }, 1},
        {"resize past 256", 64, [](EditContext& c) { return resizePatternRows(c, 0, 300); }, 256},
        {"resize to 0", 64, [](EditContext& c) { return resizePatternRows(c, 0, 0); }, 1},
    };
    for (const Case& c : cases) {
        EditFixture f({c.rows});
        f.put(0, 0, 0, noteCell(60));
        const PatternChange change = c.edit(f.context);
        EXPECT_EQ(f.rows(0), c.expectedRows) << c.name;
        // Each case that takes effect changes the row count, so comparing counts is enough to tell
        // whether an undo step is due.
        const bool changed = c.expectedRows != c.rows;
        EXPECT_EQ(change.changed, changed) << c.name;
        EXPECT_EQ(f.records(0), changed ? 4u : 0u) << c.name;
        if (changed) {
            undoPattern(f.engine, f.histories, 0);
            EXPECT_EQ(f.rows(0), c.rows) << c.name << ": undone";
            EXPECT_EQ(f.cell(0, 0, 0).note, 60) << c.name << ": undone";
        }
    }
}

TEST(PatternOps, InsertedRowsAreEmptyAndPushTheRestDown)
{
    EditFixture f({8});
    f.put(0, 2, 0, noteCell(60));
    insertRowsAtCursor(f.context, 0, 2, 3);
    EXPECT_EQ(f.cell(0, 2, 0).note, kEmpty);
    EXPECT_EQ(f.cell(0, 5, 0).note, 60);
    removeRowsAtCursor(f.context, 0, 2, 3);
    EXPECT_EQ(f.cell(0, 2, 0).note, 60);
}

// Each pattern's history is tagged by one entered note in its row 0, so undoing shows whose it is.
void tagHistory(EditFixture& f, uint32_t pattern, int note)
{
    // enterNote is used because it records an undo step, which the fixture's put() does not.
    enterNote(f.context, CellCursor{pattern, 0, 0, 0}, NoteInput{note, 50, 0, false}, 0);
}

TEST(PatternList, HistoriesStayWithTheirPatterns)
{
    EditFixture f({4, 4, 4});
    for (uint32_t p = 0; p < 3; ++p)
        tagHistory(f, p, 60 + int(p));

    PatternRowsClipboard clip;
    copyPattern(f.engine, 0, clip);
    // Pasting after pattern 0 gives the pasted pattern 1 an empty history; pattern 0 keeps its.
    const PatternListChange pasted = pastePattern(f.context, clip, 0, 1, 3);
    EXPECT_EQ(pasted.current, 1u);
    EXPECT_EQ(pasted.row, 3);
    EXPECT_TRUE(pasted.change.patternListChanged);
    ASSERT_EQ(f.engine.patternCount, 4u);
    EXPECT_FALSE(canUndo(f.histories, 1)) << "the pasted pattern has no past";
    EXPECT_TRUE(canUndo(f.histories, 0));
    EXPECT_EQ(f.cell(1, 0, 0).note, 60) << "the rows were copied in";

    // By tag the list is now 60, copy, 61, 62. The move makes it 62, 60, copy, 61, which puts the
    // copy at index 2 for the delete, so the order of these two calls matters.
    movePatternInList(f.context, 3, 0, 0); // the old pattern 2 (tag 62) to the front
    deletePattern(f.context, 2, 0);        // the pasted copy
    ASSERT_EQ(f.engine.patternCount, 3u);
    const int tags[] = {62, 60, 61};
    for (uint32_t p = 0; p < 3; ++p) {
        ASSERT_TRUE(undoPattern(f.engine, f.histories, p).changed) << "pattern " << p;
        EXPECT_EQ(f.cell(p, 0, 0).note, kEmpty) << "pattern " << p;
        // The redo writes the note held in this history, so a history left at the wrong index
        // would show another tag.
        redoPattern(f.engine, f.histories, p);
        EXPECT_EQ(f.cell(p, 0, 0).note, tags[p]) << "pattern " << p;
    }
}

TEST(PatternList, AddInsertDeleteAndCut)
{
    EditFixture f({4});
    tagHistory(f, 0, 60);
    const PatternListChange added = addPattern(f.context, 16);
    EXPECT_EQ(added.current, 1u);
    EXPECT_EQ(f.rows(1), 16);
    // Adding also moves the engine's position to row 0 of the new pattern.
    EXPECT_EQ(f.engine.pattern.load(), 1u);
    EXPECT_EQ(f.engine.row.load(), 0u);
    EXPECT_FALSE(canUndo(f.histories, 1));

    insertEmptyPattern(f.context, 0, 8);
    EXPECT_EQ(f.rows(0), 8);
    EXPECT_TRUE(canUndo(f.histories, 1)) << "the first pattern's history moved with it";

    PatternRowsClipboard clip;
    // Index 1 now holds the 4-row pattern that was first; after the cut the 16-row one takes that
    // index and is current.
    const PatternListChange cut = cutPattern(f.context, clip, 1, 2);
    EXPECT_EQ(clip.rows(), 4);
    EXPECT_EQ(f.engine.patternCount, 2u);
    EXPECT_EQ(cut.current, 1u);
    EXPECT_EQ(cut.row, 2);

    // The last pattern left is emptied, not removed, and its history goes with its content.
    deletePattern(f.context, 1, 0);
    tagHistory(f, 0, 70);
    deletePattern(f.context, 0, 0);
    EXPECT_EQ(f.engine.patternCount, 1u);
    EXPECT_EQ(f.cell(0, 0, 0).note, kEmpty);
    EXPECT_FALSE(canUndo(f.histories, 0));
    // Add, insert, cut and two deletes: the cut counts once although it copies and removes.
    EXPECT_EQ(f.modified, 5 + 2); // five list changes and two entered notes
}

TEST(PatternList, PastingAnEmptyClipboardDoesNothing)
{
    EditFixture f({4});
    PatternRowsClipboard clip;
    EXPECT_FALSE(pastePattern(f.context, clip, 0, 0, 0).change.changed);
    EXPECT_EQ(f.engine.patternCount, 1u);
    // There is no index 3 in a list of one, so the move is refused.
    EXPECT_FALSE(movePatternInList(f.context, 0, 3, 0).change.changed);
}

} // namespace
} // namespace quorvel
