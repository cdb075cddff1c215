// A song composed in the running program as a user composes one: a bass line and a melody typed
// on two channels with the computer keyboard, an arpeggio and a volume slide entered through the
// effect popup, a new instrument made in the instrument editor for the melody, the song played
// and both parts found in what the sound device received, undo and redo, then saved, quit and
// reopened at the next start with the same cells and instrument bytes.
#include "desktop_run.h"

#include "engine/fm_engine.h"
#include "files/file_io.h"
#include "files/instrument_file.h"
#include "files/song_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quorvel::test {
namespace {

// Z and X play the bass note (offset 0), Q, W, E and R the melody; with the octave lowered to 3
// they give C 3 (65.4 Hz) and F#5, G#5, B5, C#6 (370 to 554 Hz), whose frequencies fall between
// the bass's harmonics. The cursor steps four rows per note. The bass alternates Z and X: two
// presses of one key that the test's X server handles in the same millisecond reach the program
// as a held key's repeat, which plays no new note.
constexpr const char* kConfig = "[config]\r\nfirstStart = 0\r\nsampleRate = 48000\r\n"
                                "editingStep = 4\r\n[keyboardMappings]\r\n26 = 0\r\n24 = 0\r\n"
                                "17 = 30\r\n23 = 32\r\n5 = 35\r\n18 = 37\r\n";
constexpr int kBass = 36;
constexpr std::array kMelody{66, 68, 71, 73};
constexpr int kSampleRate = 48000;

double frequency(double note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12);
}

// The energy at `hz` of the mono mix of stereo frames [from, from + count), Hann-windowed, per
// frame: a tone's level whatever the window's length.
double energyAt(const std::vector<int16_t>& stereo, size_t from, size_t count, double hz)
{
    const double w = 2 * std::numbers::pi * hz / kSampleRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(count));
        const size_t f = from + i;
        const double x = hann * (double(stereo[2 * f]) + double(stereo[2 * f + 1])) / 2;
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(count) / double(count);
}

// The cells of the song as `quorvel info --json --cells` lists them, written out for a check:
// [row, channel, note, instrument, volume, effect, value] in row and channel order.
struct Cell {
    int row, channel, note, instrument;
    const char* effect;
    int value;
};
std::string cellsText(const std::vector<Cell>& cells)
{
    std::ostringstream text;
    text << "[";
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        text << (i ? "," : "") << "[" << c.row << "," << c.channel << "," << c.note << ","
             << c.instrument << ",70,";
        if (c.effect)
            text << '"' << c.effect << '"';
        else
            text << "null";
        text << "," << c.value << "]";
    }
    text << "]";
    return text.str();
}

// The song's cells with the effects named: bass on channel 0 every four rows, the melody on
// channel 1 from row 4.
std::string songCells(const char* arpeggio, int arpeggioValue, const char* slide, int slideValue)
{
    std::vector<Cell> cells;
    for (int row = 0; row <= 16; row += 4) {
        cells.push_back({row, 0, kBass, 0, nullptr, 255});
        if (row == 0)
            continue;
        const int k = row / 4 - 1;
        const bool arp = row == 12 && arpeggio;
        const bool sl = row == 16 && slide;
        cells.push_back({row, 1, kMelody[size_t(k)], 1,
                         arp  ? arpeggio
                         : sl ? slide
                              : nullptr,
                         arp  ? arpeggioValue
                         : sl ? slideValue
                              : 255});
    }
    return cellsText(cells);
}

class ComposeJourney : public DesktopProgram {
  protected:
    // Positions in the main view's logical units turned into window pixels, rounded up: the
    // pixel whose logical position is the first at or past `x`, so a slider gets exactly the
    // value under that position.
    int exactPixelX(double x) const { return int(std::ceil(x * 1366 / run->logicalW)); }
    int exactPixelY(double y) const { return int(std::ceil(y * 768 / run->logicalH)); }

