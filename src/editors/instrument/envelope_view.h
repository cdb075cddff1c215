// The drawn envelope of an operator: delay, attack from the initial level, hold, decay to the
// sustain level, the held note, release (falling, or rising for a negative release), and the loop
// back to the attack. The curve is a plain polyline in a unit box, so its shape is tested without a
// window; the view scales it into its place in the panel.
#pragma once

#include "engine/instrument.h"

#include <array>

namespace quorvel {

class DrawBatch;

struct EnvelopePoint {
    float t;     // 0..1 across the box
    float level; // 0..1 from the bottom
};

struct EnvelopeCurve {
    static constexpr int kMaxPoints = 64;
    std::array<EnvelopePoint, kMaxPoints> points{};
    int count = 0;
    // The stretch a loop jumps back over (t of the decay's end and of the attack's start); equal
    // when the envelope does not loop.
    float loopFrom = 0;
    float loopTo = 0;
    float sustainEnd = 0; // where the key is let go
};

EnvelopeCurve envelopeCurve(const InstrumentOperator& op);

class EnvelopeView {
  public:
    void place(float x, float y, float width, float height);
    // Rebuilds the curve when the operator's envelope bytes differ from the shown ones.
    void refresh(const InstrumentOperator& op);
    void draw(DrawBatch& batch) const;

    const EnvelopeCurve& curve() const { return m_curve; }

  private:
    float m_x = 0, m_y = 0, m_width = 150, m_height = 24;
    std::array<int, 8> m_shown{-1, -1, -1, -1, -1, -1, -1, -1};
    EnvelopeCurve m_curve;
};

} // namespace quorvel
