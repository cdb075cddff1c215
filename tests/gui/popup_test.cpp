/*
 * Drives a Popup through whole frames of mouse input and checks the events it reports, its
 * dragging, its memory of widget values and its text wrapping. A kind is given a description
 * (title and size) and a builder, and showing that kind runs the builder to create its widgets.
 * The update of each frame returns the events; a button's event leaves the popup open until the
 * owner passes it to endAction. Widgets are placed in body coordinates, so the fixture converts
 * these to window positions.
 */
#include "gui_test_support.h"

#include "gui/popup.h"

#include <algorithm>

namespace quorvel {
namespace {

using test::inputAt;
using test::nextFrame;

// Kinds of this test's own: the toolkit knows none of the program's.
constexpr PopupKind kMessage{0};
constexpr PopupKind kQuestion{1};
// This kind gets no description in the fixture; the tests that use it set their own builder.
constexpr PopupKind kForm{2};

class PopupTest : public test::ToolkitTest {
  protected:
    void SetUp() override
    {
        // The fonts must be loaded before any builder creates text.
        ToolkitTest::SetUp();
        popup.describe(kMessage, {"Open action failed", 460, 150});
        // The builder reads the size from the popup it is given, so the description has to apply
        // before it runs: width 460 puts the button at x = 410.
        popup.setBuilder(kMessage, [](Popup& p) {
            p.addText(10, 10, "Can't open file.");
            p.addButton(p.width() - 50, p.height() - 50, "OK");
        });
        popup.describe(kQuestion, {"Confirmation", 450, 150});
        popup.setBuilder(kQuestion, [](Popup& p) {
            p.addButton(p.width() - 160, p.height() - 50, "Quit without saving");
            p.addButton(30, p.height() - 50, "Cancel");
            p.addButton(130, p.height() - 50, "Save and quit");
        });
    }

    Popup popup;
    UiInput in = inputAt(0, 0);

