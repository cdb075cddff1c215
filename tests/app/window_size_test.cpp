#include "app/window_size.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(WindowSize, ScalesByDpiAndGrowsSmallWindowsEvenlyToTheMinimum)
{
    struct Case {
        int w, h, dpi, lw, lh;
    };
    const Case cases[] = {
        {1366, 768, 96, 1366, 768},
        {2880, 1620, 144, 1920, 1080},
        {2733, 1537, 192, 1366, 768}, // 1366.5 and 768.5: to the nearest, ties to even
        // Below the minimum both sides grow by the factor the tighter side needs.
        {1024, 700, 96, 1300, 889},
        {800, 600, 96, 1300, 975},
        {1366, 768, 144, 1300, 731}, // 910.7 x 512 at 144 dpi
        {1920, 500, 96, 2688, 700},
    };
    for (const Case& c : cases) {
        const LogicalSize s = logicalSize(c.w, c.h, c.dpi);
        EXPECT_EQ(s.width, c.lw) << c.w << "x" << c.h << "@" << c.dpi;
        EXPECT_EQ(s.height, c.lh) << c.w << "x" << c.h << "@" << c.dpi;
        // Both axes map at one scale: the logical and the pixel sizes have the same shape.
        EXPECT_NEAR(double(s.width) / s.height, double(c.w) / c.h, 2.0 / s.height);
        EXPECT_GE(s.width, kMinLogicalWidth);
        EXPECT_GE(s.height, kMinLogicalHeight);
    }
}

TEST(WindowSize, RightViewKeepsX1280AtTheRightEdge)
{
    for (int w : {1300, 1366, 1920, 2560}) {
        const ViewRect right = rightViewRect({w, 768});
        EXPECT_FLOAT_EQ(right.left + right.width, 1280) << w;
        EXPECT_FLOAT_EQ(right.width, float(w));
        const ViewRect main = mainViewRect({w, 768});
        EXPECT_FLOAT_EQ(main.left, 0);
        EXPECT_FLOAT_EQ(main.width, float(w));
    }
}

TEST(WindowSize, FillsDesktopOnlyBeyondBothMargins)
{
    EXPECT_TRUE(fillsDesktop(1900, 1020, 1920, 1080));
    EXPECT_FALSE(fillsDesktop(1880, 1020, 1920, 1080)); // width exactly desktop - 40
    EXPECT_FALSE(fillsDesktop(1900, 1000, 1920, 1080)); // height exactly desktop - 80
}

} // namespace
} // namespace quorvel
