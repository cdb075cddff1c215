/*
 * Drives the audio and MIDI exports from a click in the real popup to the finished file on disk,
 * against a host that records what it was asked. A test queues the save dialog's answers in
 * host->answers before the click, then passes the driver's events through route(), which gives
 * each to DesktopExport::handle and its result on to the popup. An audio run goes on after the
 * click, so its outcome, file and restored state are checked after pollUntilDone(). Refusals and
 * MIDI exports are complete when the click returns and need no polling.
 */
#include "export_fixture.h"

#include "app/export/desktop_export.h"
#include "engine/sequencer.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace quorvel {
namespace {

// The buttons in the order the popups make them: the export popups' "Export" first; the track
// list's "Add", "Remove", "OK", "Cancel".
constexpr int kExportButton = 0;
// These are indices for clickButton(), so the enumerators must keep the order in which the popup
// holds its buttons.
enum { kTrackAddButton, kTrackRemoveButton, kTrackOkButton, kTrackCancelButton };

using test::readBytes;

// Check box indices of the audio export popup for clickCheckBox(); kWave is 0 and kMultiTrack is
// 5, and a box inserted in the popup shifts those after it.
enum { kWave, kFlac, kMp3Box, kVbr, kCbr, kMultiTrack };

class DesktopExportTest : public test::ExportModuleTest {
  protected:
    // The audio export popup shown and its Export clicked.
    void clickExport()
    {
        // The save dialog is asked for within this click, so host->answers must be filled before
        // the call; with no answer queued, saveDialog() returns an empty string.
        popup->show(PopupKind::AudioExport);
        route(driver->clickButton(kExportButton));
    }
};

TEST_F(DesktopExportTest, CancelledDialogLeavesThePopupOpenAndNothingStarted)
{
    host->answers = {""};
    clickExport();
    ASSERT_EQ(host->dialogs.size(), 1u);
    EXPECT_TRUE(popup->isOpen());
    EXPECT_EQ(popup->kind(), PopupKind::AudioExport);
    EXPECT_FALSE(exports->busy());
    // Suspending the audio and stopping playback belong to a run that really starts, so both
    // counters must still be 0 here.
    EXPECT_EQ(host->audio.suspended, 0);
    EXPECT_EQ(host->stops, 0);
}

TEST_F(DesktopExportTest, EachFormatsDialogAndTheExtensionAppended)
{
    // The answer is what the dialog returns and written is the name expected on disk. Only the
    // chosen format's own extension counts, in any letter case: Tune.FLAC stays as it is, while
    // tune.wav exported as MP3 becomes tune.wav.mp3.
    struct Case {
        int box;
        const char* title;
        const char* pattern;
        const char* description;
        const char* answer;
        const char* written;
        const char* magic;
    };
    for (const Case& c :
         {Case{kWave, "Export as WAVE", "*.wav", "WAVE file", "tune", "tune.wav", "RIFF"},
          Case{kFlac, "Export as FLAC", "*.flac", "FLAC file", "Tune.FLAC", "Tune.FLAC", "fLaC"},
          Case{kMp3Box, "Export as MP3", "*.mp3", "MP3 file", "tune.wav", "tune.wav.mp3", ""}}) {
        // One module serves all three passes, so that the folder of the last export carries over;
        // the recorded dialogs are cleared to make dialogs[0] this pass's request.
        host->dialogs.clear();
        host->answers = {dir.file(c.answer)};
        popup->show(PopupKind::AudioExport);
        route(driver->clickCheckBox(c.box));
        route(driver->clickButton(kExportButton));
        ASSERT_EQ(host->dialogs.size(), 1u) << c.title;
        const FileDialogRequest& request = host->dialogs[0];
        EXPECT_TRUE(request.save);
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(request.patterns, std::vector<std::string>{c.pattern});
        EXPECT_EQ(request.description, c.description);
        // The first export starts in the home folder (the song has no file), the next ones
        // where the last one went.
        EXPECT_EQ(request.startFolder,
                  c.box == kWave ? dialogStartFolder("", "", userHomeFolder()) : dir.path() + "/");
        EXPECT_EQ(popup->kind(), PopupKind::Progress) << c.title;
        // The box clicked had the keyboard; it is gone now, and Space must reach playback again.
        EXPECT_EQ(driver->in.keyboardFocus, nullptr);
        EXPECT_TRUE(exports->busy());
        pollUntilDone();
        EXPECT_EQ(exports->lastOutcome(), ExportOutcome::Written) << exports->job().failure;
        // The notice says where the file went.
        EXPECT_EQ(popup->kind(), PopupKind::Exported) << c.title;
        EXPECT_EQ(popup->detail(), dir.file(c.written));
        const std::vector<uint8_t> file = readBytes(dir.file(c.written));
        // Fatal, because the next check reads four bytes from the start of the file and needs them
        // to exist.
        ASSERT_GT(file.size(), 1000u) << c.written;
        // Compares as many bytes as the magic is long, four at most.
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4).substr(0, strlen(c.magic)), c.magic);
    }
}

