#include "files/block.h"

#include <lz4.h>
#include <lz4hc.h>

#include <memory>
#include <new>

namespace quorvel {

namespace {

constexpr int kCompressionLevel = 9; // 256 match attempts per position

// The coder's working state (a few hundred kilobytes) is made once per thread instead of once per
// block: a large song writes hundreds of blocks.
void* compressorState()
{
    thread_local std::unique_ptr<uint64_t[]> state;
    if (!state) {
        const size_t words = (size_t(LZ4_sizeofStateHC()) + 7) / 8;
        state.reset(new (std::nothrow) uint64_t[words]);
    }
    return state.get();
}

void putU16(uint8_t* p, size_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

} // namespace

int writeBlock(const void* data, size_t length, std::vector<uint8_t>& out)
{
    if (length == 0 || length > kMaxBlockLength)
        return 0;
    void* state = compressorState();
    if (!state)
        return 0;
    const size_t start = out.size();
    const int bound = LZ4_compressBound(static_cast<int>(length));
    try {
        out.resize(start + 4 + size_t(bound));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int packed = LZ4_compress_HC_extStateHC(
        state, static_cast<const char*>(data), reinterpret_cast<char*>(out.data() + start + 4),
        static_cast<int>(length), bound, kCompressionLevel);
    if (packed <= 0 || size_t(packed) > kMaxBlockLength) {
        out.resize(start);
        return 0;
    }
    putU16(out.data() + start, length);
    putU16(out.data() + start + 2, size_t(packed));
    out.resize(start + 4 + size_t(packed));
    return 1;
}

bool readBlock(ByteReader& reader, void* destination, size_t capacity, size_t* decoded)
{
    uint16_t raw = 0;
    uint16_t packed = 0;
    if (!reader.readU16(raw) || !reader.readU16(packed) || raw == 0 || packed == 0)
        return false;
    const uint8_t* source = nullptr;
    if (!reader.take(packed, source))
        return false;
    // A raw length beyond the destination would only be cut short by the decoder; such a block
    // does not belong there, so it is refused before anything is written.
    if (raw > capacity)
        return false;
    const int count = LZ4_decompress_safe(reinterpret_cast<const char*>(source),
                                          static_cast<char*>(destination), packed, raw);
    if (count != raw)
        return false;
    if (decoded)
        *decoded = raw;
    return true;
}

uint32_t adler32(const uint8_t* data, size_t size)
{
    constexpr uint32_t kModulus = 65521;
    // 5552 is the longest run whose sums cannot overflow 32 bits before the modulo.
    constexpr size_t kRun = 5552;
    uint32_t s1 = 1;
    uint32_t s2 = 0;
    while (size > 0) {
        const size_t n = size < kRun ? size : kRun;
        for (size_t i = 0; i < n; ++i) {
            s1 += data[i];
            s2 += s1;
        }
        s1 %= kModulus;
        s2 %= kModulus;
        data += n;
        size -= n;
    }
    return (s2 << 16) | s1;
}

} // namespace quorvel
