// The three audio file writers behind one small interface: the export loop renders blocks and
// hands them over; each writer owns its header, its encoder and its trailer. No library type
// appears here, so the writers can also be driven directly with known samples (the tests do).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace quorvel {

class AudioFileWriter {
  public:
    virtual ~AudioFileWriter() = default;
    // The renderConverted format code of the samples writeBlock takes.
    virtual int renderFormat() const = 0;
    // Header and encoder set-up on an open, empty file. False: nothing may be written.
    virtual bool begin(std::FILE* file, int32_t sampleRate) = 0;
    // One block of interleaved stereo samples in renderFormat(); frames is at most 8192.
    virtual bool writeBlock(const void* samples, int frames) = 0;
    // Encoder flush and trailer (size fields, stream information, LAME tag). False on failure.
    virtual bool end() = 0;
    // Why the last call failed, for the export's message.
    const std::string& failure() const { return m_failure; }
    // The file is a pipe or a device that cannot seek (set before begin): what a writer would go
    // back to fill in once the length is known is written so that it stays valid unfilled.
    void setStreamed(bool streamed) { m_streamed = streamed; }
    bool streamed() const { return m_streamed; }

  protected:
    bool fail(std::string why)
    {
        m_failure = std::move(why);
        return false;
    }
    // A write into the file failed with `error` (errno, 0 when unknown): the system's reason, such
    // as "No space left on device".
    bool failWrite(int error)
    {
        return fail(error ? std::string(std::strerror(error)) : std::string("Can't write data"));
    }

  private:
    std::string m_failure;
    bool m_streamed = false;
};

// bitDepthIndex 0..4: 8, 16, 24, 32-bit integer, 32-bit float.
std::unique_ptr<AudioFileWriter> makeWaveWriter(int bitDepthIndex);
// bitDepthIndex 0..3: 8, 16, 24, 32 bits (FLAC has no float samples); level 0..8.
std::unique_ptr<AudioFileWriter> makeFlacWriter(int bitDepthIndex, int compressionLevel);
// setting >= 100: constant bitrate kMp3Bitrates[setting - 100]; else VBR quality 0..9.
std::unique_ptr<AudioFileWriter> makeMp3Writer(int setting);

inline constexpr int kMp3Bitrates[16] = {8,  16,  24,  32,  40,  48,  64,  80,
                                         96, 112, 128, 160, 192, 224, 256, 320};

} // namespace quorvel
