// `quorvel render` and `quorvel convert` run as a user runs them: files written, summary lines,
// one-line errors and their exit codes.
#include "../exchange/midi_fixtures.h"
#include "e2e_support.h"

#include "engine/song.h"
#include "engine/voice.h"
#include "files/file_io.h"
#include "files/instrument_file.h"
#include "files/song_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace quorvel {
namespace {

using Result = test::RunResult;
using test::runQuorvel;

// Reads four bytes from `at`, lowest first: 44 AC 00 00 gives 0x44 + (0xAC << 8) = 44100. There is
// no bounds check, so callers assert the file's size first. The top byte is widened to unsigned
// before its shift, as a byte of 0x80 or more would reach the sign bit of an int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// SetUp runs anew for each test, so every test has its own folder with a song, a MIDI file and an
// instrument library, and may write there freely. A failed ASSERT in SetUp keeps the test body
// from running.
class RenderAndConvert : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A song: two patterns of 8 rows, notes on channels 1 and 2.
        std::unique_ptr<FmEngine> engine = createEngine();
        ASSERT_TRUE(engine);
        FmEngine& e = *engine;
        ASSERT_TRUE(setPatternCount(e, 2));
        ASSERT_TRUE(resizePattern(e, 0, 8, false));
        ASSERT_TRUE(resizePattern(e, 1, 8, false));
        ASSERT_TRUE(setInstrumentCount(e, 1));
        setDefaultInstrument(e, 0);
        std::strcpy(e.instruments[0].name, "Violin");
        // The indices are pattern, row and channel, all counted from 0: (0, 4, 1) is the fifth row
        // of channel 2.
        cellAt(e, 0, 0, 0) = {60, 0, 99, kEmpty, kEmpty};
        cellAt(e, 0, 4, 1) = {67, 0, 80, kEmpty, kEmpty};
        cellAt(e, 1, 0, 0) = {64, 0, 99, kEmpty, kEmpty};
        song = dir.file("song.qrvs");
        ASSERT_EQ(saveSong(e, song), 1);

        // A MIDI file: program 40 on channel 1, a snare on channel 10.
        test::SmfTrack t;
        // The low half of a status byte is the channel counted from 0, so 0xC0 and 0x90 are
        // channel 1 and 0x99 is channel 10.
        t.text(0, 0x03, "Midi tune")
            .event(0, {0xC0, 40})
            .event(0, {0x90, 62, 100})
            .event(0, {0x99, 38, 100});
        // 480 ticks at 480 per quarter make the note one quarter long; the convert test expects
        // its note-off on row 4 for that reason.
        t.event(480, {0x80, 62, 0}).end();
        midi = dir.file("tune.mid");
        test::writeFile(midi, test::smf(0, 480, {t}));

        // A library: gmlist.ini naming one instrument file for program 40.
        library = dir.file("library");
        std::filesystem::create_directories(library + "/instruments/strings");
        {
            // The inner block closes the stream, which puts the text on disk before a program run
            // reads it.
            std::ofstream ini(library + "/gmlist.ini");
            ini << "[melodic]\n40=strings/violin\n[percussion]\n";
        }
        // The song is already saved with one instrument, so this second one reaches the library
        // file alone. Its volume of 77 is the mark by which the convert test knows the file was
        // read.
        ASSERT_TRUE(setInstrumentCount(e, 2));
        setDefaultInstrument(e, 1);
        e.instruments[1].volume = 77;
        ASSERT_EQ(saveInstrument(e, library + "/instruments/strings/violin.qrvi", 1), 1);
    }

    test::TempFolder dir;
    std::string song, midi, library;
};

