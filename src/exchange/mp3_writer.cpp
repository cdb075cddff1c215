// MP3 writer: LAME with a constant bitrate or VBR quality. LAME leaves its first frame as a
// placeholder; once the stream has ended the LAME/Xing information frame (frame count, seek table)
// is written over it, so players see the true length of a VBR file. A pipe or a device cannot be
// gone back into: there the stream has no information frame (it plays all the same; a player
// estimates a VBR file's length).
#include "engine/render.h"
#include "exchange/audio_writers.h"

#include <lame/lame.h>

#include <cerrno>
#include <vector>

namespace quorvel {
namespace {

// LAME's worst case for one call is 1.25 x samples per channel + 7200 bytes.
constexpr size_t kMp3OutputBytes = 8192 * 5 / 4 + 7200;

class Mp3Writer final : public AudioFileWriter {
  public:
    explicit Mp3Writer(int setting) : m_setting(setting), m_output(kMp3OutputBytes) {}
    ~Mp3Writer() override
    {
        if (m_lame)
            lame_close(m_lame);
    }

    int renderFormat() const override { return kFormat16; }

    bool begin(std::FILE* file, int32_t sampleRate) override
    {
        m_file = file;
        m_lame = lame_init();
        if (!m_lame)
            return fail("Can't create the MP3 encoder");
        lame_set_in_samplerate(m_lame, sampleRate);
        lame_set_num_channels(m_lame, 2);
        lame_set_write_id3tag_automatic(m_lame, 0);
        if (m_setting >= 100) {
            lame_set_VBR(m_lame, vbr_off);
            lame_set_brate(m_lame, kMp3Bitrates[m_setting - 100]);
        } else {
            lame_set_VBR(m_lame, vbr_rh);
            lame_set_VBR_q(m_lame, m_setting);
        }
        lame_set_bWriteVbrTag(m_lame, streamed() ? 0 : 1);
        if (lame_init_params(m_lame) < 0)
            return fail("The MP3 encoder refused its settings (sample rate " +
                        std::to_string(sampleRate) + " Hz)");
        const size_t tag = lame_get_id3v2_tag(m_lame, m_output.data(), m_output.size());
        if (tag > m_output.size())
            return fail("The MP3 tag does not fit its buffer");
        if (!put(tag))
            return failWrite(errno);
        m_audioStart = streamed() ? 0 : ftello(file);
        if (m_audioStart < 0)
            return fail("Can't find the position of the MP3 frames");
        m_ready = true;
        return true;
    }

    bool writeBlock(const void* samples, int frames) override
    {
        if (!m_ready)
            return fail("The MP3 encoder is not initialised");
        // LAME takes a non-const pointer but only reads the samples.
        short* pcm = const_cast<short*>(static_cast<const short*>(samples));
        const int n = lame_encode_buffer_interleaved(m_lame, pcm, frames, m_output.data(),
                                                     static_cast<int>(m_output.size()));
        if (n < 0)
            return fail("MP3 encoding failed (LAME error " + std::to_string(n) + ")");
        return put(static_cast<size_t>(n)) || failWrite(errno);
    }

    bool end() override
    {
        if (!m_ready)
            return fail("The MP3 encoder is not initialised");
        m_ready = false;
        const int n = lame_encode_flush(m_lame, m_output.data(), static_cast<int>(m_output.size()));
        if (n < 0)
            return fail("MP3 encoding failed (LAME error " + std::to_string(n) + ")");
        if (!put(static_cast<size_t>(n)))
            return failWrite(errno);
        const size_t id3v1 = lame_get_id3v1_tag(m_lame, m_output.data(), m_output.size());
        if (id3v1 > m_output.size())
            return fail("The MP3 tag does not fit its buffer");
        if (!put(id3v1))
            return failWrite(errno);
        if (streamed())
            return true;
        const size_t info = lame_get_lametag_frame(m_lame, m_output.data(), m_output.size());
        if (info > m_output.size())
            return fail("The MP3 information frame does not fit its buffer");
        if (info > 0 && (fseeko(m_file, m_audioStart, SEEK_SET) != 0 || !put(info)))
            return fail("Can't write the MP3 information frame");
        return true;
    }

  private:
    // errno holds the reason when it fails.
    bool put(size_t bytes)
    {
        errno = 0;
        return bytes == 0 || std::fwrite(m_output.data(), 1, bytes, m_file) == bytes;
    }

    int m_setting;
    std::vector<unsigned char> m_output;
    std::FILE* m_file = nullptr;
    lame_global_flags* m_lame = nullptr;
    off_t m_audioStart = 0;
    bool m_ready = false;
};

} // namespace

std::unique_ptr<AudioFileWriter> makeMp3Writer(int setting)
{
    if (!((setting >= 0 && setting <= 9) || (setting >= 100 && setting <= 115)))
        return nullptr;
    return std::make_unique<Mp3Writer>(setting);
}

} // namespace quorvel
