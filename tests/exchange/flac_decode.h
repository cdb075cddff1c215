// Decodes a FLAC file with libFLAC itself, checking its MD5 signature: what the FLAC tests and the
// desktop export's end-to-end test compare with known samples.
#pragma once

#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

// Result of one decode. The other fields mean something only when ok is true, since a failed
// decode can leave them partly filled.
struct Decoded {
    bool ok = false;
    uint32_t channels = 0, bits = 0, rate = 0;
    uint64_t totalSamples = 0;
    std::vector<int32_t> samples; // interleaved
};

inline Decoded decodeFlac(const std::string& path)
{
    Decoded out;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    // The callbacks capture nothing, so they convert to the plain function pointers libFLAC takes;
    // they reach the result through the data pointer.
    auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                    const FLAC__int32* const buffer[], void* data) {
        auto* d = static_cast<Decoded*>(data);
        // libFLAC delivers one buffer per channel. Looping over frames first gives L0 R0 L1 R1,
        // the order of WAVE data.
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
        // Set before decoding because the error callback clears it. libFLAC can resynchronise
        // after an error and still return true, so ok is read again after each call. If the init
        // fails, it stays false.
        out.ok = true;
        out.ok = FLAC__stream_decoder_process_until_end_of_stream(decoder) && out.ok;
        // A wrong MD5 signature shows in finish.
        out.ok = FLAC__stream_decoder_finish(decoder) && out.ok;
    }
    FLAC__stream_decoder_delete(decoder);
    return out;
}

} // namespace quorvel::test
