/*
 * Opens a ContextMenu with synthetic input and checks where it is placed, which entry is hovered
 * or marked, and how a choice or an outside press ends it. The UiInput carries the shared state:
 * its openMenu points at the menu while that is open, and the menu clears the press and release
 * flags it has used. A test therefore opens the menu, starts a frame with nextFrame, sets that
 * frame's flags, and then calls update, chosenItem or runChosen. Rows are 24 units high, and most
 * expected positions follow from that and from an offset of 4 from the mouse.
 */
#include "gui_test_support.h"

#include "gui/context_menu.h"

namespace quorvel {
namespace {

using test::inputAt;
using test::nextFrame;
using test::testColour;

class ContextMenuTest : public test::ToolkitTest {
  protected:
    ContextMenu menu;
    void SetUp() override
    {
        // The base set-up loads the fonts and theme, so it must come before the items, whose text
        // is measured for the menu's width.
        ToolkitTest::SetUp();
        for (const char* item : {"Copy", "Paste", "Remove"})
            menu.addItem(item);
    }
};

TEST_F(ContextMenuTest, OpensBesideTheMouseOrMovedUpAtTheBottom)
{
    UiInput in = inputAt(300, 200);
    // Both buttons are set so that the test shows openAt clearing either of them; a flag left set
    // could act on the menu in the frame that opened it.
    in.rightPressed = in.leftPressed = true;
    menu.openAt(in, 300, 200);
    EXPECT_EQ(in.openMenu, &menu);
    EXPECT_FALSE(in.rightPressed || in.leftPressed) << "the opening click is consumed";
    EXPECT_EQ(menu.x(), 304);
    EXPECT_EQ(menu.y(), 204);
    // Three items of 24 units each.
    EXPECT_EQ(menu.height(), 72);
    // "Remove" is item 2; the 8 units are a margin of 4 on either side of the text.
    EXPECT_GE(menu.width(), static_cast<int>(menu.item(2).getLocalBounds().width) + 8);
    EXPECT_EQ(menu.item(1).getPosition(), sf::Vector2f(308, 204 + 24 + 1));

    // Closed through the input that still points at the menu, before the next line replaces that
    // input.
    menu.close(in);
    in = inputAt(300, 740);
    // Placed below the mouse, the menu would end at 740 + 4 + 72 = 816, past the height of 768, so
    // its top becomes 696.
    menu.openAt(in, 300, 740);
    EXPECT_EQ(menu.y(), 768 - 72) << "the last item stays inside the logical height";
}

TEST_F(ContextMenuTest, OpenedNearTheRightEdgeItMovesLeftToStayWhole)
{
    UiInput in = inputAt(1360, 200);
    // The usual left edge would be 1364, which leaves 2 units for the menu, so the right edge is
    // set to 1366 instead. The vertical position has room and keeps its offset of 4.
    menu.openAt(in, 1360, 200);
    EXPECT_EQ(menu.x() + menu.width(), 1366);
    EXPECT_EQ(menu.y(), 204);

    // In a view that shows x from -86 to 1280 (the right view of a 1366-wide window).
    menu.close(in);
    const sf::View right(sf::FloatRect(-86, 0, 1366, 768));
    // The limit now comes from the view passed in: -86 + 1366 = 1280, not the main view's 1366.
    menu.openAt(in, 1275, 740, &right);
    EXPECT_EQ(menu.x() + menu.width(), 1280);
    EXPECT_EQ(menu.y(), 768 - 72);
}

TEST_F(ContextMenuTest, AMenuHoveredWhileOpenIsNotMoved)
{
    UiInput in = inputAt(300, 200);
    menu.openAt(in, 300, 200);
    nextFrame(in, 310, 210);
    // (310, 210) lies inside the menu, which starts at (304, 204), so this second opening leaves
    // it alone.
    menu.openAt(in, 310, 210);
    EXPECT_EQ(menu.x(), 304);
    nextFrame(in, 900, 600);
    menu.openAt(in, 900, 600);
    EXPECT_EQ(menu.x(), 904) << "with the mouse elsewhere it moves";
}

TEST_F(ContextMenuTest, HoverAndChoiceByRelease)
{
    UiInput in = inputAt(300, 200);
    menu.openAt(in, 300, 200);
    // y is 233, inside the second row, which spans 228 to 252.
    nextFrame(in, 320, 204 + 24 + 5);
    EXPECT_TRUE(menu.update(in));
    EXPECT_EQ(menu.item(1).getFillColor(), testColour(Colour::contextmenutexthover));
    EXPECT_EQ(menu.item(0).getFillColor(), testColour(Colour::contextmenutext));
    EXPECT_EQ(menu.hoverBar().getPosition(), sf::Vector2f(304, 228));
    EXPECT_EQ(menu.chosenItem(in), -1) << "no release yet";
    // The right button's release chooses as well, so a press that opens the menu can be held,
    // dragged to an entry and let go.
    in.rightReleased = true;
    EXPECT_EQ(menu.chosenItem(in), 1);
    EXPECT_EQ(in.openMenu, nullptr);
    EXPECT_FALSE(in.rightReleased) << "the choosing release is consumed";
}

TEST_F(ContextMenuTest, PressOutsideCloses)
{
    UiInput in = inputAt(300, 200);
    menu.openAt(in, 300, 200);
    nextFrame(in, 100, 100);
    EXPECT_FALSE(menu.update(in));
    EXPECT_EQ(menu.chosenItem(in), -1);
    EXPECT_EQ(in.openMenu, &menu) << "moving away alone keeps it open";
    // The same outside position now closes the menu because of the press; the result is still -1,
    // so a caller can't tell the two apart by it.
    in.leftPressed = true;
    EXPECT_EQ(menu.chosenItem(in), -1);
    EXPECT_EQ(in.openMenu, nullptr);
    EXPECT_FALSE(in.leftPressed) << "the closing press reaches nothing under the menu";

    menu.openAt(in, 300, 200);
    nextFrame(in, 100, 100);
    in.rightPressed = true;
    // Closes by the same rule without asking for a choice, here with the right button.
    menu.closeOnPressOutside(in);
    EXPECT_EQ(in.openMenu, nullptr);
    EXPECT_FALSE(in.rightPressed);
}

TEST_F(ContextMenuTest, ReadsTheMouseInItsOwnView)
{
    // A window twice the logical size: pixel (608, 408) is logical (304, 204), the first item.
    UiInput in = inputAt(0, 0);
    in.windowSize = {2732, 1536};
    menu.openAt(in, 300, 200);
    // Pixel (620, 420) is logical (310, 210). mouseX and mouseY stay 0, so the entry is found only
    // if the menu converts mousePixel itself.
    in.mousePixel = {620, 420};
    EXPECT_TRUE(menu.update(in));
    in.leftReleased = true;
    EXPECT_EQ(menu.chosenItem(in), 0);
}

TEST_F(ContextMenuTest, EditingItems)
{
    menu.insertFront("First");
    // The list is now First, Copy, Paste, Remove, so index 2 is "Paste".
    menu.removeItem(2);
    menu.setItem(0, "A far longer first item text");
    ASSERT_EQ(menu.itemCount(), 3);
    EXPECT_EQ(menu.itemText(0), "A far longer first item text");
    EXPECT_EQ(menu.itemText(1), "Copy");
    EXPECT_EQ(menu.itemText(2), "Remove");
    EXPECT_GE(menu.width(), static_cast<int>(menu.item(0).getLocalBounds().width) + 8);
    menu.removeItem(7); // out of range: nothing
    EXPECT_EQ(menu.itemCount(), 3);
}

// The arrows mark an entry (the first Down the first one, the first Up the last), Enter runs its
// action and closes the menu; the mouse stays away from it all along.
TEST_F(ContextMenuTest, ArrowsAndEnterChooseAnEntryAndRunItsAction)
{
    ContextMenu actions;
    std::vector<std::string> ran;
    // The label is captured by value because the loop variable is gone when the action runs; the
    // list of results is shared by reference.
    for (const char* label : {"Copy", "Paste", "Remove"})
        actions.addItem(label, [&ran, label] { ran.emplace_back(label); });
    const auto key = [](UiInput& in, UiKey k) {
        nextFrame(in, 0, 0);
        in.setKey(k);
    };
    UiInput in = inputAt(300, 200);
    actions.openAt(in, 300, 200);
    // The first Down marks "Copy", the second "Paste"; an arrow only marks, so runChosen returns
    // false.
    for (UiKey k : {UiKey::Down, UiKey::Down}) {
        key(in, k);
        EXPECT_FALSE(actions.runChosen(in));
    }
    EXPECT_EQ(actions.hoverBar().getPosition(), sf::Vector2f(304, 228)) << "the marked entry";
    key(in, UiKey::Enter);
    EXPECT_TRUE(actions.runChosen(in));
    EXPECT_EQ(ran, std::vector<std::string>{"Paste"});
    EXPECT_EQ(in.openMenu, nullptr);

    // Reopening starts without a mark; had the one on "Paste" survived, the next Enter would run
    // it again.
    actions.openAt(in, 300, 200);
    key(in, UiKey::Enter);
    EXPECT_FALSE(actions.runChosen(in)) << "Enter before an arrow chooses nothing";
    key(in, UiKey::Up);
    actions.runChosen(in);
    key(in, UiKey::Enter);
    EXPECT_TRUE(actions.runChosen(in));
    EXPECT_EQ(ran.back(), "Remove");
}

} // namespace
} // namespace quorvel
