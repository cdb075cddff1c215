// Float-to-integer conversions with the rounding each caller states, and the denormal guard of the
// rendering threads. Nothing here changes a thread's rounding mode: the engine never alters it, so
// every thread rounds to nearest and each helper rounds the way its name says.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

// Round to nearest, ties to even: the conversion the engine uses everywhere (render, note-on,
// instrument load), so a preview on the user-interface thread computes what the audio thread does.
// On x86 this is one cvtss2si, the same instruction the vector path uses lane by lane; a value
// outside the int32 range (or NaN) gives INT32_MIN there instead of undefined behaviour.
inline int32_t roundToInt(float x) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    if (!(x > -2147483648.0f && x < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(x));
#endif
}
inline int64_t roundToInt64(double x) noexcept
{
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(x));
#else
    if (!(x > -9.2233720368547758e18 && x < 9.2233720368547758e18))
        return INT64_MIN;
    return static_cast<int64_t>(std::nearbyint(x));
#endif
}

// Round toward negative infinity: what the interface computations (imports, exports, meters, editor
// geometry) use where their formulas take the lower integer. Saturates outside the int32 range.
inline int32_t floorToInt(double x) noexcept
{
    if (!(x > -2147483649.0))
        return INT32_MIN;
    if (x >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(std::floor(x));
}

// Round half away from zero (the pattern stretch of the halve and double commands).
inline int32_t roundHalfAwayToInt(double x) noexcept
{
    if (!(x > -2147483648.5))
        return INT32_MIN;
    if (x >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(std::round(x));
}

// Flushes denormal results and treats denormal inputs as zero (FTZ and DAZ) for the lifetime of the
// object, restoring the previous state afterwards. Rendering threads hold one per audio callback or
// per export worker, so decaying reverb tails never fall into the slow denormal paths; the rounding
// bits stay as they are.
class ScopedDenormalFlush {
  public:
    ScopedDenormalFlush() noexcept;
    ~ScopedDenormalFlush();
    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

  private:
    uint32_t m_saved = 0;
};

} // namespace quorvel