    // Body position in window coordinates while the popup is centred (window = logical size).
    sf::Vector2i bodyOrigin() const
    {
        // For the message kind this is ((1366 - 460) / 2, (768 - 150) / 2) = (453, 309). It no
        // longer holds once the popup has been dragged.
        return {(1366 - popup.width()) / 2, (768 - popup.height()) / 2};
    }
    // One frame with the mouse at body coordinates (bx, by).
    const std::vector<PopupEvent>& frameAt(int bx, int by, bool press, bool release, bool held)
    {
        const sf::Vector2i o = bodyOrigin();
        // nextFrame clears the one-frame flags, so the button states are set after it and before
        // the update.
        nextFrame(in, o.x + bx, o.y + by);
        in.leftPressed = press;
        in.leftReleased = release;
        in.leftHeld = held;
        return popup.update(in);
    }
    // Clicks the centre of button i: press, then release.
    const std::vector<PopupEvent>& clickButton(int i)
    {
        // The box is in body coordinates, as frameAt expects.
        const sf::IntRect box = popup.button(i).box();
        const int bx = box.left + box.width / 2;
        const int by = box.top + box.height / 2;
        // A click takes two frames, and only the events of the release are returned; callers copy
        // them, because the list is returned by reference and further frames may follow.
        frameAt(bx, by, true, false, true);
        return frameAt(bx, by, false, true, false);
    }
};

TEST_F(PopupTest, TheKindsDescriptionSizesItAndAClickedButtonEndsTheAction)
{
    popup.show(kMessage);
    EXPECT_EQ(popup.title(), "Open action failed");
    EXPECT_EQ(popup.width(), 460);
    EXPECT_EQ(popup.height(), 150);
    ASSERT_EQ(popup.buttonCount(), 1);
    EXPECT_EQ(popup.button(0).x(), 410) << "the builder reads the described size";
    const std::vector<PopupEvent> events = clickButton(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, PopupEvent::Type::Button);
    EXPECT_EQ(events[0].kind, kMessage);
    EXPECT_EQ(events[0].widget, &popup.button(0));
    EXPECT_TRUE(popup.isOpen()) << "the owner runs the action first";
    // The true argument keeps the popup open after the action; without it the next call closes it.
    popup.endAction(in, events[0], true);
    EXPECT_TRUE(popup.isOpen()) << "an action may keep the popup open";
    popup.endAction(in, events[0]);
    EXPECT_FALSE(popup.isOpen());

    // A kind without a description still opens, with a width of 250 and an empty title.
    constexpr PopupKind undescribed{9};
    popup.show(undescribed);
    EXPECT_EQ(popup.width(), 250);
    EXPECT_EQ(popup.title(), "");
}

TEST_F(PopupTest, AnActionThatShowsAnotherKindKeepsIt)
{
    popup.show(kQuestion);
    ASSERT_EQ(popup.buttonCount(), 3);
    // Button 2 is "Save and quit", the third one added. The event is copied because it is used
    // after the popup has been rebuilt, and at() throws if the click reported nothing.
    const PopupEvent save = clickButton(2).at(0);
    popup.show(kMessage); // the save failed
    // The event still names the question kind while the popup now shows the message, so ending the
    // old action must not close the new popup.
    popup.endAction(in, save);
    EXPECT_TRUE(popup.isOpen());
    EXPECT_EQ(popup.kind(), kMessage);
}

TEST_F(PopupTest, PressOnlyOnOneButtonReleaseOnAnotherIsNoClick)
{
    popup.show(kQuestion);
    const sf::IntRect a = popup.button(0).box();
    const sf::IntRect b = popup.button(2).box();
    // The press lands in button 0 and the release in button 2, each 3 units inside its box.
    frameAt(a.left + 3, a.top + 3, true, false, true);
    EXPECT_TRUE(frameAt(b.left + 3, b.top + 3, false, true, false).empty());
}

TEST_F(PopupTest, DraggingTheTitleBarMovesTheBody)
{
    popup.show(kMessage);
    // Kept from before the drag, since every later position is measured from the centred popup.
    const sf::Vector2i o = bodyOrigin();
    // y = 0 is the top of the body, so -10 is in the title bar above it. The window position is
    // (553, 299).
    frameAt(100, -10, true, false, true); // in the title bar
    EXPECT_TRUE(popup.dragging());
    // The mouse goes on to (593, 324), a move of 40 right and 25 down that the body must follow.
    nextFrame(in, o.x + 100 + 40, o.y - 10 + 25);
    in.leftHeld = true;
    EXPECT_TRUE(popup.update(in).empty());
    EXPECT_EQ(in.requestedCursor, CursorKind::Move);
    // The body now lies 40 right and 25 lower: its origin maps to the moved window position.
    in.mousePixel = {o.x + 40, o.y + 25};
    // mouseIn maps mousePixel through the popup's view, so changing the pixel alone is enough
    // here; no update runs in between.
    const sf::Vector2f body = in.mouseIn(popup.view());
    EXPECT_NEAR(body.x, 0, 0.01);
    EXPECT_NEAR(body.y, 0, 0.01);
    nextFrame(in, 2000, 2000); // released outside the window
    // No release flag is set: the drag has to end because the button is no longer held. The far
    // position of this frame must not move the popup either.
    in.leftHeld = false;
    popup.update(in);
    EXPECT_FALSE(popup.dragging());
    in.mousePixel = {o.x + 40, o.y + 25};
    EXPECT_NEAR(in.mouseIn(popup.view()).x, 0, 0.01) << "the popup stays where it was dropped";
}

TEST_F(PopupTest, MemoryRestoresListsSlidersAndCheckBoxes)
{
    popup.setBuilder(kForm, [](Popup& p) {
        p.addCheckBox(20, 20, "Set volume");
        p.addCheckBox(20, 80, "Scale volume");
        p.addSlider({.x = 160,
                     .y = 20,
                     .min = 0,
                     .max = 99,
                     .value = 99,
                     .width = 200,
                     .display = SliderDisplay::Number,
                     .label = ""});
        p.addSlider(
            {.x = 160, .y = 80, .min = 0, .max = 200, .value = 100, .width = 200, .label = "%"});
        ListBox& l = p.addListBox({.x = 10,
                                   .y = 200,
                                   .visibleRows = 5,
                                   .width = 100,
                                   .textOffset = 4,
                                   .multipleSelection = false});
        for (const char* s : {"a", "b", "c", "d"})
            l.addItem(s);
    });
    popup.show(kForm);
    EXPECT_EQ(popup.slider(1).value(), 100) << "first show: initial values";
    // One widget of each type is changed and its neighbour left alone where there is one, so the
    // test also shows that values return to the right widget.
    popup.slider(1).setValue(150);
    popup.checkBox(1).checked = true;
    popup.list(0).select(2);
    popup.close(in);
    // Another kind is shown in between, so the values must be remembered per kind and not merely
    // left over in the widgets.
    popup.show(kMessage);
    popup.close(in);
    popup.show(kForm);
    EXPECT_EQ(popup.slider(0).value(), 99);
    // The builder sets 100 again on each show, so 150 can only come from the memory, applied after
    // the builder has run.
    EXPECT_EQ(popup.slider(1).value(), 150);
    EXPECT_FALSE(popup.checkBox(0).checked);
    EXPECT_TRUE(popup.checkBox(1).checked);
    EXPECT_EQ(popup.list(0).current(), 2);
}

TEST_F(PopupTest, WidgetChangesAreReportedAndFocusDoesNotOutliveThePopup)
{
    popup.setBuilder(kForm, [](Popup& p) {
        p.addSlider({.x = 20,
                     .y = 20,
                     .min = 0,
                     .max = 128,
                     .value = 0,
                     .width = 200,
                     .display = SliderDisplay::NoteName,
                     .label = ""});
        ListBox& l = p.addListBox({.x = 20,
                                   .y = 60,
                                   .visibleRows = 3,
                                   .width = 100,
                                   .textOffset = 4,
                                   .multipleSelection = false});
        l.addItem("x");
        l.addItem("y");
    });
    popup.show(kForm);
    // The slider shows its value as a note name, and 0 reads "C 0".
    EXPECT_EQ(popup.slider(0).valueText().getString().toAnsiString(), "C 0");
    // x = 30 is 10 units into the slider that starts at 20; the press alone moves it and is
    // reported, without waiting for the release.
    const std::vector<PopupEvent> moved = frameAt(30, 25, true, false, true);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].type, PopupEvent::Type::Slider);
    // Lets go of the slider, so that the next press belongs to the list.
    frameAt(30, 25, false, true, false);
    // The list starts at y = 60 and a row is 17 high, so 82 is 5 units into the second row, index
    // 1.
    const std::vector<PopupEvent> chosen = frameAt(30, 60 + 17 + 5, true, false, true);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].type, PopupEvent::Type::List);
    EXPECT_EQ(popup.list(0).current(), 1);
    EXPECT_EQ(in.keyboardFocus, &popup.list(0));
    // Leaves a typed character waiting, so that the close has both a focus and pending input to
    // clear. A focus left on the list would send later keys to a popup that is closed.
    in.pushTyped('q');
    popup.close(in);
    EXPECT_EQ(in.keyboardFocus, nullptr);
    EXPECT_EQ(in.typedCount, 0);
}

