/*
 * Exports one generated song twice with the same settings, first as WAVE and then as FLAC, and
 * checks that the decoded FLAC holds exactly the WAVE's samples. The WAVE bytes are turned into
 * signed integers so that both sides compare as plain vectors. The test runs once for each of the
 * bit depth indices 0 to 3.
 */
#include "exchange_fixtures.h"
#include "flac_decode.h"

#include "exchange/audio_export.h"

#include <cstring>

namespace quorvel {
namespace {

using test::Decoded;
using test::decodeFlac;
using test::makeSong;
using test::readBytes;
using test::TempFolder;

// Reference samples: the same song exported as WAVE at the same depth, as signed integers.
std::vector<int32_t> waveReference(const std::vector<uint8_t>& f, int bitDepthIndex)
{
    // Index 0 is 1 byte per sample, and indices 1, 2 and 3 are 2, 3 and 4 bytes.
    const int bytes = bitDepthIndex == 0 ? 1 : bitDepthIndex + 1;
    std::vector<int32_t> out;
    // Samples start after a 44-byte header; an incomplete sample at the end is left out.
    for (size_t at = 44; at + bytes <= f.size(); at += bytes) {
        // 8-bit WAVE samples are unsigned with silence at 128, unlike the wider depths.
        if (bytes == 1) {
            out.push_back(static_cast<int32_t>(f[at]) - 128);
            continue;
        }
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(f[at + i]) << (8 * i);
        // Moves the sample's sign bit to bit 31 so that the shift back extends it: 24-bit FF FF FF
        // becomes -1, not 16777215.
        const int shift = 32 - 8 * bytes;
        out.push_back(static_cast<int32_t>(v << shift) >> shift);
    }
    return out;
}

class FlacDepth : public ::testing::TestWithParam<int> {};

TEST_P(FlacDepth, DecodesToTheSamplesOfTheWaveExport)
{
    const int index = GetParam();
    TempFolder dir;
    auto engine = makeSong(2, 2, {0, 3});
    ExportSettings s;
    s.bitDepthIndex = index;
    s.toPattern = 2;
    ExportJob wave;
    wave.settings = s;
    struct : ExportAudioControl {
        void suspendAudio() override {}
        void reopenAudio() override {}
    } audio;
    ASSERT_EQ(startExport(*engine, wave, dir.file("ref.wav"), audio), 1);
    ASSERT_EQ(finishExport(*engine, wave, audio), ExportOutcome::Written);

    ExportJob flac;
    s.format = kExportFlac;
    s.encoderSetting = 5;
    flac.settings = s;
    ASSERT_EQ(startExport(*engine, flac, dir.file("song"), audio), 1);
    ASSERT_EQ(finishExport(*engine, flac, audio), ExportOutcome::Written) << flac.failure;
    ASSERT_EQ(flac.files.size(), 1u);
    EXPECT_EQ(flac.files[0].path, dir.file("song.flac"));

    const Decoded d = decodeFlac(dir.file("song.flac"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.channels, 2u);
    EXPECT_EQ(d.bits, uint32_t(index == 0 ? 8 : 8 * (index + 1)));
    EXPECT_EQ(d.rate, 48000u);
    EXPECT_EQ(d.totalSamples, flac.files[0].frames)
        << "the stream information is rewritten at the end";
    EXPECT_EQ(d.totalSamples % kExportBlockFrames, 0u);
    const std::vector<int32_t> expected = waveReference(readBytes(dir.file("ref.wav")), index);
    ASSERT_EQ(d.samples.size(), expected.size());
    EXPECT_TRUE(d.samples == expected) << "lossless: every sample equal";
    // Two silent exports would also compare equal, so at least one sample must differ from zero.
    int32_t top = 0;
    for (int32_t v : d.samples)
        top = std::max(top, std::abs(v));
    EXPECT_GT(top, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, FlacDepth, ::testing::Values(0, 1, 2, 3),
                         [](const auto& param) { return "Index" + std::to_string(param.param); });

} // namespace
} // namespace quorvel
