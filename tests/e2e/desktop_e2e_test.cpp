// The desktop program run as a user runs it, under the X server of the test run: the first start
// with the demo song, the sound reaching an ALSA file device, the native file dialogs, the
// unsaved-changes confirmation, a damaged song on the command line, the settings written at exit.
#include "desktop_run.h"

namespace quorvel {
namespace {

using namespace test;

TEST_F(DesktopProgram, FirstStartOpensTheDemoSongPlaysItAndWritesTheSettings)
{
    DesktopRun run;
    ASSERT_TRUE(run.start()) << run.err();
    EXPECT_NE(run.err().find("Can't load " + run.dir.file("config/quorvel/") + "config.ini"),
              std::string::npos)
        << run.err();
    EXPECT_EQ(run.out().rfind("dpi ", 0), 0u);
    EXPECT_EQ(run.titleLine(), "Quorvel - " + demo);
    // The sound libraries' probing stays quiet; the program's own lines remain.
    EXPECT_EQ(run.err().find("ALSA lib"), std::string::npos) << run.err();
    EXPECT_EQ(run.err().find("jack server"), std::string::npos) << run.err();

    // The screen area below the top bar in the theme's colour, and the first-start popup
    // (800 x 300, centred) with its title bar.
    const Rgb screen = run.pixel(run.pixelX(20), run.pixelY(run.logicalH - 20));
    EXPECT_EQ(screen, themeColour("patternbg"));
    const int popupTop = (run.logicalH - 300) / 2;
    const Rgb titleBar = run.pixel(run.pixelX(run.logicalW / 2.0 + 300), run.pixelY(popupTop - 4));
    EXPECT_EQ(titleBar, themeColour("focusoutline"));
    // The popup's body is filled with the theme's background (its bottom-left corner is clear).
    EXPECT_EQ(run.pixel(run.pixelX(run.logicalW / 2.0 - 390), run.pixelY(popupTop + 292)),
              themeColour("background"));

    // Escape closes the popup; Space plays the demo song into the ALSA file device.
    ASSERT_TRUE(run.keys({"Escape"}));
    EXPECT_EQ(run.pixel(run.pixelX(run.logicalW / 2.0 + 300), run.pixelY(popupTop - 4)),
              themeColour("patternbg"));
    const size_t quiet = run.soundMark();
    std::this_thread::sleep_for(300ms);
    const size_t silence = run.soundMark();
    EXPECT_GT(silence, quiet);                   // the stream runs
    EXPECT_EQ(run.nonZeroSoundSince(quiet), 0u); // silent while nothing plays
    ASSERT_TRUE(run.keys({"space"}));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(run.keys({"space"})); // pause
    EXPECT_GT(run.nonZeroSoundSince(silence), 1000u);

    ASSERT_TRUE(run.closeWindow());
    EXPECT_EQ(run.waitForExit(), 0) << run.err();
    const std::string ini = run.configIni();
    EXPECT_NE(ini.find("firstStart = 0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("lastRunVersion = 1.7"), std::string::npos);
    EXPECT_NE(ini.find("[window]"), std::string::npos);
}

// A window size no display can take, and a FIFO as the song to reopen, each stopped every later
// start (an X error, or an open that never returned). Now the window opens and closes, and the
// shutdown writes the size the window really had.
TEST_F(DesktopProgram, AnAbsurdWindowSizeAndAFifoToReopenStillGiveAWorkingWindow)
{
    test::TempFolder songs;
    const std::string fifo = songs.file("pipe.qrvs");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    DesktopRun run({}, "[window]\nwidth = 65536\nheight = 32767\nmaximized = 0\n"
                       "[config]\nfirstStart = 0\nopenLastFileAtStart = 1\n"
                       "[recentSongs]\nmax = 5\n0 = " +
                           fifo + "\n");
    ASSERT_TRUE(run.start()) << run.err();
    EXPECT_EQ(run.titleLine(), "Quorvel - New song");
    ASSERT_TRUE(run.closeWindow());
    ASSERT_EQ(run.waitForExit(), 0) << run.err();
    const std::string ini = run.configIni();
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(ini.c_str() + ini.find("width = "), "width = %d", &width), 1) << ini;
    ASSERT_EQ(std::sscanf(ini.c_str() + ini.find("height = "), "height = %d", &height), 1) << ini;
    EXPECT_GT(width, 0);
    EXPECT_LE(width, 1600); // the test server's screen
    EXPECT_GT(height, 0);
    EXPECT_LE(height, 900);
}

TEST_F(DesktopProgram, DamagedSongOnTheCommandLineOpensWithAWarning)
{
    std::string bytes = readText(demo);
    ASSERT_GT(bytes.size(), 200u);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    test::TempFolder songs;
    const std::string damaged = songs.file("damaged.qrvs");
    std::ofstream(damaged, std::ios::binary) << bytes;

    DesktopRun run({damaged});
    ASSERT_TRUE(run.start()) << run.err();
    // Still opened: the title names it. The damaged-file notice (460 x 150) stands centred with
    // its title bar.
    EXPECT_EQ(run.titleLine(), "Quorvel - " + damaged);
    const int popupTop = (run.logicalH - 150) / 2;
    EXPECT_EQ(run.pixel(run.pixelX(run.logicalW / 2.0 + 200), run.pixelY(popupTop - 4)),
              themeColour("focusoutline"));
    // The first-start rule does not run when a file is named: no 800-wide popup.
    EXPECT_EQ(run.pixel(run.pixelX(run.logicalW / 2.0 + 330), run.pixelY(popupTop - 4)),
              themeColour("patternbg"));

    // The notice keeps Space and Enter: the song behind it stays silent, Enter presses its "OK",
    // and then Space plays.
    const size_t quiet = run.soundMark();
    ASSERT_TRUE(run.keys({"space"}));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(run.nonZeroSoundSince(quiet), 0u) << "Space reached playback behind the notice";
    ASSERT_TRUE(run.keys({"Return"}));
    const auto closed = [&] {
        return run.pixel(run.pixelX(run.logicalW / 2.0 + 200), run.pixelY(popupTop - 4)) !=
               themeColour("focusoutline");
    };
    const auto deadline = Clock::now() + 10s;
    while (!closed() && Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(closed()) << "Enter did not press the notice's OK";
    const size_t mark = run.soundMark();
    ASSERT_TRUE(run.keys({"space"}));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(run.keys({"space"}));
    EXPECT_GT(run.nonZeroSoundSince(mark), 1000u) << "Space does not play once the notice is gone";
    ASSERT_TRUE(run.closeWindow());
    EXPECT_EQ(run.waitForExit(), 0);
}

TEST_F(DesktopProgram, OpenThroughTheDialogPlaySaveAsAndQuitWithoutSaving)
{
    test::TempFolder songs;
    const std::string song = songs.file("tune.qrvs");
    std::ofstream(song, std::ios::binary) << readText(demo);
    // A later start: no demo song, no first-start popup, a new song to begin with.
    DesktopRun run({}, "[config]\r\nfirstStart = 0\r\n");
    ASSERT_TRUE(run.start()) << run.err();
    ASSERT_EQ(run.titleLine(), "Quorvel - New song");

    // Ctrl+O: the native dialog; a typed path and Return open the song.
    ASSERT_TRUE(run.keys({"ctrl+o"}));
    const std::string openDialog = run.waitForWindow("^Open a file$");
    ASSERT_FALSE(openDialog.empty());
    // A click in the file list, then Ctrl+L for the location field.
    ASSERT_TRUE(run.fillDialog(openDialog, 500, 300, "ctrl+l", song));
    const auto deadline = Clock::now() + 10s;
    while (run.titleLine() != "Quorvel - " + song && Clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(run.titleLine(), "Quorvel - " + song);

    // Play it and hear it.
    const size_t mark = run.soundMark();
    ASSERT_TRUE(run.keys({"space"}));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(run.keys({"space"}));
    EXPECT_GT(run.nonZeroSoundSince(mark), 1000u);

    // Save as through the top bar's save-as button; the name gets its extension.
    ASSERT_TRUE(run.click(run.pixelX(112), run.pixelY(16)));
    const std::string saveDialog = run.waitForWindow("^Save song$");
    ASSERT_FALSE(saveDialog.empty());
    const std::string copy = songs.file("copy");
    // A click in the name field, then the whole name replaced by the path.
    ASSERT_TRUE(run.fillDialog(saveDialog, 500, 24, "ctrl+a", copy));
    const auto saved = Clock::now() + 10s;
    while (run.titleLine() != "Quorvel - " + copy + ".qrvs" && Clock::now() < saved)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(run.titleLine(), "Quorvel - " + copy + ".qrvs");
    std::this_thread::sleep_for(1s);
    const std::string savedBytes = readText(copy + ".qrvs");
    EXPECT_EQ(savedBytes.substr(0, 4), "QRVS");

    ASSERT_TRUE(run.closeWindow());
    EXPECT_EQ(run.waitForExit(), 0); // saved: it quits without asking

    // A second run on the saved song: an edit, then the close asks first.
    DesktopRun edit({copy + ".qrvs"}, "[config]\r\nfirstStart = 0\r\n");
    ASSERT_TRUE(edit.start()) << edit.err();
    // An edit: copy instrument 0 and paste it over itself through the instrument list's menu,
    // which opens at the mouse (4 units right and below) with 24-unit items.
    const int listX = edit.rightPixelX(1100);
    const int listY = edit.pixelY(375 + 8);
    const Rgb menuColour = themeColour("contextmenubg");
    for (int item = 0; item < 2; ++item) {
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            ASSERT_TRUE(edit.click(listX, listY, 3));
            // The menu's left margin, beside the first item's text.
            opened = edit.pixel(listX + edit.pixelX(6), listY + edit.pixelY(16)) == menuColour;
        }
        ASSERT_TRUE(opened) << "the instrument menu did not open";
        ASSERT_TRUE(edit.click(listX + edit.pixelX(20), listY + edit.pixelY(4 + 12 + 24 * item)));
    }
    const auto edited = Clock::now() + 5s;
    while (edit.titleLine().back() != '*' && Clock::now() < edited)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(edit.titleLine(), "Quorvel - " + copy + ".qrvs*");

    // Closing asks first (the unsaved-changes popup, 450 x 150); "Quit without saving" stands at (W
    // - 160, H - 50).
    ASSERT_TRUE(edit.closeWindow());
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(edit.running());
    const double left = (edit.logicalW - 450) / 2.0;
    const double top = (edit.logicalH - 150) / 2.0;
    ASSERT_TRUE(edit.click(edit.pixelX(left + 450 - 160 + 30), edit.pixelY(top + 150 - 50 + 8)));
    EXPECT_EQ(edit.waitForExit(), 0);
    EXPECT_EQ(readText(copy + ".qrvs"), savedBytes); // nothing written on the way out
}

TEST_F(DesktopProgram, InstrumentEditorChangesAreHeardAndASavedInstrumentLoadsIntoAnotherSlot)
{
    // A later start on the demo song, Z playing the note map's first note (key code 25 + 1).
    DesktopRun run({demo}, "[config]\r\nfirstStart = 0\r\n[keyboardMappings]\r\n26 = 0\r\n");
    ASSERT_TRUE(run.start()) << run.err();
    ASSERT_TRUE(run.click(run.pixelX(750), run.pixelY(16))); // the "Instrument" tab
    const InstrumentScreen screen(run.logicalW, run.logicalH);

    // Z plays C on the computer keyboard: held for a moment, then the samples that reached the
    // device. The stream runs far ahead of real time, so only what was written while the key was
    // held and shortly after is read, not the whole file that keeps growing.
    auto playNote = [&] {
        const size_t mark = run.soundMark();
        EXPECT_TRUE(runTool({"xdotool", "windowfocus", "--sync", run.window}));
        runTool({"xdotool", "keydown", "z"});
        std::this_thread::sleep_for(300ms);
        runTool({"xdotool", "keyup", "z"});
        std::this_thread::sleep_for(200ms);
        const size_t end = run.soundMark();
        std::ifstream in(run.dir.file("sound.raw"), std::ios::binary);
        in.seekg(std::streamoff(mark));
        std::vector<char> chunk(1 << 20);
        size_t nonZero = 0;
        for (size_t at = mark; at < end && in; at += chunk.size()) {
            in.read(chunk.data(), std::streamsize(std::min(chunk.size(), end - at)));
            nonZero += size_t(std::count_if(chunk.begin(), chunk.begin() + in.gcount(),
                                            [](char c) { return c != 0; }));
        }
        return nonZero;
    };
    EXPECT_GT(playNote(), 1000u) << "the instrument as it came";

    // Algorithm 0 (one chain, operator 6 the only one heard), then operator 6 at volume 0: the
    // next note is silent.
    ASSERT_TRUE(run.drag(screen.algorithmX(), screen.kAlgorithmY, screen.column - 60));
    ASSERT_TRUE(run.drag(screen.volumeX(5), screen.volumeY(5), screen.volumeX(5) - 120));
    EXPECT_LT(playNote(), 100u) << "operator 6 silenced at the end of the chain";
    // Operator 6 at full volume and its multiplier from 0 (no pitch) to 1 with the keypad's + over
    // the slider: heard again.
    ASSERT_TRUE(run.drag(screen.volumeX(5), screen.volumeY(5), screen.volumeX(5) + 150));
    ASSERT_TRUE(runTool({"xdotool", "mousemove", "--window", run.window,
                         std::to_string(run.pixelX(screen.multX(5))),
                         std::to_string(run.pixelY(screen.multY(5)))}));
    ASSERT_TRUE(run.keys({"KP_Add"}));
    EXPECT_GT(playNote(), 1000u) << "operator 6 heard at the end of the chain";
    EXPECT_EQ(run.titleLine().back(), '*');

    // Save through the GTK dialog; the name gets its extension.
    test::TempFolder files;
    auto saveAs = [&](const std::string& path) {
        if (!run.click(run.pixelX(screen.column + 14), run.pixelY(52)))
            return false;
        const std::string dialog = run.waitForWindow("^Save an instrument$");
        if (dialog.empty() || !run.fillDialog(dialog, 500, 24, "ctrl+a", path))
            return false;
        const auto deadline = Clock::now() + 10s;
        while (!std::filesystem::exists(path + ".qrvi") && Clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        std::this_thread::sleep_for(300ms);
        // Without a window manager the focus stays where the dialog left it: give it back.
        runTool({"xdotool", "windowfocus", "--sync", run.window});
        return std::filesystem::exists(path + ".qrvi");
    };
    ASSERT_TRUE(saveAs(files.file("piano")));
    const std::string saved = readText(files.file("piano.qrvi"));
    EXPECT_EQ(saved.substr(0, 4), "QRVI");

    // Instrument 1 in the side panel's list, then Load with the saved file.
    ASSERT_TRUE(run.click(run.rightPixelX(1100), run.pixelY(375 + 17 + 8)));
    ASSERT_TRUE(run.click(run.pixelX(screen.column + 72), run.pixelY(52)));
    const std::string loadDialog = run.waitForWindow("^Load an instrument$");
    ASSERT_FALSE(loadDialog.empty());
    ASSERT_TRUE(run.fillDialog(loadDialog, 500, 300, "ctrl+l", files.file("piano.qrvi")));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(runTool({"xdotool", "windowfocus", "--sync", run.window}));
    // Instrument 1 now holds the same record: saved again, the same bytes.
    ASSERT_TRUE(saveAs(files.file("second")));
    EXPECT_EQ(readText(files.file("second.qrvi")), saved);

    // Quit without saving the song.
    ASSERT_TRUE(run.closeWindow());
    std::this_thread::sleep_for(500ms);
    const double left = (run.logicalW - 450) / 2.0;
    const double top = (run.logicalH - 150) / 2.0;
    ASSERT_TRUE(run.click(run.pixelX(left + 450 - 160 + 30), run.pixelY(top + 150 - 50 + 8)));
    EXPECT_EQ(run.waitForExit(), 0);
}

TEST(DesktopProgramWithoutDisplay, SaysSoAndEndsWithoutCrashing)
{
    DesktopRun run({}, {}, false);
    EXPECT_EQ(run.waitForExit(), 1);
    EXPECT_NE(run.err().find("Can't open a window: no X display"), std::string::npos) << run.err();
    EXPECT_TRUE(run.configIni().empty()); // nothing written by a run that never started
}

// --- The pattern editor ------------------------------------------------------------------------

TEST_F(DesktopProgram, PatternEditorTypesPlaysTransposesUndoesAndSavesAMelody)
{
    test::TempFolder songs;
    const std::string song = songs.file("melody");
    // A later start on a new song, the cursor stepping one row per note; Z, X and C play the
    // offsets 0, 2 and 4 (the map's entry is the key code + 1).
    DesktopRun run({}, "[config]\r\nfirstStart = 0\r\neditingStep = 1\r\n"
                       "[keyboardMappings]\r\n26 = 0\r\n24 = 2\r\n3 = 4\r\n");
    ASSERT_TRUE(run.start()) << run.err();
    ASSERT_EQ(run.titleLine(), "Quorvel - New song");

    // Z, X and C play C, D and E of octave 4 and write them on rows 0, 1 and 2 of channel 1. The
    // song is saved through the dialog; from then on every step ends with Ctrl+S and waits until
    // the saved cells show its effect, so no step runs into the keys of the one before.
    ASSERT_TRUE(run.keys({"z", "x", "c", "ctrl+s"}));
    ASSERT_TRUE(saveThroughDialog(run, "^Save song$", song));
    ASSERT_EQ(run.titleLine(), "Quorvel - " + song + ".qrvs");
    const std::string file = song + ".qrvs";
    EXPECT_EQ(cellsOnceSaved(file, R"([[0,0,48,0,70,null,255],[1,0,50,0,70,null,255],)"
                                   R"([2,0,52,0,70,null,255]])"),
              R"([[0,0,48,0,70,null,255],[1,0,50,0,70,null,255],[2,0,52,0,70,null,255]])");

    // Back up to row 0, over to its effect column, V50 typed there and back to the notes: the
    // digits land before the keys that follow them move the cursor.
    ASSERT_TRUE(run.keys({"Up", "Up", "Up", "Right", "Right", "Right", "v", "5", "0", "Left",
                          "Left", "Left", "ctrl+s"}));
    const std::string typed =
        R"([[0,0,48,0,70,"V",50],[1,0,50,0,70,null,255],[2,0,52,0,70,null,255]])";
    EXPECT_EQ(cellsOnceSaved(file, typed), typed);

    // Played, the notes reach the sound device.
    const size_t quiet = run.soundMark();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(run.nonZeroSoundSince(quiet), 0u) << "nothing sounds before playing";
    const size_t mark = run.soundMark();
    ASSERT_TRUE(run.keys({"space"}));
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(run.keys({"space"}));
    EXPECT_GT(run.nonZeroSoundSince(mark), 1000u);

    // Home brings the cursor back to row 0 wherever playback left it (the sound device takes
    // samples as fast as they come, so that can be any row). The three rows selected and
    // transposed an octave up twice; then one Ctrl+Z takes back one transpose.
    ASSERT_TRUE(run.keys({"Home", "shift+Down", "shift+Down", "shift+e", "shift+e", "ctrl+s"}));
    const std::string twice =
        R"([[0,0,72,0,70,"V",50],[1,0,74,0,70,null,255],[2,0,76,0,70,null,255]])";
    EXPECT_EQ(cellsOnceSaved(file, twice), twice);
    ASSERT_TRUE(run.keys({"ctrl+z", "ctrl+s"}));
    const std::string once =
        R"([[0,0,60,0,70,"V",50],[1,0,62,0,70,null,255],[2,0,64,0,70,null,255]])";
    EXPECT_EQ(cellsOnceSaved(file, once), once);
    ASSERT_TRUE(run.closeWindow());
    EXPECT_EQ(run.waitForExit(), 0);

    // Reopened, the grid shows the saved notes: the note text's colour on rows 0 to 2.
    DesktopRun reopened({song + ".qrvs"}, "[config]\r\nfirstStart = 0\r\n");
    ASSERT_TRUE(reopened.start()) << reopened.err();
    const Shot shot(reopened);
    const Rgb note = themeColour("patternnote");
    int rowsWithNotes = 0;
    for (int y = reopened.pixelY(170); y < reopened.pixelY(700); ++y)
        rowsWithNotes +=
            shot.count(note, reopened.pixelX(33), y, reopened.pixelX(57), y + 1, 24) > 0;
    EXPECT_GT(rowsWithNotes, 10) << "three rows of note names";
}

// The demo song at two window sizes: the grid's background, highlighted rows, the four column
// colours and the row numbers where the cells are. The screenshots stay in the build's test
// folder for a look.
TEST_F(DesktopProgram, DemoSongGridInTheThemesColoursAtTwoWindowSizes)
{
    struct Size {
        int w;
        int h;
    };
    for (const Size size : {Size{1366, 768}, Size{1920, 1080}}) {
        SCOPED_TRACE(size.w);
        DesktopRun run(
            {demo}, "[config]\r\nfirstStart = 0\r\n[window]\r\nwidth = " + std::to_string(size.w) +
                        "\r\nheight = " + std::to_string(size.h) + "\r\n");
        ASSERT_TRUE(run.start()) << run.err();
        runTool({"xdotool", "windowsize", "--sync", run.window, std::to_string(size.w),
                 std::to_string(size.h)});
        // Once the window shows a frame of its new size and the next one is the same.
        std::string last;
        for (const auto deadline = Clock::now() + 10s; Clock::now() < deadline;) {
            const std::string now = run.windowImage(run.window);
            int w = 0, h = 0;
            if (std::sscanf(now.c_str(), "P6 %d %d", &w, &h) == 2 && w >= size.w * 9 / 10 &&
                h >= size.h * 9 / 10 && now == last)
                break;
            last = now;
            std::this_thread::sleep_for(100ms);
        }
        const std::string keep =
            std::string(QUORVEL_PROGRAM)
                .substr(0, std::string(QUORVEL_PROGRAM).find_last_of('/') + 1) +
            "tests/e2e/pattern_grid_" + std::to_string(size.w) + ".png";
        const Shot shot(run, keep);
        ASSERT_GE(shot.w, size.w * 9 / 10);
        ASSERT_GE(shot.h, size.h * 9 / 10);
        // The grid: from below the headers to above the horizontal scroll bar, left of the
        // vertical one.
        const int gridTop = int(std::lround(169.0 * shot.h / run.logicalH)) + 2;
        const int gridBottom = shot.h - 20;
        const int gridLeft = 34;
        const int gridRight = shot.w - 240;
        for (const char* key : {"patternbg", "patternbgodd", "patterncolumseparator"})
            EXPECT_GT(shot.count(themeColour(key), gridLeft, gridTop, gridRight, gridBottom), 100)
                << key;
        for (const char* key :
             {"patternnote", "patterninstrument", "patternvolume", "patterneffect"})
            EXPECT_GT(shot.count(themeColour(key), gridLeft, gridTop, gridRight, gridBottom, 24), 5)
                << key;
        EXPECT_GT(shot.count(themeColour("patternrownumbers"), 0, gridTop, 30, gridBottom, 24),
                  100);
        EXPECT_GT(shot.count(themeColour("topbarbg"), gridLeft, 90, gridRight, 160), 1000)
            << "the channel headers";
        ASSERT_TRUE(run.closeWindow());
        EXPECT_EQ(run.waitForExit(), 0);
    }
}

} // namespace
} // namespace quorvel
