// The song settings, piano roll and settings screens in the running program: a tempo change heard
// in the device output, the demo song's notes drawn in their instruments' colours, a double click
// that puts the pattern editor's cursor on the note's cell, the settings screen's device, sample
// rate, latency and key map taking effect and surviving a restart, and so do the theme, the
// pattern zoom and the recent songs.
#include "desktop_run.h"

#include "engine/fm_engine.h"
#include "engine/song.h"
#include "files/song_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string_view>

namespace quorvel::test {
namespace {

constexpr const char* kLaterStart = "[config]\r\nfirstStart = 0\r\n";

bool xdotool(const std::vector<std::string>& action)
{
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), action.begin(), action.end());
    return runTool(args).has_value();
}

bool moveTo(DesktopRun& run, double x, double y)
{
    return xdotool({"mousemove", "--window", run.window, std::to_string(run.pixelX(x)),
                    std::to_string(run.pixelY(y))});
}

// The loudness of the sound: the log energy of every 1024 frames.
std::vector<double> loudness(const std::vector<int16_t>& stereo)
{
    constexpr size_t kWindow = 1024;
    std::vector<double> level;
    for (size_t f = 0; f + kWindow <= stereo.size() / 2; f += kWindow) {
        double e = 1;
        for (size_t i = 2 * f; i < 2 * (f + kWindow); ++i)
            e += double(stereo[i]) * stereo[i];
        level.push_back(std::log(e));
    }
    return level;
}

