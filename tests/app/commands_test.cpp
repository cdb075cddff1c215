/*
 * Runs Commands against a real engine and a host that only records, so a test reads the outcome
 * from the window title, the popups, the dialogs and the saved paths instead of a screen or a
 * disk. A test fills the host's tables, calls a command and compares what was recorded; the
 * records pile up within one test, so later checks count from earlier steps. The fixture is built
 * anew for each test. The dialog folder tests also create real folders and point HOME at them,
 * because there the existence of a folder decides the result.
 */
#include "app/commands.h"
#include "engine/fm_engine.h"
#include "engine/song.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

namespace quorvel {
namespace {

// A host that records what the commands asked for. Songs "exist" as entries of `files` (path to
// loader code); saving succeeds unless the path is in `unwritable`.
struct FakeHost : CommandHost {
    // The value is what loadSong returns for the path: 0 for a good song, or one of the kLoad
    // codes.
    std::map<std::string, int> files;
    std::set<std::string> unwritable;
    std::vector<std::string> saved;
    std::vector<PopupKind> popups;
    std::vector<std::string> recent;
    std::vector<FileDialogRequest> dialogs;
    // Given to each dialog until a test changes it; the empty string stands for a cancelled
    // dialog.
    std::string dialogAnswer;
    std::string title;
    bool closed = false;
    bool playIcon = false;
    int refreshes = 0;
    int patternStarts = 0;
    int loadedInstruments = 0;
    std::vector<std::string> instrumentTries;
    // Holds the fallback instrument but not the one named first in newSongDefaults, so the first
    // try fails and the second succeeds.
    std::set<std::string> instrumentFiles{"/lib/instruments/keyboards/piano.qrvi"};

    std::string runFileDialog(const FileDialogRequest& request) override
    {
        dialogs.push_back(request);
        return dialogAnswer;
    }
    int loadSong(const std::string& path) override
    {
        auto it = files.find(path);
        // A path without an entry gives -1, which is how the tests play a file that is gone.
        return it == files.end() ? -1 : it->second;
    }
    int importMidi(const std::string& path) override { return loadSong(path); }
    bool saveSong(const std::string& path) override
    {
        if (unwritable.count(path))
            return false;
        saved.push_back(path);
        // A saved path can be opened afterwards, whatever code it had before.
        files[path] = 0;
        return true;
    }
    bool loadInstrument(int, const std::string& path) override
    {
        // Noted before the lookup, so failed tries show up too and their order can be compared.
        instrumentTries.push_back(path);
        return instrumentFiles.count(path) != 0;
    }
    NewSongDefaults newSongDefaults() override
    {
        // The volume of 150 lies outside the range on purpose: the new song test expects it to
        // arrive as 99.
        return {150, 64, "/lib/instruments/missing.qrvi", "/lib/instruments/keyboards/piano.qrvi"};
    }
    void showPopup(PopupKind kind) override { popups.push_back(kind); }
    void setWindowText(const std::string& t) override { title = t; }
    void closeWindow() override { closed = true; }
    void addRecentSong(const std::string& path) override
    {
        // Taken out first so that a path opened again moves to the front instead of standing in
        // the list twice.
        removeRecentSong(path);
        recent.insert(recent.begin(), path);
    }
    void removeRecentSong(const std::string& path) override { std::erase(recent, path); }
    void songReplaced() override { ++refreshes; }
    void setPlayIcon(bool playing) override { playIcon = playing; }
    void applyMuteSolo() override {}
    void goToPatternStart() override { ++patternStarts; }
    void holdInput(int) override {}
    void restartFrameClock() override {}
};

struct CommandsTest : ::testing::Test {
    // Members are built in the order they are declared, and commands takes references to the
    // engine and the host, so both must stay above it.
    std::unique_ptr<FmEngine> engine = createEngine();
    FakeHost host;
    Commands commands{*engine, host};

