/*
 * Drives a Pianoroll through a fake shell, one simulated input frame at a time, and checks the
 * pattern cells, the engine position and the calls the shell recorded. Mouse positions are derived
 * from the roll's own row and note geometry, so they follow its current scroll offsets. A gesture
 * is a sequence of frames: a press, frames with the button held, then a release. Two further tests
 * check the octave labels and the instrument colours without using the roll.
 */
#include "../../gui/gui_test_support.h"
#include "../fake_shell.h"

#include "editors/pianoroll/piano_keyboard.h"
#include "editors/pianoroll/pianoroll.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/voice.h"
#include "gui/draw_batch.h"
#include "gui/note_name.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Two patterns of 16 rows; channel 4 holds C-5 (instrument 1) at rows 2..6, then E-5 from row 8
// to the note-off at row 20 in the second pattern.
class PianorollTest : public test::ToolkitTest {
  protected:
    void SetUp() override
    {
        test::ToolkitTest::SetUp();
        // Three distinct colours, one for each instrument, let a drawn quad be traced to its
        // instrument.
        theme().pianoRollColours = {sf::Color(200, 10, 10), sf::Color(10, 200, 10),
                                    sf::Color(10, 10, 200)};
        shell.inputRecord = test::inputAt(0, 0);
        FmEngine& e = shell.engine();
        ASSERT_TRUE(insertPattern(e, 16, 0));
        ASSERT_TRUE(insertPattern(e, 16, 1));
        ASSERT_TRUE(setInstrumentCount(e, 3));
        for (int i = 0; i < 3; ++i)
            shell.list.addItem(std::to_string(i));
        put(0, 2, 60, 1, 80);
        put(0, 6, kNoteOff, kEmpty, kEmpty);
        put(0, 8, 64, 2, 50);
        put(1, 4, kNoteOff, kEmpty, kEmpty);
        // The roll is created after the song and theme are ready, and one frame with the mouse in
        // the corner gives it a first update before a test starts.
        roll = std::make_unique<Pianoroll>(shell);
        frame(0, 0);
    }
    // Writes to channel 4; the pattern and row are separate, so row 4 of pattern 1 is absolute row
    // 20.
    void put(uint32_t pattern, uint32_t row, uint8_t note, uint8_t instrument, uint8_t volume)
    {
        PatternCell cell;
        cell.note = note;
        cell.instrument = instrument;
        cell.volume = volume;
        writeCell(shell.engine(), pattern, row, 4, cell);
    }
    // A press frame passes held as well, because pressed and released mark the change and held
    // marks the state.
    void frame(int x, int y, bool press = false, bool release = false, bool held = false)
    {
        UiInput& in = shell.inputRecord;
        test::nextFrame(in, x, y);
        in.leftPressed = press;
        in.leftReleased = release;
        in.leftHeld = held;
        roll->update();
    }
    // The middle of a row's span on a note's line.
    int xOf(double row) const { return int(roll->rowX(row)); }
    // Four pixels below the top of the note's line, so the mouse is inside it and not on its
    // border.
    int yOf(int note) const { return int(noteTop(note, roll->verticalOffset())) + 4; }

    test::FakeShell shell;
    std::unique_ptr<Pianoroll> roll;
};

TEST_F(PianorollTest, BarsTakeTheirInstrumentsColoursAndTheFilterHidesTheOthers)
{
    roll->draw();
    ASSERT_EQ(roll->bars().size(), 2u);
    std::vector<sf::Color> drawn;
    ASSERT_EQ(shell.flushedQuads.size(), 2u);
    const std::vector<sf::Vertex>& q = shell.flushedQuads[0];
    const float cTop = noteTop(60, roll->verticalOffset());
    // Each quad is four vertices, and the first is compared with the bar's top left corner. Exact
    // float comparison works because the test takes the position from the same functions as the
    // roll.
    for (size_t i = 0; i < q.size() / 4; ++i)
        if (q[4 * i].position.y == cTop && q[4 * i].position.x == roll->rowX(2))
            drawn.push_back(q[4 * i].color);
    ASSERT_EQ(drawn.size(), 1u) << "no bar drawn where C-5 starts";
    EXPECT_EQ(drawn[0], sf::Color(10, 200, 10));

    roll->showInstrument(2);
    // The filter shows in the bar list after the next update. Activating the roll again then
    // resets it to -1, which shows all instruments.
    frame(0, 0);
    ASSERT_EQ(roll->bars().size(), 1u);
    EXPECT_EQ(roll->bars()[0].note, 64);
    roll->activate();
    EXPECT_EQ(roll->filter(), -1);
}

