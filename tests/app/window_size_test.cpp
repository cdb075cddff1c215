#include "app/window_size.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(WindowSize, ScalesByDpiAndKeepsTheMinimum)
{
    struct Case {
        int w, h, dpi, lw, lh;
    };
    const Case cases[] = {
        {1366, 768, 96, 1366, 768},
        {1366, 768, 144, 1300, 700}, // 911 x 512 raised to the minimum
        {2880, 1620, 144, 1920, 1080},
        {1000, 600, 96, 1300, 700}, // squeezed, never cut
        {1920, 500, 96, 1920, 700},
        {2733, 1537, 192, 1366, 768}, // 1366.5 and 768.5: to the nearest, ties to even
    };
    for (const Case& c : cases) {
        const LogicalSize s = logicalSize(c.w, c.h, c.dpi);
        EXPECT_EQ(s.width, c.lw) << c.w << "x" << c.h << "@" << c.dpi;
        EXPECT_EQ(s.height, c.lh) << c.w << "x" << c.h << "@" << c.dpi;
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