double pearson(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// How many times faster `fast` runs than `slow`: the stretch of slow's loudness that follows
// fast's most closely.
double speedRatio(const std::vector<double>& slow, const std::vector<double>& fast)
{
    double best = 0, bestR = -2;
    for (int step = 0; step <= 200; ++step) {
        const double s = 1.0 + 0.01 * step;
        std::vector<double> a, b;
        for (size_t i = 0; i < fast.size() && size_t(std::lround(double(i) * s)) < slow.size();
             ++i) {
            a.push_back(fast[i]);
            b.push_back(slow[size_t(std::lround(double(i) * s))]);
        }
        const double r = a.size() > 100 ? pearson(a, b) : -2;
        if (r > bestR) {
            bestR = r;
            best = s;
        }
    }
    return best;
}

// A note as the piano roll draws it, found in the song independently of the screen's code.
struct Bar {
    int pattern, row, channel, startRow, rows, note, instrument;
};

std::vector<Bar> barsOfFirstRows(const FmEngine& e, int rows)
{
    std::vector<Bar> bars;
    for (int c = 0; c < kChannelCount; ++c) {
        int abs = 0;
        Bar* open = nullptr;
        for (uint32_t p = 0; p < e.patternCount && abs < rows; ++p)
            for (uint32_t r = 0; r < e.patternRows[p] && abs < rows; ++r, ++abs) {
                const PatternCell& cell = e.patternData[p][r * kChannelCount + uint32_t(c)];
                if (cell.note == kEmpty)
                    continue;
                if (open)
                    open->rows = abs - open->startRow;
                open = nullptr;
                if (cell.note < kNoteOff) {
                    bars.push_back(
                        {int(p), int(r), c, abs, rows - abs, cell.note, cell.instrument});
                    open = &bars.back();
                }
            }
    }
    return bars;
}

std::vector<Rgb> pianoRollColours()
{
    std::vector<Rgb> colours;
    for (int i = 0; i < 13; ++i)
        colours.push_back(themeColour(std::to_string(i)));
    return colours;
}

TEST_F(DesktopProgram, TheTempoOfTheSongSettingsIsHeardAtOnce)
{
    TempFolder songs;
    const std::string song = songs.file("demo.qrvs");
    std::ofstream(song, std::ios::binary) << readText(demo);
    DesktopRun run({song}, kLaterStart);
    ASSERT_TRUE(run.start()) << run.err();

    constexpr size_t kFrames = 48000 * 14;
    const std::vector<double> normal = loudness(playFromStart(run, kFrames));
    ASSERT_FALSE(normal.empty()) << "nothing played";

    // The song settings tab, then the numeric pad's * over the tempo slider: 104 becomes 208.
    ASSERT_TRUE(run.click(run.pixelX(462), run.pixelY(16)));
    ASSERT_TRUE(moveTo(run, 150, 59));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(run.keys({"KP_Multiply"}));
    const std::vector<double> doubled = loudness(playFromStart(run, kFrames / 2));

    ASSERT_FALSE(doubled.empty()) << "nothing played after the change";
    const double ratio = speedRatio(normal, doubled);

    EXPECT_NEAR(ratio, 2.0, 0.05);

    ASSERT_TRUE(run.closeWindow());
    std::this_thread::sleep_for(500ms);
    // The change marked the song modified: closing asks first.
    EXPECT_TRUE(run.running());
}

TEST_F(DesktopProgram, ThePianoRollDrawsTheNotesAndADoubleClickLandsOnTheCell)
{
    TempFolder songs;
    const std::string song = songs.file("demo.qrvs");
    std::ofstream(song, std::ios::binary) << readText(demo);
    auto before = createEngine();
    ASSERT_EQ(loadSong(*before, song), 0);

    DesktopRun run({song}, kLaterStart);
    ASSERT_TRUE(run.start()) << run.err();
    ASSERT_TRUE(run.click(run.pixelX(670), run.pixelY(16))); // the piano roll tab
    std::this_thread::sleep_for(300ms);

    // Stopped at the song's start, row 0 stands at x 186 and note n's bar at y 864 - 8n.
    const double gridRight = run.logicalW - 250;
    const int rows = int((gridRight - 186) / 8);
    std::vector<Bar> bars = barsOfFirstRows(*before, rows);
    const auto coveredByAnother = [&](const Bar& b) {
        for (const Bar& o : bars)
            if (&o != &b && o.note == b.note && o.startRow <= b.startRow &&
                o.startRow + o.rows > b.startRow)
                return true;
        return false;
    };
    const std::vector<Rgb> colours = pianoRollColours();
    const Shot shot(run);
    int checked = 0, matched = 0;
    const Bar* target = nullptr;
    for (const Bar& b : bars) {
        const double x = 186 + 8 * b.startRow + 3, y = 864 - 8 * b.note + 3.5;
        if (y < 40 || y > run.logicalH - 8 || x > gridRight - 4 || coveredByAnother(b))
            continue;
        ++checked;
        const Rgb seen = shot.at(run.pixelX(x), run.pixelY(y));
        matched += seen == colours[size_t(b.instrument % 13)] ? 1 : 0;
        if (!target && b.rows >= 4 && b.startRow >= 2)
            target = &b;
    }
    ASSERT_GE(checked, 5);
    EXPECT_GE(matched, checked - 1) << matched << " of " << checked << " bars in their colour";
    // Before the song's first row the grid's background shows.
    EXPECT_EQ(shot.at(run.pixelX(120), run.pixelY(864 - 8 * 40 + 3)), themeColour("patternbg"));

    // A double click on a note, the mouse away, then "=": the note-off lands in the note's cell
    // because that is where the pattern editor's cursor stands.
    ASSERT_NE(target, nullptr);
    const double x = 186 + 8 * target->startRow + 12, y = 864 - 8 * target->note + 3.5;
    // Waits for the pattern editor's tab to show as the current one; a loaded program may take
    // the two clicks too far apart to make a double click of them, so they are given again.
    const auto patternTabShown = [&] {
        const auto deadline = Clock::now() + 3s;
        while (Clock::now() < deadline)
            if (Shot(run).at(run.pixelX(590), run.pixelY(31)) == themeColour("menuitemselect"))
                return true;
        return false;
    };
    bool switched = false;
    for (int attempt = 0; attempt < 3 && !switched; ++attempt) {
        ASSERT_TRUE(moveTo(run, x, y));
        ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "60", "1"}));
        switched = patternTabShown();
    }
    EXPECT_TRUE(switched) << "the pattern editor's tab is not the current one";
    ASSERT_TRUE(moveTo(run, 600, run.logicalH - 10));
    ASSERT_TRUE(run.keys({"equal", "ctrl+s"}));
    const auto saved = Clock::now() + 5s;
    while (run.titleLine() != "Quorvel - " + song && Clock::now() < saved)
        std::this_thread::sleep_for(100ms);
    auto after = createEngine();
    ASSERT_EQ(loadSong(*after, song), 0);
    ASSERT_EQ(after->patternCount, before->patternCount);
    std::vector<std::array<int, 3>> changed;
    for (uint32_t p = 0; p < before->patternCount; ++p)
        for (size_t i = 0; i < before->patternData[p].size(); ++i)
            if (before->patternData[p][i].note != after->patternData[p][i].note)
                changed.push_back({int(p), int(i / kChannelCount), int(i % kChannelCount)});
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], (std::array<int, 3>{target->pattern, target->row, target->channel}));
    const std::array<int, 3> at = changed[0];
    EXPECT_EQ(after->patternData[size_t(at[0])][size_t(at[1] * kChannelCount + at[2])].note,
              kNoteOff);

    ASSERT_TRUE(run.closeWindow());
    EXPECT_EQ(run.waitForExit(), 0);
}