    void SetUp() override
    {
        ASSERT_TRUE(engine);
        insertPattern(*engine, 16, 0);
        setInstrumentCount(*engine, 1);
    }
    std::optional<PopupKind> lastPopup() const
    {
        // With no popup yet the result is empty, so a comparison with a kind fails cleanly where
        // back() on an empty vector would be undefined.
        return host.popups.empty() ? std::nullopt : std::optional(host.popups.back());
    }
};

TEST_F(CommandsTest, OpenResultsAndTheirPopups)
{
    // One path for each load result, with upper-case extensions among them to show that case does
    // not matter. "/s/gone.qrvs" is left out, so loading it gives -1.
    host.files = {{"/s/good.qrvs", 0},
                  {"/s/bad.qrvs", kLoadDamaged},
                  {"/s/new.qrvs", kLoadNewerVersion},
                  {"/s/short.QRVS", kLoadTooShort},
                  {"/s/tune.MID", 0}};
    host.recent = {"/s/new.qrvs", "/s/short.QRVS", "/s/gone.qrvs"};

    EXPECT_EQ(commands.openFile("/s/good.qrvs", false), kOpened);
    EXPECT_EQ(host.title, "Quorvel - /s/good.qrvs");
    EXPECT_EQ(commands.savePath(), "/s/good.qrvs");
    EXPECT_EQ(commands.currentSongPath(), "/s/good.qrvs");
    EXPECT_EQ(host.recent.front(), "/s/good.qrvs");
    EXPECT_TRUE(host.popups.empty());

    // Damaged: the damaged-file notice, still opened, but a plain Save must not overwrite what was
    // salvaged.
    EXPECT_EQ(commands.openFile("/s/bad.qrvs", false), kOpenDamaged);
    EXPECT_EQ(lastPopup(), PopupKind::Damaged);
    EXPECT_EQ(host.title, "Quorvel - /s/bad.qrvs");
    // An empty save path is what makes the next Save ask for a name.
    EXPECT_EQ(commands.savePath(), "");

    // Newer version: its notice, the song and title stay, the path leaves the recent songs.
    EXPECT_EQ(commands.openFile("/s/new.qrvs", false), kOpenNewer);
    EXPECT_EQ(lastPopup(), PopupKind::NewerVersion);
    EXPECT_EQ(host.title, "Quorvel - /s/bad.qrvs");
    EXPECT_EQ(std::count(host.recent.begin(), host.recent.end(), "/s/new.qrvs"), 0);

    // Unreadable and too short: the open failure notice, at start-up too (where the host makes
    // it a notice of its own); the path leaves the list either way.
    EXPECT_EQ(commands.openFile("/s/short.QRVS", false), kOpenFailed);
    EXPECT_EQ(lastPopup(), PopupKind::OpenFailed);
    // The short file has already left OpenFailed as the last popup, so the kind alone could not
    // show that a second notice came; the count does.
    const size_t popupsBefore = host.popups.size();
    EXPECT_EQ(commands.openFile("/s/gone.qrvs", true), kOpenFailed);
    EXPECT_EQ(host.popups.size(), popupsBefore + 1);
    EXPECT_EQ(lastPopup(), PopupKind::OpenFailed);
    // The list began as new, short, gone. Opening good and then bad put both in front, and the
    // three failed opens each removed their own path, which leaves bad, good.
    EXPECT_TRUE(host.recent.size() == 2 && host.recent[0] == "/s/bad.qrvs");

    // A MIDI import opens without a save path: saving it must ask for a name.
    EXPECT_EQ(commands.openFile("/s/tune.MID", false), kOpened);
    EXPECT_EQ(commands.savePath(), "");
    EXPECT_EQ(commands.openFile("/s/notes.txt", false), kOpenNotASong);
    // The refused text file leaves the title of the MIDI import in place.
    EXPECT_EQ(host.title, "Quorvel - /s/tune.MID");
}

TEST_F(CommandsTest, SaveAfterAMidiImportAsksForANameInsteadOfOverwritingIt)
{
    host.files = {{"/m/tune.mid", 0}};
    ASSERT_EQ(commands.openFile("/m/tune.mid", false), kOpened);
    // The answer has no extension; the expected file is "/m/tune.qrvs", so the imported
    // "/m/tune.mid" beside it is not touched.
    host.dialogAnswer = "/m/tune";
    EXPECT_TRUE(commands.saveCommand());
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_TRUE(host.dialogs[0].save);
    EXPECT_EQ(host.saved, std::vector<std::string>{"/m/tune.qrvs"});
}

// The demo song shipped with the program is not written over by the first Ctrl+S; a song the
// user worked on, reopened at start, saves where it came from.
TEST_F(CommandsTest, SaveAfterTheStartUpDemoAsksANameAndAfterTheReopenedSongWritesIt)
{
    host.files = {{"/exe/songs/Demo.qrvs", 0}, {"/home/me/mine.qrvs", 0}};
    // openDemoSong leaves the save path empty, while openFile with its start-up flag set, further
    // down, keeps the path of the song. That difference decides whether Ctrl+S asks for a name.
    ASSERT_EQ(commands.openDemoSong("/exe/songs/Demo.qrvs"), kOpened);
    EXPECT_EQ(commands.savePath(), "");
    host.dialogAnswer = "/home/me/copy";
    EXPECT_TRUE(commands.shortcut(ShortcutKey::S, true, false));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_TRUE(host.dialogs[0].save);
    EXPECT_EQ(host.saved, std::vector<std::string>{"/home/me/copy.qrvs"});

    ASSERT_EQ(commands.openFile("/home/me/mine.qrvs", true), kOpened);
    EXPECT_EQ(commands.savePath(), "/home/me/mine.qrvs");
    EXPECT_TRUE(commands.shortcut(ShortcutKey::S, true, false));
    EXPECT_EQ(host.dialogs.size(), 1u) << "no dialog for a song with a path";
    EXPECT_EQ(host.saved.back(), "/home/me/mine.qrvs");
}

TEST_F(CommandsTest, StartUpOpenLeavesRecentSongsAndCurrentPathAlone)
{
    host.files = {{"/demo/Demo.qrvs", 0}};
    // The start-up flag keeps the path out of the recent songs and out of currentSongPath, though
    // the title still shows it.
    EXPECT_EQ(commands.openFile("/demo/Demo.qrvs", true), kOpened);
    EXPECT_EQ(host.title, "Quorvel - /demo/Demo.qrvs");
    EXPECT_TRUE(host.recent.empty());
    EXPECT_EQ(commands.currentSongPath(), "");
}

TEST_F(CommandsTest, SaveOnANewSongAsksANameAndAppendsTheExtension)
{
    host.dialogAnswer = "/home/u/songs/tune";
    // No song was opened, so there is no save path and the command has to go through the dialog.
    EXPECT_TRUE(commands.saveCommand());
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_TRUE(host.dialogs[0].save);
    EXPECT_EQ(host.dialogs[0].title, "Save song");
    EXPECT_EQ(host.dialogs[0].patterns, std::vector<std::string>{"*.qrvs"});
    EXPECT_EQ(host.dialogs[0].description, "Quorvel song");
    EXPECT_EQ(host.saved.back(), "/home/u/songs/tune.qrvs");
    EXPECT_EQ(commands.lastFolder(), "/home/u/songs/");
    EXPECT_EQ(host.title, "Quorvel - /home/u/songs/tune.qrvs");
    EXPECT_EQ(host.recent.front(), "/home/u/songs/tune.qrvs");

    // An extension in capitals counts as present, so the name is used as it stands and does not
    // become "LOUD.QRVS.qrvs".
    host.dialogAnswer = "/home/u/songs/LOUD.QRVS";
    EXPECT_TRUE(commands.saveAsCommand());
    EXPECT_EQ(host.saved.back(), "/home/u/songs/LOUD.QRVS");
    // The next Save writes to the chosen file without a dialog.
    EXPECT_TRUE(commands.saveCommand());
    EXPECT_EQ(host.dialogs.size(), 2u);
    EXPECT_EQ(host.saved.back(), "/home/u/songs/LOUD.QRVS");

    host.dialogAnswer = ""; // cancelled: nothing written
    EXPECT_FALSE(commands.saveAsCommand());
    // The three are tune.qrvs once and LOUD.QRVS twice; the cancelled dialog adds none.
    EXPECT_EQ(host.saved.size(), 3u);
}

TEST_F(CommandsTest, TitleStarFollowsTheModifiedFlag)
{
    host.files = {{"/s/a.qrvs", 0}};
    commands.openFile("/s/a.qrvs", false);
    commands.setSongModified(true);
    EXPECT_EQ(host.title, "Quorvel - /s/a.qrvs*");
    // Cleared so that the list compared below holds only the notices of the two saves.
    host.popups.clear();
    EXPECT_TRUE(commands.saveCommand());
    EXPECT_EQ(host.title, "Quorvel - /s/a.qrvs");
    EXPECT_TRUE(commands.saveCommand()); // Ctrl+S twice: saved twice, still no "*"
    EXPECT_EQ(host.saved.size(), 2u);
    EXPECT_EQ(host.popups, (std::vector<PopupKind>{PopupKind::Saved, PopupKind::Saved}))
        << "the notice after every successful save";
    EXPECT_EQ(host.title, "Quorvel - /s/a.qrvs");
    commands.setSongModified(true); // an edit after saving brings it back
    // Marking a modified song again must not add a second star.
    commands.setSongModified(true);
    EXPECT_EQ(host.title, "Quorvel - /s/a.qrvs*");
    EXPECT_EQ(commands.windowTitle(), "Quorvel - /s/a.qrvs*");
}

TEST_F(CommandsTest, SaveFailureShowsItsNoticeAndKeepsTheStar)
{
    host.files = {{"/ro/a.qrvs", 0}};
    // The path is in both tables: the song opens but cannot be written back, like a file on a
    // read-only disk.
    host.unwritable = {"/ro/a.qrvs"};
    commands.openFile("/ro/a.qrvs", false);
    commands.setSongModified(true);
    EXPECT_FALSE(commands.saveCommand());
    EXPECT_EQ(lastPopup(), PopupKind::SaveFailed);
    EXPECT_TRUE(commands.songModified());
    EXPECT_EQ(host.title, "Quorvel - /ro/a.qrvs*");
}

TEST_F(CommandsTest, UnsavedChangesAskBeforeQuitNewAndOpen)
{
    host.files = {{"/s/a.qrvs", 0}, {"/s/b.qrvs", 0}};
    commands.openFile("/s/a.qrvs", false);
    commands.setSongModified(true);

    commands.quitRequest();
    EXPECT_EQ(lastPopup(), PopupKind::UnsavedQuit);
    // The result tells whether the confirmation is finished: true in these tests when it can
    // close, false when another popup has taken its place, be it a saved notice or a failure.
    EXPECT_TRUE(
        commands.unsavedChangesAction(PopupKind::UnsavedQuit, Commands::UnsavedAnswer::Cancel));
    EXPECT_FALSE(host.closed);

    // Cancel left the song modified, so the next request has to ask again.
    commands.newSongRequest();
    EXPECT_EQ(lastPopup(), PopupKind::UnsavedNew);

    // Nothing is loaded yet: the path is kept as pending and the title stays with the old song
    // until the question is answered.
    EXPECT_EQ(commands.openFile("/s/b.qrvs", false), kOpenWaiting);
    EXPECT_EQ(lastPopup(), PopupKind::UnsavedOpen);
    EXPECT_EQ(commands.pendingOpenPath(), "/s/b.qrvs");
    EXPECT_EQ(host.title, "Quorvel - /s/a.qrvs*");
    // "Save": the song is written, then the pending file opens; the saved notice takes the
    // confirmation's place.
    EXPECT_FALSE(
        commands.unsavedChangesAction(PopupKind::UnsavedOpen, Commands::UnsavedAnswer::Save));
    EXPECT_EQ(lastPopup(), PopupKind::Saved);
    // The path shows the order of the steps. Had the pending file been opened first, the save
    // would have gone to "/s/b.qrvs".
    EXPECT_EQ(host.saved.back(), "/s/a.qrvs");
    EXPECT_EQ(host.title, "Quorvel - /s/b.qrvs");
    EXPECT_FALSE(commands.songModified());
}

TEST_F(CommandsTest, DiscardOpensThePendingFileAndAFailedOpenKeepsTheWorkMarked)
{
    host.files = {{"/s/a.qrvs", 0}, {"/s/b.qrvs", 0}};
    commands.openFile("/s/a.qrvs", false);
    commands.setSongModified(true);
    // The song is modified, so this call only asks; the missing file is noticed once Discard lets
    // the load run.
    commands.openFile("/s/missing.qrvs", false);
    EXPECT_FALSE(commands.unsavedChangesAction(
        PopupKind::UnsavedOpen, Commands::UnsavedAnswer::Discard)); // replaced by the open failure
    EXPECT_EQ(lastPopup(), PopupKind::OpenFailed);
    // The old song is still the one in the engine after the failed open, so its changes must still
    // count as unsaved.
    EXPECT_TRUE(commands.songModified());
    EXPECT_EQ(host.title, "Quorvel - /s/a.qrvs*");

    commands.openFile("/s/b.qrvs", false);
    EXPECT_TRUE(
        commands.unsavedChangesAction(PopupKind::UnsavedOpen, Commands::UnsavedAnswer::Discard));
    EXPECT_EQ(host.title, "Quorvel - /s/b.qrvs");
    EXPECT_FALSE(commands.songModified());
    EXPECT_EQ(host.saved.size(), 0u);
}

TEST_F(CommandsTest, SaveInTheNewSongConfirmationWithAnUnwritableFileKeepsTheOldSong)
{
    host.files = {{"/ro/a.qrvs", 0}};
    host.unwritable = {"/ro/a.qrvs"};
    commands.openFile("/ro/a.qrvs", false);
    commands.setSongModified(true);
    // Noted before the request, so the check below shows that the failed save left the engine's
    // song alone.
    const uint32_t patterns = engine->patternCount;
    commands.newSongRequest();
    EXPECT_FALSE(
        commands.unsavedChangesAction(PopupKind::UnsavedNew, Commands::UnsavedAnswer::Save));
    EXPECT_EQ(lastPopup(), PopupKind::SaveFailed);
    EXPECT_EQ(host.title, "Quorvel - /ro/a.qrvs*");
    EXPECT_EQ(engine->patternCount, patterns);
    EXPECT_EQ(host.refreshes, 1); // only the open refreshed the screens
}

TEST_F(CommandsTest, SaveAndQuitThatFailsDoesNotQuit)
{
    host.unwritable = {"/ro/a.qrvs"};
    // This song has no path, so Save in the confirmation goes through the dialog, which answers
    // with a file that cannot be written.
    host.dialogAnswer = "/ro/a.qrvs";
    commands.setSongModified(true);
    commands.quitRequest();
    EXPECT_FALSE(
        commands.unsavedChangesAction(PopupKind::UnsavedQuit, Commands::UnsavedAnswer::Save));
    EXPECT_EQ(lastPopup(), PopupKind::SaveFailed);
    EXPECT_FALSE(host.closed);
    host.unwritable.clear();
    // The same answer given again, with the file now writable and no new quitRequest: the save
    // goes through and the window closes.
    commands.unsavedChangesAction(PopupKind::UnsavedQuit, Commands::UnsavedAnswer::Save);
    EXPECT_EQ(lastPopup(), PopupKind::Saved);
    EXPECT_TRUE(host.closed);
}

TEST_F(CommandsTest, QuitWithoutChangesClosesAtOnce)
{
    commands.quitRequest();
    EXPECT_TRUE(host.closed);
    EXPECT_TRUE(host.popups.empty());
}

TEST_F(CommandsTest, NewSongStartsFromTheSettingsDefaults)
{
    host.files = {{"/s/a.qrvs", 0}};
    commands.openFile("/s/a.qrvs", false);
    commands.setSongModified(true);
    // The answer is handed over directly, without newSongRequest before it; Discard alone must
    // build the new song.
    EXPECT_TRUE(commands.unsavedChangesAction(PopupKind::UnsavedNew,
                                              Commands::UnsavedAnswer::Discard)); // Discard changes
    EXPECT_EQ(host.title, "Quorvel - New song");
    EXPECT_FALSE(commands.songModified());
    EXPECT_EQ(commands.savePath(), "");
    EXPECT_EQ(commands.currentSongPath(), "");
    EXPECT_EQ(engine->patternCount, 1u);
    EXPECT_EQ(patternRowCount(*engine, 0), 64u);
    EXPECT_EQ(engine->globalVolume, 99); // 150 clamped
    EXPECT_EQ(engine->instrumentCount, 1);
    // The settings' instrument is missing, so the gmlist default fills the slot.
    EXPECT_EQ(host.instrumentTries,
              (std::vector<std::string>{"/lib/instruments/missing.qrvi",
                                        "/lib/instruments/keyboards/piano.qrvi"}));
}

TEST_F(CommandsTest, OpeningWhilePlayingStartsTheNewSongFromItsBeginning)
{
    host.files = {{"/s/a.qrvs", 0}};
    commands.startPlay();
    ASSERT_TRUE(engine->playing.load());
    EXPECT_TRUE(host.playIcon);
    // Moved off row 0, else the reset to the start could not be seen.
    engine->row = 5;
    commands.openFile("/s/a.qrvs", false);
    EXPECT_TRUE(engine->playing.load());
    EXPECT_EQ(engine->pattern.load(), 0u);
    EXPECT_EQ(engine->row.load(), 0u);
    EXPECT_TRUE(host.playIcon);
}

TEST_F(CommandsTest, TransportTogglesAndRewinds)
{
    commands.togglePlayback();
    EXPECT_TRUE(engine->playing.load());
    commands.togglePlayback();
    EXPECT_FALSE(engine->playing.load());
    EXPECT_FALSE(host.playIcon);
    // A row other than 0 makes the rewind visible; the host must also be told once to go to the
    // pattern's start.
    engine->row = 7;
    commands.goToSongStart();
    EXPECT_EQ(engine->row.load(), 0u);
    EXPECT_EQ(host.patternStarts, 1);
    commands.startPlay();
    commands.stopPlayback();
    EXPECT_FALSE(engine->playing.load());
    EXPECT_FALSE(host.playIcon);
}

TEST_F(CommandsTest, KeysOfTheCommandTableReachTheirCommands)
{
    host.files = {{"/s/a.qrvs", 0}};
    host.dialogAnswer = "/s/a.qrvs";
    // The two flags are Ctrl held and a text field in use. False means the key was not taken and
    // is left to others, such as note entry.
    EXPECT_FALSE(commands.shortcut(ShortcutKey::O, false, false)); // a plain O is a note key
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(commands.shortcut(ShortcutKey::O, true, false));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.title, "Quorvel - /s/a.qrvs");