TEST_F(DesktopExportTest, ARunStopsSuspendsShowsProgressAndRestoresEverythingAfter)
{
    FmEngine& engine = host->engine();
    // The host's toggles are all 0 while the engine has channel 3 muted, so the loop after the run
    // would catch mute flags left as exportMuteFlags() gave them.
    engine.channels[3].muted = 1;
    engine.loopLimit = -1;
    host->toggles[0] = 0;
    host->answers = {dir.file("song.wav")};
    host->focused = false;
    clickExport();
    EXPECT_EQ(host->stops, 1);
    EXPECT_EQ(host->audio.suspended, 1);
    // Nothing has polled yet. The audio is reopened by the finishing steps that poll() runs, so
    // this is 0 however fast the worker is.
    EXPECT_EQ(host->audio.reopened, 0);
    EXPECT_EQ(popup->title(), "Info");
    EXPECT_EQ(popup->text(0).getString(), "Rendering, please wait...");
    // Escape does not lose the bar and its Abort while the export runs.
    popup->close(driver->in);
    // The small song may already be finished at this poll, and then another popup is right;
    // Progress must be back only while the export is still busy.
    exports->poll();
    EXPECT_TRUE(!exports->busy() || popup->kind() == PopupKind::Progress);
    pollUntilDone();
    EXPECT_EQ(popup->kind(), PopupKind::Exported);
    EXPECT_EQ(host->audio.reopened, 1);
    EXPECT_EQ(host->beeps, 1); // the window had no focus
    EXPECT_EQ(engine.loopLimit, -1);
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(engine.channels[c].muted, c == 3 ? 1 : 0) << c;

    // With the focus there is no beep.
    host->focused = true;
    // The second run uses the same host, whose counters go on: beeps staying at 1 means that this
    // run added none.
    host->answers = {dir.file("again.wav")};
    clickExport();
    pollUntilDone();
    EXPECT_EQ(host->beeps, 1);
}

TEST_F(DesktopExportTest, AFileThatCannotBeWrittenSaysSoAndStillRestores)
{
    FmEngine& engine = host->engine();
    engine.channels[5].muted = 1;
    // The folder does not exist, so the file cannot be created. The failure still goes through the
    // finishing steps, which is why the audio and the mute flags are checked as after a good run.
    host->answers = {dir.file("no-such-folder/song.wav")};
    clickExport();
    pollUntilDone();
    EXPECT_EQ(exports->lastOutcome(), ExportOutcome::Failed);
    EXPECT_TRUE(popup->isOpen());
    EXPECT_EQ(popup->kind(), PopupKind::SaveFailed);
    EXPECT_EQ(popup->detail(), exports->job().failure) << "the reason is named";
    EXPECT_NE(popup->detail().find("No such file or directory"), std::string::npos)
        << popup->detail();
    EXPECT_EQ(host->audio.reopened, 1);
    EXPECT_EQ(engine.loopLimit, -1);
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(engine.channels[c].muted, c == 5 ? 1 : 0) << c;
}

