#include "editors/instrument/envelope_view.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

InstrumentOperator envelope(int delay, int initial, int attack, int hold, int decay, int sustain,
                            int release, bool loop = false)
{
    InstrumentOperator op;
    op.envDelay = static_cast<uint8_t>(delay);
    op.envInitialLevel = static_cast<uint8_t>(initial);
    op.envAttack = static_cast<uint8_t>(attack);
    op.envHold = static_cast<uint8_t>(hold);
    op.envDecay = static_cast<uint8_t>(decay);
    op.envSustain = static_cast<uint8_t>(sustain);
    op.envRelease = static_cast<int8_t>(release);
    op.envelopeLoop = loop ? 1 : 0;
    return op;
}

// The level of the curve at t (the last point at or before it).
float levelAt(const EnvelopeCurve& c, float t)
{
    float level = 0;
    for (int i = 0; i < c.count && c.points[i].t <= t; ++i)
        level = c.points[i].level;
    return level;
}

TEST(EnvelopeCurve, ShowsEachStageWhereItBelongs)
{
    const EnvelopeCurve plain = envelopeCurve(envelope(0, 0, 99, 0, 38, 50, 38));
    EXPECT_FLOAT_EQ(plain.points[0].level, 0);
    EXPECT_NEAR(levelAt(plain, plain.sustainEnd), 50 / 99.0f, 0.01f);
    EXPECT_NEAR(plain.points[plain.count - 1].level, 0, 0.02f);
    EXPECT_EQ(plain.loopFrom, plain.loopTo);
    for (int i = 1; i < plain.count; ++i)
        EXPECT_GE(plain.points[i].t, plain.points[i - 1].t);

    // A delay starts the rise later; a hold keeps the top longer.
    const EnvelopeCurve delayed = envelopeCurve(envelope(70, 0, 99, 0, 38, 50, 38));
    EXPECT_FLOAT_EQ(levelAt(delayed, 0.05f), 0);
    const EnvelopeCurve held = envelopeCurve(envelope(0, 0, 99, 80, 38, 50, 38));
    EXPECT_GT(held.sustainEnd, plain.sustainEnd);
    EXPECT_FLOAT_EQ(levelAt(held, 0.1f), 1);

    // A negative release rises to full level after the key is let go.
    const EnvelopeCurve rising = envelopeCurve(envelope(0, 0, 99, 0, 38, 20, -60));
    EXPECT_NEAR(rising.points[rising.count - 1].level, 1, 0.02f);

    // A loop jumps back from the decay's end to the attack.
    const EnvelopeCurve looped = envelopeCurve(envelope(20, 30, 50, 0, 60, 0, 38, true));
    EXPECT_GT(looped.loopFrom, looped.loopTo);
    EXPECT_NEAR(levelAt(looped, looped.loopTo), 30 / 99.0f, 0.01f);
}

TEST(EnvelopeView, FollowsTheSlidersOnlyWhenTheyChange)
{
    EnvelopeView view;
    InstrumentOperator op = envelope(0, 0, 99, 0, 38, 50, 38);
    view.refresh(op);
    const float end = view.curve().sustainEnd;
    op.envHold = 60;
    view.refresh(op);
    EXPECT_GT(view.curve().sustainEnd, end);
}

} // namespace
} // namespace quorvel
