/*
 * Exercises undo and redo on real patterns. Edits made through the fixture's context add records
 * to its histories, and undoPattern and redoPattern write the recorded rows back into the engine,
 * reporting whether anything changed and whether the row count did. One action is one step
 * although it adds several records. A step restores the row count along with the cells, and the
 * song's timing has to follow.
 */
#include "../pattern/edit_fixture.h"

#include "editors/pattern/note_entry.h"
#include "editors/pattern/pattern_ops.h"
#include "editors/undo/row_snapshot.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::EditFixture;
using test::noteCell;

NoteEntry playNote(EditFixture& f, int note, int row = 0, int channel = 0)
{
    CellCursor cursor{0, row, channel, 0};
    return enterNote(f.context, cursor, NoteInput{note, 80, channel, false}, 0);
}

TEST(PatternUndo, AnEnteredNoteUndoesAndRedoesInOneStepEach)
{
    EditFixture f;
    // This cell gets no undo step of its own, which the canUndo check after a single undo relies
    // on.
    f.put(0, 3, 1, noteCell(kEmpty, kEmpty, 40));
    ASSERT_TRUE(playNote(f, 60, 3, 1).written);
    const PatternCell entered = f.cell(0, 3, 1);
    // The volume 40 already in the cell stays, although the note was played with 80.
    ASSERT_EQ(entered, noteCell(60, 2, 40));

    EXPECT_TRUE(undoPattern(f.engine, f.histories, 0).changed);
    EXPECT_EQ(f.cell(0, 3, 1), noteCell(kEmpty, kEmpty, 40));
    EXPECT_FALSE(canUndo(f.histories, 0)) << "one undo takes the whole note back";
    EXPECT_TRUE(canRedo(f.histories, 0));

    EXPECT_TRUE(redoPattern(f.engine, f.histories, 0).changed);
    EXPECT_EQ(f.cell(0, 3, 1), entered);
    EXPECT_FALSE(canRedo(f.histories, 0)) << "one redo puts the whole note back";
}

TEST(PatternUndo, NothingToUndoOrRedoChangesNothing)
{
    EditFixture f;
    f.put(0, 0, 0, noteCell(50));
    EXPECT_FALSE(undoPattern(f.engine, f.histories, 0).changed);
    EXPECT_FALSE(redoPattern(f.engine, f.histories, 0).changed);
    EXPECT_FALSE(undoPattern(f.engine, f.histories, 7).changed) << "no such pattern";
    EXPECT_EQ(f.cell(0, 0, 0), noteCell(50));
}

TEST(PatternUndo, OnlyTheLastThousandOfThousandAndOneEditsCanBeUndone)
{
    EditFixture f;
    // Neighbouring notes differ, so each entry changes the cell. The first writes note 0 and the
    // last 1000 % 128 = 104.
    for (int i = 0; i < 1001; ++i)
        playNote(f, i % 128);
    // At four records an edit, 1001 edits would make 4004; the cap keeps those of the last 1000.
    EXPECT_EQ(f.records(0), kPatternHistoryCap);
    int undos = 0;
    while (undoPattern(f.engine, f.histories, 0).changed)
        ++undos;
    EXPECT_EQ(undos, 1000);
    // The first edit's own "before" records were dropped: the oldest state reachable is the one
    // after it.
    EXPECT_EQ(f.cell(0, 0, 0).note, 0);
}

TEST(PatternUndo, ScaleUpUndoesToTheOldRowsAndContent)
{
    EditFixture f({64});
    // Each note equals its row number, so a row restored to the wrong place shows up as a wrong
    // note.
    for (int r = 0; r < 64; ++r)
        f.put(0, r, 5, noteCell(r));
    ASSERT_TRUE(scalePatternUp(f.context, 0).changed);
    ASSERT_EQ(f.rows(0), 128);

    const UndoResult undone = undoPattern(f.engine, f.histories, 0);
    EXPECT_TRUE(undone.rowCountChanged);
    ASSERT_EQ(f.rows(0), 64);
    for (int r = 0; r < 64; ++r)
        ASSERT_EQ(f.cell(0, r, 5).note, r) << "row " << r;

    EXPECT_TRUE(redoPattern(f.engine, f.histories, 0).rowCountChanged);
    ASSERT_EQ(f.rows(0), 128);
    // Scaling up moves row r to 2 * r with an empty row after it: row 63 lands on 126, and 127
    // stays empty.
    EXPECT_EQ(f.cell(0, 126, 5).note, 63);
    EXPECT_EQ(f.cell(0, 127, 5).note, kEmpty);
}

