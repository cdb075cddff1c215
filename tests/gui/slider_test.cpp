#include "gui_test_support.h"

#include "gui/slider.h"

namespace quorvel {
namespace {

using test::inputAt;
using test::nextFrame;

class SliderTest : public test::ToolkitTest {};

TEST_F(SliderTest, BarStartsAtZeroOfANegativeRange)
{
    // Constructor order: x, y, max, min, value, width, mode, label.
    Slider s(100, 40, -12, 12, 0, 200, 0, "Pan");
    EXPECT_NEAR(s.barX(), 200, 0.01) << "zero lies in the middle of -12..12";
    EXPECT_EQ(s.barWidth(), 1) << "a bar of zero length is drawn 1 unit wide";
    s.setValue(-6);
    EXPECT_EQ(s.barWidth(), -50) << "negative values grow to the left";
    s.setValue(12);
    EXPECT_EQ(s.barWidth(), 100);

    Slider positive(0, 0, 0, 99, 99, 200, 0, "");
    EXPECT_EQ(positive.barX(), 0);
    EXPECT_EQ(positive.barWidth(), 200);
}

TEST_F(SliderTest, ValueTextByDisplayMode)
{
    struct Case {
        int mode;
        int value;
        const char* text;
    };
    for (const Case& c :
         {Case{2, 60, "C 5"}, Case{2, 200, "200"}, Case{2, 128, "=="}, Case{2, 127, "G 10"},
          Case{2, 1, "C#0"}, Case{0, 60, "60"}, Case{1, -3, "-3"}}) {
        Slider s(0, 0, -5, 255, c.value, 200, c.mode, "");
        EXPECT_EQ(s.valueText().getString().toAnsiString(), c.text) << c.mode << " " << c.value;
        const sf::FloatRect b = s.valueText().getLocalBounds();
        EXPECT_NEAR(s.valueText().getPosition().x, 200 - b.width - 2, 0.5) << "right-aligned";
    }
}

TEST_F(SliderTest, KeysAndWheelOverTheSlider)
{
    struct Case {
        UiKey key;
        int wheel;
        int from;
        int to;
    };
    for (const Case& c :
         {Case{UiKey::Divide, 0, 7, 3}, Case{UiKey::Multiply, 0, 7, 14}, Case{UiKey::Add, 0, 7, 8},
          Case{UiKey::Subtract, 0, 7, 6}, Case{UiKey::Count, 3, 7, 10},
          Case{UiKey::Count, -9, 7, 0}, Case{UiKey::Multiply, 0, 60, 99}}) {
        Slider s(100, 40, 0, 99, c.from, 200, 0, "");
        UiInput in = inputAt(150, 45);
        if (c.key != UiKey::Count)
            in.setKey(c.key);
        in.wheelY = c.wheel;
        EXPECT_TRUE(s.update(in));
        EXPECT_EQ(s.value(), c.to);
        EXPECT_TRUE(s.selected);
    }
    Slider s(100, 40, 0, 99, 7, 200, 0, "");
    UiInput in = inputAt(150, 45);
    in.wheelY = 1;
    in.requestedCursor = CursorKind::Hand;
    EXPECT_FALSE(s.update(in)) << "a widget that took the wheel first keeps it";
    in = inputAt(150, 60);
    in.setKey(UiKey::Add);
    EXPECT_FALSE(s.update(in)) << "below the 20-unit band";
    EXPECT_EQ(s.value(), 7);
}

TEST_F(SliderTest, DragMapsMouseToRangeAndEndsOnRelease)
{
    Slider s(100, 40, 0, 100, 0, 200, 0, "");
    UiInput in = inputAt(100, 45);
    in.leftPressed = true;
    in.leftHeld = true;
    EXPECT_TRUE(s.update(in));
    EXPECT_EQ(s.value(), 0);
    nextFrame(in, 200, 300);
    EXPECT_TRUE(s.update(in)) << "the drag follows the mouse off the slider";
    EXPECT_EQ(s.value(), 50);
    nextFrame(in, 900, 45);
    EXPECT_TRUE(s.update(in));
    EXPECT_EQ(s.value(), 100) << "clamped";
    nextFrame(in, 150, 45);
    in.leftReleased = true;
    EXPECT_FALSE(s.update(in));
    EXPECT_FALSE(s.dragging);
    EXPECT_EQ(s.value(), 100);
    nextFrame(in, 500, 500);
    in.leftPressed = true;
    s.update(in);
    EXPECT_FALSE(s.selected) << "a click elsewhere unselects";
}

// A fast click delivers its press and release in one frame: the release is seen before the
// press, so the drag used to start after it and follow the mouse with no button held.
TEST_F(SliderTest, AClickWithinOneFrameSetsTheValueAndDragsNoFurther)
{
    Slider s(100, 40, 0, 100, 0, 200, 0, "");
    UiInput in = inputAt(150, 45);
    in.leftPressed = in.leftReleased = true;
    in.leftHeld = false;
    EXPECT_TRUE(s.update(in));
    EXPECT_EQ(s.value(), 25);
    EXPECT_FALSE(s.dragging);
    nextFrame(in, 250, 45);
    EXPECT_FALSE(s.update(in));
    EXPECT_EQ(s.value(), 25) << "the value no longer follows the mouse";
}

// The frame reads the button from the device before it takes its events. A press that arrives
// after that reading found the button up, looked like a click, and the drag it began ended at
// once; the button events of the frame now decide. Press and release in one frame stay a click.
TEST_F(SliderTest, APressArrivingAfterTheButtonWasReadStillDrags)
{
    Slider s(100, 40, 0, 100, 0, 200, 0, "");
    UiInput in = inputAt(150, 45);
    in.leftHeld = false; // read from the device just before the press came
    in.leftButton(true);
    EXPECT_TRUE(s.update(in));
    EXPECT_TRUE(s.dragging);
    nextFrame(in, 250, 45);
    in.leftHeld = true;
    EXPECT_TRUE(s.update(in));
    EXPECT_EQ(s.value(), 75) << "the drag follows the mouse";

    Slider clicked(100, 40, 0, 100, 0, 200, 0, "");
    in = inputAt(150, 45);
    in.leftButton(true);
    in.leftButton(false);
    EXPECT_TRUE(clicked.update(in));
    EXPECT_FALSE(clicked.dragging);
    EXPECT_EQ(clicked.value(), 25);
}

// A menu entry chosen with a click over a slider: the menu takes the whole click.
TEST_F(SliderTest, AClickThatChoosesAMenuItemDoesNotReachTheSliderUnderIt)
{
    Slider s(100, 40, 0, 100, 10, 200, 0, "");
    ContextMenu menu;
    menu.addItem("Copy");
    menu.addItem("Paste");
    UiInput in = inputAt(140, 20);
    menu.openAt(in, 140, 20); // items at y 24..72 over the slider's band at 40..60
    nextFrame(in, 150, 45);
    in.leftPressed = in.leftReleased = true;
    menu.update(in);
    EXPECT_EQ(menu.chosenItem(in), 0);
    EXPECT_FALSE(s.update(in));
    EXPECT_EQ(s.value(), 10);
    EXPECT_FALSE(s.dragging);
}

TEST_F(SliderTest, ValueMenuCopiesOneSliderAndPastesIntoAnother)
{
    SliderValueMenu shared;
    Slider a(100, 40, 0, 99, 42, 200, 0, "");
    Slider b(100, 80, 0, 99, 5, 200, 0, "");
    UiInput in = inputAt(150, 45);
    in.sliderMenu = &shared;
    in.rightPressed = true;
    a.update(in);
    ASSERT_EQ(in.openMenu, &shared.menu);
    EXPECT_FALSE(in.rightPressed) << "the opening click is consumed";
    EXPECT_EQ(shared.target, &a);
    shared.copy();
    in.openMenu = nullptr;

    nextFrame(in, 150, 85);
    in.rightPressed = true;
    b.update(in);
    EXPECT_EQ(shared.target, &b);
    EXPECT_FALSE(a.selected) << "the previous target is unselected";
    shared.paste();
    in.openMenu = nullptr;
    EXPECT_EQ(b.value(), 42);
    nextFrame(in, 600, 600);
    EXPECT_TRUE(b.update(in)) << "a pasted value is reported to the owner";
    EXPECT_FALSE(b.update(in));
}

TEST_F(SliderTest, SetRangeKeepsAndClampsTheValue)
{
    Slider s(0, 0, 0, 99, 80, 200, 0, "");
    s.setRange(0, 50);
    EXPECT_EQ(s.value(), 50);
    s.setRange(-10, 200);
    EXPECT_EQ(s.value(), 50);
    s.setValueText("8 bit");
    EXPECT_EQ(s.valueText().getString().toAnsiString(), "8 bit");
    s.setValue(3);
    EXPECT_EQ(s.valueText().getString().toAnsiString(), "3");
}

} // namespace
} // namespace quorvel
