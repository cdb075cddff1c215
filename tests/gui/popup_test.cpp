/*
 * Plays the popup's owner, frame by frame: show() opens a kind, update() takes the mouse and
 * returns the frame's events, the owner acts on them, and endAction() then closes the popup unless
 * told to keep it or another kind has replaced it. The fixture translates body coordinates to
 * window pixels so that tests can aim at widgets wherever the popup is centred. The same UiInput
 * runs through a whole test, carrying button state, frame time, cursor request, keyboard focus and
 * typed characters between popup and test.
 */
#include "gui_test_support.h"

#include "gui/popup.h"
#include "platform/file_access.h"

#include <cerrno>

namespace quorvel {
namespace {

using test::inputAt;
using test::nextFrame;

class PopupTest : public test::ToolkitTest {
  protected:
    // GoogleTest builds a new fixture for each test, so remembered widget values and dragged
    // positions do not pass from one test to the next.
    Popup popup;
    UiInput in = inputAt(0, 0);

    // Body position in window coordinates while the popup is centred (window = logical size).
    sf::Vector2i bodyOrigin() const
    {
        // A 460 x 150 popup gives (453, 309). The result depends on the size alone and does not
        // follow a drag.
        return {(1366 - popup.width()) / 2, (768 - popup.height()) / 2};
    }
    // One frame with the mouse at body coordinates (bx, by).
    const std::vector<PopupEvent>& frameAt(int bx, int by, bool press, bool release, bool held)
    {
        // All three button flags are set on each call, after nextFrame(), so none carries over
        // from an earlier frame. The result is a reference; a test that needs an event after a
        // later frame copies it first.
        const sf::Vector2i o = bodyOrigin();
        nextFrame(in, o.x + bx, o.y + by);
        in.leftPressed = press;
        in.leftReleased = release;
        in.leftHeld = held;
        return popup.update(in);
    }
    // Clicks the centre of button i: press, then release.
    const std::vector<PopupEvent>& clickButton(int i)
    {
        // box() is in body coordinates, which is what frameAt() takes. The click is reported on
        // the release, so only the second frame's events are returned.
        const sf::IntRect box = popup.button(i).box();
        const int bx = box.left + box.width / 2;
        const int by = box.top + box.height / 2;
        frameAt(bx, by, true, false, true);
        return frameAt(bx, by, false, true, false);
    }
};

TEST_F(PopupTest, MessageKindsTheirTitleSizeTextAndButton)
{
    struct Case {
        PopupKind kind;
        const char* title;
        int w, h;
        const char* text;
        // Negative for a kind that does not close by itself.
        float autoClose;
    };
    for (const Case& c : {Case{PopupKind::SaveFailed, "Save action failed", 460, 150,
                               "Can't write data. Check if this file is writable.", -1},
                          Case{PopupKind::OpenFailed, "Open action failed", 460, 150,
                               "Can't open file. Check if the file exists.", -1},
                          Case{PopupKind::Damaged, ":(", 460, 150,
                               "The file you opened seems corrupted.\n\nBe careful when editing, "
                               "it may crash the program.\n\n"
                               "Use a clean backup if you have one.",
                               -1}}) {
        // The kinds follow each other without a close() between them, so the counts of one text
        // and one button also catch anything left over from the kind before.
        popup.show(c.kind);
        EXPECT_TRUE(popup.isOpen());
        EXPECT_EQ(popup.title(), c.title);
        EXPECT_EQ(popup.width(), c.w);
        EXPECT_EQ(popup.height(), c.h);
        ASSERT_EQ(popup.textCount(), 1);
        EXPECT_EQ(popup.text(0).getString().toAnsiString(), c.text);
        EXPECT_EQ(popup.text(0).getPosition(), sf::Vector2f(10, 10));
        ASSERT_EQ(popup.buttonCount(), 1);
        EXPECT_EQ(popup.button(0).label().getString().toAnsiString(), "OK");
        // The button's corner lies 50 units in from the right and bottom edges: (410, 100) in a
        // 460 x 150 body.
        EXPECT_EQ(popup.button(0).x(), c.w - 50);
        EXPECT_EQ(popup.button(0).y(), c.h - 50);
        EXPECT_EQ(popup.button(0).padding(), 8);
        EXPECT_EQ(popup.autoClose(), c.autoClose);
    }
    // A failed save names its reason under the message when the shell knows it.
    popup.show(PopupKind::SaveFailed, ENOSPC);
    ASSERT_EQ(popup.textCount(), 2);
    EXPECT_EQ(popup.text(1).getString().toAnsiString(), "(No space left on device)");
    popup.show(PopupKind::OpenFailed, kErrorNotRegularFile); // a FIFO in the recent songs
    ASSERT_EQ(popup.textCount(), 2);
    EXPECT_EQ(popup.text(1).getString().toAnsiString(), "(not a regular file)");
    // Title and size can be asked of a kind that is not shown; the popup still holds OpenFailed
    // here.
    EXPECT_EQ(Popup::kindTitle(PopupKind::FirstStart), std::string("First start"));
    EXPECT_EQ(Popup::kindSize(PopupKind::MultiTrackExport), sf::Vector2i(600, 450));
}

TEST_F(PopupTest, ButtonClickIsReportedAndEndActionCloses)
{
    popup.show(PopupKind::NewerVersion);
    ASSERT_EQ(popup.buttonCount(), 2);
    EXPECT_EQ(popup.button(1).label().getString().toAnsiString(), "Go to the download page");
    const std::vector<PopupEvent> events = clickButton(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, PopupEvent::Type::Button);
    EXPECT_EQ(events[0].kind, PopupKind::NewerVersion);
    EXPECT_EQ(events[0].index, 1);
    EXPECT_EQ(popupLink(events[0].kind, events[0].index), PopupLink::Download);
    EXPECT_TRUE(popup.isOpen()) << "the owner runs the action first";
    // The third argument keeps the popup open. Without it, as for OK below, endAction() closes it.
    popup.endAction(in, events[0], true);
    EXPECT_TRUE(popup.isOpen()) << "the link button keeps the popup open";
    // at(0) throws when the click produced no event, so the test fails there instead of reading
    // past the end of the vector.
    const PopupEvent ok = clickButton(0).at(0);
    popup.endAction(in, ok);
    EXPECT_FALSE(popup.isOpen());
}

TEST_F(PopupTest, AnActionThatShowsAnotherKindKeepsIt)
{
    popup.show(PopupKind::UnsavedQuit);
    ASSERT_EQ(popup.buttonCount(), 3);
    EXPECT_EQ(popup.button(2).label().getString().toAnsiString(), "Save and quit");
    const PopupEvent save = clickButton(2).at(0);
    popup.show(PopupKind::SaveFailed); // the save failed
    // The event still says UnsavedQuit while the popup now shows SaveFailed. Closing regardless of
    // that difference would hide the error before the user has seen it.
    popup.endAction(in, save);
    EXPECT_TRUE(popup.isOpen());
    EXPECT_EQ(popup.kind(), PopupKind::SaveFailed);
}

TEST_F(PopupTest, PressOnlyOnOneButtonReleaseOnAnotherIsNoClick)
{
    popup.show(PopupKind::UnsavedNew);
    const sf::IntRect a = popup.button(0).box();
    const sf::IntRect b = popup.button(2).box();
    // Each point is 3 units inside its box, so both buttons are really hit; the release gives no
    // event because the press began on the other one.
    frameAt(a.left + 3, a.top + 3, true, false, true);
    EXPECT_TRUE(frameAt(b.left + 3, b.top + 3, false, true, false).empty());
}

// The saved notice closes by itself after about 1.5 s, or at a click; an error message waits
// for its OK whatever time passes and wherever the user clicks.
TEST_F(PopupTest, TheSavedNoticeClosesByItselfAndErrorsWaitForOK)
{
    popup.show(PopupKind::Saved);
    EXPECT_TRUE(popup.isPassingNotice()) << "the screen keeps its input under the notice";
    ASSERT_EQ(popup.pictures().size(), 1u);
    EXPECT_EQ(popup.pictures()[0].region, atlas::kCheckMark);
    // frameTime counts steps of 15 ms: 1400 / 15 / 2 is about 46.7 steps, or 0.7 s. The 13.3 steps
    // set further down add 0.2 s, which takes the total from 1.4 s to 1.6 s, past the limit.
    in.frameTime = 1400.f / 15 / 2; // two frames of 0.7 s
    frameAt(0, 0, false, false, false);
    frameAt(0, 0, false, false, false);
    EXPECT_TRUE(popup.isOpen()) << "still there after 1.4 s";
    in.frameTime = 200.f / 15;
    frameAt(0, 0, false, false, false);
    EXPECT_FALSE(popup.isOpen()) << "gone after 1.6 s";

    // Back to one step of 15 ms, so that the press and not the elapsed time is what closes the
    // notice.
    in.frameTime = 1;
    popup.show(PopupKind::Saved);
    frameAt(-300, -200, true, false, true);
    EXPECT_FALSE(popup.isOpen()) << "a press anywhere closes the notice before its time";

    for (PopupKind error : {PopupKind::SaveFailed, PopupKind::OpenFailed, PopupKind::Damaged}) {
        popup.show(error);
        EXPECT_FALSE(popup.isPassingNotice()) << int(error);
        // 1000 steps are 15 s, ten times the notice's life, and the press lands outside the body.
        // Neither may close an error.
        in.frameTime = 1000;
        frameAt(-300, -200, true, false, true);
        frameAt(0, 0, false, true, false);
        EXPECT_TRUE(popup.isOpen()) << int(error);
        in.frameTime = 1;
        popup.endAction(in, clickButton(0).at(0));
        EXPECT_FALSE(popup.isOpen()) << int(error);
    }
}

TEST_F(PopupTest, DraggingTheTitleBarMovesTheBody)
{
    popup.show(PopupKind::OpenFailed);
    const sf::Vector2i o = bodyOrigin();
    // The title bar lies above the body, hence the negative y.
    frameAt(100, -10, true, false, true); // in the title bar
    EXPECT_TRUE(popup.dragging());
    nextFrame(in, o.x + 100 + 40, o.y - 10 + 25);
    in.leftHeld = true;
    EXPECT_TRUE(popup.update(in).empty());
    EXPECT_EQ(in.requestedCursor, CursorKind::Move);
    // The body now lies 40 right and 25 lower: its origin maps to the moved window position.
    in.mousePixel = {o.x + 40, o.y + 25};
    const sf::Vector2f body = in.mouseIn(popup.view());
    EXPECT_NEAR(body.x, 0, 0.01);
    EXPECT_NEAR(body.y, 0, 0.01);
    // No leftReleased is set: the drag has to end on leftHeld being false alone, and this far-off
    // mouse position must not move the popup.
    nextFrame(in, 2000, 2000); // released outside the window
    in.leftHeld = false;
    popup.update(in);
    EXPECT_FALSE(popup.dragging());
    in.mousePixel = {o.x + 40, o.y + 25};
    EXPECT_NEAR(in.mouseIn(popup.view()).x, 0, 0.01) << "the popup stays where it was dropped";
}

TEST_F(PopupTest, MemoryRestoresListsSlidersAndCheckBoxes)
{
    popup.setBuilder(PopupKind::Volume, [](Popup& p) {
        p.addCheckBox(20, 20, "Set volume");
        p.addCheckBox(20, 80, "Scale volume");
        p.addSlider(160, 20, 0, 99, 99, 200, 0, "");
        p.addSlider(160, 80, 0, 200, 100, 200, 0, "%");
        ListBox& l = p.addListBox(10, 200, 5, 100, 4, false);
        for (const char* s : {"a", "b", "c", "d"})
            l.addItem(s);
    });
    popup.show(PopupKind::Volume);
    EXPECT_EQ(popup.slider(1).value(), 100) << "first show: initial values";
    // Values that differ from the builder's, so finding them after the reopening proves they were
    // remembered. Slider 0 and check box 0 stay untouched and must keep their first values.
    popup.slider(1).setValue(150);
    popup.checkBox(1).checked = true;
    popup.list(0).select(2);
    popup.close(in);
    // Another kind uses the same popup in between, so the values must be kept per kind and not
    // just left in the widgets.
    popup.show(PopupKind::SaveFailed);
    popup.close(in);
    popup.show(PopupKind::Volume);
    EXPECT_EQ(popup.slider(0).value(), 99);
    EXPECT_EQ(popup.slider(1).value(), 150);
    EXPECT_FALSE(popup.checkBox(0).checked);
    EXPECT_TRUE(popup.checkBox(1).checked);
    EXPECT_EQ(popup.list(0).current(), 2);
}

TEST_F(PopupTest, WidgetChangesAreReportedAndFocusDoesNotOutliveThePopup)
{
    popup.setBuilder(PopupKind::SetNote, [](Popup& p) {
        // Display mode 2 writes the value as a note name, so 0 reads "C 0".
        p.addSlider(20, 20, 0, 128, 0, 200, 2, "");
        ListBox& l = p.addListBox(20, 60, 3, 100, 4, false);
        l.addItem("x");
        l.addItem("y");
    });
    popup.show(PopupKind::SetNote);
    EXPECT_EQ(popup.slider(0).valueText().getString().toAnsiString(), "C 0");
    // 10 units along a 200-unit slider of range 0..128 is about 6.4, so the value leaves 0 and the
    // press itself reports a change.
    const std::vector<PopupEvent> moved = frameAt(30, 25, true, false, true);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].type, PopupEvent::Type::Slider);
    frameAt(30, 25, false, true, false);
    // The list starts at y 60; 17 steps over its first row and 5 more land inside the second,
    // index 1.
    const std::vector<PopupEvent> chosen = frameAt(30, 60 + 17 + 5, true, false, true);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].type, PopupEvent::Type::List);
    EXPECT_EQ(popup.list(0).current(), 1);
    EXPECT_EQ(in.keyboardFocus, &popup.list(0));
    in.pushTyped('q');
    // close() has to clear both: the focus would otherwise still point at the closed popup's list,
    // and the waiting 'q' would go to whatever takes the keys next.
    popup.close(in);
    EXPECT_EQ(in.keyboardFocus, nullptr);
    EXPECT_EQ(in.typedCount, 0);
}

} // namespace
} // namespace quorvel
