// The user-interface thread's processor time per frame, by the screen that was shown. Only the
// frame's own work counts (input, drawing, the hand-over to the driver), not the sleep that paces
// it, so the figure says how much of a frame's budget each screen uses on this machine.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>

namespace quorvel {

class FrameCpuMeter {
  public:
    static constexpr int kSlots = 32; // screen tabs are top-bar button numbers, all below this

    void frameBegins();
    // The frame that began last ends while `tab` was the screen shown.
    void frameEnds(int tab);

    int64_t frames(int tab) const;
    // Mean processor time of a frame on `tab` in microseconds, 0 without frames.
    double meanMicroseconds(int tab) const;
    // One line per screen that had frames: "frame cpu <screen> frames <n> mean_us <t> max_us <t>".
    void write(std::ostream& out) const;

  private:
    struct Slot {
        int64_t frames = 0;
        int64_t totalNs = 0;
        int64_t maxNs = 0;
    };
    std::array<Slot, kSlots> m_slots{};
    int64_t m_beganNs = 0;
};

} // namespace quorvel
