/*
 * Exports short songs to MP3 and checks the bytes that reach the disk. Each test builds a song in
 * a temporary folder, exportMp3 runs the job from start to finish, and mp3Frames walks the result
 * header by header. The constant-bitrate test looks at every frame's rate; the others compare the
 * count stored in the first frame with the frames found by the walk.
 */
#include "exchange_fixtures.h"

#include "exchange/audio_export.h"

#include <cstring>

namespace quorvel {
namespace {

using test::makeSong;
using test::readBytes;
using test::TempFolder;

struct Mp3Frame {
    size_t offset;
    int bitrateKbps;
    // Includes the header, so offset + length is where the next frame must begin.
    size_t length;
};

// MPEG-1 Layer III frames from the start of the data (no ID3v2 tag is written).
std::vector<Mp3Frame> mp3Frames(const std::vector<uint8_t>& f)
{
    static const int kKbps[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                  112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[4] = {44100, 48000, 32000, 0};
    std::vector<Mp3Frame> frames;
    size_t at = 0;
    while (at + 4 <= f.size()) {
        // The mask drops the lowest bit, which only tells whether a CRC follows, so FF FA and FF
        // FB both pass.
        if (f[at] != 0xFF || (f[at + 1] & 0xFE) != 0xFA)
            break; // not an MPEG-1 Layer III frame header (an ID3v1 tag ends the stream)
        const int kbps = kKbps[f[at + 2] >> 4];
        const int rate = kRates[(f[at + 2] >> 2) & 3];
        // Bitrate index 0 or 15 and rate index 3 have no usable value; stopping here also keeps a
        // zero rate out of the division.
        if (!kbps || !rate)
            break;
        // 320 kbps at 48 kHz gives 144 * 320000 / 48000 = 960 bytes, plus one if the padding bit
        // is set.
        const size_t length = 144 * kbps * 1000 / rate + ((f[at + 2] >> 1) & 1);
        frames.push_back({at, kbps, length});
        at += length;
    }
    return frames;
}

// Returns the file at path alone, even when tracks asks for several. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> exportMp3(FmEngine& engine, int setting, const std::string& path,
                               std::vector<std::vector<int>> tracks = {})
{
    ExportJob job;
    job.settings.format = kExportMp3;
    job.settings.encoderSetting = setting;
    job.settings.toPattern = static_cast<int>(engine.patternCount);
    job.exportTracks = std::move(tracks);
    struct : ExportAudioControl {
        void suspendAudio() override {}
        void reopenAudio() override {}
    } audio;
    EXPECT_EQ(startExport(engine, job, path, audio), 1);
    EXPECT_EQ(finishExport(engine, job, audio), ExportOutcome::Written) << job.failure;
    return readBytes(path);
}

// Needs four bytes from at on; 00 00 01 02 gives 258.
uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

TEST(Mp3Writer, ConstantBitrateIndexFifteenGives320KbpsFrames)
{
    TempFolder dir;
    auto engine = makeSong(2, 4, {0, 2});
    const std::vector<uint8_t> f = exportMp3(*engine, 115, dir.file("cbr.mp3"));
    const std::vector<Mp3Frame> frames = mp3Frames(f);
    // 2 x 4 x 6000 frames = 1 s at 48 kHz: about 42 frames of 1152 samples.
    ASSERT_GT(frames.size(), 40u);
    for (const Mp3Frame& frame : frames)
        ASSERT_EQ(frame.bitrateKbps, 320) << "frame at " << frame.offset;
    const size_t end = frames.back().offset + frames.back().length;
    // A last frame running past the end would make the unsigned difference wrap to a huge value,
    // so the test fails without comparing bytes there.
    EXPECT_TRUE(end == f.size() ||
                (f.size() - end == 128 && std::memcmp(f.data() + end, "TAG", 3) == 0));
    // A constant-bitrate stream carries the "Info" frame first.
    EXPECT_NE(std::string(f.begin(), f.begin() + frames[0].length).find("Info"), std::string::npos);
}

TEST(Mp3Writer, VbrQualityZeroStartsWithAXingFrameCountingTheFrames)
{
    TempFolder dir;
    auto engine = makeSong(2, 4, {0, 2});
    const std::vector<uint8_t> f = exportMp3(*engine, 0, dir.file("vbr.mp3"));
    const std::vector<Mp3Frame> frames = mp3Frames(f);
    ASSERT_GT(frames.size(), 2u);
    // MPEG-1 stereo: the tag follows the 4-byte header and 32 bytes of side information.
    const size_t tag = frames[0].offset + 36;
    ASSERT_EQ(std::string(f.begin() + tag, f.begin() + tag + 4), "Xing");
    const uint32_t flags = be32(f, tag + 4);
    // The count field exists only if this bit is set, so it is tested before the four bytes behind
    // the flags are read.
    ASSERT_TRUE(flags & 1) << "frame count present";
    EXPECT_EQ(be32(f, tag + 8), frames.size() - 1)
        << "the audio frames after the information frame";
}

TEST(Mp3Writer, MultiTrackWritesOneCompleteFilePerTrack)
{
    TempFolder dir;
    auto engine = makeSong(1, 4, {0, 1});
    exportMp3(*engine, 2, dir.file("t.mp3"), {{0}, {1}});
    for (const char* name : {"t.mp3", "t-2.mp3"}) {
        const std::vector<uint8_t> f = readBytes(dir.file(name));
        const std::vector<Mp3Frame> frames = mp3Frames(f);
        ASSERT_GT(frames.size(), 10u) << name;
        // 36 bytes to the tag, then 4 of tag and 4 of flags, lead to the same count as above.
        EXPECT_EQ(be32(f, frames[0].offset + 36 + 8), frames.size() - 1) << name;
    }
    // Equal files would mean that both tracks were exported with the same sound.
    EXPECT_NE(readBytes(dir.file("t.mp3")), readBytes(dir.file("t-2.mp3")));
}

} // namespace
} // namespace quorvel
