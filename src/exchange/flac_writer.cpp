// FLAC writer: libFLAC's stream encoder over the open file. The encoder seeks back at the end to
// rewrite its stream information (total samples, MD5); into a pipe or a device it is told that
// seeking is not supported, and the stream keeps "length unknown" there, which decoders accept.
#include "engine/render.h"
#include "exchange/audio_writers.h"

#include <FLAC/stream_encoder.h>

#include <cerrno>

namespace quorvel {
namespace {

// Indexed by bitDepthIndex; makeFlacWriter rejects anything outside 0..3 before a lookup can
// happen.
constexpr int kFlacBits[4] = {8, 16, 24, 32};

// What the encoder's callbacks work on: the file, and the errno of a write that failed (the
// encoder itself only knows that its client failed).
struct FlacOutput {
    std::FILE* file = nullptr;
    bool streamed = false;
    int writeError = 0;
};

FLAC__StreamEncoderWriteStatus writeCallback(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                             size_t bytes, uint32_t, uint32_t, void* data)
{
    auto* output = static_cast<FlacOutput*>(data);
    errno = 0;
    if (std::fwrite(buffer, 1, bytes, output->file) == bytes)
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    output->writeError = errno ? errno : EIO;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus seekCallback(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                           void* data)
{
    auto* output = static_cast<FlacOutput*>(data);
    if (output->streamed)
        return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
    return fseeko(output->file, static_cast<off_t>(offset), SEEK_SET) == 0
               ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
               : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus tellCallback(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                           void* data)
{
    auto* output = static_cast<FlacOutput*>(data);
    if (output->streamed)
        return FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED;
    const off_t position = ftello(output->file);
    if (position < 0)
        return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(position);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

class FlacWriter final : public AudioFileWriter {
  public:
    FlacWriter(int bitDepthIndex, int level) : m_index(bitDepthIndex), m_level(level) {}
    ~FlacWriter() override
    {
        if (m_encoder)
            FLAC__stream_encoder_delete(m_encoder);
    }

    // Every sample in its own 32-bit word, 8-bit samples signed, 24-bit sign-extended.
    int renderFormat() const override { return m_index | kFormatContainer32; }

    bool begin(std::FILE* file, int32_t sampleRate) override
    {
        m_output = {file, streamed(), 0};
        m_encoder = FLAC__stream_encoder_new();
        if (!m_encoder)
            return fail("Can't create the FLAC encoder");
        FLAC__stream_encoder_set_channels(m_encoder, 2);
        FLAC__stream_encoder_set_bits_per_sample(m_encoder, kFlacBits[m_index]);
        FLAC__stream_encoder_set_compression_level(m_encoder, static_cast<uint32_t>(m_level));
        FLAC__stream_encoder_set_sample_rate(m_encoder, static_cast<uint32_t>(sampleRate));
        const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
            m_encoder, writeCallback, seekCallback, tellCallback, nullptr, &m_output);
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
            std::string why = "The FLAC encoder refused its settings (";
            why += FLAC__StreamEncoderInitStatusString[status];
            if (status == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR)
                why +=
                    std::string(", ") + FLAC__stream_encoder_get_resolved_state_string(m_encoder);
            return fail(why + ")");
        }
        m_initialised = true;
        return true;
    }

    bool writeBlock(const void* samples, int frames) override
    {
        if (!m_initialised)
            return fail("The FLAC encoder is not initialised");
        if (!FLAC__stream_encoder_process_interleaved(
                m_encoder, static_cast<const FLAC__int32*>(samples), static_cast<uint32_t>(frames)))
            return encoderFailure();
        return true;
    }

    bool end() override
    {
        if (!m_initialised)
            return fail("The FLAC encoder is not initialised");
        m_initialised = false;
        if (!FLAC__stream_encoder_finish(m_encoder))
            return encoderFailure();
        return true;
    }

    // A failed write says what the system said (a full disk is "No space left on device"); any
    // other failure is the encoder's own state.
    bool encoderFailure()
    {
        if (m_output.writeError != 0)
            return failWrite(m_output.writeError);
        return fail(std::string("FLAC encoding failed: ") +
                    FLAC__stream_encoder_get_resolved_state_string(m_encoder));
    }

  private:
    int m_index;
    int m_level;
    FLAC__StreamEncoder* m_encoder = nullptr;
    FlacOutput m_output;
    bool m_initialised = false;
};

} // namespace

std::unique_ptr<AudioFileWriter> makeFlacWriter(int bitDepthIndex, int compressionLevel)
{
    // Null for out-of-range arguments, including index 4, the float depth; callers must check the
    // result.
    if (bitDepthIndex < 0 || bitDepthIndex > 3 || compressionLevel < 0 || compressionLevel > 8)
        return nullptr;
    return std::make_unique<FlacWriter>(bitDepthIndex, compressionLevel);
}

} // namespace quorvel
