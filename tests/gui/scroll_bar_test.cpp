/*
 * Checks how a scroll bar turns lengths into a thumb and mouse positions into a value. setThumb()
 * fixes the thumb's length, the rest of the track is its travel, and value and thumb position
 * follow each other along it. A press starts a drag that later update() calls continue until one
 * finds the button up.
 */
#include "gui_test_support.h"

#include "gui/scroll_bar.h"

namespace quorvel {
namespace {

using test::inputAt;
using test::nextFrame;
using test::testColour;

class ScrollBarTest : public test::ToolkitTest {};

TEST_F(ScrollBarTest, ThumbSizeAndPosition)
{
    ScrollBar bar(0, 100, 10, 20, 200, true, false);
    EXPECT_EQ(bar.track().getSize(), sf::Vector2f(9, 200));
    // 10 of 40 units are visible, so the thumb takes a quarter of the 200-unit track: 50, leaving
    // 150 of travel.
    bar.setThumb(40, 10);
    EXPECT_FLOAT_EQ(bar.thumbLength(), 50);
    bar.setValue(100);
    EXPECT_FLOAT_EQ(bar.thumbStart(), 20 + 150);
    bar.setValue(250);
    EXPECT_FLOAT_EQ(bar.value(), 100) << "clamped to the maximum";
    bar.setThumb(10, 10);
    EXPECT_FLOAT_EQ(bar.thumbLength(), 0) << "nothing to drag when everything is visible";

    ScrollBar wide(0, 50, 0, 0, 300, false, true);
    EXPECT_EQ(wide.track().getSize(), sf::Vector2f(300, 16));
}

TEST_F(ScrollBarTest, DragOnTrackCentresThumbAndSnapsToTenths)
{
    ScrollBar bar(0, 100, 10, 20, 200, true, false);
    bar.setThumb(40, 10); // thumb 50 long, travel 150
    UiInput in = inputAt(12, 145);
    in.leftPressed = true;
    in.leftHeld = true;
    EXPECT_TRUE(bar.update(in));
    // Press off the thumb: the thumb centres on the mouse: (145 - 25 - 20) / 150 * 100 = 66.67.
    EXPECT_NEAR(bar.value(), 66.7f, 1e-4);
    EXPECT_EQ(bar.thumb().getFillColor(), testColour(Colour::scrollbarcursorclicked));

    nextFrame(in, 300, 500); // dragging continues off the bar
    in.leftHeld = true;
    EXPECT_TRUE(bar.update(in));
    EXPECT_FLOAT_EQ(bar.value(), 100);

    // Still measured from the thumb's centre: (100 - 25 - 20) / 150 * 100 is about 36.7, a change
    // from 100, so update() returns true.
    nextFrame(in, 12, 100);
    in.leftHeld = false; // button found up: the last move counts, then the drag ends
    EXPECT_TRUE(bar.update(in));
    EXPECT_FALSE(bar.dragging);
    nextFrame(in, 12, 30);
    EXPECT_FALSE(bar.update(in));
    EXPECT_EQ(bar.track().getFillColor(), testColour(Colour::scrollbarbghover));
}

TEST_F(ScrollBarTest, GrabOnThumbKeepsItsOffset)
{
    ScrollBar bar(0, 100, 10, 20, 200, true, false);
    bar.setThumb(40, 10);
    UiInput in = inputAt(12, 30); // 10 units into the thumb at 20..70
    in.leftPressed = true;
    in.leftHeld = true;
    bar.update(in);
    EXPECT_FLOAT_EQ(bar.value(), 0) << "grabbing the thumb does not jump it";
    // The grab offset of 10 is kept: (105 - 10 - 20) / 150 * 100 = 50.
    nextFrame(in, 12, 105);
    in.leftHeld = true;
    bar.update(in);
    EXPECT_NEAR(bar.value(), 50, 1e-4);
}

} // namespace
} // namespace quorvel