    commands.setSongModified(true);
    EXPECT_FALSE(commands.shortcut(ShortcutKey::S, false, false));
    EXPECT_TRUE(host.saved.empty());
    EXPECT_TRUE(commands.shortcut(ShortcutKey::S, true, true)); // Ctrl+S works in a text field
    EXPECT_EQ(host.saved, (std::vector<std::string>{"/s/a.qrvs"}));
    EXPECT_FALSE(commands.songModified());

    // The first press starts playback and the second stops it, so each key leaves the transport as
    // the next one expects to find it.
    for (ShortcutKey key : {ShortcutKey::Space, ShortcutKey::Enter}) {
        EXPECT_TRUE(commands.shortcut(key, false, false));
        EXPECT_TRUE(engine->playing.load());
        EXPECT_TRUE(commands.shortcut(key, false, false));
        EXPECT_FALSE(engine->playing.load());
    }

    engine->row = 9;
    EXPECT_TRUE(commands.shortcut(ShortcutKey::Home, false, false));
    EXPECT_EQ(engine->row.load(), 0u);
    EXPECT_EQ(host.patternStarts, 1);
}

TEST_F(CommandsTest, SpaceAndEnterInATextFieldAreTypedNotPlayed)
{
    for (ShortcutKey key : {ShortcutKey::Space, ShortcutKey::Enter}) {
        // Without Ctrl the text field wins: the key is not taken and playback does not start.
        EXPECT_FALSE(commands.shortcut(key, false, true));
        EXPECT_FALSE(engine->playing.load());
    }
}

// Folders of a user's disk for the dialogs: a home, a folder of songs, one of other files.
struct DialogFolders {
    // The process id keeps test programs running at the same time out of each other's folders. The
    // paths below are built from root, so it must stay the first member.
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quorvel_dialogs_" + std::to_string(::getpid()));
    std::string home = (root / "home").string() + "/";
    std::string songs = (root / "songs").string() + "/";
    std::string other = (root / "other").string() + "/";
    // getenv gives null for an unset variable, and a std::string must not be made from null.
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    DialogFolders()
    {
        for (const std::string& f : {home, songs, other})
            std::filesystem::create_directories(f);
        // Replaced for the life of this object, so the home folder the dialogs fall back to is the
        // one made here and not the user's own.
        setenv("HOME", home.c_str(), 1);
    }
    ~DialogFolders()
    {
        setenv("HOME", savedHome.c_str(), 1);
        std::filesystem::remove_all(root);
    }
};

TEST(DialogStartFolder, LastUsedThenTheSongsFolderThenTheFallback)
{
    DialogFolders f;
    // Never created, so it stands for a folder that was removed after its use.
    const std::string gone = (f.root / "gone").string() + "/";
    // The first three members are the candidates in order of preference and start is the expected
    // choice. A candidate that is empty or does not exist is passed over; when none is left the
    // result is empty.
    struct Case {
        std::string last, song, otherwise, start;
    } cases[] = {
        {f.other, f.songs + "a.qrvs", f.home, f.other},
        {"", f.songs + "a.qrvs", f.home, f.songs},
        {gone, f.songs + "a.qrvs", f.home, f.songs}, // a folder removed since is passed over
        {"", "", f.home, f.home},
        {"", gone + "a.qrvs", f.home.substr(0, f.home.size() - 1), f.home}, // ends with "/"
        {"", "", gone, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogStartFolder(c.last, c.song, c.otherwise), c.start)
            << c.last << " | " << c.song << " | " << c.otherwise;
    // Blanks at both ends go, the slash becomes an underscore so the name cannot reach into
    // another folder, and the blank inside stays.
    EXPECT_EQ(fileNameOf(" Lead/Pad 2 "), "Lead_Pad 2");
    EXPECT_EQ(fileNameOf("   "), "");
}

TEST_F(CommandsTest, SongDialogsStartInTheLastFolderElseTheSongsElseHome)
{
    // The fixture's commands object already exists when HOME changes here, so the home folder has
    // to be looked up at the time of the request.
    DialogFolders f;
    // A new song, no folder used yet: the home folder, not the program's.
    commands.openRequest();
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, "Open a file");
    EXPECT_EQ(host.dialogs[0].patterns,
              (std::vector<std::string>{"*.qrvs", "*.mid", "*.rmi", "*.smf"}));
    EXPECT_EQ(host.dialogs[0].description, "Quorvel or MIDI files");
    EXPECT_EQ(host.dialogs[0].startFolder, f.home);

    // A song opened from its folder: the next open and the save start there.
    host.files = {{f.songs + "a.qrvs", 0}};
    host.dialogAnswer = f.songs + "a.qrvs";
    commands.openRequest();
    EXPECT_EQ(commands.lastFolder(), f.songs);
    host.dialogAnswer = "";
    commands.openRequest(); // cancelled: nothing changes
    EXPECT_EQ(host.dialogs.back().startFolder, f.songs);
    EXPECT_EQ(host.title, "Quorvel - " + f.songs + "a.qrvs");
    // The answer is still empty, so this dialog is cancelled as well; only the request it made is
    // of interest.
    commands.saveAsCommand();
    EXPECT_TRUE(host.dialogs.back().save);
    EXPECT_EQ(host.dialogs.back().startFolder, f.songs);

    // A song opened without the dialog (a drop, the recent menu): its own folder when the last
    // one used is gone.
    host.files[f.other + "b.qrvs"] = 0;
    // The last folder does not exist and openFile sets no new one, so the next dialog falls
    // through to the folder of the song just opened.
    commands.setLastFolder((f.root / "gone").string() + "/");
    ASSERT_EQ(commands.openFile(f.other + "b.qrvs", false), kOpened);
    commands.openRequest();
    EXPECT_EQ(host.dialogs.back().startFolder, f.other);
}

TEST(FilePaths, ExtensionAndDirectory)
{
    // The extension comes back in lower case and without its dot. Only a dot in the file name
    // counts: in "/a.d/file" it belongs to the folder, so there is none.
    EXPECT_EQ(fileExtension("/a/b.QRVS"), "qrvs");
    EXPECT_EQ(fileExtension("/a.d/file"), "");
    EXPECT_EQ(fileExtension("noext"), "");
    // The slash at the end is kept, so a file name can be appended directly; a bare name has no
    // folder and gives an empty string.
    EXPECT_EQ(directoryOf("/a/b.qrvs"), "/a/");
    EXPECT_EQ(directoryOf("b.qrvs"), "");
}

} // namespace
} // namespace quorvel
