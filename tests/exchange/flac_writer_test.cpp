#include "exchange_fixtures.h"

#include "exchange/audio_export.h"

#include <FLAC/stream_decoder.h>

#include <cstring>

namespace quorvel {
namespace {

using test::makeSong;
using test::readBytes;
using test::TempDir;

struct Decoded {
    bool ok = false;
    uint32_t channels = 0, bits = 0, rate = 0;
    uint64_t totalSamples = 0;
    std::vector<int32_t> samples; // interleaved
};

Decoded decodeFlac(const std::string& path)
{
    Decoded out;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                    const FLAC__int32* const buffer[], void* data) {
        auto* d = static_cast<Decoded*>(data);
        for (uint32_t i = 0; i < frame->header.blocksize; ++i)
            for (uint32_t c = 0; c < frame->header.channels; ++c)
                d->samples.push_back(buffer[c][i]);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* data) {
        auto* d = static_cast<Decoded*>(data);
        if (m->type == FLAC__METADATA_TYPE_STREAMINFO) {
            d->channels = m->data.stream_info.channels;
            d->bits = m->data.stream_info.bits_per_sample;
            d->rate = m->data.stream_info.sample_rate;
            d->totalSamples = m->data.stream_info.total_samples;
        }
    };
    auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
        static_cast<Decoded*>(data)->ok = false;
    };
    if (FLAC__stream_decoder_init_file(decoder, path.c_str(), write, metadata, error, &out) ==
        FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        out.ok = true;
        out.ok = FLAC__stream_decoder_process_until_end_of_stream(decoder) && out.ok;
        // A wrong MD5 signature shows in finish.
        out.ok = FLAC__stream_decoder_finish(decoder) && out.ok;
    }
    FLAC__stream_decoder_delete(decoder);
    return out;
}

// Reference samples: the same song exported as WAVE at the same depth, as signed integers.
std::vector<int32_t> waveReference(const std::vector<uint8_t>& f, int bitDepthIndex)
{
    const int bytes = bitDepthIndex == 0 ? 1 : bitDepthIndex + 1;
    std::vector<int32_t> out;
    for (size_t at = 44; at + bytes <= f.size(); at += bytes) {
        if (bytes == 1) {
            out.push_back(static_cast<int32_t>(f[at]) - 128);
            continue;
        }
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(f[at + i]) << (8 * i);
        const int shift = 32 - 8 * bytes;
        out.push_back(static_cast<int32_t>(v << shift) >> shift);
    }
    return out;
}

class FlacDepth : public ::testing::TestWithParam<int> {};

TEST_P(FlacDepth, DecodesToTheSamplesOfTheWaveExport)
{
    const int index = GetParam();
    TempDir dir;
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
    int32_t top = 0;
    for (int32_t v : d.samples)
        top = std::max(top, std::abs(v));
    EXPECT_GT(top, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, FlacDepth, ::testing::Values(0, 1, 2, 3),
                         [](const auto& param) { return "Index" + std::to_string(param.param); });

} // namespace
} // namespace quorvel