TEST_F(DesktopExportTest, AnExportOverTheOpenSongIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        const char* songFile;
        const char* chosen; // the dialog's answer; a link named like it when different
        bool throughLink;
    };
    // The first answer equals the song's name only once ".wav" is appended, so the comparison has
    // to use the final name. The second differs as text and reaches the song through the link, so
    // comparing path strings would not find it.
    const Case cases[] = {
        {"a song named like the audio file", "tune.wav", "tune", false},
        {"a link to the song", "song.qrvs", "link.wav", true},
    };
    for (const Case& c : cases) {
        // A fresh module gives counters at 0 and an outcome that cannot be left over from the case
        // before; the temporary folder is kept.
        makeModule();
        const std::vector<uint8_t> song = {'Q', 'R', 'V', 'S', 1, 2, 3};
        {
            // The inner block closes the stream, so the bytes are on disk before the export and
            // readBytes() look at the file.
            std::ofstream out(dir.file(c.songFile), std::ios::binary);
            out.write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
        }
        if (c.throughLink)
            std::filesystem::create_symlink(dir.file(c.songFile), dir.file(c.chosen));
        host->songFile = dir.file(c.songFile);
        host->answers = {dir.file(c.chosen)};
        clickExport();
        EXPECT_FALSE(exports->busy()) << c.name;
        EXPECT_EQ(exports->lastOutcome(), ExportOutcome::Failed) << c.name;
        EXPECT_EQ(popup->kind(), PopupKind::SaveFailed) << c.name;
        EXPECT_EQ(popup->detail(), "That is the song's own file") << c.name;
        EXPECT_EQ(host->audio.suspended, 0) << c.name;
        EXPECT_EQ(readBytes(dir.file(c.songFile)), song) << c.name;
    }
    // Another name next to the song is written as usual; the dialog starts beside the song and
    // proposes its name.
    makeModule();
    host->songFile = dir.file("song.qrvs");
    host->answers = {dir.file("other.wav")};
    clickExport();
    ASSERT_EQ(host->dialogs.size(), 1u);
    EXPECT_EQ(host->dialogs[0].startFolder, dir.path() + "/");
    // The proposal swaps the song's extension for the format's: song.qrvs gives song.wav.
    EXPECT_EQ(host->dialogs[0].fileName, "song.wav");
    pollUntilDone();
    EXPECT_EQ(exports->lastOutcome(), ExportOutcome::Written) << exports->job().failure;
}

TEST_F(DesktopExportTest, MultiTrackExportWritesOneFilePerTrack)
{
    makeModule(2, {0, 1});
    host->answers = {dir.file("song.wav")};
    popup->show(PopupKind::AudioExport);
    route(driver->clickCheckBox(kMultiTrack));
    route(driver->clickButton(kExportButton));
    ASSERT_EQ(popup->kind(), PopupKind::MultiTrackExport);
    EXPECT_TRUE(host->dialogs.empty()); // the dialog comes after the tracks
    // Two tracks: channel 0, and channel 1.
    route(driver->clickButton(kTrackRemoveButton));
    // A first showing has four tracks, each with channel 0, so two removals leave two.
    route(driver->clickButton(kTrackRemoveButton));
    // List 0 holds the tracks and list 1 the channels. Items count from 0, so item 1 is track #2
    // here and channel 2 below, stored as {1}.
    route(driver->clickItem(0, 1)); // track #2
    route(driver->clickItem(1, 1)); // gets channel 2 alone
    ASSERT_EQ(exports->tracks().tracks, (std::vector<std::vector<int>>{{0}, {1}}));
    route(driver->clickButton(kTrackOkButton));
    ASSERT_EQ(popup->kind(), PopupKind::Progress);
    pollUntilDone();
    ASSERT_EQ(exports->lastOutcome(), ExportOutcome::Written) << exports->job().failure;
    const std::vector<uint8_t> first = readBytes(dir.file("song.wav"));
    // The first track takes the chosen name and the second gets "-2" before the extension. Both
    // cover the whole song, hence the equal sizes, and more than the 44 bytes of a plain WAVE
    // header means that there are samples.
    const std::vector<uint8_t> second = readBytes(dir.file("song-2.wav"));
    ASSERT_EQ(first.size(), second.size());
    ASSERT_GT(first.size(), 44u);
    EXPECT_NE(first, second); // different channels, different notes
    EXPECT_FALSE(std::filesystem::exists(dir.file("song-3.wav")));
}

