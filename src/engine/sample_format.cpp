// Conversion of rendered samples to sample formats, and rendering straight into one.
#include "engine/conversions.h"
#include "engine/render.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

// Bytes one converted sample takes. The low six bits hold the format code, and an unknown code
// gives 0. The final code + 1 relies on the packed 8, 16 and 24-bit codes being consecutive from
// 0, giving 1, 2 and 3 bytes. convertAll derives its stride by the same rule, so the two must
// change together.
int sampleBytes(int format)
{
    const int code = format & 63;
    if (code > kFormatFloat)
        return 0;
    if ((format & kFormatContainer32) || code >= kFormat32)
        return 4;
    return code + 1;
}

namespace {

// Clamps with NaN going to the low bound, before the rounding conversion.
inline float clampSample(float x, float lo, float hi) noexcept
{
    return x >= lo ? (x <= hi ? x : hi) : lo;
}

// Writes the low byte first whatever the host's byte order, and needs no alignment of out.
inline void store32(uint8_t* out, uint32_t v) noexcept
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

// Input is on the 16-bit scale, where full scale is 32768. Integer formats in a 32-bit container
// keep their own range, sign-extended in the low bytes and not shifted up: -32768 as 8-bit becomes
// -128, stored as 80 FF FF FF.
void convertSample(float x, int format, uint8_t* out) noexcept
{
    const bool container = (format & kFormatContainer32) != 0;
    switch (format & 63) {
    case kFormat8:
        if (container) {
            const int32_t v = roundToInt(clampSample(x / 256, -128.0f, 127.0f));
            store32(out, static_cast<uint32_t>(v));
        } else {
            // Packed 8-bit is unsigned around 128, unlike the signed container form: 0 gives 128,
            // and 32767 gives about 255.996, which the clamp brings down to 255.
            out[0] = static_cast<uint8_t>(roundToInt(clampSample(x / 256 + 128, 0.0f, 255.0f)));
        }
        return;
    case kFormat16: {
        const int32_t v = roundToInt(clampSample(x, -32768.0f, 32767.0f));
        if (container) {
            store32(out, static_cast<uint32_t>(v));
        } else {
            out[0] = static_cast<uint8_t>(v);
            out[1] = static_cast<uint8_t>(v >> 8);
        }
        return;
    }
    case kFormat24: {
        const int32_t v = roundToInt(clampSample(x * 256, -8388608.0f, 8388607.0f));
        if (container) {
            store32(out, static_cast<uint32_t>(v));
        } else {
            out[0] = static_cast<uint8_t>(v);
            out[1] = static_cast<uint8_t>(v >> 8);
            out[2] = static_cast<uint8_t>(v >> 16);
        }
        return;
    }
    case kFormat32: {
        // Double, because a float cannot hold 2147483647: the upper bound would round up to
        // 2147483648 and overflow the int32_t cast. An input of 32768 reaches that value and is
        // clamped to one less.
        const double wide = static_cast<double>(x) * 65536.0;
        const double clamped =
            wide >= -2147483648.0 ? (wide <= 2147483647.0 ? wide : 2147483647.0) : -2147483648.0;
        store32(out, static_cast<uint32_t>(static_cast<int32_t>(roundToInt64(clamped))));
        return;
    }
    case kFormatFloat: {
        const float v = clampSample(x / 32768, -1.0f, 1.0f);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        store32(out, bits);
        return;
    }
    // An unknown code leaves out untouched.
    default:
        return;
    }
}

namespace {

// With the format fixed at compile time, the switch in convertSample can be resolved once per
// instantiation instead of once per sample.
template <int Format> void convertAll(const float* in, size_t count, uint8_t* out) noexcept
{
    constexpr int bytes =
        (Format & kFormatContainer32) || (Format & 63) >= kFormat32 ? 4 : (Format & 63) + 1;
    for (size_t i = 0; i < count; ++i)
        convertSample(in[i], Format, out + i * bytes);
}

#if defined(__SSE2__)
// 16-bit samples, what the sound device and most files take, eight at a time: the same clamp (the
// maximum returns its second operand, the low bound, for NaN) and the same rounding to nearest,
// even on ties, of the conversion instruction; the clamped values fit, so the pack saturates
// nothing.
template <> void convertAll<kFormat16>(const float* in, size_t count, uint8_t* out) noexcept
{
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i), lo), hi);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i + 4), lo), hi);
        // The pack puts the four values of a before those of b, so samples stay in input order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
    // The up to seven samples left over: with a count of 19, two vector passes take 16 and this
    // loop takes 3.
    for (; i < count; ++i)
        convertSample(in[i], kFormat16, out + 2 * i);
}
#endif

using Converter = void (*)(const float*, size_t, uint8_t*) noexcept;

// Bits other than the code and the container flag are ignored, as in sampleBytes; an unknown code
// gives null, which both callers turn into a return of 0.
Converter converterFor(int format) noexcept
{
    switch (format & (63 | kFormatContainer32)) {
    case kFormat8:
        return convertAll<kFormat8>;
    case kFormat16:
        return convertAll<kFormat16>;
    case kFormat24:
        return convertAll<kFormat24>;
    case kFormat32:
        return convertAll<kFormat32>;
    case kFormatFloat:
        return convertAll<kFormatFloat>;
    case kFormat8 | kFormatContainer32:
        return convertAll<kFormat8 | kFormatContainer32>;
    case kFormat16 | kFormatContainer32:
        return convertAll<kFormat16 | kFormatContainer32>;
    case kFormat24 | kFormatContainer32:
        return convertAll<kFormat24 | kFormatContainer32>;
    // These samples already fill four bytes, so the container flag changes nothing.
    case kFormat32 | kFormatContainer32:
        return convertAll<kFormat32>;
    case kFormatFloat | kFormatContainer32:
        return convertAll<kFormatFloat>;
    default:
        return nullptr;
    }
}

} // namespace

// count is in single floats, and out needs room for count times sampleBytes(format) bytes. Returns
// 0 with nothing written for an unknown format.
int convertSamples(const float* in, size_t count, int format, uint8_t* out) noexcept
{
    const Converter convert = converterFor(format);
    if (!convert)
        return 0;
    convert(in, count, out);
    return 1;
}

int renderConverted(FmEngine& engine, void* buffer, size_t count, int format)
{
    const Converter convert = converterFor(format);
    // Checked before any rendering, so a refused request neither advances the engine nor touches
    // the buffer.
    if (!convert || engine.renderScratch.size() < kRenderScratchFloats)
        return 0;
    const int bytes = sampleBytes(format);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    float* scratch = engine.renderScratch.data();
    // Chunks are whole blocks, so a long request renders exactly what one render call would.
    while (count > 0) {
        const size_t n = std::min(count, kRenderScratchFloats);
        // Each chunk reuses the scratch from its start, so it has to be converted before the next
        // render overwrites it.
        render(engine, scratch, n);
        convert(scratch, n, out);
        out += n * static_cast<size_t>(bytes);
        count -= n;
    }
    return 1;
}

} // namespace quorvel
