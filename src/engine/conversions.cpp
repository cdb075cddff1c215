#include "engine/conversions.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#elif defined(__aarch64__)
#include <cstdint>
#endif

namespace quorvel {

#if defined(__SSE2__)
// MXCSR bit 15 flushes denormal results to zero, bit 6 reads denormal inputs as zero.
static constexpr uint32_t kFlushBits = 0x8040;

ScopedDenormalFlush::ScopedDenormalFlush() noexcept : m_saved(_mm_getcsr())
{
    _mm_setcsr(m_saved | kFlushBits);
}

ScopedDenormalFlush::~ScopedDenormalFlush()
{
    _mm_setcsr(m_saved);
}
#elif defined(__aarch64__)
// FPCR bit 24 (FZ) flushes denormals on both inputs and results.
static constexpr uint64_t kFlushBits = uint64_t(1) << 24;

ScopedDenormalFlush::ScopedDenormalFlush() noexcept
{
    uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    m_saved = static_cast<uint32_t>(fpcr);
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr | kFlushBits));
}

ScopedDenormalFlush::~ScopedDenormalFlush()
{
    const uint64_t fpcr = m_saved;
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
}
#else
ScopedDenormalFlush::ScopedDenormalFlush() noexcept = default;
ScopedDenormalFlush::~ScopedDenormalFlush() = default;
#endif

} // namespace quorvel
