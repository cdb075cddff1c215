#include "editors/pianoroll/song_timeline.h"
#include "engine/fm_engine.h"
#include "engine/song.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel {
namespace {

// A song of patterns with the given row counts; notes placed by absolute row.
struct Song {
    std::unique_ptr<FmEngine> engine = createEngine();
    SongTimeline timeline;

    explicit Song(std::initializer_list<uint32_t> rows)
    {
        uint32_t index = 0;
        for (uint32_t r : rows)
            EXPECT_TRUE(insertPattern(*engine, r, index++));
        timeline.rebuild(*engine);
    }
    void put(int row, int channel, uint8_t note, uint8_t instrument = 0)
    {
        const CellPlace p = *timeline.place(row);
        PatternCell cell;
        cell.note = note;
        cell.instrument = instrument;
        writeCell(*engine, p.pattern, p.row, uint32_t(channel), cell);
    }
    std::vector<NoteBar> bars(int first, int last, int filter = -1)
    {
        std::vector<NoteBar> out;
        collectNoteBars(*engine, timeline, first, last, filter, out);
        std::sort(out.begin(), out.end(),
                  [](const NoteBar& a, const NoteBar& b) { return a.startRow < b.startRow; });
        return out;
    }
};

TEST(SongTimeline, AbsoluteRowsRunThroughThePatternsInOrder)
{
    Song song({16, 8, 32});
    const SongTimeline& t = song.timeline;
    EXPECT_EQ(t.totalRows(), 56);
    EXPECT_EQ(t.absoluteRow({1, 3}), 19);
    EXPECT_EQ(t.place(15), (CellPlace{0, 15}));
    EXPECT_EQ(t.place(16), (CellPlace{1, 0}));
    EXPECT_EQ(t.place(24), (CellPlace{2, 0}));
    EXPECT_EQ(t.place(55), (CellPlace{2, 31}));
    EXPECT_FALSE(t.place(56));
    EXPECT_FALSE(t.place(-1));
}

TEST(SongTimeline, BarsEndAtTheNextNoteByteAcrossPatternBoundaries)
{
    Song song({16, 8, 32});
    song.put(12, 3, 60); // ends at the note-off in the next pattern
    song.put(18, 3, kNoteOff);
    song.put(20, 3, 62); // ends at the next note two patterns on
    song.put(30, 3, 64);
    song.put(30, 5, 40, 7); // another channel, another instrument
    song.put(33, 5, kNoteOff);
    const std::vector<NoteBar> bars = song.bars(0, 56);
    ASSERT_GE(bars.size(), 4u);
    EXPECT_EQ(bars[0].startRow, 12);
    EXPECT_EQ(bars[0].rows, 6);
    EXPECT_TRUE(bars[0].endsAtNoteOff);
    EXPECT_EQ(bars[1].startRow, 20);
    EXPECT_EQ(bars[1].rows, 10);
    EXPECT_FALSE(bars[1].endsAtNoteOff);

    // A range that starts inside a bar still shows it; the filter keeps one instrument.
    const std::vector<NoteBar> late = song.bars(32, 40, 7);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].channel, 5);
    EXPECT_EQ(late[0].rows, 3);
    const std::vector<NoteBar> inside = song.bars(15, 17);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].note, 60);
}

TEST(SongTimeline, ANoteWithoutAnEndRunsTheRowLimitAndNoFurther)
{
    Song song({200, 250});
    song.put(10, 0, 50);  // nothing follows in its channel
    song.put(100, 1, 51); // followed 300 rows later: still capped
    song.put(400, 1, 52);
    const std::vector<NoteBar> bars = song.bars(0, 400);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].rows, kMaxBarRows);
    EXPECT_EQ(bars[1].rows, kMaxBarRows);
    EXPECT_FALSE(bars[1].endsAtNoteOff);
    // Seen from a range that starts 250 rows after the note: still there, still 256 rows.
    const std::vector<NoteBar> seen = song.bars(260, 270);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].startRow, 10);
    EXPECT_EQ(seen[0].rows, kMaxBarRows);
    // 256 rows after its start the bar is gone from view; the capped one in channel 1 is not.
    const std::vector<NoteBar> after = song.bars(266, 300);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].note, 51);
}

} // namespace
} // namespace quorvel
