/*
 * Exports small generated songs and checks the files as well as the state the engine is left in.
 * Most tests go through runExport, which fills a job, starts it and waits for its outcome; the
 * file is then read back from a temporary folder. An export borrows the engine's mute flags, loop
 * limit and play position and the audio output, so many tests check that these come back, also
 * after an abort or a failure. A row lasts 6000 frames and a file ends on a block boundary, so
 * lengths are checked as a range of less than one block.
 */
#include "exchange_fixtures.h"
#include "flac_decode.h"

#include "engine/sequencer.h"
#include "exchange/audio_export.h"

#include <csignal>
#include <cstring>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quorvel {
namespace {

using test::le16;
using test::le32;
using test::makeSong;
using test::readBytes;
using test::TempFolder;

// Takes the place of the audio output and counts the calls. A started export should give one
// suspend and one reopen, whatever its outcome; a refused one should not suspend at all.
struct CountingAudio : ExportAudioControl {
    int suspended = 0;
    int reopened = 0;
    void suspendAudio() override { ++suspended; }
    void reopenAudio() override { ++reopened; }
};

// Owning the job through a pointer lets this struct be returned by value while the job keeps its
// address.
struct ExportRun {
    std::unique_ptr<ExportJob> job = std::make_unique<ExportJob>();
    CountingAudio audio;
    ExportOutcome outcome = ExportOutcome::None;
};

// Runs one export from start to end. No tracks means a single file of the whole mix; each entry
// otherwise lists the channels of one file. The start is checked with EXPECT, so finishExport runs
// in any case and outcome always holds its answer.
ExportRun runExport(FmEngine& engine, const ExportSettings& settings, const std::string& name,
                    std::vector<std::vector<int>> tracks = {}, const ExportMuteRule& rule = {})
{
    ExportRun run;
    run.job->settings = settings;
    run.job->exportTracks = std::move(tracks);
    EXPECT_EQ(startExport(engine, *run.job, name, run.audio, rule), 1) << run.job->failure;
    run.outcome = finishExport(engine, *run.job, run.audio);
    return run;
}

// bits is an index and not a number of bits: 1 gives 16-bit samples and 4 gives 32-bit float.
// loops counts the repeats after the first pass, so 1 plays the range twice.
ExportSettings wave(int bits, int from, int to, int loops = 0)
{
    ExportSettings s;
    s.format = kExportWave;
    s.bitDepthIndex = bits;
    s.fromPattern = from;
    s.toPattern = to;
    s.loopCount = loops;
    return s;
}

// Data bytes of a 16-bit WAVE file after checking the header's consistency.
std::vector<int16_t> waveSamples16(const std::vector<uint8_t>& file)
{
    EXPECT_GE(file.size(), 44u);
    std::vector<int16_t> out((file.size() - 44) / 2);
    // The bytes are copied as they stand, which suits a little-endian machine, as WAVE samples are
    // little-endian. 44 is the header size these files have.
    std::memcpy(out.data(), file.data() + 44, out.size() * 2);
    return out;
}

double peak(const std::vector<int16_t>& samples)
{
    // Kept as int: the magnitude of -32768 is 32768, which an int16_t can't hold. An empty list
    // gives 0.
    int m = 0;
    for (int16_t s : samples)
        m = std::max(m, std::abs(static_cast<int>(s)));
    return m;
}

TEST(AudioExport, SixteenBitWaveHeaderDescribesTheData)
{
    TempFolder dir;
    auto engine = makeSong(3, 4);
    ExportRun run = runExport(*engine, wave(1, 0, 3), dir.file("song.wav"));
    ASSERT_EQ(run.outcome, ExportOutcome::Written) << run.job->failure;
    const std::vector<uint8_t> f = readBytes(dir.file("song.wav"));
    ASSERT_GT(f.size(), 44u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(f, 16), 16u);
    EXPECT_EQ(le16(f, 20), 1); // PCM
    EXPECT_EQ(le16(f, 22), 2);
    EXPECT_EQ(le32(f, 24), 48000u);
    // Bytes per second: 48000 frames of two channels with two bytes each.
    EXPECT_EQ(le32(f, 28), 48000u * 4);
    EXPECT_EQ(le16(f, 32), 4); // block align
    EXPECT_EQ(le16(f, 34), 16);
    EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
    const uint32_t data = le32(f, 40);
    // The data comes in whole pieces of 32768 bytes, or 8192 frames of 4 bytes. The song needs
    // 72000 frames, so the shortest length that fits is 9 x 8192 = 73728.
    EXPECT_EQ(data % 32768, 0u);
    // The RIFF size leaves out its own 8 bytes at the start: 44 - 8 = 36 header bytes plus the
    // data.
    EXPECT_EQ(le32(f, 4), data + 36);
    EXPECT_EQ(f.size(), 44u + data);
    // Three patterns of four 6000-frame rows, ended at the next block boundary.
    const uint64_t frames = data / 4;
    EXPECT_GE(frames, 3u * 4 * 6000);
    EXPECT_LT(frames, 3u * 4 * 6000 + kExportBlockFrames);
    // A file of the right length could still be silent; this makes sure the notes are in it.
    EXPECT_GT(peak(waveSamples16(f)), 1000);
    ASSERT_EQ(run.job->files.size(), 1u);
    EXPECT_EQ(run.job->files[0].frames, frames);
}

TEST(AudioExport, FloatWaveHasTagThreeAndSamplesWithinOne)
{
    TempFolder dir;
    // Twelve loud channels at once clip: the float samples must still stay within -1..1.
    auto engine = makeSong(1, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    ExportRun run = runExport(*engine, wave(4, 0, 0), dir.file("float.wav"));
    ASSERT_EQ(run.outcome, ExportOutcome::Written) << run.job->failure;
    const std::vector<uint8_t> f = readBytes(dir.file("float.wav"));
    // Format tag 3 is IEEE float, where 1 is PCM.
    EXPECT_EQ(le16(f, 20), 3);
    EXPECT_EQ(le16(f, 32), 8);
    EXPECT_EQ(le16(f, 34), 32);
    EXPECT_EQ(le32(f, 28), 48000u * 8);
    std::vector<float> samples((f.size() - 44) / 4);
    std::memcpy(samples.data(), f.data() + 44, samples.size() * 4);
    float top = 0;
    for (float s : samples) {
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
        top = std::max(top, std::abs(s));
    }
    // The lower bound keeps a silent file from passing the range check above.
    EXPECT_GT(top, 0.05f);
}

TEST(AudioExport, RangeAndLoopsSetTheLength)
{
    // patterns is the number of patterns played in all, repeats included.
    struct Case {
        const char* name;
        int from, to, loops;
        uint64_t patterns;
    };
    const Case cases[] = {
        {"whole song once", 0, 4, 0, 4},
        {"from 2 to 2: one pattern", 2, 2, 0, 1},
        {"loop 1 plays the song twice", 0, 4, 1, 8},
        {"a range past the end is clamped to the last pattern", 9, 9, 0, 1},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        auto engine = makeSong(4, 2);
        ExportRun run = runExport(*engine, wave(1, c.from, c.to, c.loops), dir.file("r.wav"));
        ASSERT_EQ(run.outcome, ExportOutcome::Written) << c.name;
        // The progress counts started patterns; a complete file shows it all done.
        EXPECT_EQ(run.job->progress.load(), 100) << c.name;
        const uint64_t frames = le32(readBytes(dir.file("r.wav")), 40) / 4;
        // Two rows of 6000 frames make 12000 frames a pattern; the looped case plays 8 of them,
        // 96000 frames.
        const uint64_t expected = c.patterns * 2 * 6000;
        EXPECT_GE(frames, expected) << c.name;
        EXPECT_LT(frames, expected + kExportBlockFrames) << c.name;
    }
}

TEST(AudioExport, FromTwoToTwoPlaysPatternTwo)
{
    // Only pattern 2 has a note: an export of 2..2 must hear it from its first block on.
    TempFolder dir;
    // The empty channel list leaves the song without notes, so whatever is heard comes from the
    // cell written next.
    auto engine = makeSong(4, 2, {});
    cellAt(*engine, 2, 0, 0) = PatternCell{60, 0, 99, kEmpty, kEmpty};
    ExportRun run = runExport(*engine, wave(1, 2, 2), dir.file("p2.wav"));
    ASSERT_EQ(run.outcome, ExportOutcome::Written);
    const std::vector<int16_t> s = waveSamples16(readBytes(dir.file("p2.wav")));
    // Looks at the first 4096 frames only, as two samples make a frame. An export that started at
    // pattern 0 would be silent there.
    EXPECT_GT(peak({s.begin(), s.begin() + 2 * 4096}), 1000);
}

TEST(AudioExport, ChosenNameGetsTheExtensionOnlyWhenMissing)
{
    // Case is ignored, and only the extension of the chosen format counts: "tune.wav" exported as
    // MP3 becomes "tune.wav.mp3".
    struct Case {
        std::string name;
        int format;
        std::string expected;
    };
    const Case cases[] = {
        {"Tune.WAV", kExportWave, "Tune.WAV"},
        {"tune", kExportWave, "tune.wav"},
        {"tune.wav", kExportMp3, "tune.wav.mp3"},
        {"a.FlAc", kExportFlac, "a.FlAc"},
        {"dir.v2/song", kExportFlac, "dir.v2/song.flac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withExportExtension(c.name, c.format), c.expected) << c.name;
    // Track 0 keeps the name as it is. Later ones get their number counted from 1 before the
    // extension, so index 3 becomes "-4", and the extension is written anew in lower case.
    EXPECT_EQ(exportTrackPath("/x/song.wav", 0, kExportWave), "/x/song.wav");
    EXPECT_EQ(exportTrackPath("/x/song.wav", 1, kExportWave), "/x/song-2.wav");
    EXPECT_EQ(exportTrackPath("/x/Tune.WAV", 3, kExportWave), "/x/Tune-4.wav");
    // A dot in a folder name is not an extension.
    EXPECT_EQ(exportTrackPath("/x.y/song", 1, kExportMp3), "/x.y/song-2.mp3");
}

TEST(AudioExport, DefaultFourTracksEachHoldChannelZeroOnly)
{
    TempFolder dir;
    // Both channels have notes, so a track that let channel 1 through would differ from the
    // reference.
    auto engine = makeSong(1, 2, {0, 1});
    // Reference: channel 0 alone, by muting channel 1 in a single-file export.
    engine->channels[1].muted = 1;
    ExportRun reference = runExport(*engine, wave(1, 0, 0), dir.file("reference.wav"));
    ASSERT_EQ(reference.outcome, ExportOutcome::Written);
    engine->channels[1].muted = 0;
    const std::vector<uint8_t> expected = readBytes(dir.file("reference.wav"));

    ExportRun run = runExport(*engine, wave(1, 0, 0), dir.file("song.wav"), {{0}, {0}, {0}, {0}});
    ASSERT_EQ(run.outcome, ExportOutcome::Written) << run.job->failure;
    // Equality down to the byte also means that each track starts from the same engine state: a
    // tail or phase left by the track before would change the samples.
    for (const char* name : {"song.wav", "song-2.wav", "song-3.wav", "song-4.wav"})
        EXPECT_EQ(readBytes(dir.file(name)), expected) << name;
    EXPECT_EQ(run.job->files.size(), 4u);
    // Channel 1 was silenced for every track, and that must not outlast the export.
    EXPECT_EQ(engine->channels[1].muted, 0u);
}

TEST(AudioExport, MutedChannelIsSilentInEveryTrackAndMuteStatesComeBack)
{
    TempFolder dir;
    auto engine = makeSong(1, 2, {0, 1});
    engine->channels[0].muted = 1;
    // Channel 5 has no notes; it is muted only to show that its flag comes back with the rest.
    engine->channels[5].muted = 1;
    ExportRun run = runExport(*engine, wave(1, 0, 0), dir.file("m.wav"), {{0}, {0, 1}});
    ASSERT_EQ(run.outcome, ExportOutcome::Written);
    EXPECT_EQ(peak(waveSamples16(readBytes(dir.file("m.wav")))), 0)
        << "track 1 holds only the muted channel";
    // Track 2 lists channels 0 and 1. Being listed does not unmute channel 0, so what is heard is
    // channel 1.
    EXPECT_GT(peak(waveSamples16(readBytes(dir.file("m-2.wav")))), 1000);
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(engine->channels[c].muted, (c == 0 || c == 5) ? 1u : 0u) << c;
    EXPECT_EQ(engine->loopLimit, -1);
    // Two tracks but one suspend and one reopen: the output is handed over for the whole export,
    // not for each file.
    EXPECT_EQ(run.audio.suspended, 1);
    EXPECT_EQ(run.audio.reopened, 1);
}

TEST(AudioExport, MuteRuleShapesASingleFileAndIsUndoneAfterwards)
{
    TempFolder dir;
    auto engine = makeSong(1, 2, {0});
    // The editor's rule silences channel 0 (say, a solo on another channel).
    ExportRun run = runExport(*engine, wave(1, 0, 0), dir.file("s.wav"), {},
                              [](std::array<uint8_t, kChannelCount>& muted) { muted[0] = 1; });
    ASSERT_EQ(run.outcome, ExportOutcome::Written);
    EXPECT_EQ(peak(waveSamples16(readBytes(dir.file("s.wav")))), 0);
    EXPECT_EQ(engine->channels[0].muted, 0u);
}

// The export plays the song from its own start; the place the user had reached comes back.
TEST(AudioExport, ThePlayPositionComesBackAfterTheExport)
{
    TempFolder dir;
    auto engine = makeSong(3, 8, {0});
    {
        // The position is set under the engine's lock, and the braces release it before the export
        // starts to use the engine.
        EngineLock hold(engine->lock);
        setPosition(*engine, 2, 5, PositionMode::Silence);
    }
    ExportRun run = runExport(*engine, wave(1, 0, 2), dir.file("s.wav"));
    ASSERT_EQ(run.outcome, ExportOutcome::Written);
    EXPECT_EQ(engine->pattern.load(), 2u);
    EXPECT_EQ(engine->row.load(), 5u);
    EXPECT_EQ(engine->playing.load(), 0);
}

TEST(AudioExport, AbortLeavesAValidShorterFileAndCancelsLaterTracks)
{
    TempFolder dir;
    auto engine = makeSong(8, 16); // 8 x 16 x 6000 frames, ten loops: minutes of audio
    // Start and finish are called one by one here, as runExport would wait for the end and leave
    // no moment to abort.
    ExportRun run;
    run.job->settings = wave(1, 0, 8, 10);
    run.job->exportTracks = {{0}, {0}, {0}};
    ASSERT_EQ(startExport(*engine, *run.job, dir.file("long.wav"), run.audio), 1);
    // Waits until four blocks are rendered, so that the abort meets a running export with data to
    // keep.
    while (run.job->framesRendered.load() < 4 * kExportBlockFrames)
        std::this_thread::yield();
    abortExport(*engine, *run.job);
    EXPECT_EQ(finishExport(*engine, *run.job, run.audio), ExportOutcome::Aborted);
    const std::vector<uint8_t> f = readBytes(dir.file("long.wav"));
    ASSERT_GE(f.size(), 44u);
    const uint32_t data = le32(f, 40);
    // The sizes in the header must fit the shortened data, so an aborted file is completed like
    // any other.
    EXPECT_EQ(le32(f, 4), data + 36);
    EXPECT_EQ(f.size(), 44u + data);
    EXPECT_GT(data, 0u);
    // One pass is 768000 frames, or 16 s, and eleven were asked for; the file must stop within the
    // first.
    EXPECT_LT(data / 4, 8u * 16 * 6000);
    // Tracks not yet begun at the abort must not leave even an empty file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("long-2.wav")));
    EXPECT_EQ(run.audio.reopened, 1);
    EXPECT_EQ(engine->loopLimit, -1);
}

TEST(AudioExport, RefusedSettingsChangeNothing)
{
    auto engine = makeSong(1, 1);
    // Three combinations are refused: FLAC with the float depth, FLAC with setting 9 and MP3 with
    // setting 50. All are caught before the output is suspended.
    ExportSettings flacFloat;
    flacFloat.format = kExportFlac;
    flacFloat.bitDepthIndex = 4;
    ExportSettings badLevel;
    badLevel.format = kExportFlac;
    badLevel.encoderSetting = 9;
    ExportSettings badMp3;
    badMp3.format = kExportMp3;
    badMp3.encoderSetting = 50;
    for (const ExportSettings& s : {flacFloat, badLevel, badMp3}) {
        ExportJob job;
        job.settings = s;
        CountingAudio audio;
        EXPECT_EQ(startExport(*engine, job, "/tmp/never", audio), 0);
        EXPECT_FALSE(job.failure.empty());
        EXPECT_EQ(audio.suspended, 0);
        // Finishing a job that never started is allowed and reports None.
        EXPECT_EQ(finishExport(*engine, job, audio), ExportOutcome::None);
    }
}

TEST(AudioExport, UncreatableFileFailsAndRestoresEverything)
{
    for (int format : {kExportWave, kExportFlac, kExportMp3}) {
        auto engine = makeSong(1, 1);
        engine->channels[3].muted = 1;
        ExportSettings s = wave(1, 0, 0);
        s.format = format;
        // The start itself still succeeds, as runExport expects; the file that can't be created
        // shows up only in the outcome, when there is state to restore.
        ExportRun run = runExport(*engine, s, "/nonexistent-folder/x");
        EXPECT_EQ(run.outcome, ExportOutcome::Failed) << format;
        EXPECT_NE(run.job->failure.find("Can't write data"), std::string::npos) << run.job->failure;
        EXPECT_EQ(run.audio.reopened, 1);
        EXPECT_EQ(engine->channels[3].muted, 1u);
        EXPECT_EQ(engine->loopLimit, -1);
        EXPECT_EQ(engine->playing.load(), 0u);
    }
}

// A full disk, made with the file size limit: every format reports the failure, removes its
// partial file and leaves the previous file at the path as it was.
TEST(AudioExport, WriteErrorsFailTheExportAndKeepThePreviousFile)
{
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that the export can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    for (int format : {kExportWave, kExportFlac, kExportMp3}) {
        TempFolder dir;
        const std::string path = dir.file(std::string("full.") + exportExtension(format));
        {
            std::ofstream(path) << "previous";
        }
        auto engine = makeSong(4, 16, {0, 1, 2});
        // 4 x 16 x 6000 frames of 4 bytes are about 1.5 MB as WAVE, far beyond the limit of 64
        // KiB.
        ExportSettings s = wave(1, 0, 4);
        s.format = format;
        s.encoderSetting = format == kExportMp3 ? 115 : 0;
        rlimit small = saved;
        // Only the soft limit is lowered, so it can be raised again without special rights.
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        ExportRun run = runExport(*engine, s, path);
        // Put back before any check, so that a failed expectation can't leave later tests with the
        // small limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(run.outcome, ExportOutcome::Failed) << format;
        EXPECT_FALSE(run.job->failure.empty());
        const std::vector<uint8_t> kept = readBytes(path);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "previous") << format;
        // One entry is left in the folder: the previous file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
            << "no partial file left";
        EXPECT_EQ(run.audio.reopened, 1);
    }
}

// A render into a FIFO (how a render is piped into a player or an encoder) streams every format:
// the FIFO stays a FIFO and nothing else is left in its folder. WAVE gives its sizes as "to the end
// of the stream", FLAC leaves its length unknown, MP3 has no information frame to go back to.
TEST(AudioExport, AFifoOutputTakesAStreamInEveryFormat)
{
    for (int format : {kExportWave, kExportFlac, kExportMp3}) {
        TempFolder dir;
        const std::string fifo = dir.file(std::string("pipe.") + exportExtension(format));
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Opening a FIFO for writing normally waits for a reader, so the reader has to be on its
        // own thread before the export starts. It collects bytes until the writing end is closed.
        auto received = std::async(std::launch::async, [&] { return readBytes(fifo); });
        auto engine = makeSong(2, 16, {0, 1});
        ExportSettings s = wave(1, 0, 1);
        s.format = format;
        s.encoderSetting = format == kExportMp3 ? 2 : 5;
        ExportRun run = runExport(*engine, s, fifo);
        ASSERT_EQ(run.outcome, ExportOutcome::Written) << format << ": " << run.job->failure;
        // A time limit, so that a writing end left open is reported as a failure at this point.
        ASSERT_EQ(received.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const std::vector<uint8_t> bytes = received.get();
        EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        ASSERT_GT(bytes.size(), 1000u) << format;
        if (format == kExportWave) {
            // A pipe can't be rewound to fill in the sizes, so both fields hold the largest 32-bit
            // value. The real length is the number of bytes received after the header.
            EXPECT_EQ(le32(bytes, 4), 0xFFFFFFFFu);
            EXPECT_EQ(le32(bytes, 40), 0xFFFFFFFFu);
            EXPECT_EQ((bytes.size() - 44) / 4, run.job->files[0].frames);
        } else if (format == kExportFlac) {
            // The decoder takes a path, so the bytes go into a file, made only after the folder's
            // entries were counted.
            const std::string copy = dir.file("copy.flac");
            std::ofstream(copy, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            const test::Decoded decoded = test::decodeFlac(copy);
            EXPECT_TRUE(decoded.ok);
            EXPECT_EQ(decoded.totalSamples, 0u) << "length unknown in a stream";
            EXPECT_EQ(decoded.samples.size() / 2, run.job->files[0].frames);
        } else {
            const std::string text(bytes.begin(), bytes.begin() + 2000);
            // Xing and Info mark the information frame that encoders put first and complete at the
            // end, which needs seeking.
            EXPECT_EQ(text.find("Xing"), std::string::npos);
            EXPECT_EQ(text.find("Info"), std::string::npos);
            // An MPEG audio frame begins with a sync word of set bits, so its first byte is 0xFF.
            EXPECT_EQ(bytes[0], 0xFF) << "the stream starts with a frame";
        }
    }
}

// A full device made in the test's folder (only root may): every format fails with the system's
// reason, and the node stays the device it was.
TEST(AudioExport, AFullDeviceFailsWithTheSystemsReasonAndStaysADevice)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";
    for (int format : {kExportWave, kExportFlac, kExportMp3}) {
        TempFolder dir;
        // On Linux, character device 1, 7 is the one behind /dev/full: every write to it fails
        // with "no space left".
        ASSERT_EQ(mknod(dir.file("devfull").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        // The link carries the format's extension, so the name is used unchanged. Its relative
        // target is looked up in the link's own folder.
        const std::string link = dir.file(std::string("full.") + exportExtension(format));
        std::filesystem::create_symlink("devfull", link);
        auto engine = makeSong(4, 16, {0, 1, 2});
        ExportSettings s = wave(1, 0, 3);
        s.format = format;
        ExportRun run = runExport(*engine, s, link);
        EXPECT_EQ(run.outcome, ExportOutcome::Failed) << format;
        EXPECT_NE(run.job->failure.find("No space left on device"), std::string::npos)
            << format << ": " << run.job->failure;
        EXPECT_TRUE(std::filesystem::is_character_file(dir.file("devfull")));
        // The node and the link, and no partial file beside them.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    }
}

} // namespace
} // namespace quorvel
