// Editing on the pattern editor screen: keys, typed values, the mouse and the menus reach the
// song, and every action undoes in one step.
#include "screen_fixture.h"

#include "engine/fm_engine.h"

#include <gtest/gtest.h>

#include <tuple>

namespace quorvel {
namespace {

using test::PatternScreenTest;

TEST_F(PatternScreenTest, TypedValuesUndoAndRedoOneActionAtATime)
{
    FmEngine& e = shell.engine();
    editor->setCursorColumnIndex(4 * 2 + kVolumeColumn);
    editor->setCursorRow(3);
    typeText("45");
    EXPECT_EQ(cellAt(e, 0, 3, 2).volume, 45);
    EXPECT_EQ(editor->grid().columnString(2, kVolumeColumn).substr(3, 3), "45\n");
    typeText("9"); // 459 > 99: starts again at 9
    EXPECT_EQ(cellAt(e, 0, 3, 2).volume, 9);
    key(sf::Keyboard::Z, false, true);
    EXPECT_EQ(cellAt(e, 0, 3, 2).volume, 45);
    key(sf::Keyboard::Z, false, true);
    key(sf::Keyboard::Z, false, true);
    EXPECT_EQ(cellAt(e, 0, 3, 2).volume, kEmpty);
    EXPECT_EQ(editor->grid().columnString(2, kVolumeColumn).substr(3, 1), "\n");
    key(sf::Keyboard::Y, false, true);
    EXPECT_EQ(cellAt(e, 0, 3, 2).volume, 4);

    // An effect letter and its value in the effect column.
    editor->setCursorColumnIndex(4 * 2 + kEffectColumn);
    typeText("d9");
    EXPECT_EQ(cellAt(e, 0, 3, 2).effect, 'D');
    EXPECT_EQ(cellAt(e, 0, 3, 2).effectValue, 7) << "D takes at most 7";
    EXPECT_EQ(editor->grid().columnString(2, kEffectColumn).substr(3, 3), "D7\n");
}

TEST_F(PatternScreenTest, LiveNotesGoToTheCursorRowWithTheEditingStepAndUndo)
{
    FmEngine& e = shell.engine();
    editor->setCursorRow(5);
    editor->enterNote(62, 70, 3, false);
    EXPECT_EQ(cellAt(e, 0, 5, 3).note, 62);
    EXPECT_EQ(cellAt(e, 0, 5, 3).volume, 70);
    editor->enterNote(kNoteOff, 0, 3, false);
    EXPECT_EQ(cellAt(e, 0, 5, 3).note, 62) << "a keyboard note-off is never written";
    EXPECT_EQ(editor->grid().columnString(3, kNoteColumn).substr(5, 4), "D 5\n");
    key(sf::Keyboard::Z, false, true);
    EXPECT_EQ(cellAt(e, 0, 5, 3).note, kEmpty);
    // Not in a note column: nothing is written.
    editor->setCursorColumnIndex(kVolumeColumn);
    editor->enterNote(64, 70, 0, false);
    EXPECT_EQ(cellAt(e, 0, 5, 0).note, kEmpty);
    // The key event's modifiers decide whether a key is a note: a Ctrl key is a shortcut and
    // goes to the note keys as such; the keyboard's state at the frame's start decides nothing.
    editor->setCursorColumnIndex(kNoteColumn);
    shell.noteKeys.clear();
    key(sf::Keyboard::Q, false, true);
    ASSERT_EQ(shell.noteKeys.size(), 1u);
    EXPECT_TRUE(shell.noteKeys[0].first.control);
    shell.inputRecord.setKey(UiKey::Ctrl);
    editor->enterNote(64, 70, 0, false);
    EXPECT_EQ(cellAt(e, 0, 5, 0).note, 64) << "Ctrl was let go in the event that played it";
    shell.inputRecord.setKey(UiKey::Ctrl, false);
}

// Shift and the letter in one key event, as remote desktops and scripted input send them, before
// the frame's sample of the keyboard shows Shift: the event's modifiers decide. Shift+E
// transposes the block up an octave and does nothing else, in the note column as in the effect
// column, and one undo takes it back.
TEST_F(PatternScreenTest, ShiftWithALetterInOneEventOnlyTransposes)
{
    FmEngine& e = shell.engine();
    cellAt(e, 0, 1, 0) = {60, 0, 50, kEmpty, kEmpty};
    cellAt(e, 0, 2, 1) = {64, 0, 50, kEmpty, kEmpty};
    editor->refreshSong();
    for (int column : {kNoteColumn, kEffectColumn}) {
        // The cursor in channel 1, the block from there to channel 0's note column and down.
        editor->setCursorColumnIndex(4 + column);
        editor->setCursorRow(0);
        for (int i = 0; i < 4 + column; ++i)
            key(sf::Keyboard::Left, true);
        for (int i = 0; i < 3; ++i)
            key(sf::Keyboard::Down, true);
        ASSERT_EQ(editor->cursor().column, column);
        const GridSelection before = editor->selection();
        ASSERT_FALSE(before.single());
        const int row = editor->cursorRow();
        shell.noteKeys.clear();
        ASSERT_FALSE(shell.inputRecord.key(UiKey::Shift));
        key(sf::Keyboard::E, true);
        typeText("E"); // the same key's text, in the same frame
        EXPECT_EQ(cellAt(e, 0, 1, 0).note, 72) << column;
        EXPECT_EQ(cellAt(e, 0, 2, 1).note, 76) << column;
        EXPECT_EQ(cellAt(e, 0, uint32_t(row), 1).note, kEmpty) << "no note at the cursor";
        EXPECT_EQ(cellAt(e, 0, uint32_t(row), 1).effect, kEmpty) << "no effect letter there";
        ASSERT_EQ(shell.noteKeys.size(), 1u);
        EXPECT_FALSE(shell.noteKeys[0].second) << "Shift+E plays no note";
        const GridSelection after = editor->selection();
        EXPECT_EQ(std::make_tuple(after.column, after.row, after.width, after.height),
                  std::make_tuple(before.column, before.row, before.width, before.height));
        EXPECT_EQ(editor->cursorRow(), row);
        key(sf::Keyboard::Z, false, true);
        EXPECT_EQ(cellAt(e, 0, 1, 0).note, 60) << "one undo step";
        EXPECT_EQ(cellAt(e, 0, 2, 1).note, 64);
    }
    // Without Shift the letter is an effect letter again.
    editor->setCursorColumnIndex(4 + kEffectColumn);
    key(sf::Keyboard::E);
    typeText("e");
    EXPECT_EQ(cellAt(e, 0, uint32_t(editor->cursorRow()), 1).effect, 'E');
}

TEST_F(PatternScreenTest, TheNoteOffKeyWritesANoteOffAndPlaysNothing)
{
    FmEngine& e = shell.engine();
    editor->setCursorRow(2);
    shell.noteKeys.clear();
    key(sf::Keyboard::Equal);
    EXPECT_EQ(cellAt(e, 0, 2, 0).note, kNoteOff);
    // Any other key of the note column may play the note the key map gives it.
    key(sf::Keyboard::Z);
    ASSERT_EQ(shell.noteKeys.size(), 2u);
    EXPECT_FALSE(shell.noteKeys[0].second) << "a key map's note on \"=\" would overwrite it";
    EXPECT_TRUE(shell.noteKeys[1].second);
}

TEST_F(PatternScreenTest, DoubleClickOpensTheSubColumnsPopup)
{
    const sf::Vector2i volume = cellOnScreen(4 + kVolumeColumn, 2);
    click(volume);
    EXPECT_FALSE(popup.isOpen());
    click(volume);
    ASSERT_TRUE(popup.isOpen());
    EXPECT_EQ(popup.kind(), PopupKind::Volume);
    UiInput& in = shell.inputRecord;
    popup.close(in);

    // Too slow for a double click: the countdown ran out.
    const sf::Vector2i note = cellOnScreen(0, 2);
    click(note);
    in.doubleClickTimer = 0;
    click(note);
    EXPECT_FALSE(popup.isOpen());
    click(note);
    ASSERT_TRUE(popup.isOpen());
    EXPECT_EQ(popup.kind(), PopupKind::SetNote) << "an empty note opens Set note";
    popup.close(in);

    // A row far below the cursor's line: the first press scrolls it there, and the second press
    // at the same spot of the screen still means that cell, not the one now under the mouse.
    const sf::Vector2i low = cellOnScreen(4 + kEffectColumn, 24);
    click(low);
    ASSERT_NE(cellOnScreen(4 + kEffectColumn, 24), low) << "the view did not scroll";
    click(low);
    ASSERT_TRUE(popup.isOpen());
    EXPECT_EQ(popup.kind(), PopupKind::AddEffect);
    EXPECT_EQ(editor->cursorRow(), 24);
}

TEST_F(PatternScreenTest, ABlockMoveUndoesInOneStep)
{
    FmEngine& e = shell.engine();
    ASSERT_TRUE(setCell(e, 0, 1, 0, packCell(60, 0, 40, kEmpty), kEmpty));
    ASSERT_TRUE(setCell(e, 0, 2, 0, packCell(62, 0, 41, kEmpty), kEmpty));
    ASSERT_TRUE(setCell(e, 0, 9, 1, packCell(70, 0, 50, kEmpty), kEmpty));
    editor->activate();
    // Select notes, instruments and volumes of rows 1..2 in channel 0.
    click(cellOnScreen(0, 1));
    click(cellOnScreen(2, 2), true);
    ASSERT_EQ(editor->selection().endColumn(), 3);
    // Grab at (1, 1), drop at (5, 9): the block lands on channel 1, rows 9..10.
    const sf::Vector2i grab = cellOnScreen(1, 1);
    const sf::Vector2i drop = cellOnScreen(5, 9);
    frame(grab.x, grab.y, [](UiInput& in) {
        in.leftPressed = true;
        in.leftHeld = true;
    });
    frame(drop.x, drop.y, [](UiInput& in) { in.leftHeld = true; });
    frame(drop.x, drop.y, [](UiInput& in) { in.leftReleased = true; });
    EXPECT_EQ(cellAt(e, 0, 1, 0).note, kEmpty);
    EXPECT_EQ(cellAt(e, 0, 9, 1).note, 60);
    EXPECT_EQ(cellAt(e, 0, 10, 1).volume, 41);
    EXPECT_TRUE(editor->recordMarked(1));
    key(sf::Keyboard::Z, false, true);
    EXPECT_EQ(cellAt(e, 0, 1, 0).note, 60);
    EXPECT_EQ(cellAt(e, 0, 2, 0).volume, 41);
    EXPECT_EQ(cellAt(e, 0, 9, 1).note, 70) << "the destination's own note is back";
    EXPECT_EQ(editor->grid().columnString(1, kNoteColumn).substr(9, 3), "A#5");
}

TEST_F(PatternScreenTest, SelectionMenuCutsAndPastesAndCtrlVWithoutCopyDoesNothing)
{
    FmEngine& e = shell.engine();
    ASSERT_TRUE(setCell(e, 0, 4, 2, packCell(48, 0, 30, kEmpty), kEmpty));
    editor->activate();
    key(sf::Keyboard::V, false, true);
    EXPECT_TRUE(shell.modified.empty()) << "an empty clipboard pastes nothing";

    const sf::Vector2i at = cellOnScreen(8, 4);
    frame(at.x, at.y, [](UiInput& in) { in.rightPressed = true; });
    ContextMenu& menu = editor->selectionMenu();
    ASSERT_TRUE(menu.isOpen(shell.inputRecord));
    EXPECT_EQ(editor->cursorRow(), 4);
    const int y = menu.y() + ContextMenu::kItemHeight * 2 + 12; // "Cut"
    frame(menu.x() + 10, y, [&](UiInput& in) {
        in.leftReleased = true;
        in.mouseMain = sf::Vector2f(float(menu.x() + 10), float(y));
    });
    EXPECT_EQ(cellAt(e, 0, 4, 2).note, kEmpty);
    editor->setCursorRow(20);
    key(sf::Keyboard::V, false, true);
    EXPECT_EQ(cellAt(e, 0, 20, 2).note, 48);
    EXPECT_EQ(cellAt(e, 0, 20, 2).volume, kEmpty) << "only the note column was cut";
}

TEST_F(PatternScreenTest, AddIconAppendsAPatternAndTheListNavigates)
{
    FmEngine& e = shell.engine();
    // The side panel's view is the logical size shifted so that x 1280 is the right edge.
    const auto rightToScreen = [](int x) { return x - (1280 - 1366); };
    const Button& add = editor->patternList().add;
    click({rightToScreen(add.x() + 4), add.y() + 6});
    ASSERT_EQ(e.patternCount, 2u);
    EXPECT_EQ(e.pattern.load(), 1u);
    EXPECT_EQ(e.patternRows[1], 64u) << "the size field shows the current pattern's rows";
    EXPECT_EQ(editor->cursorRow(), 0);
    EXPECT_EQ(editor->patternList().list.count(), 2);

    const ListBox& list = editor->patternList().list;
    click({rightToScreen(list.x() + 10), list.y() + 8});
    EXPECT_EQ(e.pattern.load(), 0u);
    EXPECT_EQ(editor->grid().rowNumberText().getString().getSize(), 64u * 2 + 54u * 1)
        << "the row numbers of 64 rows";
    // With the list focused, Down walks to the next pattern and the grid's cursor stays.
    const int row = editor->cursorRow();
    key(sf::Keyboard::Down);
    frame(0, 0, [](UiInput& in) { in.setKey(UiKey::Down); });
    EXPECT_EQ(e.pattern.load(), 1u);
    EXPECT_EQ(editor->cursorRow(), row);
}

} // namespace
} // namespace quorvel