    bool clickAt(double x, double y, int button = 1)
    {
        return run->click(exactPixelX(x), exactPixelY(y), button);
    }

    // The middle of a cell of the grid while the view stands at the pattern's top (Home): six
    // empty rows above row 0, rows 16 units high, channels 100 wide after the row numbers.
    static double cellX(int channel, int subColumn)
    {
        return 32 + channel * 100 + subColumn * 25 + 12;
    }
    static double cellY(int row) { return 169 + (row + 6) * 16 + 8; }

    // Whether the "Add effect" popup (600 x 450, centred) shows its title bar.
    bool effectPopupShown(std::chrono::milliseconds timeout, bool report)
    {
        const double left = (run->logicalW - 600) / 2.0;
        const double top = (run->logicalH - 450) / 2.0;
        return showsColour(run->pixelX(left + 590), run->pixelY(top - 4), "focusoutline", timeout,
                           report);
    }

    // A double click where the mouse is, again if a loaded program took the clicks too far
    // apart to make a double click of them; true once the popup shows.
    bool doubleClickOpensPopup()
    {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (runTool({"xdotool", "click", "--repeat", "2", "--delay", "60", "1"}) &&
                effectPopupShown(3s, attempt == 2))
                return true;
        return false;
    }

    // The "Add effect" popup (600 x 450, centred), once its title bar shows: the effect list's
    // entry for `index`, value slider 1 at `value`, then OK.
    bool chooseEffect(int index, int value)
    {
        const double left = (run->logicalW - 600) / 2.0;
        const double top = (run->logicalH - 450) / 2.0;
        if (!effectPopupShown(10s, true))
            return false;
        // The entry, until the list shows it chosen (the popup opens with the last choice). The
        // list stands at (20, 30) in the popup, below its title.
        const double entryY = top + 30 + 17 * index + 8;
        bool chosen = false;
        for (int attempt = 0; attempt < 3 && !chosen; ++attempt)
            chosen = clickAt(left + 20 + 60, entryY) &&
                     showsColour(exactPixelX(left + 22), exactPixelY(entryY), "listitembgfocus", 3s,
                                 attempt == 2);
        return chosen && clickAt(left + 250 + value, top + 168 + 9) &&
               clickAt(left + 600 - 50 + 14, top + 450 - 50 + 10);
    }

    // Waits until the window shows `colour` at a pixel: a screen or list entry the last click
    // chose, before the next step acts on it.
    bool showsColour(int px, int py, const std::string& key,
                     std::chrono::milliseconds timeout = 10s, bool report = true)
    {
        const Rgb colour = themeColour(key);
        const auto deadline = Clock::now() + timeout;
        Rgb seen;
        while ((seen = Shot(*run).at(px, py)) != colour)
            if (Clock::now() > deadline) {
                if (report)
                    ADD_FAILURE() << key << " " << colour << " not at (" << px << ", " << py
                                  << "): " << seen;
                return false;
            }
        return true;
    }

    // The mouse over a pixel of the window, and a moment for a frame to see it there.
    bool hover(int px, int py)
    {
        const bool ok = runTool({"xdotool", "mousemove", "--window", run->window,
                                 std::to_string(px), std::to_string(py)})
                            .has_value();
        std::this_thread::sleep_for(200ms);
        return ok;
    }

    // A top bar tab, once it is the current one (its underline in the selection colour).
    bool openTab(double x)
    {
        return run->click(run->pixelX(x), run->pixelY(16)) &&
               showsColour(run->pixelX(x), run->pixelY(31), "menuitemselect");
    }

    // Saves with Ctrl+S (the song has its name by then) and returns the cells once they are
    // `expected`, or as they stand at the deadline.
    std::string savedCells(const std::string& expected)
    {
        EXPECT_TRUE(run->keys({"ctrl+s"}));
        return cellsOnceSaved(file, expected);
    }

    TempFolder songs;
    std::string file;
    std::unique_ptr<DesktopRun> run;
};

