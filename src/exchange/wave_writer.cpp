// WAVE writer: a 44-byte RIFF header whose two size fields are filled in once rendering has ended,
// then the raw little-endian samples. Into a pipe or a device the sizes cannot be filled in: they
// are written as 0xFFFFFFFF from the start, which readers of streamed WAVE take for "up to the
// end of the stream".
#include "engine/render.h"
#include "exchange/audio_writers.h"

#include <cerrno>
#include <cstring>

namespace quorvel {
namespace {

// Bytes per sample and format tag of the bit depth indices 0..4.
constexpr int kWaveBytes[5] = {1, 2, 3, 4, 4};
// 1 is integer PCM and 3 is IEEE float; the tag is what tells index 3 from index 4, both of 4
// bytes.
constexpr int kWaveTag[5] = {1, 1, 1, 1, 3};

// Stores the low byte first whatever the host's byte order: 44100 (0xAC44) in 4 bytes becomes 44
// AC 00 00.
void putLe(uint8_t* out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

class WaveWriter final : public AudioFileWriter {
  public:
    explicit WaveWriter(int bitDepthIndex) : m_index(bitDepthIndex) {}

    int renderFormat() const override { return m_index; }

    bool begin(std::FILE* file, int32_t sampleRate) override
    {
        m_file = file;
        m_dataBytes = 0;
        const uint32_t bytes = kWaveBytes[m_index];
        uint8_t header[44];
        std::memcpy(header, "RIFF    WAVEfmt ", 16);
        putLe(header + 16, 16, 4);
        putLe(header + 20, kWaveTag[m_index], 2);
        putLe(header + 22, 2, 2);
        putLe(header + 24, static_cast<uint32_t>(sampleRate), 4);
        putLe(header + 28, bytes * 2 * static_cast<uint32_t>(sampleRate), 4);
        putLe(header + 32, bytes * 2, 2);
        putLe(header + 34, bytes * 8, 2);
        std::memcpy(header + 36, "data    ", 8);
        if (streamed()) {
            putLe(header + 4, 0xFFFFFFFFu, 4);
            putLe(header + 40, 0xFFFFFFFFu, 4);
        }
        errno = 0;
        if (std::fwrite(header, 1, sizeof header, file) != sizeof header)
            return failWrite(errno);
        return true;
    }

    bool writeBlock(const void* samples, int frames) override
    {
        const size_t bytes = static_cast<size_t>(frames) * 2 * kWaveBytes[m_index];
        // The RIFF size field holds 36 + N in 32 bits.
        if (m_dataBytes + bytes > 0xFFFFFFFFull - 36)
            return fail("The WAVE file would exceed 4 GB");
        errno = 0;
        if (std::fwrite(samples, 1, bytes, m_file) != bytes)
            return failWrite(errno);
        m_dataBytes += bytes;
        return true;
    }

    bool end() override
    {
        if (streamed())
            return true;
        uint8_t size[4];
        putLe(size, static_cast<uint32_t>(m_dataBytes), 4);
        bool ok = std::fseek(m_file, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, m_file) == 4;
        putLe(size, static_cast<uint32_t>(m_dataBytes + 36), 4);
        ok = ok && std::fseek(m_file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, m_file) == 4;
        return ok || fail("Can't write the WAVE sizes");
    }

  private:
    int m_index;
    std::FILE* m_file = nullptr;
    uint64_t m_dataBytes = 0;
};

} // namespace

std::unique_ptr<AudioFileWriter> makeWaveWriter(int bitDepthIndex)
{
    if (bitDepthIndex < 0 || bitDepthIndex > 4)
        return nullptr;
    return std::make_unique<WaveWriter>(bitDepthIndex);
}

} // namespace quorvel
