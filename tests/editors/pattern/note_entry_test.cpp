/*
 * Checks what typed digits, letters, note keys, MIDI input and the numeric pad do to the cell at
 * the cursor, and where the cursor goes next. The cursor's sub-column decides which field a typed
 * value reaches. Several tests are tables that put a cell, make one edit and compare the whole
 * cell, and two of them also check that an edit with no effect records no undo step. For chords,
 * chooseInputChannel supplies the channel that enterNote writes to.
 */
#include "edit_fixture.h"

#include "editors/pattern/note_entry.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::EditFixture;
using test::noteCell;

TEST(TypeDigit, AppendsWithinTheMaximumElseRestarts)
{
    struct Case {
        int current, digit, maximum, expected;
    };
    // A digit is appended as current * 10 + digit while that fits: 4 then 5 is 45. 45 then 6 would
    // be 456, over 99, so the value restarts at 6. A digit that is itself over the maximum gives
    // the maximum, as 9 does with 7, and an empty field counts as having no digits.
    const Case cases[] = {
        {4, 5, 99, 45},    {45, 6, 99, 6},    {12, 9, 99, 9},  {kEmpty, 3, 99, 3}, {0, 9, 7, 7},
        {kEmpty, 9, 7, 7}, {25, 5, 255, 255}, {25, 6, 255, 6}, {0, 0, 99, 0},      {3, 2, 3, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typeDigit(c.current, c.digit, c.maximum), c.expected)
            << c.current << " + " << c.digit << " (max " << c.maximum << ")";
}

TEST(NoteEntry, TypedValuesGoIntoTheCursorsSubColumn)
{
    struct Case {
        const char* name;
        PatternCell before;
        int column;
        int digit; // -1: the letter below instead
        char letter;
        PatternCell after;
    };
    // The maximum depends on the field: 99 for volume, 7 for a D value, and 3, the last
    // instrument, for the fixture's four. Typing 5 after instrument 1 makes 15, then 5, both over
    // 3, so 3 is stored. A letter on an empty effect drops the leftover 200 for 0.
    const Case cases[] = {
        {"9 into volume 12", noteCell(60, 1, 12), 2, 9, 0, noteCell(60, 1, 9)},
        {"9 into a D value", noteCell(60, 1, 12, 'D', 0), 3, 9, 0, noteCell(60, 1, 12, 'D', 7)},
        {"instrument within the song's four", noteCell(60, 1), 1, 5, 0, noteCell(60, 3)},
        {"a letter on an empty effect starts at 0", noteCell(60, kEmpty, kEmpty, kEmpty, 200), 3,
         -1, 'q', noteCell(60, kEmpty, kEmpty, 'Q', 0)},
        {"a letter keeps the value", noteCell(60, 1, 2, 'A', 42), 3, -1, 'H',
         noteCell(60, 1, 2, 'H', 42)},
        {"no effect Z", noteCell(60), 3, -1, 'z', noteCell(60)},
        {"no effect L", noteCell(60), 3, -1, 'L', noteCell(60)},
        {"no digits in the note column", noteCell(60), 0, 5, 0, noteCell(60)},
    };
    for (const Case& c : cases) {
        EditFixture f;
        f.put(0, 7, 4, c.before);
        const CellCursor cursor{0, 7, 4, c.column};
        const PatternChange change = c.digit >= 0 ? typeValueDigit(f.context, cursor, c.digit)
                                                  : typeEffectLetter(f.context, cursor, c.letter);
        EXPECT_EQ(f.cell(0, 7, 4), c.after) << c.name;
        const bool changed = !(c.before == c.after);
        EXPECT_EQ(change.changed, changed) << c.name;
        EXPECT_EQ(f.records(0), changed ? 4u : 0u) << c.name;
    }
}

TEST(NoteEntry, NoteOffKeyEmptiesInstrumentAndVolumeAndKeepsTheEffect)
{
    EditFixture f;
    f.put(0, 1, 0, noteCell(60, 1, 30, 'A', 5));
    typeNoteOff(f.context, CellCursor{0, 1, 0, 0});
    EXPECT_EQ(f.cell(0, 1, 0), noteCell(kNoteOff, kEmpty, kEmpty, 'A', 5));
    undoPattern(f.engine, f.histories, 0);
    EXPECT_EQ(f.cell(0, 1, 0), noteCell(60, 1, 30, 'A', 5));
}

TEST(NoteEntry, NumericPadStepsAndTransposes)
{
    struct Case {
        const char* name;
        PatternCell before;
        int column;
        int delta;
        PatternCell after;
    };
    // An empty volume steps as if it were 99: down gives 98, up stays at 99. An empty instrument
    // steps as if it stood just below 0, so up gives 0 and down leaves it empty.
    const Case cases[] = {
        {"note up", noteCell(60), 0, +1, noteCell(61)},
        {"instrument capped at the last", noteCell(60, 3), 1, +1, noteCell(60, 3)},
        {"instrument floored at 0", noteCell(60, 0), 1, -1, noteCell(60, 0)},
        {"empty instrument, +", noteCell(60), 1, +1, noteCell(60, 0)},
        {"empty instrument, - stays empty", noteCell(60), 1, -1, noteCell(60)},
        {"empty volume, -", noteCell(60), 2, -1, noteCell(60, kEmpty, 98)},
        {"empty volume, +", noteCell(60), 2, +1, noteCell(60, kEmpty, 99)},
        {"volume floored at 0", noteCell(60, kEmpty, 0), 2, -1, noteCell(60, kEmpty, 0)},
        {"effect value capped at 255", noteCell(60, 1, 1, 'A', 255), 3, +1,
         noteCell(60, 1, 1, 'A', 255)},
        {"effect value down", noteCell(60, 1, 1, 'A', 10), 3, -1, noteCell(60, 1, 1, 'A', 9)},
    };
    for (const Case& c : cases) {
        EditFixture f;
        f.put(0, 0, 0, c.before);
        const CellCursor cursor{0, 0, 0, c.column};
        stepValue(f.context, cursor, SelectionBounds{c.column, c.column + 1, 0, 1, true}, c.delta);
        EXPECT_EQ(f.cell(0, 0, 0), c.after) << c.name;
    }
    // A range transposes whatever the cursor's column.
    EditFixture f;
    f.put(0, 0, 0, noteCell(60, 1, 1));
    f.put(0, 1, 0, noteCell(62));
    // The cursor is in the volume column, but with a range the notes move and volume 1 stays.
    stepValue(f.context, CellCursor{0, 0, 0, 2}, SelectionBounds{0, 4, 0, 2, false}, -1);
    EXPECT_EQ(f.cell(0, 0, 0), noteCell(59, 1, 1));
    EXPECT_EQ(f.cell(0, 1, 0), noteCell(61));
}

TEST(NoteEntry, LiveNotesAndNoteOffs)
{
    struct Case {
        const char* name;
        PatternCell before;
        NoteInput input;
        PatternCell after;
    };
    // MIDI velocity is scaled from 0..127 to 0..99: 64 * 99 / 127 is 49.9, rounded to 50. The
    // keyboard's 70 is taken as it is. A volume already in the cell wins over the velocity. The 2
    // is the instrument from the fixture's context.
    const Case cases[] = {
        {"keyboard note takes the side panel's volume",
         {},
         {60, 70, 0, false},
         noteCell(60, 2, 70)},
        {"MIDI velocity 127 is volume 99", {}, {60, 127, 0, true}, noteCell(60, 2, 99)},
        {"MIDI velocity 64 is volume 50", {}, {60, 64, 0, true}, noteCell(60, 2, 50)},
        {"the cell's volume stays",
         noteCell(kEmpty, kEmpty, 20, 'A', 1),
         {61, 99, 0, true},
         noteCell(61, 2, 20, 'A', 1)},
        {"a keyboard note-off is never written", {}, {kNoteOff, 0, 0, false}, PatternCell{}},
        {"a MIDI note-off onto an empty note",
         noteCell(kEmpty, 1, 5),
         {kNoteOff, 0, 0, true},
         noteCell(kNoteOff, 1, 5)},
        {"a MIDI note-off never replaces a note",
         noteCell(60, 1),
         {kNoteOff, 0, 0, true},
         noteCell(60, 1)},
    };
    for (const Case& c : cases) {
        EditFixture f;
        f.put(0, 3, 0, c.before);
        const NoteEntry entry = enterNote(f.context, CellCursor{0, 3, 0, 0}, c.input, 1);
        EXPECT_EQ(f.cell(0, 3, 0), c.after) << c.name;
        const bool changed = !(c.before == c.after);
        EXPECT_EQ(entry.written, changed) << c.name;
        EXPECT_EQ(f.records(0), changed ? 4u : 0u) << c.name;
        // With a step of 1 the cursor moves on only when something was written.
        EXPECT_EQ(entry.row, changed ? 4 : 3) << c.name;
    }
    EditFixture f;
    EXPECT_FALSE(enterNote(f.context, CellCursor{0, 3, 0, 1}, {60, 70, 0, false}, 1).written)
        << "only with the cursor in a note column";
}

TEST(NoteEntry, TheEditingStepCrossesIntoTheNextPattern)
{
    struct Case {
        uint32_t pattern;
        int row, step;
        uint32_t nextPattern;
        int nextRow;
        bool crossed;
    };
    // Pattern 0 has 8 rows and pattern 1 has 4: row 6 + 3 is 9, which is row 1 of the next
    // pattern. Row 7 + 8 is 15, or row 7 there, and is limited to row 3.
    const Case cases[] = {
        {0, 5, 2, 0, 7, false}, {0, 6, 3, 1, 1, true},
        {0, 7, 1, 1, 0, true},  {1, 2, 9, 1, 2, false}, // the last pattern: the cursor stays
        {0, 7, 8, 1, 3, true},                          // past the next pattern's end: its last row
        {0, 3, 0, 0, 3, false},
    };
    EditFixture f({8, 4});
    for (const Case& c : cases) {
        const NoteEntry next = stepPosition(f.engine, c.pattern, c.row, c.step);
        EXPECT_EQ(next.pattern, c.nextPattern) << c.pattern << ":" << c.row << " +" << c.step;
        EXPECT_EQ(next.row, c.nextRow) << c.pattern << ":" << c.row << " +" << c.step;
        EXPECT_EQ(next.crossedPattern, c.crossed) << c.pattern << ":" << c.row << " +" << c.step;
    }
}

TEST(NoteEntry, AChordFromMidiLandsOnTheMarkedChannels)
{
    EditFixture f;
    std::array<bool, kChannelCount> marked{};
    std::array<bool, kChannelCount> holding{};
    marked[2] = marked[5] = true;
    const int notes[] = {60, 64};
    for (int note : notes) {
        const int channel = chooseInputChannel(marked, holding);
        ASSERT_GE(channel, 0);
        // The channel must be marked as held before the next note, or 64 would also go to channel
        // 2.
        holding[size_t(channel)] = true;
        // The note goes to the channel in the input, 2 or 5, although the cursor is in channel 0.
        enterNote(f.context, CellCursor{0, 0, 0, 0}, NoteInput{note, 100, channel, true}, 0);
    }
    EXPECT_EQ(f.cell(0, 0, 2).note, 60);
    EXPECT_EQ(f.cell(0, 0, 5).note, 64);
    EXPECT_EQ(chooseInputChannel(marked, holding), 5) << "all held: the last marked channel";
    EXPECT_EQ(chooseInputChannel({}, holding), -1);
}

} // namespace
} // namespace quorvel