// A long message is broken into lines that stay inside the width given, at spaces where it can
// be and within a path too long for a line where it must; no letter is lost.
TEST_F(PopupTest, AWrappedTextStaysWithinItsWidth)
{
    const std::string message =
        "81 colours of the theme file /a/very/long/folder/name/that/goes/on/and/on/and/on/and/on/"
        "and/on/and/on/and/on/and/on/and/on/and/on/themes/broken.ini are missing or unreadable "
        "(the first: background); the built-in dark theme's are used for them.";
    popup.show(kMessage);
    const sf::Text& text = popup.addWrappedText(10, 10, message, 580);
    const std::string shown = text.getString().toAnsiString();
    // Two breaks mean at least three lines.
    EXPECT_GE(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
    EXPECT_LE(text.getLocalBounds().width, 580.f) << shown;
    // Spaces and line breaks are dropped on both sides, because a break may stand in for a space
    // or be put inside the path. What is left must match letter for letter.
    const auto letters = [](std::string t) {
        std::erase_if(t, [](char c) { return c == ' ' || c == '\n'; });
        return t;
    };
    EXPECT_EQ(letters(shown), letters(message));
    // A text that fits stays one line.
    EXPECT_EQ(popup.addWrappedText(10, 40, "Can't open file.", 580).getString().toAnsiString(),
              "Can't open file.");
}

} // namespace
} // namespace quorvel