// Each visible C key carries its octave's name, on the key itself (the note under the label's
// middle is that C) and clear of the black keys; keys outside the column get none.
TEST_F(PianorollTest, OctaveLabelsNameTheCKeysTheyStandOn)
{
    OctaveLabels labels;
    DrawBatch batch;
    const float offset = -200, top = 32, bottom = 700;
    labels.add(batch, offset, top, bottom);
    ASSERT_GT(batch.textCount(), 4u);
    // Fewer labels than octaves proves that keys outside the visible column were left out.
    ASSERT_LT(batch.textCount(), size_t(OctaveLabels::kOctaves));
    for (size_t i = 0; i < batch.textCount(); ++i) {
        const sf::Text& t = *batch.text(i);
        const sf::FloatRect ink = t.getGlobalBounds();
        // The name of the note under the label's middle, as the pattern editor writes it.
        const int note = noteAtY(ink.top + ink.height / 2, offset);
        std::string name(noteName(note));
        // Note names can contain padding spaces while the labels have none, so they are removed
        // before comparing.
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        EXPECT_EQ(note % 12, 0) << t.getString().toAnsiString();
        EXPECT_EQ(t.getString().toAnsiString(), name);
        EXPECT_GT(ink.left, 38.f) << name << " covered by the black keys";
        EXPECT_LE(ink.left + ink.width, float(kKeyboardWidth)) << name << " past the keyboard";
        EXPECT_GE(ink.top, top);
        EXPECT_LE(ink.top + ink.height, bottom);
    }
}

TEST(InstrumentLegend, ColoursRepeatAfterTheTable)
{
    std::vector<sf::Color> thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.emplace_back(sf::Uint8(i * 10), 0, 0);
    const InstrumentLegend legend(thirteen);
    // The index wraps at the table's size: 13 % 13 = 0 and 19 % 13 = 6. An empty table, which
    // would make that a division by zero, yields grey.
    EXPECT_EQ(legend.colourOf(13), thirteen[0]);
    EXPECT_EQ(legend.colourOf(19), thirteen[6]);
    EXPECT_EQ(legend.colourOf(12), thirteen[12]);
    EXPECT_EQ(InstrumentLegend({}).colourOf(5), sf::Color(127, 127, 127));
}

TEST_F(PianorollTest, DeleteOverANoteLeavesANoteOffThatEndsThePreviousNote)
{
    // Row 9.5 is inside the bar but not at its start, and the hovered bar still reports row 8, the
    // cell that Delete changes.
    frame(xOf(9.5), yOf(64));
    ASSERT_TRUE(roll->hovered());
    EXPECT_EQ(roll->hovered()->startRow, 8);
    shell.inputRecord.setKey(UiKey::Delete);
    roll->update();
    EXPECT_EQ(cellAt(shell.engine(), 0, 8, 4).note, kNoteOff);
    EXPECT_EQ(shell.modified, std::vector<bool>{true});
    frame(0, 0);
    ASSERT_EQ(roll->bars().size(), 1u);
    // What remains is C-5 with its 4 rows, from row 2 to its note-off at row 6; the new note-off
    // at row 8 makes no bar of its own.
    EXPECT_EQ(roll->bars()[0].rows, 4);
}

TEST_F(PianorollTest, DraggingANoteChangesItsPitchAndReplaysIt)
{
    // Row 4.5 is the middle of the bar, away from the grip at its end, so this drag changes the
    // pitch. The preview holds instrument, note and volume.
    frame(xOf(4.5), yOf(60), true, false, true);
    ASSERT_EQ(shell.previews.size(), 1u);
    EXPECT_EQ(shell.previews[0], (std::array<int, 3>{1, 60, 80}));
    frame(xOf(4.5), yOf(63), false, false, true);
    EXPECT_EQ(cellAt(shell.engine(), 0, 2, 4).note, 63);
    ASSERT_EQ(shell.previews.size(), 2u);
    EXPECT_EQ(shell.previews[1][1], 63);
    frame(xOf(4.5), yOf(63), false, true, false);
    // The key released last is the dragged pitch, not the 60 that the press started, so no preview
    // note is left sounding.
    EXPECT_EQ(shell.releases.back(), 63);
}