TEST_F(RenderAndConvert, RendersEachFormatAndSaysWhatItWrote)
{
    struct Case {
        const char* file;
        std::vector<std::string> options;
        // The first bytes of the format. For MP3 that is 0xFF, the start of a frame's sync word,
        // so the audio must begin without a tag in front.
        std::string magic;
    };
    const Case cases[] = {
        {"out.wav", {"--rate", "44100"}, "RIFF"},
        {"out.flac", {"--bits", "24", "--flac-level", "8"}, "fLaC"},
        {"out.mp3", {"--mp3-cbr", "128"}, "\xFF"},
        {"vbr.mp3", {"--mp3-vbr", "0", "--loops", "1"}, "\xFF"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"render", song, "-o", dir.file(c.file)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = runQuorvel(dir, args);
        ASSERT_EQ(r.code, 0) << c.file << ": " << r.err;
        EXPECT_EQ(r.err, "") << "no progress bar when standard error is not a terminal";
        // rfind with position 0 can match at the very start alone, which makes this a prefix
        // check; whatever follows "(0:0" is left open.
        EXPECT_EQ(r.out.rfind("wrote " + dir.file(c.file) + " (0:0", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("x realtime\n"), std::string::npos) << r.out;
        const std::vector<uint8_t> f = test::readFile(dir.file(c.file));
        // Must stop the test on failure: the comparison below and the header reads after the loop
        // index into the file unchecked.
        ASSERT_GT(f.size(), 1000u) << c.file;
        EXPECT_EQ(std::string(f.begin(), f.begin() + c.magic.size()), c.magic) << c.file;
    }
    const std::vector<uint8_t> wav = test::readFile(dir.file("out.wav"));
    // In a plain 44-byte WAV header the sample rate is at offset 24 and the size of the sample
    // data at offset 40.
    EXPECT_EQ(le32(wav, 24), 44100u);
    // 16 rows at 120 BPM, 4 rows per beat: 2 s, ended at a block boundary.
    const uint32_t frames = le32(wav, 40) / 4;
    // Four bytes a frame, as in 16-bit stereo. Two seconds are 88200 frames, and the last block
    // may add up to 8191 more.
    EXPECT_GE(frames, 2u * 44100);
    EXPECT_LT(frames, 2u * 44100 + 8192);
}

TEST_F(RenderAndConvert, RendersOneFilePerTrackAndMidiInput)
{
    // A semicolon starts a new file, while commas and ranges gather channels within one: channel 1
    // goes to t.wav, channels 2, 3 and 5 to t-2.wav. The song has different notes on channels 1
    // and 2, so the two files must differ.
    Result r = runQuorvel(
        dir, {"render", song, "-o", dir.file("t.wav"), "--tracks", "1;2-3,5", "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("t.wav")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("t-2.wav")));
    EXPECT_NE(test::readFile(dir.file("t.wav")), test::readFile(dir.file("t-2.wav")));

    r = runQuorvel(dir, {"render", midi, "-o", dir.file("m.flac"), "--library", library});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("m.flac")));
}

TEST_F(RenderAndConvert, RenderErrorsAreOneLineWithTheirExitCodes)
{
    // Exit code 2 stands for arguments that are refused, 1 for a file that can't be opened or
    // written.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const std::string out = dir.file("x.wav");
    // The limits in the messages come from the fixture's song: its two patterns count from 0, so 2
    // is past the end, whereas channels count from 1, so 0 is refused.
    const Case cases[] = {
        {{"render", song, "-o", dir.file("x.ogg")}, 2, ".wav, .flac or .mp3"},
        {{"render", song, "-o", dir.file("x.flac"), "--bits", "float"},
         2,
         "FLAC has no float samples"},
        {{"render", song, "-o", dir.file("x.mp3"), "--mp3-cbr", "100"},
         2,
         "--mp3-cbr must be one of"},
        {{"render", song, "-o", dir.file("x.mp3"), "--mp3-cbr", "128", "--mp3-vbr", "2"},
         2,
         "not both"},
        {{"render", song, "-o", out, "--bits", "12"}, 2, "--bits must be"},
        {{"render", song, "-o", out, "--tracks", "1;x"}, 2, "--tracks"},
        {{"render", song, "-o", out, "--tracks", "0-3"}, 2, "channels are 1 to 24"},
        {{"render", song, "-o", out, "--from", "2"}, 2, "patterns 0 to 1"},
        {{"render", song, "-o", out, "--from", "1", "--to", "0"},
         2,
         "--from must not be after --to"},
        {{"render", song, "-o", out, "--rate", "12345"}, 2, "--rate"},
        {{"render", song, "-o", out, "--loops", "11"}, 2, "--loops"},
        {{"render", dir.file("missing.qrvs"), "-o", out}, 1, "can't open"},
        {{"render", song, "-o", dir.file("no/such/folder/x.wav")}, 1, "can't write"},
    };
    for (const Case& c : cases) {
        const Result r = runQuorvel(dir, c.args);
        // EXPECT rather than ASSERT, so one wrong message doesn't hide the cases after it.
        EXPECT_EQ(r.code, c.code) << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Most cases name this same file, and none of them may leave it behind, not even empty.
    EXPECT_FALSE(std::filesystem::exists(out));
}

// SIGTERM (a kill, a shutdown) and SIGHUP (a closed terminal) used to leave the temporary file,
// up to gigabytes of it; they now end the file where the render got to, as Ctrl+C does.
TEST_F(RenderAndConvert, ASignalledRenderEndsItsFileAndLeavesNoTemporary)
{
    // A song of minutes: 40 patterns of 256 rows with a held note, played eleven times.
    std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(setPatternCount(*engine, 40));
    // 40 x 256 = 10240 rows, at the 8 rows a second of the fixture's song about 21 minutes for
    // each pass. The render is thus still busy when the signal comes.
    for (uint32_t p = 0; p < 40; ++p) {
        ASSERT_TRUE(resizePattern(*engine, p, 256, false));
        cellAt(*engine, p, 0, 0) = {60, 0, 99, kEmpty, kEmpty};
    }
    // A folder apart from `dir`, because its whole content is compared below and the captured
    // streams are written to `dir`.
    test::TempFolder out;
    const std::string longSong = out.file("long.qrvs");
    ASSERT_EQ(saveSong(*engine, longSong), 1);

    for (int signal : {SIGTERM, SIGHUP}) {
        const std::string wav = out.file("long.wav");
        test::RunOptions options;
        options.whileRunning = [&](pid_t pid) {
            // Signalled once the temporary file is there and growing.
            for (int i = 0; i < 1000; ++i) {
                // The file may be gone between the listing and the size query. With an error code
                // file_size doesn't throw but returns the largest value, which would pass the size
                // test, hence the check of `e` after it.
                for (const std::string& name : out.entries())
                    if (std::error_code e; name.rfind(".long.wav.", 0) == 0 &&
                                           std::filesystem::file_size(out.file(name), e) > 100000 &&
                                           !e) {
                        kill(pid, signal);
                        return;
                    }
                usleep(5000);
            }
            // After 1000 waits of 5 ms the render is killed outright. The exit code is then -1 and
            // the check below fails, instead of the test waiting for the whole song.
            kill(pid, SIGKILL);
        };
        const Result r = runQuorvel(dir, {"render", longSong, "-o", wav, "--loops", "10"}, options);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.out.rfind("interrupted; wrote " + wav, 0), 0u) << r.out;
        // Sorted because the vectors are compared in order. A leftover temporary file would show
        // up as a third entry.
        std::vector<std::string> left = out.entries();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"long.qrvs", "long.wav"})) << signal;
        const std::vector<uint8_t> f = test::readFile(wav);
        ASSERT_GE(f.size(), 44u);
        // Both sizes in the header must fit the shortened file, so they were filled in after the
        // signal: a file of 100044 bytes holds 100036 at offset 4 and 100000 at offset 40.
        EXPECT_EQ(le32(f, 4), f.size() - 8);
        EXPECT_EQ(le32(f, 40), f.size() - 44);
        // The next signal uses the same name and must not pass on this round's file.
        std::filesystem::remove(wav);
    }
}

