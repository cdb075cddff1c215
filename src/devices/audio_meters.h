// Level peaks shared between the audio callback, which raises them, and the meters on the
// user-interface thread, which read them and let them fall.
#pragma once

#include "engine/pattern.h"

#include <atomic>
#include <cstdint>

namespace quorvel {

// A peak in 16-bit sample units, 0..32768.
class PeakLevel {
  public:
    // Audio thread: the peak becomes at least v.
    void raise(int32_t v) noexcept
    {
        int32_t current = m_value.load(std::memory_order_relaxed);
        while (v > current &&
               !m_value.compare_exchange_weak(current, v, std::memory_order_relaxed)) {
        }
    }
    int32_t read() const noexcept { return m_value.load(std::memory_order_relaxed); }
    // Interface thread: replaces the value it read by a lower one, unless the callback raised it
    // in the meantime (then the new peak stays).
    void lower(int32_t seen, int32_t to) noexcept
    {
        m_value.compare_exchange_strong(seen, to, std::memory_order_relaxed);
    }

  private:
    std::atomic<int32_t> m_value{0};
};

struct AudioMeters {
    PeakLevel masterLeft;
    PeakLevel masterRight;
    PeakLevel channels[kChannelCount];
};

} // namespace quorvel
