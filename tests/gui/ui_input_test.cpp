/*
 * Checks the input state that UiInput carries from frame to frame: a queue of 32 typed characters
 * read in arrival order, flags that beginFrame resets, and a pixel position mapped to logical
 * units through a view.
 */
#include "gui/ui_input.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(UiInputTest, TypedTextKeepsArrivalOrderAndDropsBeyondThirtyTwo)
{
    UiInput in;
    for (char32_t c = 'a'; c < 'a' + 32; ++c)
        EXPECT_TRUE(in.pushTyped(c));
    EXPECT_FALSE(in.pushTyped('!'));
    EXPECT_EQ(in.typedCount, 32);
    EXPECT_EQ(in.popTyped(), U'a');
    EXPECT_EQ(in.popTyped(), U'b');
    // The two pops made room again; the new character must still come out last.
    EXPECT_TRUE(in.pushTyped('!'));
    char32_t last = 0;
    while (in.typedCount > 0)
        last = in.popTyped();
    EXPECT_EQ(last, U'!');
    EXPECT_EQ(in.popTyped(), 0u);
}

TEST(UiInputTest, BeginFrameClearsOnlyTheOneFrameFlags)
{
    UiInput in;
    in.setKey(UiKey::A);
    in.leftPressed = in.rightReleased = true;
    in.wheelY = 2;
    in.requestedCursor = CursorKind::Text;
    in.leftHeld = true;
    in.pushTyped('x');
    in.beginFrame();
    EXPECT_FALSE(in.key(UiKey::A));
    EXPECT_FALSE(in.leftPressed || in.rightReleased);
    EXPECT_EQ(in.wheelY, 0);
    EXPECT_EQ(in.requestedCursor, CursorKind::Arrow);
    EXPECT_TRUE(in.leftHeld);
    EXPECT_EQ(in.typedCount, 1) << "typed text waits until a field takes it";
}

TEST(UiInputTest, MouseMapsThroughAViewLikeTheWindowDoes)
{
    UiInput in;
    in.windowSize = {2000, 1000};
    in.mousePixel = {1000, 250};
    // A view of 1300 x 700 logical units stretched over the window.
    const sf::View main(sf::FloatRect(0, 0, 1300, 700));
    // 1000 of 2000 pixels is half of 1300, so 650; 250 of 1000 is a quarter of 700, so 175.
    EXPECT_NEAR(in.mouseIn(main).x, 650, 1e-3);
    EXPECT_NEAR(in.mouseIn(main).y, 175, 1e-3);
    // The right view shows x from 1280 - W to 1280.
    sf::View right(sf::Vector2f(1280 - 650, 350), sf::Vector2f(1300, 700));
    // The view is centred on x = 630, where the middle of the window lands.
    EXPECT_NEAR(in.mouseIn(right).x, 630, 1e-3);
    in.mousePixel = {-1, 0};
    // Pixel -1 is -0.65 logical units; rounding toward zero would give 0, inside the view.
    in.setMouseFromView(main);
    EXPECT_EQ(in.mouseX, -1) << "the lower integer, also left of the window";
}

} // namespace
} // namespace quorvel
