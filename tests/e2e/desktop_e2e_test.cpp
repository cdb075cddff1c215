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
    test::TempDir songs;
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
    test::TempDir songs;
    const std::string damaged = songs.file("damaged.qrvs");
    std::ofstream(damaged, std::ios::binary) << bytes;

    DesktopRun run({damaged});
    ASSERT_TRUE(run.start()) << run.err();
    // Still opened: the title names it. Popup 19 (460 x 150) stands centred with its title bar.
    EXPECT_EQ(run.titleLine(), "Quorvel - " + damaged);
    const int popupTop = (run.logicalH - 150) / 2;
    EXPECT_EQ(run.pixel(run.pixelX(run.logicalW / 2.0 + 200), run.pixelY(popupTop - 4)),
              themeColour("focusoutline"));
    // The first-start rule does not run when a file is named: no 800-wide popup.
    EXPECT_EQ(run.pixel(run.pixelX(run.logicalW / 2.0 + 330), run.pixelY(popupTop - 4)),
              themeColour("patternbg"));
    ASSERT_TRUE(run.closeWindow());
    EXPECT_EQ(run.waitForExit(), 0);
}

TEST_F(DesktopProgram, OpenThroughTheDialogPlaySaveAsAndQuitWithoutSaving)
{
    test::TempDir songs;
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

    // Save as through top-bar button 11; the name gets its extension.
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

TEST(DesktopProgramWithoutDisplay, SaysSoAndEndsWithoutCrashing)
{
    DesktopRun run({}, {}, false);
    EXPECT_EQ(run.waitForExit(), 1);
    EXPECT_NE(run.err().find("Can't open a window: no X display"), std::string::npos) << run.err();
    EXPECT_TRUE(run.configIni().empty()); // nothing written by a run that never started
}

} // namespace
} // namespace quorvel