TEST(PatternUndo, AFullPatternKeepsItsRowsThroughUndoAndRedo)
{
    EditFixture f({256});
    // Uses the last row and channel of the pattern, where a row range one too long would run past
    // the end.
    playNote(f, 70, 255, 23);
    undoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.rows(0), 256);
    EXPECT_EQ(f.cell(0, 255, 23).note, kEmpty);
    redoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.rows(0), 256);
    EXPECT_EQ(f.cell(0, 255, 23).note, 70);
}

TEST(PatternUndo, UndoAfterRowsWereRemovedBringsThemBack)
{
    // The rows an edit recorded lie past the end once rows were removed without undo (a song
    // changed behind the editor); restoring grows the pattern back instead of writing past it.
    EditFixture f({32});
    playNote(f, 61, 30, 0);
    // Works on the engine alone, so the history still holds a record for row 30 of a 32-row
    // pattern.
    ASSERT_EQ(removeRows(f.engine, 0, 0, 0, 16), 1);
    undoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.rows(0), 32);
    EXPECT_EQ(f.cell(0, 30, 0).note, kEmpty);
}

TEST(PatternUndo, UndoingATempoEffectMakesPlaybackTimingFollow)
{
    // Row states carry the tempo from T effects; an undo that takes one away must make them
    // stale, or playback would start mid-song at the undone tempo.
    EditFixture f({64});
    f.engine.songTempo = f.engine.tempo = 120;
    const double before = songLength(f.engine);
    // 64 rows in 8 s is 0.125 s a row at tempo 120. Tempo 240 from the first row on halves that,
    // which gives the 4 s expected below.
    ASSERT_NEAR(before, 8.0, 1e-6);
    const CellCursor cursor{0, 0, 0, 3};
    typeEffectLetter(f.context, cursor, 'T');
    typeValueDigit(f.context, cursor, 2);
    typeValueDigit(f.context, cursor, 4);
    typeValueDigit(f.context, cursor, 0);
    ASSERT_EQ(f.cell(0, 0, 0).effectValue, 240);
    ASSERT_NEAR(songLength(f.engine), 4.0, 1e-6);
    // The letter and the three digits are a step each, so it takes four undos to empty the effect
    // again.
    for (int i = 0; i < 4; ++i)
        undoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.cell(0, 0, 0).effect, kEmpty);
    EXPECT_NEAR(songLength(f.engine), before, 1e-6);
}

TEST(PatternUndo, RecordsAreCutToThePattern)
{
    EditFixture f({8});
    f.put(0, 0, 0, noteCell(10));
    recordRows(f.histories, f.engine, 0, -2, 5); // rows -2..2 -> rows 0..2
    recordRows(f.histories, f.engine, 0, 6, 10); // rows 6..15 -> rows 6..7
    recordRows(f.histories, f.engine, 3, 0, 1);  // no such pattern: nothing
    ASSERT_EQ(f.records(0), 2u);
    const PatternUndoRecord& first = f.histories.at(0).at(0);
    EXPECT_EQ(first.firstRow, 0u);
    EXPECT_EQ(first.rowCount(), 3u);
    EXPECT_EQ(first.rows[0].note, 10);
    EXPECT_EQ(f.histories.at(0).at(1).rowCount(), 2u);
    // patternRows is the length of the whole pattern, 8, and not that of the record, 2; it tells
    // undo which row count to restore.
    EXPECT_EQ(f.histories.at(0).at(1).patternRows, 8u);
}

} // namespace
} // namespace quorvel
