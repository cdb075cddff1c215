// A labelled text field of one or more lines: caret, mouse selection, clipboard, a character
// limit, and wrapping at the box's right edge.
#pragma once

#include "gui/ui_input.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>

#include <string>
#include <vector>

namespace sf {
class RenderTarget;
}

namespace quorvel {

class DrawBatch;

// The clipboard the fields use; the window's system clipboard unless a test replaces it.
struct Clipboard {
    virtual ~Clipboard() = default;
    virtual std::string get() = 0;
    virtual void set(const std::string& text) = 0;
};
Clipboard& systemClipboard();
void setClipboard(Clipboard* clipboard); // nullptr restores the system clipboard
Clipboard& clipboard();

class TextInput {
  public:
    TextInput() : TextInput(0, 0, 20, false, 1, -1, std::string()) {}
    // An explicit width of -1 sizes the box from the character limit (8 units per character).
    TextInput(int x, int y, int maxCharacters, bool multiLine, int maxLines, int width,
              const std::string& label);

    // The text is re-wrapped at the box's right edge.
    void setText(const std::string& text);
    // The text as the user wrote it: the line breaks the wrap put in for the box's width are not
    // part of it, only those typed with Enter or pasted.
    std::string text() const;
    // The text as the box shows it, the wrap's line breaks included (what caret and selection
    // indices count).
    const std::string& shownText() const { return m_text; }
    // Puts the caret (and the selection's anchor) after the last character.
    void moveCaretToEnd();
    void unfocus();
    bool isMouseOver(const UiInput& input) const;
    // Returns true when the text changed this frame.
    bool update(UiInput& input);
    void place(int x, int y);

    int caret() const { return m_caret; }
    int anchor() const { return m_anchor; }
    int selectionStart() const;
    int selectionLength() const;
    int lineCount() const { return static_cast<int>(m_lineLengths.size()); }
    const std::vector<int>& lineLengths() const { return m_lineLengths; }
    int maxCharacters() const { return m_maxChars; }
    int maxLines() const { return m_maxLines; }
    float lineHeight() const { return m_lineHeight; }
    const sf::RectangleShape& box() const { return m_box; }
    const sf::Text& labelText() const { return m_label; }
    const sf::Text& contentText() const { return m_content; }
    const sf::RectangleShape& caretShape() const { return m_caretShape; }
    const std::vector<sf::RectangleShape>& selectionShapes() const { return m_selectionShapes; }
    // The caret blinks in frameTime units: shown for the first kCaretShown of every kCaretBlink.
    static constexpr float kCaretBlink = 60;
    static constexpr float kCaretShown = 32;
    bool caretVisible() const { return m_focused && m_blink < kCaretShown; }
    bool focused() const { return m_focused; }

  private:
    bool lineRoom() const;
    int lineOf(int index) const;
    int lineStart(int line) const;
    float charX(int index) const;
    int indexAt(int line, float x) const;
    void rebuild();
    void wrap();
    // Where a line from `lineBegin` that overflows at `at` breaks: after its last space before
    // `at`, or at `at` when the line has none.
    int wordBreak(int lineBegin, int at) const;
    void eraseSelection();
    void erase(int from, int count);
    // `wrapBreak`: a line break the wrap puts in, shown but never part of text().
    void insert(int at, const std::string& s, bool wrapBreak = false);
    // Characters of the user's text: the shown text less the wrap's line breaks.
    int writtenLength() const;
    std::string written(int from, int count) const;
    void placeCaret();
    void placeSelection();
    // The steps of update, in order.
    void trackMouse(UiInput& input, bool over);
    void colourBox(UiInput& input, bool over);
    bool deleteForward(const UiInput& input);
    bool typeCharacter(UiInput& input);
    void moveCaret(const UiInput& input);
    bool useClipboard(const UiInput& input);
    void paste(const std::string& text);

    int m_x = 0;
    int m_y = 0;
    int m_maxChars = 20;
    bool m_multiLine = false;
    int m_maxLines = 1;
    int m_explicitWidth = -1;
    float m_lineHeight = 19;
    std::string m_text;
    std::vector<char> m_wrapBreak; // per character of m_text: a line break the wrap put in
    std::vector<int> m_lineLengths{0};
    int m_caret = 0;
    int m_anchor = 0;
    bool m_focused = false;
    bool m_pressed = false;
    bool m_pressHandled = false;
    float m_blink = kCaretBlink;
    sf::Text m_label;
    sf::Text m_content;
    sf::RectangleShape m_box;
    sf::RectangleShape m_caretShape;
    std::vector<sf::RectangleShape> m_selectionShapes;
};

} // namespace quorvel
