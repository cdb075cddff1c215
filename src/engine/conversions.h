// Float-to-integer conversions with the rounding each caller states, and the denormal guard of the
// rendering threads. Nothing here reads or changes a thread's rounding mode: every helper rounds
// the way its name says, whatever thread calls it.
#pragma once

#include <cmath>
#include <cstdint>

namespace quorvel {

// Round to nearest, ties to even: the conversion the engine uses everywhere (render, note-on,
// instrument load), so a preview on the user-interface thread computes what the audio thread does.
inline int32_t roundToInt(float x) noexcept
{
    return static_cast<int32_t>(std::nearbyint(x));
}
inline int64_t roundToInt64(double x) noexcept
{
    return static_cast<int64_t>(std::nearbyint(x));
}

// Round toward negative infinity: what the interface computations (imports, exports, meters, editor
// geometry) use where their formulas take the lower integer.
inline int32_t floorToInt(double x) noexcept
{
    return static_cast<int32_t>(std::floor(x));
}

// Round half away from zero (the pattern stretch of the halve and double commands).
inline int32_t roundHalfAwayToInt(double x) noexcept
{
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
