#include "engine/conversions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

struct RoundCase {
    double x;
    int32_t nearest, floor, halfAway;
};

// Ties are where the three roundings part: nearest goes to even, half-away leaves zero.
TEST(Conversions, EachHelperRoundsItsOwnWay)
{
    const RoundCase cases[] = {
        {2.5, 2, 2, 3},
        {3.5, 4, 3, 4},
        {-2.5, -2, -3, -3},
        {-0.4, 0, -1, 0},
        {0.6, 1, 0, 1},
        {-1.6, -2, -2, -2},
        {1e6 + 0.5, 1000000, 1000000, 1000001},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(roundToInt(static_cast<float>(c.x)), c.nearest) << c.x;
        EXPECT_EQ(roundToInt64(c.x), c.nearest) << c.x;
        EXPECT_EQ(floorToInt(c.x), c.floor) << c.x;
        EXPECT_EQ(roundHalfAwayToInt(c.x), c.halfAway) << c.x;
    }
}

// A modulator or phase step that overflows must give a defined value, not undefined behaviour
// (UBSan runs these tests), and the same value the vector path's conversion gives.
TEST(Conversions, OutOfRangeValuesAreDefined)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(roundToInt(3e9f), INT32_MIN);
    EXPECT_EQ(roundToInt(-3e9f), INT32_MIN);
    EXPECT_EQ(roundToInt(nan), INT32_MIN);
    EXPECT_EQ(roundToInt64(1e300), INT64_MIN);
    EXPECT_EQ(floorToInt(1e12), INT32_MAX);
    EXPECT_EQ(floorToInt(-1e12), INT32_MIN);
    EXPECT_EQ(floorToInt(std::nan("")), INT32_MIN);
    EXPECT_EQ(roundHalfAwayToInt(1e12), INT32_MAX);
}

float viaMemory(float x)
{
    volatile float v = x; // keeps the product from being folded at compile time
    return v;
}

// Reverb tails decay into denormals; inside the guard they become zero, and the thread's state is
// restored when the guard ends.
TEST(Conversions, DenormalFlushIsScoped)
{
    const float tiny = viaMemory(FLT_MIN);
    const float before = viaMemory(tiny) * viaMemory(0.25f);
    EXPECT_GT(before, 0.0f);
    {
        ScopedDenormalFlush flush;
        EXPECT_EQ(viaMemory(tiny) * viaMemory(0.25f), 0.0f);
        EXPECT_EQ(roundToInt(2.5f), 2) << "the rounding mode stays at nearest";
    }
    EXPECT_EQ(viaMemory(tiny) * viaMemory(0.25f), before);
}

} // namespace
} // namespace quorvel