TEST_F(DesktopExportTest, AbortEndsTheFileCompleteAndStopsPlayback)
{
    // Sixty patterns instead of three keep the worker busy long enough for the Abort click to
    // reach a running export.
    makeModule(60);
    host->answers = {dir.file("long.wav")};
    clickExport();
    ASSERT_EQ(popup->kind(), PopupKind::Progress);
    // Starting the run already stopped playback once, so the abort is seen as an increase.
    const int stopsBefore = host->stops;
    route(driver->clickButton(0)); // Abort
    EXPECT_FALSE(popup->isOpen());
    EXPECT_GT(host->stops, stopsBefore);
    // The worker may end at any moment after the abort, so either state is accepted until polling
    // has finished.
    EXPECT_TRUE(exports->busy() || exports->lastOutcome() != ExportOutcome::None);
    exports->poll();
    EXPECT_FALSE(popup->isOpen()); // not shown again after an abort
    pollUntilDone();
    EXPECT_EQ(exports->lastOutcome(), ExportOutcome::Aborted);
    const std::vector<uint8_t> file = readBytes(dir.file("long.wav"));
    ASSERT_GE(file.size(), 44u);
    // Offset 40 holds the size of the sample data and offset 4 that of everything after the first
    // 8 bytes: a file of 1044 bytes must say 1000 and 1036.
    EXPECT_EQ(test::le32(file, 40), file.size() - 44); // the size fields were written
    EXPECT_EQ(test::le32(file, 4), file.size() - 8);
    EXPECT_EQ(host->audio.reopened, 1);
}

TEST_F(DesktopExportTest, MidiExportWritesTheFileWithItsExtension)
{
    // The three clicks on "Export" take these in turn: a cancelled dialog, a name without
    // extension, and a path in a folder that does not exist.
    host->answers = {"", dir.file("song"), dir.file("no-such-folder/song.mid")};
    popup->show(PopupKind::MidiExport);
    route(driver->clickButton(kExportButton));
    ASSERT_EQ(host->dialogs.size(), 1u);
    EXPECT_EQ(host->dialogs[0].title, "Export as MIDI");
    EXPECT_EQ(host->dialogs[0].patterns, std::vector<std::string>{"*.mid"});
    EXPECT_EQ(host->dialogs[0].description, "MIDI file");
    EXPECT_EQ(popup->kind(), PopupKind::MidiExport); // cancelled: still open
    EXPECT_TRUE(popup->isOpen());

    route(driver->clickButton(kExportButton));
    EXPECT_EQ(popup->kind(), PopupKind::Exported);
    EXPECT_EQ(popup->detail(), dir.file("song.mid"));
    // The cancelled request is still recorded, so back() is this click's. It starts in the home
    // folder again because a cancelled dialog sets no last folder.
    EXPECT_EQ(host->dialogs.back().startFolder, dialogStartFolder("", "", userHomeFolder()));
    const std::vector<uint8_t> file = readBytes(dir.file("song.mid"));
    // A MIDI file's header chunk takes 14 bytes and a track chunk's own header 8, so more than 22
    // means that a track has content.
    ASSERT_GT(file.size(), 22u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MThd");

    popup->show(PopupKind::MidiExport);
    route(driver->clickButton(kExportButton));
    EXPECT_EQ(host->dialogs.back().startFolder, dir.path() + "/") << "where the last one went";
    EXPECT_TRUE(popup->isOpen());
    EXPECT_EQ(popup->kind(), PopupKind::SaveFailed);
    // The MIDI failure hands the popup the errno value, where the audio export passes its reason
    // as text in detail().
    EXPECT_EQ(popup->argument(), ENOENT) << "the reason is named";
}

TEST(MidiExtension, AppendedUnlessPresentInAnyCase)
{
    // The name must end in a dot and "mid": ".midi" is a different ending and a bare "mid" has no
    // dot, so both get the extension.
    EXPECT_EQ(withMidiExtension("song"), "song.mid");
    EXPECT_EQ(withMidiExtension("Song.MID"), "Song.MID");
    EXPECT_EQ(withMidiExtension("song.midi"), "song.midi.mid");
    EXPECT_EQ(withMidiExtension("mid"), "mid.mid");
}

} // namespace
} // namespace quorvel
