/*
 * Exercises the piano roll's note edits directly on the engine's pattern cells, without a mouse or
 * a screen. Each test writes channel 2 from a row string, picks up a bar by its start row, moves
 * or changes it, and reads the channel back as a string to compare. The two patterns form one run
 * of 16 absolute rows, so edits can cross the boundary at row 8. The timeline must be rebuilt
 * after the patterns are inserted, since it translates those rows to cells.
 */
#include "editors/pianoroll/note_drag.h"
#include "engine/fm_engine.h"
#include "engine/song.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// One channel of two 8-row patterns, written as a row string: a letter a note (C=60, D=62...),
// '=' a note-off, '.' empty.
class NoteDragTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(insertPattern(*engine, 8, 0));
        ASSERT_TRUE(insertPattern(*engine, 8, 1));
        timeline.rebuild(*engine);
    }
    void write(const std::string& rows)
    {
        for (int r = 0; r < int(rows.size()); ++r) {
            PatternCell cell;
            if (rows[size_t(r)] == '=')
                cell.note = kNoteOff;
            else if (rows[size_t(r)] != '.')
                cell.note = uint8_t(60 + (rows[size_t(r)] - 'C') * 2);
            // Notes get instrument 1, while note-offs and empty cells get none, so a test can tell
            // whether a moved note took its instrument along.
            cell.instrument = cell.note < kNoteOff ? 1 : kEmpty;
            const CellPlace p = *timeline.place(r);
            writeCell(*engine, p.pattern, p.row, 2, cell);
        }
    }
    std::string read()
    {
        std::string s;
        for (int r = 0; r < timeline.totalRows(); ++r) {
            const CellPlace p = *timeline.place(r);
            const uint8_t n = cellAt(*engine, p.pattern, p.row, 2).note;
            s += n == kEmpty ? '.' : n == kNoteOff ? '=' : char('C' + (n - 60) / 2);
        }
        return s;
    }
    NoteBar barAt(int row)
    {
        std::vector<NoteBar> bars;
        collectNoteBars(*engine, timeline, 0, timeline.totalRows(), -1, bars);
        for (const NoteBar& b : bars)
            if (b.startRow == row)
                return b;
        // This failure does not stop the test, so an empty bar is still returned to the caller.
        ADD_FAILURE() << "no bar at " << row;
        return {};
    }

    std::unique_ptr<FmEngine> engine = createEngine();
    SongTimeline timeline;
};

TEST_F(NoteDragTest, EndMovesByExchangeAndNeverPassesTheStart)
{
    write("C...=...E.......");
    // The move functions update the bar they are given, so successive calls continue from the last
    // position, as the frames of one drag do.
    NoteBar bar = barAt(0);
    // Later, across nothing, up to the row before the next note byte.
    EXPECT_EQ(moveBarEnd(*engine, timeline, bar, 6), 6);
    EXPECT_EQ(read(), "C.....=.E.......");
    EXPECT_EQ(moveBarEnd(*engine, timeline, bar, 12), 7);
    EXPECT_EQ(read(), "C......=E.......");
    // Dragged before the start: refused past it, the note keeps one row.
    EXPECT_EQ(moveBarEnd(*engine, timeline, bar, -3), 1);
    EXPECT_EQ(read(), "C=......E.......");
    EXPECT_EQ(bar.rows, 1);
}

TEST_F(NoteDragTest, AnEndMadeByTheNextNoteComesEarlierWithANoteOff)
{
    write("C.......E.......");
    NoteBar bar = barAt(0);
    // Row 8 is the next note itself, which already ends this bar, so the request for row 12
    // changes nothing.
    EXPECT_EQ(moveBarEnd(*engine, timeline, bar, 12), 8) << "passed the next note";
    EXPECT_EQ(read(), "C.......E.......");
    // There is no note-off to exchange here: one is written at row 5 and the next note keeps its
    // place.
    EXPECT_EQ(moveBarEnd(*engine, timeline, bar, 5), 5);
    EXPECT_EQ(read(), "C....=..E.......");
    EXPECT_TRUE(bar.endsAtNoteOff);
}

TEST_F(NoteDragTest, StartStaysBeforeTheEndAndTakesOverThePreviousNoteOff)
{
    write("D..=..C...=.....");
    NoteBar bar = barAt(6);
    // Later: no further than the row before the end.
    EXPECT_EQ(moveBarStart(*engine, timeline, bar, 14), 9);
    EXPECT_EQ(read(), "D..=.....C=.....");
    EXPECT_EQ(bar.rows, 1);
    // Earlier: onto the note-off that ended D, which goes, and no further.
    EXPECT_EQ(moveBarStart(*engine, timeline, bar, 0), 3);
    EXPECT_EQ(read(), "D..C......=.....");
    EXPECT_EQ(bar.rows, 7);
    EXPECT_EQ(cellAt(*engine, 0, 3, 2).instrument, 1) << "the cell's other bytes stay with it";
}

TEST_F(NoteDragTest, PitchNoteOffAndScrub)
{
    write("C.......E.......");
    NoteBar bar = barAt(0);
    EXPECT_TRUE(setBarPitch(*engine, timeline, bar, 200));
    EXPECT_EQ(cellAt(*engine, 0, 0, 2).note, 127);
    // The pitch is already 127 after the clamp, so the same value again reports no change.
    EXPECT_FALSE(setBarPitch(*engine, timeline, bar, 127));

    // Absolute row 8 is row 0 of the second pattern. Row 16, tried below, lies past the last row
    // and is refused.
    EXPECT_TRUE(makeNoteOff(*engine, timeline, 8, 2));
    EXPECT_EQ(read().substr(7, 2), ".=");
    EXPECT_EQ(cellAt(*engine, 1, 0, 2).instrument, kEmpty);
    EXPECT_FALSE(makeNoteOff(*engine, timeline, 16, 2));

    struct Case {
        int pressX, mouseX, row, offset;
    };
    // A row is 8 pixels wide and dragging right goes back in the song. Moving 27 pixels gives 3
    // rows back and 3 pixels over; moving -1 rounds down to one row forward with offset 7.
    // Positions beyond rows 0 to 15 stop at the edge with offset 0.
    for (const Case c : {Case{100, 100, 10, 0}, Case{100, 124, 7, 0}, Case{100, 127, 7, 3},
                         Case{100, 99, 11, 7}, Case{100, 0, 15, 0}, Case{0, 500, 0, 0}}) {
        const ScrubPosition s = scrubPosition(10, c.pressX, c.mouseX, 16);
        EXPECT_EQ(s.row, c.row) << c.pressX << " -> " << c.mouseX;
        EXPECT_EQ(s.offset, c.offset) << c.pressX << " -> " << c.mouseX;
    }
}

} // namespace
} // namespace quorvel