TEST_F(ComposeJourney, TypePlayUndoSaveAndReopen)
{
    const std::string song = songs.file("journey");
    file = song + ".qrvs";
    run = std::make_unique<DesktopRun>(std::vector<std::string>{}, kConfig);
    ASSERT_TRUE(run->start()) << run->err();
    ASSERT_EQ(run->titleLine(), "Quorvel - New song");

    // The octave one lower with the keypad's minus over the side panel's slider, then the bass
    // on rows 0, 4, 8, 12 and 16 of channel 1 with the piano, saved through the dialog.
    ASSERT_TRUE(hover(run->rightPixelX(1170), run->pixelY(249)));
    ASSERT_TRUE(run->keys({"KP_Subtract", "z", "x", "z", "x", "z", "ctrl+s"}));
    ASSERT_TRUE(saveThroughDialog(*run, "^Save song$", song));
    std::string bassCells = "[";
    for (int row = 0; row <= 16; row += 4)
        bassCells +=
            std::string(row ? "," : "") + "[" + std::to_string(row) + ",0,36,0,70,null,255]";
    bassCells += "]";
    EXPECT_EQ(cellsOnceSaved(file, bassCells), bassCells);

    // A new instrument from the default one ("Add" beside "Remove unused" under the instrument
    // list), its sliders set with the keypad over them from the default's values: algorithm 0
    // from "Custom" (35, halved six times: one chain, operator 6 heard), operator 5's volume
    // from 24 to 0 (operator 6 sounds unmodulated), operator 6's from 72 to full (doubled) and
    // its sustain from 0 to full (one up, then doubled seven times).
    ASSERT_TRUE(openTab(750)) << "the instrument editor";
    const InstrumentScreen screen(run->logicalW, run->logicalH);
    const double addY = 375 + 17 * std::max(3, run->logicalH / 17 - 29) + 20 + 10;
    ASSERT_TRUE(run->click(run->rightPixelX(1215), run->pixelY(addY)));
    // The list's second entry selected: the new instrument is the one edited and played.
    ASSERT_TRUE(showsColour(run->rightPixelX(1080), run->pixelY(375 + 17 + 8), "listitembgfocus"));
    const auto keysOver = [&](double x, double y, const std::vector<std::string>& keys) {
        return hover(run->pixelX(x), run->pixelY(y)) && run->keys(keys);
    };
    ASSERT_TRUE(keysOver(screen.algorithmX(), screen.kAlgorithmY,
                         std::vector<std::string>(6, "KP_Divide")));
    ASSERT_TRUE(
        keysOver(screen.volumeX(4), screen.volumeY(4), std::vector<std::string>(5, "KP_Divide")));
    ASSERT_TRUE(keysOver(screen.volumeX(5), screen.volumeY(5), {"KP_Multiply"}));
    std::vector<std::string> sustain(8, "KP_Multiply");
    sustain[0] = "KP_Add";
    ASSERT_TRUE(keysOver(screen.sustainX(5), screen.sustainY(5), sustain));

    // The melody with the new instrument (the list selects it) on channel 2 from row 4.
    ASSERT_TRUE(openTab(590)) << "the pattern editor";
    ASSERT_TRUE(run->keys({"Tab", "Home", "Down", "Down", "Down", "Down", "q", "w", "e", "r"}));
    const std::string typed = songCells(nullptr, 0, nullptr, 0);
    EXPECT_EQ(savedCells(typed), typed);

    // An arpeggio on the third melody note by a double click on its effect column: the notes 4
    // and 6 semitones up (0x64).
    ASSERT_TRUE(run->keys({"Home"}));
    ASSERT_TRUE(runTool({"xdotool", "mousemove", "--window", run->window,
                         std::to_string(exactPixelX(cellX(1, 3))),
                         std::to_string(exactPixelY(cellY(12)))}));
    ASSERT_TRUE(doubleClickOpensPopup());
    ASSERT_TRUE(chooseEffect(0, 0x64));
    const std::string arpeggio = songCells("A", 0x64, nullptr, 0);
    EXPECT_EQ(savedCells(arpeggio), arpeggio);

    // A volume slide down, as fast as it goes, on the last one through the cell's menu
    // ("Effects...", the seventh entry).
    ASSERT_TRUE(run->keys({"Home"}));
    const double menuX = cellX(1, 3);
    const double menuY = cellY(16);
    ASSERT_TRUE(clickAt(menuX, menuY, 3));
    const double menuTop = menuY + 4 + 9 * 24 > run->logicalH ? run->logicalH - 9 * 24 : menuY + 4;
    ASSERT_TRUE(showsColour(exactPixelX(menuX + 6), exactPixelY(menuTop + 2), "contextmenubg"));
    ASSERT_TRUE(clickAt(menuX + 24, menuTop + 6 * 24 + 12));
    ASSERT_TRUE(chooseEffect(12, 0));
    const std::string both = songCells("A", 0x64, "N", 0);
    EXPECT_EQ(savedCells(both), both);

    // Ctrl+Z takes the slide back, Ctrl+Y brings it again.
    ASSERT_TRUE(run->keys({"ctrl+z"}));
    EXPECT_EQ(savedCells(arpeggio), arpeggio);
    ASSERT_TRUE(run->keys({"ctrl+y"}));
    EXPECT_EQ(savedCells(both), both);

    auto saved = createEngine();
    ASSERT_EQ(loadSong(*saved, file), 0);
    const size_t rowFrames =
        size_t(std::lround(60.0 * kSampleRate / (saved->songTempo * saved->rowsPerBeat)));
    // The typed notes' tails gone first: the sound measured from its start is row 0's.
    bool silent = false;
    for (const auto deadline = Clock::now() + 15s; !silent && Clock::now() < deadline;) {
        const size_t mark = run->soundMark();
        std::this_thread::sleep_for(200ms);
        silent = run->soundMark() > mark && run->nonZeroSoundSince(mark) == 0;
    }
    ASSERT_TRUE(silent) << "the device never fell silent";
    const std::vector<int16_t> sound = playFromStart(*run, 21 * rowFrames);
    ASSERT_FALSE(sound.empty()) << "nothing played";
    // Both parts in what the device received, row by row (the sound starts with row 0). Every
    // four rows hold the same bass note, so each stretch of four rows carries the bass alike; the
    // melody's note of a stretch stands out from the other stretches by orders of magnitude.
    const auto at = [&](int row, size_t offset, size_t frames, int note) {
        return energyAt(sound, size_t(row) * rowFrames + offset, frames, frequency(note));
    };
    const double bass = at(0, 1000, 16384, kBass);
    EXPECT_GT(bass, 100.0) << "no bass";
    for (int b = 0; b < 5; ++b) {
        SCOPED_TRACE("rows " + std::to_string(4 * b) + " to " + std::to_string(4 * b + 3));
        EXPECT_NEAR(at(4 * b, 1000, 16384, kBass), bass, bass / 2) << "the bass carries on";
        // A note out of its stretch is 30 dB under what the stretch plays: the bass, or the
        // stretch's own melody note (whose arpeggio and harmonics leak a little into the others'
        // frequencies).
        const double own = b > 0 ? at(4 * b, 1000, 16384, kMelody[size_t(b - 1)]) : 0.0;
        for (size_t k = 0; k < kMelody.size(); ++k) {
            const double level = at(4 * b, 1000, 16384, kMelody[k]);
            if (b == int(k) + 1)
                EXPECT_GT(level, bass / 10) << "melody note " << kMelody[k] << " unheard";
            else
                EXPECT_LT(level, std::max(bass, own) / 1000)
                    << "melody note " << kMelody[k] << " out of place";
        }
    }
    // Row 12's arpeggio: its note, 4 semitones up, 6 up, eight ticks (240 frames each) apiece.
    const std::array<int, 3> arpeggioNotes{71, 75, 77};
    const std::array<size_t, 3> steps{200, 2100, 4000};
    for (size_t step = 0; step < 3; ++step) {
        for (size_t other = 0; other < 3; ++other) {
            if (other == step)
                continue;
            EXPECT_GT(at(12, steps[step], 1300, arpeggioNotes[step]),
                      10 * at(12, steps[step], 1300, arpeggioNotes[other]))
                << "arpeggio step " << step << " against note " << arpeggioNotes[other];
        }
    }
    // Row 16's slide lowers the channel's volume for good; the sustained note of row 8, without
    // a slide, keeps its level.
    EXPECT_LT(at(17, 0, 3 * rowFrames, kMelody[3]), 0.75 * at(16, 100, 1000, kMelody[3]))
        << "no volume slide";
    EXPECT_GT(at(9, 0, 3 * rowFrames, kMelody[1]), 0.9 * at(8, 100, 1000, kMelody[1]));

    // The new instrument saved from the instrument editor ("Save" at the head of its column).
    ASSERT_TRUE(openTab(750));
    ASSERT_TRUE(run->click(run->pixelX(screen.column + 14), run->pixelY(52)));
    const std::string instrumentFile = songs.file("melody.qrvi");
    // Written through a temporary file and a rename: once it is there, it is whole.
    ASSERT_TRUE(answerSaveDialog(*run, "^Save an instrument$", songs.file("melody"),
                                 [&] { return std::filesystem::exists(instrumentFile); }));
    const std::string instrument = readText(instrumentFile);
    std::vector<uint8_t> inSong;
    ASSERT_EQ(saveInstrumentToBytes(*saved, 1, inSong), 1);
    EXPECT_EQ(instrument, std::string(inSong.begin(), inSong.end()))
        << "the saved file holds the song's instrument 1";
    const Instrument& made = saved->instruments[1];
    EXPECT_EQ(made.operators[4].volume, 0);
    EXPECT_EQ(made.operators[5].volume, 99);
    EXPECT_EQ(made.operators[5].envSustain, 99);
    for (int k = 1; k < 6; ++k)
        EXPECT_EQ(made.operators[k].modulatorA, k - 1) << "algorithm 0 chains the operators";
    std::vector<int> heard;
    for (const InstrumentOperator& op : made.operators)
        if (op.mixSource >= 0)
            heard.push_back(op.mixSource);
    EXPECT_EQ(heard, std::vector<int>{5}) << "only operator 6 is heard";

    // Quit (everything is saved: no question), start again: the song comes back.
    ASSERT_TRUE(run->closeWindow());
    ASSERT_EQ(run->waitForExit(), 0) << run->err();
    const std::string config = run->configIni();
    run = std::make_unique<DesktopRun>(std::vector<std::string>{}, config);
    ASSERT_TRUE(run->start()) << run->err();
    ASSERT_EQ(run->titleLine(), "Quorvel - " + file);
    // Saved under another name through the top bar's "Save as", the same cells and the same
    // instrument bytes.
    ASSERT_TRUE(run->click(run->pixelX(112), run->pixelY(16)));
    const std::string copy = songs.file("again");
    ASSERT_TRUE(saveThroughDialog(*run, "^Save song$", copy));
    EXPECT_EQ(patternCells(copy + ".qrvs"), both);
    auto reopened = createEngine();
    ASSERT_EQ(loadSong(*reopened, copy + ".qrvs"), 0);
    ASSERT_EQ(reopened->instrumentCount, 2);
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> before, after;
        ASSERT_EQ(saveInstrumentToBytes(*saved, i, before), 1);
        ASSERT_EQ(saveInstrumentToBytes(*reopened, i, after), 1);
        EXPECT_EQ(after, before) << "instrument " << i;
    }
    ASSERT_TRUE(run->closeWindow());
    EXPECT_EQ(run->waitForExit(), 0);
}

} // namespace
} // namespace quorvel::test
