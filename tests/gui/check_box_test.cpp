/*
 * Drives a check box with single-frame mouse presses and checks its state, keyboard focus and
 * outline colour, for a visible and a hidden box.
 */
#include "gui_test_support.h"

#include "gui/check_box.h"

namespace quorvel {
namespace {

using test::inputAt;
using test::testColour;

class CheckBoxTest : public test::ToolkitTest {};

TEST_F(CheckBoxTest, PressOnSquareOrLabelTogglesAndTakesFocus)
{
    CheckBox box(20, 100, "Set volume");
    const sf::FloatRect label = box.label().getGlobalBounds();
    EXPECT_EQ(box.label().getPosition().x, 52);
    UiInput in = inputAt(30, 110);
    in.leftPressed = true;
    EXPECT_TRUE(box.update(in));
    EXPECT_TRUE(box.checked);
    EXPECT_EQ(in.keyboardFocus, &box);
    EXPECT_EQ(box.square().getOutlineColor(), testColour(Colour::focusoutline));

    in = inputAt(static_cast<int>(label.left + label.width - 1), 110);
    in.leftPressed = true;
    EXPECT_TRUE(box.update(in)) << "the label's right end is still sensitive";
    EXPECT_FALSE(box.checked);

    in = inputAt(static_cast<int>(label.left + label.width + 3), 110);
    in.leftPressed = true;
    EXPECT_FALSE(box.update(in));
    // The new input does not name this box as focus holder and the missed press does not claim it,
    // so the plain outline returns.
    EXPECT_EQ(box.square().getOutlineColor(), testColour(Colour::textinputoutline));
}

TEST_F(CheckBoxTest, HiddenBoxIgnoresClicks)
{
    CheckBox box(20, 100, "Loop");
    // The same point toggles the visible box above; hidden, the box neither reports the press nor
    // changes.
    box.visible = false;
    UiInput in = inputAt(30, 110);
    in.leftPressed = true;
    EXPECT_FALSE(box.update(in));
    EXPECT_FALSE(box.checked);
}

} // namespace
} // namespace quorvel
