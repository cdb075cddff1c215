#include "gui_test_support.h"

#include "gui/text_input.h"

#include <string>

namespace quorvel {
namespace {

using test::inputAt;
using test::nextFrame;
using test::testColour;

struct FakeClipboard final : Clipboard {
    std::string text;
    std::string get() override { return text; }
    void set(const std::string& t) override { text = t; }
};

class TextInputTest : public test::ToolkitTest {
  protected:
    FakeClipboard fake;
    UiInput in = inputAt(0, 0);

    void SetUp() override
    {
        ToolkitTest::SetUp();
        setClipboard(&fake);
    }
    void TearDown() override { setClipboard(nullptr); }

    // A click in the box at (x, y): press and hold, then release on the next frame.
    void click(TextInput& field, int x, int y)
    {
        nextFrame(in, x, y);
        in.leftPressed = in.leftHeld = true;
        field.update(in);
        nextFrame(in, x, y);
        in.leftReleased = true;
        in.leftHeld = false;
        field.update(in);
    }
    // Types the characters, one frame each as the field takes them; returns how many frames
    // reported a change.
    int type(TextInput& field, const std::u32string& chars)
    {
        int changes = 0;
        for (char32_t c : chars) {
            nextFrame(in, 0, 0);
            in.pushTyped(c);
            changes += field.update(in) ? 1 : 0;
        }
        return changes;
    }
    // Runs one frame with keys held.
    bool keys(TextInput& field, std::initializer_list<UiKey> pressed)
    {
        nextFrame(in, 0, 0);
        for (UiKey k : pressed)
            in.setKey(k);
        return field.update(in);
    }
};

TEST_F(TextInputTest, ClickFocusesAndTyping)
{
    TextInput field(100, 100, 20, false, 1, -1, "Title :");
    const sf::FloatRect box = field.box().getGlobalBounds();
    EXPECT_FLOAT_EQ(field.box().getSize().x, 20 * 8 + 8);
    EXPECT_FLOAT_EQ(field.box().getPosition().x,
                    100 + field.labelText().getLocalBounds().width + 4);
    in.pushTyped('z'); // typed before the click: dropped when the field takes the focus
    click(field, static_cast<int>(box.left + 5), 105);
    EXPECT_TRUE(field.focused());
    EXPECT_EQ(in.keyboardFocus, &field);
    EXPECT_EQ(field.box().getFillColor(), testColour(Colour::textinputbgfocus));
    EXPECT_EQ(type(field, U"Hi!"), 3);
    EXPECT_EQ(field.text(), "Hi!");
    EXPECT_EQ(field.caret(), 3);

    // Several characters typed in one frame are taken one per frame, in the order typed.
    nextFrame(in, 0, 0);
    in.pushTyped('a');
    in.pushTyped('b');
    field.update(in);
    nextFrame(in, 0, 0);
    field.update(in);
    EXPECT_EQ(field.text(), "Hi!ab");

    type(field, U"\b");
    EXPECT_EQ(field.text(), "Hi!a");
    keys(field, {UiKey::Left});
    keys(field, {UiKey::Left});
    keys(field, {UiKey::Delete});
    EXPECT_EQ(field.text(), "Hia");
    type(field, U"\t");
    type(field, std::u32string(1, char32_t(0x20AC)));
    EXPECT_EQ(field.text(), "Hia") << "tab and code points beyond 8 bits are not typed";
    type(field, std::u32string(1, char32_t(0xE9)));
    EXPECT_EQ(field.text(), "Hi\xE9"
                            "a");

    nextFrame(in, 900, 700);
    in.leftPressed = in.leftHeld = true;
    field.update(in);
    EXPECT_FALSE(field.focused()) << "a press outside unfocuses";
    EXPECT_EQ(in.keyboardFocus, nullptr) << "and gives the keys back to the screen";
    EXPECT_FALSE(field.caretVisible());
    EXPECT_FALSE(type(field, U"x"));
}

// A press and its release in the same frame (a quick click, a touchpad's tap) focus the field and
// put the caret under the mouse as a held press does.
TEST_F(TextInputTest, AClickWithinOneFrameFocusesTheField)
{
    TextInput field(100, 100, 20, false, 1, -1, "Title :");
    field.setText("abcdef");
    const sf::FloatRect box = field.box().getGlobalBounds();
    nextFrame(in, static_cast<int>(box.left + 4 + 8 * 3), 105);
    in.leftPressed = in.leftReleased = true;
    in.leftHeld = false;
    field.update(in);
    ASSERT_TRUE(field.focused());
    EXPECT_EQ(in.keyboardFocus, &field);
    EXPECT_GT(field.caret(), 0);
    EXPECT_LT(field.caret(), 6) << "the caret stands under the mouse, not at an end";
    EXPECT_EQ(field.selectionLength(), 0);
    const int caret = field.caret();
    type(field, U"X");
    EXPECT_EQ(field.text().find('X'), size_t(caret));
}

// Escape (the shell clears the keyboard focus) or a click that gives the keys to another area
// ends the editing: the field stops taking typed text.
TEST_F(TextInputTest, FocusTakenElsewhereEndsTheEditing)
{
    TextInput field(100, 100, 20, false, 1, -1, "Title :");
    const sf::FloatRect box = field.box().getGlobalBounds();
    click(field, static_cast<int>(box.left + 5), 105);
    ASSERT_TRUE(field.focused());
    in.keyboardFocus = nullptr;
    EXPECT_FALSE(type(field, U"x"));
    EXPECT_FALSE(field.focused());
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(field.box().getOutlineColor(), testColour(Colour::textinputoutline));
}

TEST_F(TextInputTest, SingleLineLimitIgnoresTheTwentyFirstCharacterAndEnter)
{
    TextInput field(100, 100, 20, false, 1, -1, "");
    click(field, 105, 105);
    EXPECT_EQ(type(field, U"abcdefghijklmnopqrstu"), 20);
    EXPECT_EQ(field.text(), "abcdefghijklmnopqrst");
    type(field, U"\r");
    EXPECT_EQ(field.text(), "abcdefghijklmnopqrst");
    EXPECT_EQ(field.lineCount(), 1);
    TextInput roomy(100, 200, 20, false, 1, -1, "");
    click(roomy, 105, 205);
    EXPECT_FALSE(type(roomy, U"\r")) << "Enter in a single-line field changes nothing";
    EXPECT_EQ(roomy.text(), "");
}

TEST_F(TextInputTest, PasteIsCutToTheLimit)
{
    TextInput field(100, 100, 20, false, 1, -1, "");
    field.setText("0123456789012345678"); // 19 of 20
    click(field, 100 + 20 * 8, 105);      // caret at the end
    EXPECT_EQ(field.caret(), 19);
    fake.text = "XYZ";
    EXPECT_TRUE(keys(field, {UiKey::Ctrl, UiKey::V}));
    EXPECT_EQ(field.text(), "0123456789012345678X");

    TextInput single(100, 200, 30, false, 1, -1, "");
    click(single, 105, 205);
    fake.text = "two\r\nlines";
    keys(single, {UiKey::Ctrl, UiKey::V});
    EXPECT_EQ(single.text(), "two lines") << "a single-line field gets no line break";
}

TEST_F(TextInputTest, MouseSelectionCopyCutAndTypeOver)
{
    TextInput field(100, 100, 30, false, 1, -1, "");
    field.setText("hello world");
    const float start = field.contentText().findCharacterPos(6).x;
    const float end = field.contentText().findCharacterPos(11).x;
    nextFrame(in, static_cast<int>(start) + 1, 105);
    in.leftPressed = in.leftHeld = true;
    field.update(in);
    nextFrame(in, static_cast<int>(end) + 5, 105);
    in.leftHeld = true;
    field.update(in);
    EXPECT_EQ(field.selectionStart(), 6);
    EXPECT_EQ(field.selectionLength(), 5);
    EXPECT_EQ(field.selectionShapes().size(), 1u);
    nextFrame(in, static_cast<int>(end) + 5, 105);
    in.leftReleased = true;
    in.leftHeld = false;
    field.update(in);

    keys(field, {UiKey::Ctrl, UiKey::C});
    EXPECT_EQ(fake.text, "world");
    EXPECT_EQ(field.text(), "hello world");
    EXPECT_TRUE(keys(field, {UiKey::Ctrl, UiKey::X}));
    EXPECT_EQ(field.text(), "hello ");
    EXPECT_EQ(fake.text, "world");
    fake.text = "there";
    keys(field, {UiKey::Ctrl, UiKey::V});
    EXPECT_EQ(field.text(), "hello there");

    // Select "hello" and type over it.
    nextFrame(in, static_cast<int>(field.contentText().findCharacterPos(0).x), 105);
    in.leftPressed = in.leftHeld = true;
    field.update(in);
    nextFrame(in, static_cast<int>(field.contentText().findCharacterPos(5).x) + 1, 105);
    in.leftHeld = true;
    field.update(in);
    nextFrame(in, 0, 0);
    in.leftReleased = true;
    in.leftHeld = false;
    field.update(in);
    EXPECT_EQ(field.selectionLength(), 5);
    type(field, U"J");
    EXPECT_EQ(field.text(), "J there");
}

TEST_F(TextInputTest, MultiLineWrapsWhileThereIsLineRoomThenGrowsToTheLimit)
{
    // 10 characters wide (88 units), three lines, 60 characters.
    TextInput field(100, 100, 60, true, 3, 88, "");
    click(field, 105, 105);
    const std::u32string text =
        U"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnop";
    type(field, text);
    EXPECT_EQ(field.text(), std::string(text.begin(), text.begin() + 60))
        << "the wrap's line breaks are shown but neither stored nor counted toward the limit";
    ASSERT_EQ(field.lineCount(), 3) << "never more lines than the box shows";
    const float right = field.box().getPosition().x + field.box().getSize().x;
    for (int line = 0; line < 2; ++line)
        EXPECT_GT(field.lineLengths()[static_cast<std::size_t>(line)], 5) << line;
    // The first two lines stop at the edge; the last one runs past it.
    const int lastStart = field.lineLengths()[0] + field.lineLengths()[1] + 2;
    EXPECT_LT(field.contentText().findCharacterPos(static_cast<std::size_t>(lastStart - 2)).x,
              right - 8 + 1);
    EXPECT_GT(field.contentText().findCharacterPos(field.shownText().size()).x, right);

    TextInput notes(100, 300, 100, true, 3, 200, "");
    click(notes, 105, 305);
    type(notes, U"one\rtwo\rthree\rfour");
    EXPECT_EQ(notes.text(), "one\ntwo\nthreefour") << "Enter starts a line while there is room";
    keys(notes, {UiKey::Up});
    EXPECT_EQ(notes.caret(), 7) << "Up keeps the nearest x on the shorter line";
    keys(notes, {UiKey::Up});
    keys(notes, {UiKey::Down});
    EXPECT_EQ(notes.caret(), 7);
}

TEST_F(TextInputTest, SetTextWrapsAtTheRightEdge)
{
    TextInput field(100, 100, 200, true, 4, 88, "");
    field.setText("0123456789012345678901234");
    ASSERT_GE(field.lineCount(), 3);
    const std::string& shown = field.shownText();
    const float limit = field.box().getPosition().x + field.box().getSize().x - 8;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != '\n' && (i == 0 || shown[i - 1] != '\n')) {
            EXPECT_LT(field.contentText().findCharacterPos(i).x, limit) << i;
        }
    EXPECT_EQ(field.text(), "0123456789012345678901234") << "shown on lines, stored as given";
}

// A word that reaches the edge moves down whole ("arpeggio," never leaves its comma alone on the
// next line), whether the text is set or typed, and the two show the same lines.
TEST_F(TextInputTest, LinesBreakBetweenWords)
{
    const std::string words = "one two three four five six seven eight, nine ten";
    TextInput set(100, 100, 200, true, 8, 120, "");
    set.setText(words);
    ASSERT_GT(set.lineCount(), 2);
    const std::string& shown = set.shownText();
    for (std::size_t i = 1; i < shown.size(); ++i)
        if (shown[i - 1] == '\n') {
            EXPECT_EQ(shown[i - 2], ' ') << "a word cut at " << i << ": " << shown;
        }
    EXPECT_EQ(set.text(), words);

    TextInput typed(100, 300, 200, true, 8, 120, "");
    click(typed, 105, 305);
    type(typed, std::u32string(words.begin(), words.end()));
    EXPECT_EQ(typed.shownText(), shown);
    EXPECT_EQ(typed.text(), words);

    // A word longer than the line still breaks, at the edge.
    TextInput lone(100, 500, 200, true, 8, 88, "");
    lone.setText("a 0123456789012345678901234");
    EXPECT_EQ(lone.shownText().substr(0, 3), "a \n");
    EXPECT_GT(lone.lineCount(), 2);
}

TEST_F(TextInputTest, OnlyTypedAndPastedLineBreaksAreStored)
{
    TextInput field(100, 100, 200, true, 6, 88, "");
    field.setText("ab\ncdefghijklmnopqrstu");
    ASSERT_GT(field.lineCount(), 2);
    click(field, 105, 105);
    field.moveCaretToEnd();
    type(field, U"\rvwxyz0123456789");
    fake.text = "p\r\nq";
    keys(field, {UiKey::Ctrl, UiKey::V});
    EXPECT_GT(field.lineCount(), 5);
    EXPECT_EQ(field.text(), "ab\ncdefghijklmnopqrstu\nvwxyz0123456789p\nq");
    // Backspace over a wrapped line end takes the break with it, never a stored character.
    TextInput wrapped(100, 300, 200, true, 6, 88, "");
    wrapped.setText("0123456789012345678901234");
    const size_t wrapAt = wrapped.shownText().find('\n');
    ASSERT_NE(wrapAt, std::string::npos);
    click(wrapped, 105, 305);
    keys(wrapped, {UiKey::Down});
    ASSERT_EQ(wrapped.caret(), int(wrapAt) + 1);
    type(wrapped, U"\b");
    EXPECT_EQ(wrapped.text(), "0123456789012345678901234");
}

} // namespace
} // namespace quorvel
