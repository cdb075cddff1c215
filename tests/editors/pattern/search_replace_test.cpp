/*
 * Checks searching and replacing in a song: first whether a single cell matches a query, then how
 * repeated searches walk through patterns, and last what a replacement writes, counts and records
 * for undo. The queries come from one helper that pairs a mask with five values. A search keeps
 * its place only in the cursor passed to it, so the stepping test feeds each hit back as the next
 * start. Tests that need a song build their own fixture and share no state.
 */
#include "edit_fixture.h"

#include "editors/pattern/search_replace.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::EditFixture;
using test::noteCell;

// The mask picks the criteria, and a picked one whose value is kEmpty means any value. Volume
// comes before instrument here, while noteCell takes the instrument first, so the two argument
// lists must not be mixed up.
SearchQuery query(int mask, int note = kEmpty, int volume = kEmpty, int instrument = kEmpty,
                  int effect = kEmpty, int value = kEmpty)
{
    SearchQuery q;
    q.mask = mask;
    q.values[0] = uint8_t(note);
    q.values[1] = uint8_t(volume);
    q.values[2] = uint8_t(instrument);
    q.values[3] = uint8_t(effect);
    q.values[4] = uint8_t(value);
    return q;
}

TEST(SearchReplace, CellMatching)
{
    struct Case {
        const char* name;
        SearchQuery q;
        PatternCell cell;
        bool matches;
    };
    // Fields outside the mask are ignored, which is why the zeros passed as fillers do not stop a
    // match with note 60. A volume of 0 counts as present, and an empty mask matches nothing
    // rather than everything.
    const Case cases[] = {
        {"note equal", query(kSearchNote, 60), noteCell(60), true},
        {"note differs", query(kSearchNote, 60), noteCell(61), false},
        {"any note excludes note-offs", query(kSearchNote), noteCell(kNoteOff), false},
        {"any volume", query(kSearchVolume), noteCell(kEmpty, kEmpty, 0), true},
        {"any volume excludes empty", query(kSearchVolume), noteCell(60), false},
        {"instrument equal", query(kSearchInstrument, 0, 0, 3), noteCell(60, 3), true},
        {"any instrument excludes empty", query(kSearchInstrument), noteCell(60), false},
        {"effect with value", query(kSearchEffect | kSearchEffectValue, 0, 0, 0, 'A', 5),
         noteCell(60, 1, 1, 'A', 5), true},
        {"effect with another value", query(kSearchEffect | kSearchEffectValue, 0, 0, 0, 'A', 5),
         noteCell(60, 1, 1, 'A', 6), false},
        {"effect, any value", query(kSearchEffect | kSearchEffectValue, 0, 0, 0, 'A'),
         noteCell(60, 1, 1, 'A', 6), true},
        {"all criteria together", query(kSearchNote | kSearchInstrument, 60, 0, 2), noteCell(60, 1),
         false},
        {"no criterion finds nothing", query(0), noteCell(60), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellMatches(c.cell, c.q), c.matches) << c.name;
}

TEST(SearchReplace, SearchSteppingGoesForwardWithoutComingBack)
{
    EditFixture f({4, 4});
    f.put(0, 0, 3, noteCell(60));
    f.put(0, 0, 23, noteCell(60));
    f.put(0, 2, 0, noteCell(60));
    f.put(1, 1, 7, noteCell(60));
    const SearchQuery q = query(kSearchNote, 60);
    CellCursor cursor{0, 0, 0, 0};
    struct Step {
        uint32_t pattern;
        int row, channel;
    };
    // The order is pattern, then row, then channel: channel 23 of row 0 comes before channel 0 of
    // row 2.
    const Step expected[] = {{0, 0, 3}, {0, 0, 23}, {0, 2, 0}, {1, 1, 7}};
    for (const Step& step : expected) {
        const SearchHit hit = findNext(f.engine, q, SearchScope::Song, cursor, SelectionBounds{});
        ASSERT_TRUE(hit.found);
        EXPECT_EQ(hit.pattern, step.pattern);
        EXPECT_EQ(hit.row, step.row);
        EXPECT_EQ(hit.channel, step.channel);
        // The search starts after the cursor's cell; if it included that cell, the same hit would
        // come back each time.
        cursor = CellCursor{hit.pattern, hit.row, hit.channel, 0};
    }
    EXPECT_FALSE(findNext(f.engine, q, SearchScope::Song, cursor, SelectionBounds{}).found)
        << "no wrap to the start";
    EXPECT_FALSE(
        findNext(f.engine, q, SearchScope::Pattern, CellCursor{0, 2, 0, 0}, SelectionBounds{})
            .found)
        << "this pattern only";
    // The selection scope sees channels 1..2 of rows 0..3 only.
    f.put(0, 3, 2, noteCell(60));
    // Columns 4 to 11 are channels 1 and 2 at four sub-columns each, with the end values one past
    // the last. The matching notes in channels 0, 3 and 23 are therefore skipped.
    const SearchHit inside = findNext(f.engine, q, SearchScope::Selection, CellCursor{0, 0, 1, 0},
                                      SelectionBounds{4, 12, 0, 4, false});
    EXPECT_TRUE(inside.found);
    EXPECT_EQ(inside.row, 3);
    EXPECT_EQ(inside.channel, 2);
}

TEST(SearchReplace, ReplacingCountsAndUndoesPerPatternInOneStep)
{
    EditFixture f({4, 4});
    f.put(0, 1, 0, noteCell(60, 1, 50));
    f.put(0, 3, 5, noteCell(120, 1));
    f.put(1, 0, 0, noteCell(62, 1));
    f.put(1, 0, 1, noteCell(64, 2));
    ReplaceSpec replace;
    // Slot 2 is the instrument. Fields not in the mask keep their content, so the volume 50
    // survives, and transposing stops at the highest note: 60 + 12 gives 72, but 120 + 12 = 132
    // becomes 127.
    replace.mask = kSearchInstrument | kReplaceTranspose;
    replace.values[2] = 3;
    replace.semitones = 12;
    const ReplaceResult result =
        replaceAll(f.context, query(kSearchInstrument, 0, 0, 1), SearchScope::Song,
                   CellCursor{0, 0, 0, 0}, SelectionBounds{}, replace);
    EXPECT_EQ(result.count, 3);
    EXPECT_TRUE(result.change.changed);
    EXPECT_EQ(f.cell(0, 1, 0), noteCell(72, 3, 50));
    EXPECT_EQ(f.cell(0, 3, 5), noteCell(127, 3));
    EXPECT_EQ(f.cell(1, 0, 0), noteCell(74, 3));
    EXPECT_EQ(f.cell(1, 0, 1), noteCell(64, 2));
    // Both patterns hold four records although two cells changed in one and a single cell in the
    // other, so this number does not follow the hits.
    EXPECT_EQ(f.records(0), 4u);
    EXPECT_EQ(f.records(1), 4u);

    // One call brings back both changed cells of pattern 0, which has a history of its own.
    undoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.cell(0, 1, 0), noteCell(60, 1, 50));
    EXPECT_EQ(f.cell(0, 3, 5), noteCell(120, 1));

    // Scope "This pattern" leaves the other pattern alone; no match changes and records nothing.
    EditFixture g({4, 4});
    g.put(1, 0, 0, noteCell(62, 1));
    const ReplaceResult none =
        replaceAll(g.context, query(kSearchInstrument, 0, 0, 1), SearchScope::Pattern,
                   CellCursor{0, 0, 0, 0}, SelectionBounds{}, replace);
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(none.change.changed);
    EXPECT_EQ(g.modified, 0);
    EXPECT_EQ(g.cell(1, 0, 0), noteCell(62, 1));
}

} // namespace
} // namespace quorvel
