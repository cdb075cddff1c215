#include "../../gui/gui_test_support.h"
#include "../fake_shell.h"

#include "editors/song_settings/song_settings.h"
#include "editors/song_settings/song_settings_editor.h"
#include "engine/sequencer.h"
#include "engine/song.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

class SongSettingsEditorTest : public test::ToolkitTest {
  protected:
    void SetUp() override
    {
        test::ToolkitTest::SetUp();
        shell.inputRecord = test::inputAt(0, 0);
        FmEngine& e = shell.engine();
        ASSERT_TRUE(insertPattern(e, 64, 0));
        ASSERT_TRUE(insertPattern(e, 32, 1));
        setSongTempo(e, 100);
        e.rowsPerBeat = 8;
        editor = std::make_unique<SongSettingsEditor>(shell);
    }

    // One frame with the mouse at (x, y); `held` is the left button's state now.
    void frame(int x, int y, bool press = false, bool release = false, bool held = false)
    {
        UiInput& in = shell.inputRecord;
        test::nextFrame(in, x, y);
        in.leftPressed = press;
        in.leftReleased = release;
        in.leftHeld = held;
        editor->update();
    }
    // Presses on a slider's track at `fromX`, drags to `toX` and lets go there.
    void drag(const Slider& s, int fromX, int toX)
    {
        const int y = s.y() + 5;
        frame(fromX, y, true, false, true);
        frame(toX, y, false, false, true);
        frame(toX, y, false, true, false);
    }

    test::FakeShell shell;
    std::unique_ptr<SongSettingsEditor> editor;
};

TEST_F(SongSettingsEditorTest, TempoWaitsForTheReleaseAndZeroStoresOne)
{
    FmEngine& e = shell.engine();
    EXPECT_EQ(editor->tempo.value(), 100); // activate shows the song's tempo
    const int y = editor->tempo.y() + 5;
    frame(60, y, true, false, true);
    frame(0, y, false, false, true); // dragged left of the track: 0
    EXPECT_EQ(editor->tempo.value(), 0);
    EXPECT_EQ(e.songTempo, 100) << "written during the drag";
    EXPECT_TRUE(editor->tempoPending());
    frame(0, y, false, true, false);
    EXPECT_FALSE(editor->tempoPending());
    EXPECT_EQ(e.songTempo, 1);
    EXPECT_EQ(e.tempo, 1);
    ASSERT_TRUE(e.rowStateValid);
    // One row at tempo 1 with 8 rows per quarter note lasts 7.5 s.
    EXPECT_FLOAT_EQ(e.rowStates[0][1].time, 7.5f);
    EXPECT_EQ(shell.modified, std::vector<bool>{true});
}

TEST_F(SongSettingsEditorTest, ReverberationEndsGiveHalfAndFullFeedback)
{
    FmEngine& e = shell.engine();
    const Slider& s = editor->reverb;
    drag(s, s.x() + 100, s.x() - 5);
    EXPECT_EQ(s.value(), 0);
    EXPECT_FLOAT_EQ(e.reverbFeedback, 0.5f);
    EXPECT_FLOAT_EQ(e.songReverbFeedback, 0.5f);
    drag(s, s.x() + 100, s.x() + s.width() + 5);
    EXPECT_EQ(s.value(), 40);
    EXPECT_FLOAT_EQ(e.reverbFeedback, 1.0f);
    EXPECT_FLOAT_EQ(e.songReverbFeedback, 1.0f);
    // The slider reads the song's value back.
    editor->reverb.setValue(3);
    editor->activate();
    EXPECT_EQ(editor->reverb.value(), 40);
}

TEST_F(SongSettingsEditorTest, RoomSizeReslicesTheReverbOncePerChange)
{
    FmEngine& e = shell.engine();
    const Slider& s = editor->roomSize;
    const int y = s.y() + 5;
    frame(s.x() + 10, y, true, false, true);
    const uint32_t before = e.combLength[0];
    e.reverbBuffer[0] = 0.25f; // a tail in the lines: cleared only by a re-slice
    frame(s.x() + s.width() + 5, y, false, false, true);
    EXPECT_EQ(s.value(), 40);
    EXPECT_FLOAT_EQ(e.roomSize, 1.0f);
    EXPECT_FLOAT_EQ(e.allocatedRoomSize, 1.0f);
    EXPECT_GT(e.combLength[0], before);
    EXPECT_EQ(e.reverbBuffer[0], 0.0f);
    // Held still at the end: the value no longer changes, so the lines are left alone.
    e.reverbBuffer[0] = 0.25f;
    frame(s.x() + s.width() + 5, y, false, false, true);
    frame(s.x() + s.width() + 5, y, false, true, false);
    EXPECT_EQ(e.reverbBuffer[0], 0.25f);
    EXPECT_EQ(roomSizeSliderValue(e), 40);
}

