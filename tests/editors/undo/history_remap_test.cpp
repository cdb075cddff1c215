/*
 * Checks that recorded undo steps stay right when the song is rearranged after the edit. A note is
 * entered, the channels or instruments are then changed, and undo and redo have to use the new
 * positions and numbers. A channel move takes one call on the context, while an instrument change
 * takes two, one for the engine and one for the histories.
 */
#include "../pattern/edit_fixture.h"

#include "editors/pattern/note_entry.h"
#include "editors/pattern/pattern_ops.h"
#include "editors/undo/history_remap.h"
#include "engine/instrument_order.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::EditFixture;
using test::noteCell;

void playNote(EditFixture& f, int note, int channel)
{
    enterNote(f.context, CellCursor{0, 0, channel, 0}, NoteInput{note, 80, channel, false}, 0);
}

TEST(HistoryRemap, UndoAfterAChannelMoveKeepsTheMovedColumns)
{
    EditFixture f;
    // Placed directly, without an undo step, so the note entered next is the only step in the
    // history.
    f.put(0, 0, 1, noteCell(50, 0, 10));
    playNote(f, 60, 0);
    ASSERT_TRUE(moveChannelColumn(f.context, 0, 1).changed);
    ASSERT_EQ(f.cell(0, 0, 0).note, 50);
    ASSERT_EQ(f.cell(0, 0, 1).note, 60);

    // Undoing the note takes it out of the column it moved to; the other column stays moved.
    undoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.cell(0, 0, 0), noteCell(50, 0, 10));
    EXPECT_EQ(f.cell(0, 0, 1), PatternCell{});
    redoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.cell(0, 0, 1), noteCell(60, 2, 80));
}

TEST(HistoryRemap, StoredInstrumentNumbersFollowRemovalAndReordering)
{
    struct Case {
        const char* name;
        void (*change)(EditFixture&);
        int instrumentAfter; // of the note entered with instrument 2; 255: the cell was emptied
    };
    const Case cases[] = {
        {"an instrument below it removed",
         [](EditFixture& f) {
             // Instrument 2 becomes 1 in the engine's cells; the second call has to renumber the
             // recorded cells in the same way.
             removeInstrument(f.engine, 1);
             removeInstrumentInHistories(f.histories, 1);
         },
         1},
        {"its own instrument removed",
         [](EditFixture& f) {
             removeInstrument(f.engine, 2);
             removeInstrumentInHistories(f.histories, 2);
         },
         kEmpty},
        {"moved to the front",
         [](EditFixture& f) {
             moveInstrument(f.engine, 2, 0);
             // Uses the same from 2 and to 0 as the engine call, otherwise redo would bring back a
             // number belonging to another instrument.
             reorderInstrumentsInHistories(f.histories, movePermutation(4, 2, 0));
         },
         0},
    };
    for (const Case& c : cases) {
        EditFixture f;
        playNote(f, 60, 4);
        c.change(f);
        // Undoing first empties the cell, so the number read after redo comes from the stored
        // record and not from the cell the engine renumbered.
        undoPattern(f.engine, f.histories, 0);
        EXPECT_EQ(f.cell(0, 0, 4), PatternCell{}) << c.name;
        redoPattern(f.engine, f.histories, 0);
        EXPECT_EQ(f.cell(0, 0, 4).instrument, c.instrumentAfter) << c.name;
    }
}

} // namespace
} // namespace quorvel