TEST_F(PianorollTest, TheEndGripMovesTheNoteOffAndStopsAtTheStart)
{
    const int y = yOf(60);
    // One pixel past the left edge of row 6, where the bar ends, is already on the grip.
    frame(xOf(6) + 1, y);
    EXPECT_EQ(shell.inputRecord.requestedCursor, CursorKind::ResizeHorizontal);
    frame(xOf(6) + 1, y, true, false, true);
    frame(xOf(4), y, false, false, true);
    EXPECT_EQ(cellAt(shell.engine(), 0, 4, 4).note, kNoteOff);
    EXPECT_EQ(cellAt(shell.engine(), 0, 6, 4).note, kEmpty);
    // Row -5 lies before the song, yet the note-off stops at row 3, leaving the note at row 2 one
    // row long.
    frame(xOf(-5), y, false, false, true); // past the start
    frame(xOf(-5), y, false, true, false);
    EXPECT_EQ(cellAt(shell.engine(), 0, 2, 4).note, 60);
    EXPECT_EQ(cellAt(shell.engine(), 0, 3, 4).note, kNoteOff);
}

TEST_F(PianorollTest, DoubleClickOpensThePatternEditorOnTheCell)
{
    const int x = xOf(12), y = yOf(64);
    frame(x, y, true, false, true);
    frame(x, y, false, true, false);
    EXPECT_TRUE(shell.patternEditorOpens.empty());
    frame(x, y, true, false, true);
    ASSERT_EQ(shell.patternEditorOpens.size(), 1u);
    // The cell opened is the note's start at row 8, not row 12 where the click landed. It opens on
    // the second press, without waiting for the release.
    EXPECT_EQ(shell.patternEditorOpens[0], (std::array<int, 3>{0, 8, 4}));

    // Quick: the first release and the second press in one frame.
    frame(x, y, false, true, false);
    // Sixteen idle frames let the double-click time run out, so the next press counts as a first
    // click.
    for (int i = 0; i < 16; ++i)
        frame(x, y);
    frame(x, y, true, false, true);
    UiInput& in = shell.inputRecord;
    test::nextFrame(in, x, y);
    in.leftReleased = in.leftPressed = in.leftHeld = true;
    roll->update();
    ASSERT_EQ(shell.patternEditorOpens.size(), 2u);

    // Too slow: two single clicks.
    frame(x, y, false, true, false);
    // This press comes right after the one that completed a double click and must not pair with
    // it, or the count below would be 3.
    frame(x, y, true, false, true);
    frame(x, y, false, true, false);
    for (int i = 0; i < 16; ++i)
        frame(x, y);
    frame(x, y, true, false, true);
    EXPECT_EQ(shell.patternEditorOpens.size(), 2u);
}

TEST_F(PianorollTest, ScrubbingTheEmptyGridMovesThePosition)
{
    FmEngine& e = shell.engine();
    {
        // The lock is held only for the position change and is released at the end of the block,
        // before the roll updates again.
        EngineLock guard(e.lock);
        setPosition(e, 1, 2, PositionMode::KeepNotes); // absolute row 18
    }
    frame(0, 0);
    const int x = 600, y = yOf(90);
    frame(x, y, true, false, true);
    frame(x - 8 * 10 - 3, y + 30, false, false, true); // dragged left: later in the song
    EXPECT_EQ(e.pattern.load(), 1u);
    // 83 pixels to the left is 11 rows forward, rounded up from 10.4, with 88 - 83 = 5 pixels left
    // as the offset. Row 18 + 11 = 29 is row 13 of the second pattern.
    EXPECT_EQ(e.row.load(), 13u);
    EXPECT_EQ(roll->horizontalOffset(), 5);
    EXPECT_FLOAT_EQ(roll->verticalOffset(), -56);
    // 240 pixels right of the press is 30 rows back from row 18, which stops at row 0.
    frame(x + 8 * 30, y, false, false, true); // right: back to the song's start
    EXPECT_EQ(e.pattern.load(), 0u);
    EXPECT_EQ(e.row.load(), 0u);
    frame(x + 8 * 30, y, false, true, false);

    // Shift and the wheel: 4 rows a notch.
    shell.inputRecord.setKey(UiKey::Shift);
    shell.inputRecord.wheelY = -2;
    roll->update();
    EXPECT_EQ(e.row.load(), 8u);
}

} // namespace
} // namespace quorvel