// The settings screen's sound device list holds "ALSA second" (row 0) before "ALSA default". It
// writes a WAVE file, whose header tells the rate the stream was opened at.
constexpr const char* kSecondDevice = "pcm.second {\n    type file\n    slave.pcm \"null\"\n"
                                      "    file \"@DIR@/second.wav\"\n    format \"wav\"\n}\n";

// The sample rate in the header of the WAVE file a device writes, once it has one.
int wavRate(DesktopRun& run, const std::string& file)
{
    const auto deadline = Clock::now() + 5s;
    for (;;) {
        std::array<char, 44> header{};
        std::ifstream in(run.dir.file(file), std::ios::binary);
        if (in.read(header.data(), header.size()) && std::string_view(header.data(), 4) == "RIFF")
            return int(uint8_t(header[24])) | int(uint8_t(header[25])) << 8 |
                   int(uint8_t(header[26])) << 16 | int(uint8_t(header[27])) << 24;
        if (Clock::now() > deadline)
            return 0;
        std::this_thread::sleep_for(50ms);
    }
}

TEST_F(DesktopProgram, SettingsReopenTheStreamOnReleaseAndSurviveARestart)
{
    std::string config;
    {
        DesktopRun run({}, kLaterStart, true, kSecondDevice);
        ASSERT_TRUE(run.start()) << run.err();
        ASSERT_TRUE(run.click(run.pixelX(1086), run.pixelY(16))); // the settings screen
        ASSERT_GT(run.soundMark(), 0u) << "no stream on the default device";

        // A latency drag: the stream (the device's file, opened anew with each stream) goes on
        // through the drag and is reopened once, after the release.
        ASSERT_TRUE(moveTo(run, 420 + 70 * 170 / 256.0, 305));
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        size_t last = run.soundMark();
        int dropsDuringDrag = 0;
        for (int x = 480; x <= 560; x += 20) {
            ASSERT_TRUE(moveTo(run, x, 305));
            std::this_thread::sleep_for(150ms);
            const size_t now = run.soundMark();
            dropsDuringDrag += now < last ? 1 : 0;
            last = now;
        }
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        // One reopen truncates the file once or twice within a few milliseconds (the format
        // check opens the device too): drops in the first moments, none after.
        const auto dropsWithin = [&](int samples) {
            int drops = 0;
            for (int i = 0; i < samples; ++i) {
                std::this_thread::sleep_for(50ms);
                const size_t now = run.soundMark();
                drops += now < last ? 1 : 0;
                last = now;
            }
            return drops;
        };
        EXPECT_EQ(dropsDuringDrag, 0) << "reopened while the button was held";
        EXPECT_GE(dropsWithin(15), 1) << "not reopened after the release";
        EXPECT_EQ(dropsWithin(15), 0) << "reopened again";

        // The second device, and A for the lowest note slot. The layout's preset gave that slot
        // to Z, which takes A's slot in exchange: none.
        ASSERT_TRUE(run.click(run.pixelX(440), run.pixelY(108)));
        // The stream moves on the second device: its file grows (a loaded machine opens it
        // late).
        const size_t second = run.soundMark("second.wav");
        bool moved = false;
        for (const auto deadline = Clock::now() + 10s; !moved && Clock::now() < deadline;) {
            std::this_thread::sleep_for(50ms);
            // Past its header: samples arrived.
            moved = run.soundMark("second.wav") > std::max<size_t>(second, 44);
        }
        EXPECT_TRUE(moved) << "the stream did not move";
        const int firstRate = wavRate(run, "second.wav");
        EXPECT_TRUE(firstRate > 0 && firstRate != 32000) << firstRate;
        // 32000 Hz, the second step of the rate slider: the stream is opened anew at that rate.
        ASSERT_TRUE(run.click(run.pixelX(420 + 170 / 5), run.pixelY(288)));
        const auto reopened = Clock::now() + 5s;
        while (wavRate(run, "second.wav") != 32000 && Clock::now() < reopened)
            std::this_thread::sleep_for(50ms);
        EXPECT_EQ(wavRate(run, "second.wav"), 32000);
        ASSERT_TRUE(run.click(run.pixelX(810), run.pixelY(128)));
        ASSERT_TRUE(run.keys({"a"}));

        ASSERT_TRUE(run.closeWindow());
        ASSERT_EQ(run.waitForExit(), 0);
        config = run.configIni();
    }
    EXPECT_NE(config.find("soundDeviceId = 0"), std::string::npos) << config;
    // Key codes from -1 on: A is 0, Z is 25.
    EXPECT_NE(config.find("\n1 = 0"), std::string::npos) << config;
    EXPECT_NE(config.find("\n26 = -1"), std::string::npos) << config;
    EXPECT_NE(config.find("sampleRate = 32000"), std::string::npos) << config;
    int latency = 0;
    ASSERT_EQ(std::sscanf(config.c_str() + config.find("desiredLatency = "), "desiredLatency = %d",
                          &latency),
              1);
    EXPECT_GT(latency, 150);

    // The next start plays on the second device, and A plays a note there; Z plays nothing.
    DesktopRun again({}, config, true, kSecondDevice);
    ASSERT_TRUE(again.start()) << again.err();
    EXPECT_EQ(again.soundMark("sound.raw"), 0u) << "the default device was opened";
    EXPECT_EQ(wavRate(again, "second.wav"), 32000) << "not opened at the chosen rate";
    // On the settings screen a note key plays and writes nothing into the song.
    ASSERT_TRUE(again.click(again.pixelX(1086), again.pixelY(16)));
    const size_t quiet = again.soundMark("second.wav");
    ASSERT_TRUE(again.keys({"z"}));
    EXPECT_EQ(again.nonZeroSoundSince(quiet, "second.wav"), 0u);
    const size_t mark = again.soundMark("second.wav");
    // Held as a player holds it: a press released within the same frame may end the note
    // before the audio thread rendered any of it.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", again.window}));
    ASSERT_TRUE(xdotool({"keydown", "a"}));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(xdotool({"keyup", "a"}));
    const auto heard = Clock::now() + 5s;
    while (again.nonZeroSoundSince(mark, "second.wav") <= 1000u && Clock::now() < heard)
        std::this_thread::sleep_for(100ms);
    EXPECT_GT(again.nonZeroSoundSince(mark, "second.wav"), 1000u) << "A plays no note";
    ASSERT_TRUE(again.closeWindow());
    EXPECT_EQ(again.waitForExit(), 0);
}

