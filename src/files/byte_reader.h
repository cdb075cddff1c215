// A bounds-checked reader over a file image held in memory. Every read either takes all the bytes
// it asks for or fails and leaves both its target and the position unchanged, so a loader can
// never read outside the image whatever lengths a damaged file claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace quorvel {

class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes) : m_data(bytes.data()), m_size(bytes.size())
    {
    }

    size_t position() const { return m_position; }
    size_t size() const { return m_size; }
    size_t remaining() const { return m_size - m_position; }
    const uint8_t* data() const { return m_data; }

    bool readU8(uint8_t& out)
    {
        if (remaining() < 1)
            return false;
        out = m_data[m_position++];
        return true;
    }

    // Multi-byte numbers of the program's files are little-endian.
    bool peekU16(uint16_t& out) const
    {
        if (remaining() < 2)
            return false;
        out = static_cast<uint16_t>(m_data[m_position] | (m_data[m_position + 1] << 8));
        return true;
    }

    bool readU16(uint16_t& out)
    {
        if (!peekU16(out))
            return false;
        m_position += 2;
        return true;
    }

    bool readU32(uint32_t& out)
    {
        if (remaining() < 4)
            return false;
        const uint8_t* p = m_data + m_position;
        out = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
              (uint32_t(p[3]) << 24);
        m_position += 4;
        return true;
    }

    bool readBytes(void* out, size_t count)
    {
        if (remaining() < count)
            return false;
        if (count > 0)
            std::memcpy(out, m_data + m_position, count);
        m_position += count;
        return true;
    }

    // Hands out the next count bytes in place (for the block decoder) and moves past them.
    bool take(size_t count, const uint8_t*& out)
    {
        if (remaining() < count)
            return false;
        out = m_data + m_position;
        m_position += count;
        return true;
    }

    bool skip(size_t count)
    {
        if (remaining() < count)
            return false;
        m_position += count;
        return true;
    }

  private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
};

} // namespace quorvel
