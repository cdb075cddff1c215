#include "editors/instrument/envelope_view.h"

#include "gui/draw_batch.h"
#include "gui/theme.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// Shares of the box each stage may take at its slowest; a stage at its fastest takes none. The
// times are not to scale (a release can last seconds, an attack milliseconds): the curve shows
// the shape and which stage is long, at a glance.
constexpr float kDelayShare = 0.12f;
constexpr float kAttackShare = 0.16f;
constexpr float kHoldShare = 0.12f;
constexpr float kDecayShare = 0.2f;
constexpr float kSustainShare = 0.14f;
constexpr float kReleaseShare = 0.22f;
constexpr int kCurveSteps = 8;

struct Builder {
    EnvelopeCurve& curve;
    float t = 0;
    float level = 0;

    void add(float at, float value)
    {
        if (curve.count < EnvelopeCurve::kMaxPoints)
            curve.points[curve.count++] = {std::min(at, 1.0f), std::clamp(value, 0.0f, 1.0f)};
        t = at;
        level = value;
    }
    void flat(float width) { add(t + width, level); }
    // An exponential approach from the current level to `target`, as the engine's rate stages.
    void approach(float width, float target)
    {
        const float start = level;
        const float t0 = t;
        for (int i = 1; i <= kCurveSteps; ++i) {
            const float f = static_cast<float>(i) / kCurveSteps;
            const float shape = (1 - std::exp(-4.0f * f)) / (1 - std::exp(-4.0f));
            add(t0 + width * f, start + (target - start) * shape);
        }
    }
};

// 1 at the slowest setting, 0 at the fastest; rates grow with the setting.
float slowness(int value, int fastest)
{
    return 1.0f - static_cast<float>(value) / fastest;
}

} // namespace

EnvelopeCurve envelopeCurve(const InstrumentOperator& op)
{
    EnvelopeCurve curve;
    Builder b{curve};
    const float initial = op.envInitialLevel / 99.0f;
    const float sustain = op.envSustain / 99.0f;
    b.add(0, 0);
    b.flat(kDelayShare * op.envDelay / 70.0f);
    b.add(b.t, initial);
    curve.loopTo = b.t;
    // The attack aims above full level, so it ends steeply rather than easing in.
    const float attack = kAttackShare * slowness(op.envAttack, 99);
    for (int i = 1; i <= kCurveSteps; ++i) {
        const float f = static_cast<float>(i) / kCurveSteps;
        b.add(curve.loopTo + attack * f, initial + (1 - initial) * (1 - (1 - f) * (1 - f)));
    }
    b.flat(kHoldShare * op.envHold / 80.0f);
    b.approach(kDecayShare * slowness(op.envDecay, 99) + 0.02f, sustain);
    curve.loopFrom = op.envelopeLoop ? b.t : curve.loopTo;
    if (!op.envelopeLoop)
        curve.loopTo = curve.loopFrom;
    if (sustain > 0 || op.envelopeLoop)
        b.flat(kSustainShare);
    curve.sustainEnd = b.t;
    const int release = op.envRelease;
    if (release >= 0)
        b.approach(kReleaseShare * slowness(release, 99) + 0.02f, 0);
    else
        b.approach(kReleaseShare * slowness(-release, 99) + 0.02f, 1);
    // Stretched across the whole box: what counts is which stage is long, not the unused room.
    const float length = b.t;
    if (length > 0) {
        for (int i = 0; i < curve.count; ++i)
            curve.points[i].t /= length;
        curve.loopFrom /= length;
        curve.loopTo /= length;
        curve.sustainEnd /= length;
    }
    return curve;
}

void EnvelopeView::place(float x, float y, float width, float height)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

void EnvelopeView::refresh(const InstrumentOperator& op)
{
    const std::array<int, 8> bytes{op.envDelay, op.envInitialLevel, op.envAttack,  op.envHold,
                                   op.envDecay, op.envSustain,      op.envRelease, op.envelopeLoop};
    if (bytes == m_shown)
        return;
    m_shown = bytes;
    m_curve = envelopeCurve(op);
}

void EnvelopeView::draw(DrawBatch& batch) const
{
    const Theme& t = theme();
    batch.addQuad(m_x, m_y, m_width, m_height, t[Colour::sliderbg]);
    const float bottom = m_y + m_height - 1;
    const float span = m_height - 2;
    auto px = [&](float at) { return m_x + at * m_width; };
    auto py = [&](float level) { return bottom - level * span; };
    // The key release, then the curve, then the loop's jump back.
    batch.addLine(px(m_curve.sustainEnd), m_y, px(m_curve.sustainEnd), bottom,
                  t[Colour::slideroutline]);
    const sf::Color line = t[Colour::operatorvumeter];
    for (int i = 1; i < m_curve.count; ++i) {
        const EnvelopePoint& a = m_curve.points[i - 1];
        const EnvelopePoint& b = m_curve.points[i];
        batch.addLine(px(a.t), py(a.level), px(b.t), py(b.level), line);
    }
    if (m_curve.loopFrom > m_curve.loopTo) {
        const sf::Color loop = t[Colour::waveformoffsetbar];
        const float y = m_y + 2;
        batch.addLine(px(m_curve.loopFrom), bottom, px(m_curve.loopFrom), y, loop);
        batch.addLine(px(m_curve.loopFrom), y, px(m_curve.loopTo), y, loop);
        batch.addLine(px(m_curve.loopTo), y, px(m_curve.loopTo), y + 4, loop);
    }
}

} // namespace quorvel
