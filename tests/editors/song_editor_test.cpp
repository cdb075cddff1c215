/*
 * Sets up a SongEditor on a fake shell and checks what reaches the engine and the shell: channel
 * mutes worked out from the M and S flags, a jump to the first row of the pattern, one background
 * quad and a key passed on. Each test builds its own shell and editor, so no state carries over.
 */
#include "fake_shell.h"

#include "editors/song_editor.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(SongEditor, MuteTogglesApplyUntilASoloTakesOver)
{
    test::FakeShell shell;
    SongEditor editor(shell);
    FmEngine& engine = shell.engine();
    editor.mute[3] = true;
    editor.applyMuteSolo();
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(engine.channels[c].muted, c == 3 ? 1u : 0u) << c;
    // A solo mutes every other channel, whatever their M state; the muted one with S is heard.
    editor.solo[3] = true;
    editor.solo[10] = true;
    editor.applyMuteSolo();
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(engine.channels[c].muted, (c == 3 || c == 10) ? 0u : 1u) << c;
    // A new song clears both.
    editor.refreshSong();
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(engine.channels[c].muted, 0u) << c;
}

TEST(SongEditor, GoToPatternStartKeepsPlaybackRunning)
{
    test::FakeShell shell;
    FmEngine& engine = shell.engine();
    ASSERT_TRUE(insertPattern(engine, 32, 0));
    ASSERT_TRUE(setInstrumentCount(engine, 1));
    SongEditor editor(shell);
    editor.refreshSong();
    {
        EngineLock guard(engine.lock);
        startPlayback(engine);
        setPosition(engine, 0, 12, 0);
    }
    // Confirms the position really moved to 12; if it had stayed at 0, the row check after the
    // jump would prove nothing.
    ASSERT_EQ(engine.row.load(), 12u);
    editor.goToPatternStart();
    EXPECT_EQ(engine.row.load(), 0u);
    EXPECT_EQ(editor.cursorRow(), 0);
    EXPECT_TRUE(engine.playing.load());
}

TEST(SongEditor, DrawsItsBackgroundBelowTheTopBarAndPassesKeysOn)
{
    test::FakeShell shell;
    shell.inputRecord.logicalWidth = 1400;
    shell.inputRecord.logicalHeight = 700;
    SongEditor editor(shell);
    editor.draw();
    EXPECT_EQ(shell.flushes, 1);
    // Stops here if no quad was drawn, because the next lines read its vertices through a raw
    // pointer.
    ASSERT_EQ(shell.quadsAtFlush, 1u);
    const sf::Vertex* q = shell.batchRecord.quadVertices();
    EXPECT_FLOAT_EQ(q[0].position.y, 32);
    EXPECT_FLOAT_EQ(q[2].position.x, 1400);
    EXPECT_FLOAT_EQ(q[2].position.y, 700);
    EXPECT_EQ(q[0].color, theme()[Colour::patternbg]);

    ScreenEvent key;
    key.type = ScreenEvent::Type::KeyPressed;
    key.key = 16;
    editor.handleEvent(key);
    ASSERT_EQ(shell.noteKeys.size(), 1u);
    EXPECT_EQ(shell.noteKeys[0].first.key, 16);
    // True means the key may play a note; the song settings test expects false while its title
    // field has the focus.
    EXPECT_TRUE(shell.noteKeys[0].second);
}

} // namespace
} // namespace quorvel
