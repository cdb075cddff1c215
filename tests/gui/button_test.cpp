/*
 * Checks a push button through its public state: geometry after construction, then hover, colours
 * and clicks over simulated frames. A frame is a UiInput passed to update(), which reports hover
 * and recolours the box and label; clicked() is then asked with the same input. The armed flag
 * carries a press over to the release in a later frame, so the order update(), clicked(),
 * nextFrame() matters.
 */
#include "gui_test_support.h"

#include "gui/button.h"
#include "gui/context_menu.h"

#include <cmath>

namespace quorvel {
namespace {

using test::inputAt;
using test::nextFrame;
using test::testColour;

class ButtonTest : public test::ToolkitTest {};

TEST_F(ButtonTest, GeometryFollowsLabelAndPadding)
{
    // A width of -1 fits the button to its label: text width plus twice the padding plus 4, here 8
    // + 4 = 12. The box starts one padding before the given point, at (100 - 4, 50 - 4).
    Button ok(100, 50, -1, 4, "OK");
    const float textWidth = ok.label().getLocalBounds().width;
    ASSERT_GT(textWidth, 5.f);
    EXPECT_EQ(ok.height(), 27);
    EXPECT_EQ(ok.width(), static_cast<int>(std::lround(textWidth + 12)));
    EXPECT_EQ(ok.box(), sf::IntRect(96, 46, ok.width(), 27));
    EXPECT_EQ(ok.label().getPosition(), sf::Vector2f(102, 50));

    Button fixed(10, 10, 80, 8, "A much longer label than eighty units");
    // The given width wins over the longer text.
    EXPECT_EQ(fixed.width(), 80 + 16 + 4);
    EXPECT_EQ(fixed.height(), 35);

    Button icon(0, 0, 20, 2, char32_t(0xE037), 20);
    EXPECT_EQ(icon.label().getPosition(), sf::Vector2f(2, 2)) << "icon labels sit 2 lower";
}

TEST_F(ButtonTest, HoverIncludesBothEdgesAndSetsColours)
{
    Button b(100, 50, -1, 4, "OK");
    const sf::IntRect box = b.box();
    struct Probe {
        int x, y;
        bool inside;
    };
    for (const Probe& p :
         {Probe{box.left, box.top, true}, Probe{box.left + box.width, box.top + box.height, true},
          Probe{box.left - 1, box.top, false}, Probe{box.left, box.top + box.height + 1, false}}) {
        UiInput in = inputAt(p.x, p.y);
        EXPECT_EQ(b.update(in), p.inside) << p.x << "," << p.y;
    }
    UiInput in = inputAt(100, 50);
    b.update(in);
    EXPECT_EQ(b.quad()[0].color, testColour(Colour::buttonbghoverA));
    EXPECT_EQ(b.quad()[3].color, testColour(Colour::buttonbghoverB));
    b.toggled = true;
    b.update(in);
    EXPECT_EQ(b.quad()[0].color, testColour(Colour::buttontoggledbghover));
    EXPECT_EQ(b.label().getFillColor(), testColour(Colour::buttontoggledtext));
    b.armed = true;
    b.update(in);
    EXPECT_EQ(b.quad()[0].color, testColour(Colour::buttonbgclickedA));
    EXPECT_EQ(b.quad()[2].color, testColour(Colour::buttonbgclickedB));
    EXPECT_EQ(b.label().getFillColor(), testColour(Colour::buttontext))
        << "pressed, a toggled button reads like any other";
    in = inputAt(0, 0);
    // The test has not cleared armed, yet with the mouse away the toggled background shows: the
    // pressed colours need hover.
    b.update(in);
    EXPECT_EQ(b.quad()[0].color, testColour(Colour::buttontoggledbg));
}

TEST_F(ButtonTest, ClickNeedsPressAndReleaseOverIt)
{
    Button b(100, 50, -1, 4, "OK");
    UiInput in = inputAt(105, 55);
    in.leftPressed = true;
    b.update(in);
    EXPECT_FALSE(b.clicked(in));
    EXPECT_TRUE(b.armed);
    nextFrame(in, 106, 56);
    in.leftReleased = true;
    b.update(in);
    EXPECT_TRUE(b.clicked(in));
    EXPECT_FALSE(b.armed);

    // Pressed on the button, released elsewhere: no click, and it is disarmed.
    nextFrame(in, 105, 55);
    in.leftPressed = true;
    b.update(in);
    b.clicked(in);
    nextFrame(in, 400, 400);
    in.leftReleased = true;
    b.update(in);
    EXPECT_FALSE(b.clicked(in));
    EXPECT_FALSE(b.armed);
    // The release outside has already disarmed the button, so this one over it has no press to
    // complete.
    nextFrame(in, 105, 55);
    in.leftReleased = true;
    b.update(in);
    EXPECT_FALSE(b.clicked(in)) << "a release without a press on it is no click";
}

TEST_F(ButtonTest, OpenMenuBlocksHover)
{
    Button b(100, 50, -1, 4, "OK");
    ContextMenu menu;
    UiInput in = inputAt(105, 55);
    // The point lies inside the box; the openMenu pointer alone denies hover, since the menu was
    // never opened through openAt().
    in.openMenu = &menu;
    EXPECT_FALSE(b.update(in));
}

} // namespace
} // namespace quorvel
