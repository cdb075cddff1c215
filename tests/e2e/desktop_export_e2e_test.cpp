// Exports made from the desktop program as a user makes them: the top bar's export buttons, the
// popups' sliders, boxes and buttons, the native save dialog, and afterwards the sound going on
// through the ALSA file device. The files are checked against the command line's render of the
// same song and read back through the command line's convert.
#include "../exchange/flac_decode.h"
#include "desktop_run.h"
#include "e2e_support.h"

#include "engine/fm_engine.h"
#include "engine/song.h"
#include "files/load_result.h"
#include "files/song_file.h"

namespace quorvel {
namespace {

using namespace test;

// Popup sizes and the places of the controls used here, in body units.
constexpr int kAudioW = 620, kAudioH = 380;
constexpr int kTracksW = 600, kTracksH = 450;
constexpr int kProgressW = 500, kProgressH = 200;
constexpr int kMidiW = 850, kMidiH = 510;

uint32_t le32(const std::string& b, size_t at)
{
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

class DesktopExport : public DesktopProgram {
  protected:
    void SetUp() override
    {
        DesktopProgram::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        run = std::make_unique<DesktopRun>(std::vector<std::string>{demo},
                                           "[config]\r\nfirstStart = 0\r\n");
        ASSERT_TRUE(run->start()) << run->err();
    }
    void TearDown() override
    {
        if (run && run->running()) {
            EXPECT_TRUE(run->closeWindow());
            EXPECT_EQ(run->waitForExit(), 0) << run->err();
        }
        run.reset();
        DesktopProgram::TearDown();
    }

    // A click at body coordinates of the centred popup of size w x h.
    bool clickPopup(int w, int h, double x, double y)
    {
        return run->click(run->pixelX((run->logicalW - w) / 2.0 + x),
                          run->pixelY((run->logicalH - h) / 2.0 + y));
    }
    // A click on a slider of the audio export popup where it takes `value` of 0..max.
    bool setSlider(double x, double y, double width, int value, int max)
    {
        const double at = value >= max ? width - 1.5 : value * width / max;
        return clickPopup(kAudioW, kAudioH, x + at, y + 9);
    }
    bool openAudioExport() { return run->click(run->pixelX(1012), run->pixelY(16)); }

    // The audio export popup's (or the multi-track popup's) button, then the save dialog with
    // `title`, then the path typed.
    bool answerDialog(const std::string& title, const std::string& path)
    {
        const std::string dialog = run->waitForWindow("^" + title + "$");
        if (dialog.empty()) {
            ADD_FAILURE() << "no dialog " << title;
            return false;
        }
        if (!run->fillDialog(dialog, 500, 24, "ctrl+a", path))
            return false;
        // Without a window manager nothing gives the program's window the focus back once the
        // dialog is gone, and without the focus it takes no clicks.
        const auto deadline = Clock::now() + 5s;
        while (runTool({"xdotool", "search", "--name", "^" + title + "$"}).has_value() &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return runTool({"xdotool", "windowfocus", "--sync", run->window}).has_value();
    }
    bool exportAs(const std::string& title, const std::string& path)
    {
        return clickPopup(kAudioW, kAudioH, kAudioW - 90 + 15, kAudioH - 50 + 8) &&
               answerDialog(title, path);
    }

    // The file once the export committed it (it is written under another name until then).
    std::string waitForFile(const std::string& path, std::chrono::seconds timeout = 30s)
    {
        const auto deadline = Clock::now() + timeout;
        while (!std::filesystem::exists(path) && Clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(300ms); // the finishing steps of the next frame
        return readText(path);
    }

    // After an export the stream plays again: Space, half a second, Space, and sound arrived.
    void expectSoundAgain(const char* after)
    {
        // Reopening the stream starts the device's file anew; measure from after that.
        std::this_thread::sleep_for(300ms);
        const size_t mark = run->soundMark();
        ASSERT_TRUE(run->keys({"space"}));
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(run->keys({"space"}));
        EXPECT_GT(run->nonZeroSoundSince(mark), 1000u) << "no sound after " << after;
    }

    std::unique_ptr<DesktopRun> run;
};

TEST_F(DesktopExport, WaveFlacAndMp3FromTheTopBarThenTheSoundGoesOn)
{
    // Patterns 0 to 1 of the eleven: the first slider stays at 0, the second goes to 1.
    ASSERT_TRUE(openAudioExport());
    ASSERT_TRUE(setSlider(270, 20, 150, 1, 10));
    const std::string wavePath = run->dir.file("tune.wav");
    ASSERT_TRUE(exportAs("Export as WAVE", run->dir.file("tune"))); // the extension is added
    const std::string wave = waitForFile(wavePath);
    ASSERT_GT(wave.size(), 44u);
    expectSoundAgain("the WAVE export");

    // The same range through the command line at the same rate and depth: the same samples.
    const uint32_t rate = le32(wave, 24);
    EXPECT_EQ(wave.substr(20, 2), std::string("\x01\x00", 2)); // PCM
    EXPECT_EQ(wave.substr(34, 2), std::string("\x10\x00", 2)); // 16 bits
    TempFolder cli;
    const RunResult render =
        runQuorvel(cli, {"render", demo, "-o", cli.file("ref.wav"), "--rate", std::to_string(rate),
                         "--bits", "16", "--from", "0", "--to", "1", "--quiet"});
    ASSERT_EQ(render.code, 0) << render.err;
    const std::string reference = readText(cli.file("ref.wav"));
    ASSERT_EQ(wave.size(), reference.size());
    EXPECT_TRUE(wave == reference) << "the desktop's WAVE differs from the command line's";

    // FLAC, 16 bits: decodes to the WAVE's samples.
    ASSERT_TRUE(openAudioExport());
    ASSERT_TRUE(clickPopup(kAudioW, kAudioH, 32, 180)); // "Export as FLAC"
    const std::string flacPath = run->dir.file("tune.flac");
    ASSERT_TRUE(exportAs("Export as FLAC", flacPath));
    ASSERT_EQ(waitForFile(flacPath).substr(0, 4), "fLaC");
    const Decoded flac = decodeFlac(flacPath);
    ASSERT_TRUE(flac.ok);
    EXPECT_EQ(flac.rate, rate);
    EXPECT_EQ(flac.bits, 16u);
    ASSERT_EQ(flac.samples.size(), (wave.size() - 44) / 2);
    size_t differing = 0;
    for (size_t i = 0; i < flac.samples.size(); ++i)
        differing +=
            flac.samples[i] != int16_t(uint8_t(wave[44 + 2 * i]) | uint8_t(wave[45 + 2 * i]) << 8);
    EXPECT_EQ(differing, 0u);
    expectSoundAgain("the FLAC export");

    // MP3 (variable bitrate, the popup's first choice): MPEG frames after the ID3 tag, the first
    // one the encoder's information frame.
    ASSERT_TRUE(openAudioExport());
    ASSERT_TRUE(clickPopup(kAudioW, kAudioH, 32, 254)); // "Export as MP3"
    const std::string mp3Path = run->dir.file("tune.mp3");
    ASSERT_TRUE(exportAs("Export as MP3", mp3Path));
    const std::string mp3 = waitForFile(mp3Path);
    ASSERT_GT(mp3.size(), 4000u);
    size_t frame = 0;
    if (mp3.substr(0, 3) == "ID3")
        frame = 10 + ((uint8_t(mp3[6]) << 21) | (uint8_t(mp3[7]) << 14) | (uint8_t(mp3[8]) << 7) |
                      uint8_t(mp3[9]));
    ASSERT_LT(frame + 4, mp3.size());
    EXPECT_EQ(uint8_t(mp3[frame]), 0xFF);
    EXPECT_EQ(uint8_t(mp3[frame + 1]) & 0xE0, 0xE0);
    EXPECT_NE(mp3.find("Xing", frame), std::string::npos);
    expectSoundAgain("the MP3 export");
}

// Without a window manager a closed dialog leaves the keyboard on the root window; the program
// takes it back itself, or it would ignore every key and click from then on.
TEST_F(DesktopExport, TheWindowHasTheKeysBackOnceTheDialogCloses)
{
    ASSERT_TRUE(openAudioExport());
    ASSERT_TRUE(clickPopup(kAudioW, kAudioH, kAudioW - 90 + 15, kAudioH - 50 + 8)); // Export
    const std::string dialog = run->waitForWindow("^Export as WAVE$");
    ASSERT_FALSE(dialog.empty()) << "no dialog";
    ASSERT_TRUE(run->fillDialog(dialog, 500, 24, "ctrl+a", run->dir.file("keys.wav")));
    ASSERT_GT(waitForFile(run->dir.file("keys.wav")).size(), 44u);
    // Space sent to the window without handing it the focus first, as the keyboard's own key
    // would reach it: it takes the notice away and plays.
    const auto space = [&] {
        return runTool({"xdotool", "key", "--window", run->window, "space"}).has_value();
    };
    std::this_thread::sleep_for(300ms); // the stream reopened after the export
    const size_t mark = run->soundMark();
    ASSERT_TRUE(space());
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(space());
    EXPECT_GT(run->nonZeroSoundSince(mark), 1000u) << "the keys went nowhere";
}

TEST_F(DesktopExport, TwoTracksAnAbortedExportAndTheMidiFile)
{
    // Multi-track: four tracks on first use, two removed, the second gets channel 3.
    ASSERT_TRUE(openAudioExport());
    ASSERT_TRUE(setSlider(270, 20, 150, 1, 10));
    ASSERT_TRUE(clickPopup(kAudioW, kAudioH, 457, 32)); // "Multi-track export"
    ASSERT_TRUE(clickPopup(kAudioW, kAudioH, kAudioW - 90 + 15, kAudioH - 50 + 8));
    ASSERT_TRUE(clickPopup(kTracksW, kTracksH, 80, 298)); // Remove
    ASSERT_TRUE(clickPopup(kTracksW, kTracksH, 80, 298));
    ASSERT_TRUE(clickPopup(kTracksW, kTracksH, 30, 50 + 17 + 8));      // "#2"
    ASSERT_TRUE(clickPopup(kTracksW, kTracksH, 320, 70 + 2 * 17 + 8)); // "Channel 3"
    ASSERT_TRUE(clickPopup(kTracksW, kTracksH, kTracksW - 50 + 10, kTracksH - 50 + 8)); // OK
    ASSERT_TRUE(answerDialog("Export as WAVE", run->dir.file("tracks.wav")));
    const std::string second = waitForFile(run->dir.file("tracks-2.wav"));
    const std::string first = readText(run->dir.file("tracks.wav"));
    ASSERT_GT(first.size(), 44u);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_NE(first, second); // channel 1 and channel 3 play different parts
    EXPECT_FALSE(std::filesystem::exists(run->dir.file("tracks-3.wav")));
    expectSoundAgain("the multi-track export");

    // One file again, the whole song played eleven times, aborted as soon as its bar shows.
    ASSERT_TRUE(openAudioExport());
    ASSERT_TRUE(clickPopup(kAudioW, kAudioH, 457, 32)); // multi-track off
    ASSERT_TRUE(setSlider(270, 20, 150, 10, 10));
    ASSERT_TRUE(setSlider(60, 50, 80, 10, 10)); // Loop 10 times
    const std::string abortedPath = run->dir.file("aborted.wav");
    ASSERT_TRUE(exportAs("Export as WAVE", abortedPath));
    // The progress popup's title bar shows until Abort is taken.
    const auto progressShown = [&] {
        return run->pixel(run->pixelX(run->logicalW / 2.0 + 200),
                          run->pixelY((run->logicalH - kProgressH) / 2.0 - 4)) ==
               themeColour("focusoutline");
    };
    // The popup opens on the frame after the dialog closes, which a loaded machine draws late.
    bool shown = false;
    for (const auto deadline = Clock::now() + 10s; !shown && Clock::now() < deadline;)
        shown = progressShown();
    ASSERT_TRUE(shown) << "no progress popup";
    for (int attempt = 0; attempt < 3 && progressShown(); ++attempt)
        ASSERT_TRUE(clickPopup(kProgressW, kProgressH, 62, 158)); // Abort
    const std::string aborted = waitForFile(abortedPath);
    ASSERT_GT(aborted.size(), 44u);
    EXPECT_EQ(le32(aborted, 4), aborted.size() - 8); // a complete file: both sizes written
    EXPECT_EQ(le32(aborted, 40), aborted.size() - 44);
    EXPECT_EQ((aborted.size() - 44) % 32768, 0u); // whole blocks
    // Eleven passes of 1:41 would be far longer.
    const double seconds = double(aborted.size() - 44) / (4.0 * le32(aborted, 24));
    EXPECT_LT(seconds, 3 * 101.0);
    expectSoundAgain("the aborted export");

    // The MIDI file, read back by the command line.
    ASSERT_TRUE(run->click(run->pixelX(980), run->pixelY(16)));
    ASSERT_TRUE(clickPopup(kMidiW, kMidiH, kMidiW - 90 + 15, kMidiH - 50 + 8));
    ASSERT_TRUE(answerDialog("Export as MIDI", run->dir.file("tune")));
    const std::string midi = waitForFile(run->dir.file("tune.mid"));
    ASSERT_GT(midi.size(), 22u);
    EXPECT_EQ(midi.substr(0, 4), "MThd");
    TempFolder cli;
    const RunResult convert =
        runQuorvel(cli, {"convert", run->dir.file("tune.mid"), "-o", cli.file("back.qrvs")});
    ASSERT_EQ(convert.code, 0) << convert.err;
    const auto notes = [](const std::string& path) {
        std::unique_ptr<FmEngine> engine = createEngine();
        EXPECT_EQ(loadSong(*engine, path), kLoadOk) << path;
        int count = 0;
        for (uint32_t p = 0; p < engine->patternCount; ++p)
            for (uint32_t r = 0; r < engine->patternRows[p]; ++r)
                for (int c = 0; c < kChannelCount; ++c)
                    count += cellAt(*engine, int(p), int(r), c).note < 128;
        return count;
    };
    const int original = notes(demo);
    EXPECT_GT(original, 100);
    EXPECT_EQ(notes(cli.file("back.qrvs")), original);
}

} // namespace
} // namespace quorvel
