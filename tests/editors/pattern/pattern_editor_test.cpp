/*
 * Runs a PatternEditor against a test::FakeShell and checks what arrives in the shell's FmEngine
 * and its record of note keys. Mute and solo flags go in through the editor and come out as each
 * engine channel's muted value. Position commands are checked on the engine's atomics, key events
 * on the noteKeys list. Each test declares the shell before the editor, so the editor is destroyed
 * first.
 */
#include "../fake_shell.h"

#include "editors/pattern/pattern_editor.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(PatternEditor, MuteTogglesApplyUntilASoloTakesOver)
{
    test::FakeShell shell;
    PatternEditor editor(shell);
    FmEngine& engine = shell.engine();
    editor.setMute(3, true);
    editor.applyMuteSolo();
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(engine.channels[c].muted, c == 3 ? 1u : 0u) << c;
    // A solo mutes every other channel, whatever their M state; the muted one with S is heard.
    editor.setSolo(3, true);
    editor.setSolo(10, true);
    editor.applyMuteSolo();
    EXPECT_FALSE(editor.muted(3)) << "M and S of one channel exclude each other";
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(engine.channels[c].muted, (c == 3 || c == 10) ? 0u : 1u) << c;
    // A new song clears both.
    editor.refreshSong();
    // There is no applyMuteSolo() between refreshSong() and this check, so refreshSong() itself
    // has to clear the engine's channels.
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(engine.channels[c].muted, 0u) << c;
}

TEST(PatternEditor, GoToPatternStartKeepsPlaybackRunning)
{
    test::FakeShell shell;
    FmEngine& engine = shell.engine();
    ASSERT_TRUE(insertPattern(engine, 32, 0));
    ASSERT_TRUE(insertPattern(engine, 32, 1));
    ASSERT_TRUE(setInstrumentCount(engine, 1));
    PatternEditor editor(shell);
    editor.refreshSong();
    {
        // Playback has moved on to pattern 1 since the screen last read the song.
        EngineLock guard(engine.lock);
        // Start and position change under one hold of the engine lock, which is released before
        // the editor is called.
        startPlayback(engine);
        setPosition(engine, 1, 12, PositionMode::KeepNotes);
    }
    // Row 12 has to be in place first, or the later check for row 0 would prove nothing.
    ASSERT_EQ(engine.row.load(), 12u);
    editor.goToPatternStart();
    EXPECT_EQ(engine.pattern.load(), 1u) << "the pattern playing, not the one last shown";
    EXPECT_EQ(engine.row.load(), 0u);
    EXPECT_EQ(editor.cursorRow(), 0);
    EXPECT_TRUE(engine.playing.load());
}

TEST(PatternEditor, PassesKeysOnToTheNoteKeys)
{
    test::FakeShell shell;
    PatternEditor editor(shell);
    ScreenEvent key;
    key.type = ScreenEvent::Type::KeyPressed;
    key.key = 16;
    editor.handleEvent(key);
    ASSERT_EQ(shell.noteKeys.size(), 1u);
    EXPECT_EQ(shell.noteKeys[0].first.key, 16);
    EXPECT_TRUE(shell.noteKeys[0].second) << "the cursor starts in a note column";
}

} // namespace
} // namespace quorvel