// How much of the pattern grid, below the channel headers and left of the side panel, has the
// colour.
double gridShare(DesktopRun& run, Rgb colour)
{
    const Shot shot(run);
    int count = 0, samples = 0;
    for (int y = run.pixelY(190); y < run.pixelY(run.logicalH - 30); y += 3)
        for (int x = run.pixelX(60); x < run.pixelX(run.logicalW - 230); x += 3, ++samples)
            count += shot.at(x, y) == colour ? 1 : 0;
    return samples > 0 ? double(count) / samples : 0;
}

// The height of the pattern editor's rows as the window shows them: every fourth row has the
// theme's "patternbgodd" across the grid, so the distance from one such band to the next is four
// rows. The most common distance, so a cursor or note texts crossing a band do not count.
int rowHeightShown(DesktopRun& run, const std::string& theme)
{
    const Shot shot(run);
    const Rgb odd = themeColour("patternbgodd", theme);
    const int left = run.pixelX(60), right = run.pixelX(run.logicalW - 230);
    std::vector<int> starts;
    bool before = false;
    for (int y = run.pixelY(190); y < shot.h - run.pixelY(30); ++y) {
        int count = 0, samples = 0;
        for (int x = left; x < right; x += 3, ++samples)
            count += shot.at(x, y) == odd ? 1 : 0;
        const bool band = count * 2 > samples;
        if (band && !before)
            starts.push_back(y);
        before = band;
    }
    std::map<int, int> distances;
    for (size_t i = 1; i < starts.size(); ++i)
        ++distances[starts[i] - starts[i - 1]];
    int best = 0, seen = 0;
    for (const auto& [distance, times] : distances)
        if (times > seen) {
            best = distance;
            seen = times;
        }
    return seen >= 2 ? best / 4 : 0;
}

