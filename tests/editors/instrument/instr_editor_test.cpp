/*
 * Drives InstrEditor against a FakeShell and reads the results back from the engine's instrument
 * records and the shell's list of modified calls. Each test builds its own shell first and the
 * editor on top of it. The paste test also plays notes on a channel, so that a replaced record is
 * checked at the next note as well as in the song.
 */
#include "../fake_shell.h"

#include "editors/instrument/instr_editor.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvel {
namespace {

TEST(InstrEditor, InstrumentMenuOffersCopyPasteRemove)
{
    test::FakeShell shell;
    InstrEditor editor(shell);
    ContextMenu& menu = editor.instrumentMenu();
    ASSERT_EQ(menu.itemCount(), 3);
    EXPECT_EQ(menu.itemText(InstrEditor::kMenuCopy), "Copy");
    EXPECT_EQ(menu.itemText(InstrEditor::kMenuPaste), "Paste");
    EXPECT_EQ(menu.itemText(InstrEditor::kMenuRemove), "Remove");
}

TEST(InstrEditor, PasteCopiesTheWholeRecordAndMarksTheSong)
{
    test::FakeShell shell;
    FmEngine& engine = shell.engine();
    ASSERT_TRUE(setInstrumentCount(engine, 2));
    setDefaultInstrument(engine, 0);
    setDefaultInstrument(engine, 1);
    std::strcpy(engine.instruments[1].name, "Bell");
    engine.instruments[1].operators[2].volume = 42;
    InstrEditor editor(shell);

    EXPECT_FALSE(editor.pasteInstrument(0)); // nothing copied yet
    EXPECT_TRUE(shell.modified.empty());
    ASSERT_TRUE(editor.copyInstrument(1));
    EXPECT_FALSE(editor.copyInstrument(2)); // no such instrument
    playNote(engine, 0, 60, 3, 99);         // a channel holding the slot pasted over
    ASSERT_TRUE(editor.pasteInstrument(0));
    // Its next note, even one without an instrument number, plays the pasted record.
    playNote(engine, 255, 62, 3, 99);
    EXPECT_EQ(engine.channels[3].operators[2].volume, 42);
    EXPECT_STREQ(engine.instruments[0].name, "Bell");
    EXPECT_EQ(engine.instruments[0].operators[2].volume, 42);
    // Stricter than the two checks above: bytes behind the name's terminator have to match as
    // well.
    EXPECT_EQ(std::memcmp(&engine.instruments[0], &engine.instruments[1], sizeof(Instrument)), 0);
    // A single entry means that the copy and the refused calls before this line reported no
    // change.
    EXPECT_EQ(shell.modified, std::vector<bool>{true});
    EXPECT_FALSE(editor.pasteInstrument(5));
}

TEST(InstrEditor, RemoveTakesTheInstrumentOut)
{
    test::FakeShell shell;
    FmEngine& engine = shell.engine();
    ASSERT_TRUE(setInstrumentCount(engine, 3));
    InstrEditor editor(shell);
    // Three instruments have indexes 0 to 2, so 3 is the first one refused.
    EXPECT_FALSE(editor.removeInstrumentAt(3));
    ASSERT_TRUE(editor.removeInstrumentAt(1));
    EXPECT_EQ(engine.instrumentCount, 2);
    EXPECT_EQ(shell.modified, std::vector<bool>{true});
}

} // namespace
} // namespace quorvel
