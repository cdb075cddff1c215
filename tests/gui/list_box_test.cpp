/*
 * Drives a list box with simulated frames of keyboard, wheel and mouse input. update() reads one
 * UiInput and changes the current item, the selection, the first shown row or a drag. Keys reach
 * the list while in.keyboardFocus points at it; a press on a row sets that pointer and a press
 * elsewhere clears it. The pointer lives in the input, so a test that builds a new one must set it
 * again, while scroll position and drags live in the list and span frames.
 */
#include "gui_test_support.h"

#include "gui/list_box.h"

#include <string>

namespace quorvel {
namespace {

using test::inputAt;
using test::nextFrame;
using test::testColour;

class ListBoxTest : public test::ToolkitTest {
  protected:
    static void fill(ListBox& list, int n)
    {
        for (int i = 0; i < n; ++i)
            list.addItem("Item " + std::to_string(i));
    }
    // Mouse over row r of a list at (100, 50).
    static UiInput atRow(int r) { return inputAt(120, 50 + r * 17 + 8); }
};

TEST_F(ListBoxTest, KeysMoveTheCurrentItemAndWrap)
{
    // The 10 is the number of rows shown; the false asks for single selection.
    ListBox list(100, 50, 10, 200, 4, false);
    fill(list, 25);
    UiInput in = inputAt(0, 0);
    in.keyboardFocus = &list;
    struct Step {
        UiKey key;
        int current;
    };
    // Line steps wrap at both ends, page steps stop there: Up goes from 0 to 24, while PageDown
    // goes to 10, 20, then 24 instead of 30.
    for (const Step& s : {Step{UiKey::Up, 24}, Step{UiKey::Down, 0}, Step{UiKey::PageDown, 10},
                          Step{UiKey::PageDown, 20}, Step{UiKey::PageDown, 24},
                          Step{UiKey::Down, 0}, Step{UiKey::PageUp, 0}, Step{UiKey::Up, 24}}) {
        nextFrame(in, 0, 0);
        in.setKey(s.key);
        EXPECT_TRUE(list.update(in));
        EXPECT_EQ(list.current(), s.current);
        EXPECT_EQ(list.selection(), std::vector<int>{s.current}) << "single selection follows";
    }
    // With 25 items in 10 rows the highest first row is 15, which puts item 24 in the bottom row.
    EXPECT_EQ(list.first(), 15) << "scrolled so the current item is in view";
    EXPECT_EQ(list.item(24).getFillColor(), testColour(Colour::listitemtextfocus));
    EXPECT_EQ(list.item(23).getFillColor(), testColour(Colour::listitemtext));

    nextFrame(in, 0, 0);
    in.keyboardFocus = nullptr;
    in.setKey(UiKey::Down);
    EXPECT_FALSE(list.update(in)) << "keys go only to the focused list";
}

// A click in the instrument list kept the keyboard there for good: Space and Enter stopped
// playing. A click anywhere else takes it back.
TEST_F(ListBoxTest, AClickElsewhereTakesTheKeyboardAway)
{
    ListBox list(100, 50, 10, 200, 4, false);
    fill(list, 5);
    UiInput in = atRow(1);
    in.leftPressed = in.leftHeld = true;
    list.update(in);
    ASSERT_EQ(in.keyboardFocus, &list);
    // Either button counts. The focus is given back each round because the press before took it.
    for (const auto press : {&UiInput::leftPressed, &UiInput::rightPressed}) {
        in.keyboardFocus = &list;
        nextFrame(in, 700, 400);
        in.*press = true;
        list.update(in);
        EXPECT_EQ(in.keyboardFocus, nullptr);
        EXPECT_FALSE(list.focused);
    }
    // Focus is compared by address, so the address of an unrelated object can act as another
    // widget.
    int other = 0; // focus given to another widget is left alone
    in.keyboardFocus = &other;
    nextFrame(in, 700, 400);
    in.leftPressed = true;
    list.update(in);
    EXPECT_EQ(in.keyboardFocus, &other);
}

TEST_F(ListBoxTest, ShiftClickSelectsARangeCtrlClickToggles)
{
    ListBox list(100, 50, 10, 200, 4, true);
    fill(list, 8);
    UiInput in = atRow(2);
    in.leftPressed = true;
    EXPECT_TRUE(list.update(in));
    EXPECT_EQ(in.keyboardFocus, &list);
    EXPECT_TRUE(list.focused);
    in = atRow(5);
    in.leftPressed = true;
    // The click on 2 is the range's anchor; Shift extends the selection from there to 5.
    in.setKey(UiKey::Shift);
    list.update(in);
    EXPECT_EQ(list.selection(), (std::vector<int>{2, 3, 4, 5}));
    in = atRow(3);
    in.leftPressed = true;
    // Row 3 is already selected, so Ctrl takes it out and leaves the rest of the range.
    in.setKey(UiKey::Ctrl);
    list.update(in);
    EXPECT_EQ(list.selection(), (std::vector<int>{2, 4, 5}));
    in = atRow(7);
    // atRow() built a fresh input without the focus the earlier click set, and Ctrl+A needs it.
    in.keyboardFocus = &list;
    in.setKey(UiKey::Ctrl);
    in.setKey(UiKey::A);
    EXPECT_TRUE(list.update(in));
    EXPECT_EQ(list.selection().size(), 8u);
    in = atRow(0);
    list.update(in);
    in = atRow(6);
    in.leftPressed = true;
    list.update(in);
    EXPECT_EQ(list.selection(), std::vector<int>{6}) << "a plain click selects only that item";

    in = inputAt(900, 600);
    in.leftPressed = true;
    list.update(in);
    EXPECT_FALSE(list.focused) << "a press elsewhere clears the focus mark";
}

TEST_F(ListBoxTest, WheelScrollsFiveItemsPerStepWithinBounds)
{
    ListBox list(100, 50, 10, 200, 4, false);
    fill(list, 40);
    struct Step {
        int wheel;
        int first;
    };
    // The list scrolls 5 rows against the wheel's sign: -1 gives 5, -2 more gives 15; -10 would
    // reach 65 and stops at 40 - 10 = 30.
    for (const Step& s : {Step{-1, 5}, Step{-2, 15}, Step{-10, 30}, Step{1, 25}, Step{20, 0}}) {
        UiInput in = atRow(3);
        in.wheelY = s.wheel;
        EXPECT_TRUE(list.update(in));
        EXPECT_EQ(list.first(), s.first) << "wheel " << s.wheel;
    }
    UiInput in = atRow(3);
    in.wheelY = -1;
    list.update(in);
    EXPECT_EQ(list.item(5).getPosition(), sf::Vector2f(104, 50))
        << "first shown item at the top row";
}

TEST_F(ListBoxTest, DraggingTheScrollBarScrollsTheItems)
{
    ListBox list(100, 50, 10, 200, 4, false);
    fill(list, 30);
    ASSERT_TRUE(list.scrollBarShown());
    // The bar takes the last 8 units of the width, from x = 292, so 294 is inside it. The track is
    // 10 rows * 17 = 170 high.
    const int barX = 100 + 200 - 8 + 2;
    UiInput in = inputAt(barX, 50 + 170 - 1); // the bottom of the track
    in.leftPressed = in.leftHeld = true;
    EXPECT_TRUE(list.update(in));
    EXPECT_EQ(list.first(), 20) << "the last page";
    EXPECT_EQ(list.current(), 0) << "a press on the bar selects nothing";
    nextFrame(in, barX, 50);
    // Holding the button without a new press continues the drag, and the top of the track gives
    // row 0.
    in.leftHeld = true;
    EXPECT_TRUE(list.update(in));
    EXPECT_EQ(list.first(), 0);
    nextFrame(in, barX, 50);
    // A frame without the button down ends the drag first: during a drag the bar sets the list,
    // afterwards the list sets the bar.
    in.leftHeld = false;
    list.update(in);
    list.setFirst(7);
    nextFrame(in, 0, 0);
    EXPECT_FALSE(list.update(in));
    EXPECT_NEAR(list.scrollBar().value(), 35, 0.01) << "the bar follows the list: 7 of 20";
}

TEST_F(ListBoxTest, ClickOnARowSelectsFirstPlusRowAndClampsToLast)
{
    ListBox list(100, 50, 10, 200, 4, false);
    fill(list, 4);
    UiInput in = atRow(8); // below the last item
    in.leftPressed = true;
    list.update(in);
    EXPECT_EQ(list.current(), 3);
    ListBox longer(100, 50, 10, 200, 4, false);
    fill(longer, 30);
    // First row 12 plus clicked row 2 gives item 14.
    longer.setFirst(12);
    in = atRow(2);
    in.leftPressed = true;
    longer.update(in);
    EXPECT_EQ(longer.current(), 14);
    in = inputAt(100 + 200 - 4, 60); // on the scroll bar: no selection
    in.leftPressed = true;
    longer.update(in);
    EXPECT_EQ(longer.current(), 14);
}

TEST_F(ListBoxTest, DragReorderReportsTheDrop)
{
    ListBox list(100, 50, 10, 200, 4, false);
    list.reorderable = true;
    fill(list, 6);
    UiInput in = atRow(3);
    in.leftPressed = in.leftHeld = true;
    list.update(in);
    EXPECT_EQ(list.current(), 3);
    // The drag state lives in the list, so separate inputs for press, move and release still make
    // one gesture.
    UiInput move = atRow(1);
    move.leftHeld = true;
    list.update(move);
    EXPECT_TRUE(list.draggingItem());
    EXPECT_EQ(move.requestedCursor, CursorKind::Move);
    EXPECT_EQ(list.dropRow(), 1);
    UiInput release = atRow(1);
    release.leftReleased = true;
    EXPECT_TRUE(list.update(release));
    ASSERT_TRUE(list.drop().has_value());
    EXPECT_EQ(list.drop()->to, 1);
    EXPECT_EQ(list.drop()->from, 3);
    EXPECT_EQ(list.current(), 1);
    // The next update() clears the drop, so a caller must read it before then.
    UiInput after = atRow(1);
    list.update(after);
    EXPECT_FALSE(list.drop().has_value()) << "a drop is reported once";

    // A right press cancels the drag.
    in = atRow(4);
    in.leftPressed = in.leftHeld = true;
    list.update(in);
    move = atRow(0);
    // The left button stays held, so the right press alone ends the drag; the release then has
    // nothing to report.
    move.leftHeld = move.rightPressed = true;
    list.update(move);
    release = atRow(0);
    release.leftReleased = true;
    list.update(release);
    EXPECT_FALSE(list.drop().has_value());
}

TEST_F(ListBoxTest, LongTextsAreShortenedToTheWidth)
{
    ListBox list(100, 50, 5, 120, 4, false);
    const std::string name = "A very long instrument name that cannot fit in the list";
    list.addItem(name);
    EXPECT_LT(list.item(0).getLocalBounds().width, 120 - 4 - 2);
    EXPECT_EQ(list.itemText(0), name) << "the full text is kept";
    // rfind(x, 0) == 0 means "starts with x": the shown text must be a pure prefix, with no
    // ellipsis added.
    EXPECT_EQ(name.rfind(list.item(0).getString().toAnsiString(), 0), 0u) << "cut from the end";
}

TEST_F(ListBoxTest, RemovingAndEmptyLists)
{
    ListBox list(100, 50, 5, 200, 4, false);
    UiInput in = atRow(0);
    in.leftPressed = true;
    list.update(in); // an empty list selects nothing and does not fail
    EXPECT_TRUE(list.selection().empty());
    fill(list, 3);
    list.select(2);
    // The removed item is both current and last, so the current index falls back to 1 and the
    // selection follows.
    list.removeItem(2);
    EXPECT_EQ(list.current(), 1);
    EXPECT_EQ(list.selection(), std::vector<int>{1});
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

} // namespace
} // namespace quorvel