TEST_F(SongSettingsEditorTest, TitleKeepsSixtyThreeCharactersAndHoldsBackNoteKeys)
{
    FmEngine& e = shell.engine();
    const sf::FloatRect box = editor->title.box().getGlobalBounds();
    frame(int(box.left) + 10, int(box.top) + 5, true, false, true);
    frame(int(box.left) + 10, int(box.top) + 5, false, true, false);
    ASSERT_TRUE(editor->title.focused());

    ScreenEvent key;
    key.type = ScreenEvent::Type::KeyPressed;
    key.key = 16;
    editor->handleEvent(key);
    ASSERT_EQ(shell.noteKeys.size(), 1u);
    EXPECT_FALSE(shell.noteKeys[0].second) << "a typed letter also played a note";

    const std::string typed = "The seventy characters of this title run past the sixty-three kept!";
    const std::string seventy = typed + std::string(70 - typed.size(), 'x');
    for (char c : seventy) {
        shell.inputRecord.pushTyped(char32_t(uint8_t(c)));
        editor->update();
        test::nextFrame(shell.inputRecord, int(box.left) + 10, int(box.top) + 5);
    }
    EXPECT_EQ(songText(e.title, sizeof e.title), seventy.substr(0, 63));
    EXPECT_EQ(e.title[63], '\0');
}

TEST_F(SongSettingsEditorTest, CommentsKeepOnlyTheLineBreaksTyped)
{
    FmEngine& e = shell.engine();
    const sf::FloatRect box = editor->comments.box().getGlobalBounds();
    frame(int(box.left) + 10, int(box.top) + 5, true, false, true);
    frame(int(box.left) + 10, int(box.top) + 5, false, true, false);
    ASSERT_TRUE(editor->comments.focused());
    // Longer than one line of the box, then a line of its own.
    std::string typed;
    for (int i = 0; i < 12; ++i)
        typed += "word" + std::to_string(i) + " ";
    typed += "\rlast";
    for (char c : typed) {
        shell.inputRecord.pushTyped(char32_t(uint8_t(c)));
        editor->update();
        test::nextFrame(shell.inputRecord, int(box.left) + 10, int(box.top) + 5);
    }
    ASSERT_GT(editor->comments.lineCount(), 2) << "the first line did not wrap";
    std::string expected = typed;
    expected[expected.find('\r')] = '\n';
    EXPECT_EQ(songText(e.comments, sizeof e.comments), expected);
    // Shown again from the song, it reads the same.
    editor->activate();
    EXPECT_EQ(editor->comments.text(), expected);
}

TEST_F(SongSettingsEditorTest, RowsPerQuarterNoteChangesTheSongLength)
{
    FmEngine& e = shell.engine();
    const double before = songLength(e); // 96 rows at tempo 100, 8 rows a beat: 7.2 s
    EXPECT_NEAR(before, 7.2, 1e-9);
    const Slider& s = editor->rowsPerBeat;
    // 1..32 over 100 units: 4 rows a beat stand 9.7 units from the left.
    drag(s, s.x() + 10, s.x() + 10);
    ASSERT_EQ(s.value(), 4);
    EXPECT_EQ(e.rowsPerBeat, 4);
    ASSERT_TRUE(e.rowStateValid) << "the row states were left stale";
    EXPECT_FLOAT_EQ(e.rowStates[1][0].time, 9.6f); // 64 rows of 0.15 s before pattern 1
    EXPECT_NEAR(songLength(e), 14.4, 1e-9);
}

TEST(SongSettings, MixWritesVolumeGainAndTranspose)
{
    auto engine = createEngine();
    writeSongMix(*engine, {99, 8, -12, 4});
    EXPECT_EQ(engine->globalVolume, 99);
    EXPECT_EQ(engine->transpose, -12);
    EXPECT_FLOAT_EQ(engine->reverbFeedback, 0.55f);
    const float full = engine->masterGain;
    writeSongMix(*engine, {0, 8, 0, 4});
    EXPECT_GT(full, 1.0f);
    EXPECT_EQ(engine->masterGain, 0.0f) << "volume 0 must be silent";
    const SongMixValues back = readSongMix(*engine);
    EXPECT_EQ(back.reverb, 4);
    EXPECT_EQ(back.transpose, 0);
}

} // namespace
} // namespace quorvel
