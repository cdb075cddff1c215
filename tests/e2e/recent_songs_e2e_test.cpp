// The recent-songs menu of the top bar when the file behind an entry went bad: a damaged song, a
// song of a newer version, and a path that cannot be read as a song each show their notice, and
// the program goes on working: the notice closes, the song plays into the sound device, and the
// window closes normally.
#include "desktop_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorvel {
namespace {

using namespace test;

struct BadSong {
    const char* name;
    const char* file;
    bool opens; // a damaged song opens with a warning; the others leave the current one
};

class RecentSongs : public DesktopProgram, public ::testing::WithParamInterface<BadSong> {};

// Whether a notice's title bar crosses the vertical line through the window's centre, below the
// channel headers (whose frames have the same colour). One screenshot for the whole line.
bool noticeShown(DesktopRun& run)
{
    const std::string shot = run.dir.file("column.ppm");
    if (!runTool({"import", "-window", run.window, "-depth", "8", "ppm:" + shot}))
        return false;
    const std::string image = readText(shot);
    int w = 0, h = 0, max = 0, header = 0;
    if (std::sscanf(image.c_str(), "P6 %d %d %d%n", &w, &h, &max, &header) != 3)
        return false;
    const Rgb outline = themeColour("focusoutline");
    const int x = run.pixelX(run.logicalW / 2.0);
    for (int y = run.pixelY(200); y < std::min(h, run.pixelY(run.logicalH - 40)); ++y) {
        const size_t at = size_t(header + 1) + (size_t(y) * size_t(w) + size_t(x)) * 3;
        if (at + 2 < image.size() &&
            Rgb{uint8_t(image[at]), uint8_t(image[at + 1]), uint8_t(image[at + 2])} == outline)
            return true;
    }
    return false;
}

TEST_P(RecentSongs, ABadEntryShowsItsNoticeAndTheProgramKeepsWorking)
{
    const BadSong bad = GetParam();
    TempFolder songs;
    const std::string path = songs.file(bad.file);
    std::string bytes = readText(demo);
    ASSERT_GT(bytes.size(), 200u);
    if (std::string(bad.name) == "damaged") {
        for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        std::ofstream(path, std::ios::binary) << bytes;
    } else if (std::string(bad.name) == "newer") {
        bytes[5] = char(0x7F); // the format version byte
        std::ofstream(path, std::ios::binary) << bytes;
    } else {
        std::filesystem::create_directory(path); // named like a song, but no file to read
    }

    DesktopRun run({demo}, "[config]\nfirstStart = 0\nlastRunVersion = 1.7\n"
                           "[recentSongs]\nmax = 10\n0 = " +
                               path + "\n");
    ASSERT_TRUE(run.start()) << run.err();
    EXPECT_FALSE(noticeShown(run));

    // The menu opens while the pointer rests on the open button. The song of the command line
    // went to the top of the list; the bad one is the second entry.
    ASSERT_TRUE(runTool({"xdotool", "mousemove", "--window", run.window,
                         std::to_string(run.pixelX(48)), std::to_string(run.pixelY(16))}));
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(run.click(run.pixelX(90), run.pixelY(28 + 24 + 12)));
    bool shown = false;
    for (const auto deadline = Clock::now() + 10s; !shown && Clock::now() < deadline;)
        shown = noticeShown(run);
    EXPECT_TRUE(shown) << bad.name;
    EXPECT_EQ(run.titleLine(), "Quorvel - " + (bad.opens ? path : demo));

    ASSERT_TRUE(run.keys({"Escape"}));
    EXPECT_FALSE(noticeShown(run)) << bad.name;
    const size_t mark = run.soundMark();
    ASSERT_TRUE(run.keys({"space"}));
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(run.keys({"space"}));
    EXPECT_GT(run.nonZeroSoundSince(mark), 1000u) << bad.name;

    ASSERT_TRUE(run.closeWindow());
    EXPECT_EQ(run.waitForExit(), 0) << run.err();
}

INSTANTIATE_TEST_SUITE_P(BadFiles, RecentSongs,
                         ::testing::Values(BadSong{"damaged", "damaged.qrvs", true},
                                           BadSong{"newer", "newer.qrvs", false},
                                           BadSong{"unreadable", "folder.qrvs", false}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace quorvel