TEST_F(RenderAndConvert, ConvertsMidiToASongWithLibraryInstruments)
{
    const std::string out = dir.file("tune.qrvs");
    Result r = runQuorvel(dir, {"convert", midi, "-o", out, "--library", library,
                                "--rows-per-quarter", "4", "--pattern-size", "64", "--quantize"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // A fresh engine, so everything checked below comes from the converted file.
    std::unique_ptr<FmEngine> e = createEngine();
    ASSERT_EQ(loadSong(*e, out), kLoadOk);
    EXPECT_STREQ(e->title, "Midi tune");
    EXPECT_EQ(e->rowsPerBeat, 4);
    ASSERT_GE(e->patternCount, 1u);
    EXPECT_EQ(e->patternRows[0], 64u);
    // One instrument for program 40 and one for the snare, which gets its name although the
    // library's percussion section is empty.
    ASSERT_EQ(e->instrumentCount, 2);
    EXPECT_STREQ(e->instruments[0].name, "Violin");
    EXPECT_EQ(e->instruments[0].volume, 77) << "read from the library's file";
    EXPECT_STREQ(e->instruments[1].name, "Acoustic Snare");
    EXPECT_EQ(cellAt(*e, 0, 0, 0).note, 62);
    EXPECT_EQ(cellAt(*e, 0, 4, 0).note, kNoteOff) << "a quarter note later at 4 rows per quarter";

    // A damaged file converts what could be read, says so in one line and exits with 3.
    std::vector<uint8_t> damaged = test::readFile(midi);
    // The cut takes the end of the last track and leaves the notes before it whole, so there is
    // still a song to write.
    damaged.resize(damaged.size() - 3);
    test::writeFile(dir.file("damaged.mid"), damaged);
    r = runQuorvel(dir, {"convert", dir.file("damaged.mid"), "-o", dir.file("damaged.qrvs"),
                         "--library", library});
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("seems damaged"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("damaged.qrvs")));

    // info reads MIDI files too; without a gmlist.ini it says so and goes on.
    r = runQuorvel(dir, {"info", midi});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Midi tune"), std::string::npos) << r.out;
}

TEST_F(RenderAndConvert, ConvertsASongToMidiWithItsMap)
{
    const std::string out = dir.file("song.mid");
    Result r = runQuorvel(dir, {"convert", song, "-o", out});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<uint8_t> f = test::readFile(out);
    // 22 bytes are the 14 of the header chunk and the 8 that open the first track.
    ASSERT_GE(f.size(), 22u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "MThd");
    // Instrument 0 "Violin" on channel 1 with program 40.
    const std::vector<uint8_t> programChange = {0xC0, 40};
    EXPECT_NE(std::search(f.begin(), f.end(), programChange.begin(), programChange.end()), f.end());

    // The map reads instrument, channel, program. On channel 10 the third number is the drum's
    // note, so instrument 0 now plays as 0x99 38. The run overwrites the first file, which is why
    // `f` is read again.
    r = runQuorvel(dir, {"convert", song, "-o", out, "--map", "0:10:38"});
    ASSERT_EQ(r.code, 0) << r.err;
    f = test::readFile(out);
    const std::vector<uint8_t> snare = {0x99, 38};
    EXPECT_NE(std::search(f.begin(), f.end(), snare.begin(), snare.end()), f.end());

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The last two go from song to song and from MIDI to MIDI; convert needs one of each kind.
    const Case errors[] = {
        {{"convert", song, "-o", out, "--map", "0:17:1"}, "channels 1..16"},
        {{"convert", song, "-o", out, "--map", "zero"}, "INSTR:CHANNEL:PROGRAM"},
        {{"convert", song, "-o", out, "--quantize"}, "apply to a MIDI file"},
        {{"convert", song, "-o", dir.file("copy.qrvs")}, "is neither"},
        {{"convert", midi, "-o", dir.file("x.mid")}, "is neither"},
    };
    for (const Case& c : errors) {
        const Result e = runQuorvel(dir, c.args);
        EXPECT_EQ(e.code, 2) << c.says;
        EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    }
    // These arguments are valid and the writing itself fails, so the code is 1 and not 2.
    r = runQuorvel(dir, {"convert", song, "-o", dir.file("no/folder/x.mid")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("can't write"), std::string::npos) << r.err;
}

} // namespace
} // namespace quorvel