// Opens a song through Ctrl+O's dialog: a click in its file list, Ctrl+L for the location field,
// the path and Return. A dialog still being built when the keys come loses some of them: while it
// stays open the path is typed again, and a dialog that closed without opening the song is opened
// again. True once the window's title names the song.
bool openThroughDialog(DesktopRun& run, const std::string& song)
{
    const std::string opened = "Quorvel - " + song;
    for (int attempt = 0; attempt < 3 && run.titleLine() != opened; ++attempt) {
        if (!run.keys({"ctrl+o"}))
            return false;
        const std::string dialog = run.waitForWindow("^Open a file$");
        for (int typing = 0; typing < 3 && !dialog.empty(); ++typing) {
            if (!run.fillDialog(dialog, 500, 300, "ctrl+l", song))
                return false;
            const auto deadline = Clock::now() + 5s;
            while (run.titleLine() != opened && run.windowShown("^Open a file$", dialog) &&
                   Clock::now() < deadline)
                std::this_thread::sleep_for(100ms);
            if (!run.windowShown("^Open a file$", dialog))
                break;
        }
        const auto deadline = Clock::now() + 5s;
        while (run.titleLine() != opened && Clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
    }
    return run.titleLine() == opened;
}

// The theme typed on the settings screen, the pattern zoom of Ctrl+wheel and the songs opened
// are there again after a restart: the window in the other theme's colours with the larger rows,
// the last song reopened, and the recent-songs menu leading to the one before.
TEST_F(DesktopProgram, ThemeZoomAndRecentSongsSurviveARestart)
{
    TempFolder songs;
    const std::string first = songs.file("first.qrvs"), second = songs.file("second.qrvs");
    std::ofstream(first, std::ios::binary) << readText(demo);
    std::ofstream(second, std::ios::binary) << readText(demo);
    std::string config;
    int zoomedRows = 0;
    {
        DesktopRun run({first}, kLaterStart);
        ASSERT_TRUE(run.start()) << run.err();
        EXPECT_GT(gridShare(run, themeColour("patternbg")), 0.5);
        const int normalRows = rowHeightShown(run, "dark.ini");
        ASSERT_GT(normalRows, 0) << "no row bands in the dark theme";

        // Three steps of Ctrl+wheel over the grid: zoom 1.3.
        ASSERT_TRUE(moveTo(run, 600, 400));
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", run.window}));
        ASSERT_TRUE(xdotool({"keydown", "ctrl"}));
        for (int step = 0; step < 3; ++step) {
            ASSERT_TRUE(xdotool({"click", "4"}));
            std::this_thread::sleep_for(150ms);
        }
        ASSERT_TRUE(xdotool({"keyup", "ctrl"}));
        std::this_thread::sleep_for(300ms);
        zoomedRows = rowHeightShown(run, "dark.ini");
        EXPECT_NEAR(zoomedRows, normalRows * 1.3, 2) << normalRows << " became " << zoomedRows;

        // The theme field of the settings screen: its text replaced by the light theme's file.
        ASSERT_TRUE(run.click(run.pixelX(1086), run.pixelY(16)));
        ASSERT_TRUE(run.click(run.pixelX(700), run.pixelY(409)));
        std::vector<std::string> edit{"End"};
        edit.insert(edit.end(), 20, "BackSpace");
        ASSERT_TRUE(run.keys(edit));
        ASSERT_TRUE(run.type("light.ini", run.window));
        ASSERT_TRUE(run.click(run.pixelX(650), run.pixelY(690))); // off the field

        // The second song through the open dialog.
        ASSERT_TRUE(openThroughDialog(run, second));

        ASSERT_TRUE(run.closeWindow());
        ASSERT_EQ(run.waitForExit(), 0) << run.err();
        config = run.configIni();
    }
    EXPECT_NE(config.find("theme = light.ini"), std::string::npos) << config;

    DesktopRun again({}, config);
    ASSERT_TRUE(again.start()) << again.err();
    EXPECT_EQ(again.titleLine(), "Quorvel - " + second) << "the last song was not reopened";
    EXPECT_GT(gridShare(again, themeColour("patternbg", "light.ini")), 0.5);
    EXPECT_EQ(rowHeightShown(again, "light.ini"), zoomedRows);

    // The recent-songs menu, open while the pointer rests on the open button: the second song
    // on top, the first below it.
    ASSERT_TRUE(moveTo(again, 48, 16));
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(again.click(again.pixelX(90), again.pixelY(28 + 24 + 12)));
    const auto reopened = Clock::now() + 10s;
    while (again.titleLine() != "Quorvel - " + first && Clock::now() < reopened)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(again.titleLine(), "Quorvel - " + first);

    ASSERT_TRUE(again.closeWindow());
    EXPECT_EQ(again.waitForExit(), 0) << again.err();
}

} // namespace
} // namespace quorvel::test
