/*
 * Edits 8-bit text in a box, with a caret, a selection, line breaks and a replaceable clipboard.
 * The text is stored with its line breaks, and a parallel array of flags, one per character, marks
 * the breaks that wrapping put in; text() and copying leave those out. Caret and anchor are
 * indices into the stored text and are equal when nothing is selected. Each frame update handles
 * the mouse and focus first, then deletion, typing, caret keys and the clipboard. Line lookups
 * answer for the text as of the last rebuild, so code that edits must rebuild before it asks for
 * lines or positions.
 */
#include "gui/text_input.h"

#include "gui/resources.h"
#include "gui/theme.h"

#include <SFML/Window/Clipboard.hpp>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// The field holds 8-bit (Latin-1) characters; SFML strings hold code points.
sf::String toSfString(const std::string& latin1)
{
    sf::String s;
    // Plain char may be signed: byte 0xE9 would then widen to 0xFFFFFFE9 instead of code point
    // 0xE9, hence the step through unsigned char.
    for (char c : latin1)
        s += static_cast<sf::Uint32>(static_cast<unsigned char>(c));
    return s;
}

// Code points from 256 up are dropped, not replaced: "a€b" becomes "ab", because the euro sign is
// U+20AC.
std::string toLatin1(const sf::String& s)
{
    std::string out;
    for (sf::Uint32 c : s)
        if (c < 256)
            out += static_cast<char>(c);
    return out;
}

struct SystemClipboard final : Clipboard {
    std::string get() override { return toLatin1(sf::Clipboard::getString()); }
    void set(const std::string& text) override { sf::Clipboard::setString(toSfString(text)); }
};

// Not owned. Null selects the system clipboard.
Clipboard* g_clipboard = nullptr;

} // namespace

Clipboard& systemClipboard()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static SystemClipboard instance;
    return instance;
}

// The object passed in must outlive its use here; passing null brings the system clipboard back.
void setClipboard(Clipboard* c)
{
    g_clipboard = c;
}

Clipboard& clipboard()
{
    return g_clipboard ? *g_clipboard : systemClipboard();
}

// The limits are clamped so that at least one line exists and the character limit is not negative.
// A negative width means that place derives the box size from the character and line limits. The
// call to place comes last because it needs the line height and the texts.
TextInput::TextInput(int x, int y, int maxCharacters, bool multiLine, int maxLines, int width,
                     const std::string& label)
    : m_x(x), m_y(y), m_maxChars(std::max(0, maxCharacters)), m_multiLine(multiLine),
      m_maxLines(std::max(1, maxLines)), m_explicitWidth(width),
      m_label(sf::String::fromUtf8(label.begin(), label.end()), uiResources().interfaceFont,
              kTextSize),
      m_content("", uiResources().interfaceFont, kTextSize)
{
    const Theme& t = theme();
    m_lineHeight = uiResources().interfaceFont.getLineSpacing(kTextSize);
    if (m_lineHeight <= 0)
        m_lineHeight = 17; // no font loaded: keep the geometry usable
    m_label.setFillColor(t[Colour::title]);
    m_content.setFillColor(t[Colour::textinputtext]);
    m_box.setOutlineThickness(1);
    m_box.setFillColor(t[Colour::textinput]);
    m_box.setOutlineColor(t[Colour::textinputoutline]);
    m_caretShape.setSize({2, 19});
    m_caretShape.setFillColor(t[Colour::textinputcursor]);
    place(x, y);
}

void TextInput::place(int x, int y)
{
    m_x = x;
    m_y = y;
    const bool hasLabel = !m_label.getString().isEmpty();
    const float labelWidth = hasLabel ? m_label.getLocalBounds().width : 0.f;
    m_label.setPosition(static_cast<float>(x), static_cast<float>(y));
    // With a label the box starts 4 units after it and the text 4 units inside the box; without
    // one the text starts 8 units inside.
    const float boxX = hasLabel ? static_cast<float>(x) + labelWidth + 4.f : static_cast<float>(x);
    m_box.setPosition(boxX, static_cast<float>(y));
    if (m_explicitWidth >= 0)
        m_box.setSize({static_cast<float>(m_explicitWidth), static_cast<float>(m_maxLines * 19)});
    else
        m_box.setSize({static_cast<float>(m_maxChars * 8 + 8),
                       std::max(19.f, m_lineHeight * static_cast<float>(m_maxLines))});
    m_content.setPosition(static_cast<float>(x) + labelWidth + 8.f, static_cast<float>(y));
    // Caret and selection shapes hold absolute positions, so they must follow the move. Wrapping
    // is not repeated, since moving shifts the text and the box edge alike.
    rebuild();
}

// The label counts as part of the field. A press on it lies left of the text, so indexAt puts the
// caret at the start of a line.
bool TextInput::isMouseOver(const UiInput& input) const
{
    const sf::Vector2f m(static_cast<float>(input.mouseX), static_cast<float>(input.mouseY));
    return m_box.getGlobalBounds().contains(m) ||
           (!m_label.getString().isEmpty() && m_label.getGlobalBounds().contains(m));
}

// The caret may stand on either side of the anchor, depending on the direction of the drag.
int TextInput::selectionStart() const
{
    return std::min(m_anchor, m_caret);
}
int TextInput::selectionLength() const
{
    return std::abs(m_caret - m_anchor);
}

bool TextInput::lineRoom() const
{
    // A new line is allowed while the lines stay within what the box shows.
    return lineCount() < m_maxLines;
}

int TextInput::lineStart(int line) const
{
    int start = 0;
    for (int i = 0; i < line && i < lineCount(); ++i)
        start += m_lineLengths[static_cast<std::size_t>(i)] + 1;
    return start;
}

int TextInput::lineOf(int index) const
{
    int start = 0;
    for (int i = 0; i < lineCount(); ++i) {
        const int end = start + m_lineLengths[static_cast<std::size_t>(i)];
        if (index <= end)
            return i;
        start = end + 1;
    }
    return lineCount() - 1;
}

// An index equal to the text length is allowed and gives the x just after the last character. The
// answer comes from m_content, which must hold the same characters as m_text.
float TextInput::charX(int index) const
{
    return m_content.findCharacterPos(static_cast<std::size_t>(index)).x;
}

// The line must exist, as the length is read without a check. An x anywhere within a character
// gives the index before it, not the nearer of its two sides.
int TextInput::indexAt(int line, float x) const
{
    const int start = lineStart(line);
    const int length = m_lineLengths[static_cast<std::size_t>(line)];
    if (x < charX(start))
        return start;
    // The character whose span holds x; beyond the last one, the line end.
    for (int i = start; i < start + length; ++i)
        if (x < charX(i + 1))
            return i;
    return start + length;
}

void TextInput::rebuild()
{
    // Starting with one empty line means that even an empty text has a line, so line numbers
    // clamped to lineCount() - 1 never turn negative.
    m_lineLengths.assign(1, 0);
    for (char c : m_text) {
        if (c == '\n')
            m_lineLengths.push_back(0);
        else
            ++m_lineLengths.back();
    }
    m_content.setString(toSfString(m_text));
    // Edits may have shortened the text below the old indices; they are pulled back before the
    // shapes are placed from them.
    m_caret = std::clamp(m_caret, 0, static_cast<int>(m_text.size()));
    m_anchor = std::clamp(m_anchor, 0, static_cast<int>(m_text.size()));
    placeCaret();
    placeSelection();
}

void TextInput::wrap()
{
    // A single-line field never breaks: its text runs on past the edge up to the limit.
    if (!m_multiLine)
        return;
    // A character that would stand at or beyond the box's right edge - 8 starts a new line,
    // unless it already starts one (a box narrower than one character must not loop). The line
    // breaks after its last space, so a word moves down whole; a line without one breaks at the
    // character.
    const float limit = m_box.getPosition().x + m_box.getSize().x - 8.f;
    m_content.setString(toSfString(m_text));
    std::size_t lineBegin = 0;
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        if (m_text[i] == '\n') {
            lineBegin = i + 1;
            continue;
        }
        // Spaces may stand past the edge: the next word breaks after them.
        if (m_text[i] != ' ' && i > lineBegin && m_content.findCharacterPos(i).x + 0.0f >= limit) {
            // In "hello world" with the w past the limit, the break goes in at index 6 and a caret
            // at 9 moves to 10. A caret exactly at the break stays before it.
            const int at = wordBreak(static_cast<int>(lineBegin), static_cast<int>(i));
            insert(at, "\n", true);
            if (at < m_caret)
                ++m_caret;
            if (at < m_anchor)
                ++m_anchor;
            // The measured string must gain the break too, or the positions of the following
            // characters would still be those of the unbroken line.
            m_content.setString(toSfString(m_text));
            lineBegin = static_cast<std::size_t>(at) + 1;
            // The loop's increment then lands on the first character of the new line, so the word
            // that moved down is measured again from there.
            i = static_cast<std::size_t>(at);
        }
    }
}

// For "ab cd" with at 4 and lineBegin 0, the space at 2 gives 3, so "cd" moves down. The result
// lies beyond lineBegin whenever at does, so every break leaves something on its line and wrapping
// comes to an end.
int TextInput::wordBreak(int lineBegin, int at) const
{
    for (int i = at - 1; i > lineBegin; --i)
        if (m_text[static_cast<std::size_t>(i)] == ' ')
            return i + 1;
    return at;
}

void TextInput::setText(const std::string& text)
{
    m_text = text;
    // All flags start at zero, so breaks contained in the given text count as written ones. The
    // sizes must match before wrap inserts into both.
    m_wrapBreak.assign(m_text.size(), 0);
    wrap();
    rebuild();
}

void TextInput::moveCaretToEnd()
{
    m_caret = m_anchor = static_cast<int>(m_text.size());
    placeCaret();
    placeSelection();
}

// Leaves input.keyboardFocus alone; the caller decides who receives the keys next.
void TextInput::unfocus()
{
    m_focused = false;
    m_anchor = m_caret;
    m_box.setOutlineColor(theme()[Colour::textinputoutline]);
    placeSelection();
}

// A start outside the text does nothing and a count reaching past the end is cut. Text and flags
// shrink together; moving the caret and rebuilding are left to the caller.
void TextInput::erase(int from, int count)
{
    if (count <= 0 || from < 0 || from >= static_cast<int>(m_text.size()))
        return;
    count = std::min(count, static_cast<int>(m_text.size()) - from);
    m_text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
    m_wrapBreak.erase(m_wrapBreak.begin() + from, m_wrapBreak.begin() + from + count);
}

void TextInput::eraseSelection()
{
    if (m_anchor == m_caret)
        return;
    // Taken before the erase, while caret and anchor still span the selection.
    const int start = selectionStart();
    erase(start, selectionLength());
    m_caret = m_anchor = start;
}

// The index must lie within 0 and the text length. The flags grow by as many entries as characters
// go in, which keeps both sequences aligned; the caret is the caller's to move.
void TextInput::insert(int at, const std::string& s, bool wrapBreak)
{
    m_text.insert(static_cast<std::size_t>(at), s);
    m_wrapBreak.insert(m_wrapBreak.begin() + at, s.size(), wrapBreak ? 1 : 0);
}

// A stored "hello \nworld" whose break came from wrapping is returned as "hello world", while a
// break the user entered is kept.
std::string TextInput::written(int from, int count) const
{
    std::string out;
    for (int i = from; i < from + count && i < static_cast<int>(m_text.size()); ++i)
        if (!m_wrapBreak[static_cast<std::size_t>(i)])
            out += m_text[static_cast<std::size_t>(i)];
    return out;
}

std::string TextInput::text() const
{
    return written(0, static_cast<int>(m_text.size()));
}

// The character limit is checked against this count, so breaks made by wrapping use up none of it.
int TextInput::writtenLength() const
{
    return static_cast<int>(m_text.size()) -
           static_cast<int>(std::count(m_wrapBreak.begin(), m_wrapBreak.end(), 1));
}

void TextInput::placeCaret()
{
    const sf::Vector2f p = m_content.findCharacterPos(static_cast<std::size_t>(m_caret));
    m_caretShape.setPosition(m_caret == 0 ? m_content.getPosition().x : p.x,
                             m_content.getPosition().y +
                                 static_cast<float>(lineOf(m_caret)) * m_lineHeight);
}

void TextInput::placeSelection()
{
    m_selectionShapes.clear();
    if (m_anchor == m_caret)
        return;
    sf::Color colour = theme()[Colour::textinputcursor];
    colour.a = static_cast<sf::Uint8>(colour.a / 2);
    const int start = selectionStart();
    const int end = start + selectionLength();
    // One rectangle per line, cut to the part of the line that is selected; a line of which only
    // the break is selected gets a width of zero.
    for (int line = lineOf(start); line <= lineOf(end); ++line) {
        const int ls = lineStart(line);
        const int le = ls + m_lineLengths[static_cast<std::size_t>(line)];
        const int from = std::max(start, ls);
        const int to = std::min(end, le);
        const float x1 = charX(from);
        const float x2 = charX(to);
        sf::RectangleShape shape({std::max(0.f, x2 - x1), m_lineHeight});
        shape.setPosition(x1, m_content.getPosition().y + static_cast<float>(line) * m_lineHeight);
        shape.setFillColor(colour);
        m_selectionShapes.push_back(shape);
    }
}

// --- update, step by step --------------------------------------------------------------------

bool TextInput::update(UiInput& input)
{
    if (input.menuOpen())
        return false;
    // Focus taken elsewhere (Escape, a click on a list or on the pattern grid) ends the editing.
    if (m_focused && input.keyboardFocus != this)
        unfocus();
    const bool over = isMouseOver(input);
    trackMouse(input, over);
    colourBox(input, over);
    if (!m_focused) {
        m_blink = kCaretBlink;
        placeCaret();
        return false;
    }
    // Noted before the time advances, so that the comparison at the end can tell whether the caret
    // appeared or vanished in this frame.
    const bool shown = caretVisible();
    m_blink += input.frameTime;
    if (m_blink >= kCaretBlink)
        m_blink = 0;
    bool changed = deleteForward(input);
    // The compound assignment calls each step even when an earlier one has already changed the
    // text; a short-circuiting || would skip it.
    changed |= typeCharacter(input);
    moveCaret(input);
    changed |= useClipboard(input);
    rebuild();
    placeCaret();
    // Combined with the earlier state, so one field does not wipe out a blink reported by another.
    input.caretBlinked = input.caretBlinked || caretVisible() != shown;
    // The time left until the next switch: to the end of the shown part, or to the restart of the
    // cycle.
    input.caretBlinkIn = m_blink < kCaretShown ? kCaretShown - m_blink : kCaretBlink - m_blink;
    return changed;
}

void TextInput::trackMouse(UiInput& input, bool over)
{
    const bool pressedHere = over && input.leftPressed;
    if (over)
        input.requestedCursor = CursorKind::Text;
    if (pressedHere) {
        m_pressed = true;
        m_pressHandled = false;
    }
    // A press puts the caret under the mouse, also when the button is up again by the frame (a
    // quick click, a touchpad's tap: both arrive together); holding the button drags the
    // selection's end along the anchor's line.
    if (m_pressed && (input.leftHeld || pressedHere)) {
        const auto mx = static_cast<float>(input.mouseX);
        if (!m_pressHandled) {
            // Runs once per press: it takes the focus, discards characters typed before it and
            // sets both ends of the selection. Later frames of the same press move only the caret.
            input.keyboardFocus = this;
            m_focused = true;
            input.clearTyped();
            m_blink = 0;
            const float rel =
                (static_cast<float>(input.mouseY) - m_box.getPosition().y) / m_lineHeight;
            const int line = std::clamp(static_cast<int>(std::floor(rel)), 0, lineCount() - 1);
            m_caret = m_anchor = indexAt(line, mx);
            m_pressHandled = true;
        }
        m_caret = indexAt(lineOf(m_anchor), mx);
        placeSelection();
    }
    if (input.leftReleased || !input.leftHeld)
        m_pressed = false;
}

// Runs after trackMouse, whose press and focus state it reads. The focus colours are set last and
// override those chosen before.
void TextInput::colourBox(UiInput& input, bool over)
{
    const Theme& t = theme();
    if (m_pressed && !m_focused) {
        m_box.setFillColor(t[Colour::textinputbghover]);
        m_box.setOutlineColor(t[Colour::textinputoutlinehover]);
    } else if (!m_pressed) {
        m_box.setOutlineColor(t[Colour::textinputoutline]);
        m_box.setFillColor(t[Colour::textinput]);
        if (input.leftPressed && !over && m_focused) {
            unfocus();
            // Keys go back to the screen (Space plays again) unless the press gave them elsewhere.
            if (input.keyboardFocus == this)
                input.keyboardFocus = nullptr;
        }
    }
    if (m_focused) {
        m_box.setFillColor(t[Colour::textinputbgfocus]);
        m_box.setOutlineColor(t[Colour::focusoutline]);
    }
}

bool TextInput::deleteForward(const UiInput& input)
{
    if (!input.key(UiKey::Delete))
        return false;
    bool changed = false;
    // A selection is removed as a whole; otherwise the character after the caret goes and the
    // caret stays where it is.
    if (m_anchor != m_caret) {
        eraseSelection();
        changed = true;
    } else if (m_caret < static_cast<int>(m_text.size())) {
        erase(m_caret, 1);
        changed = true;
    }
    m_anchor = m_caret;
    return changed;
}

// One waiting code point per frame: Backspace, Enter (a line break in a multi-line field) or a
// printable character, which replaces the selection.
bool TextInput::typeCharacter(UiInput& input)
{
    if (input.typedCount == 0)
        return false;
    // Taken from the queue before the tests below, so a character arriving while the button or
    // Ctrl is held is dropped and does not turn up later.
    const char32_t c = input.popTyped();
    bool changed = false;
    if (!input.leftHeld && !input.key(UiKey::Ctrl)) {
        if (c == 8) {
            if (m_anchor != m_caret) {
                eraseSelection();
                changed = true;
            } else if (m_caret > 0) {
                erase(m_caret - 1, 1);
                m_caret = m_anchor = m_caret - 1;
                changed = true;
            }
        } else if (c == 13 || c == 10) {
            const bool hadSelection = m_anchor != m_caret;
            eraseSelection();
            changed = hadSelection;
            // The room for a line must be counted without the lines that the erased selection
            // held.
            rebuild();
            if (m_multiLine && lineRoom() && writtenLength() < m_maxChars) {
                insert(m_caret, "\n");
                m_caret = m_anchor = m_caret + 1;
                changed = true;
            }
        } else if (c >= 32 && c != 127 && c < 256 && writtenLength() < m_maxChars) {
            // Control characters and code points the 8-bit text cannot hold are dropped.
            eraseSelection();
            rebuild();
            // The same limit as in wrap, so typed and set texts break at the same place.
            const float edge = m_box.getPosition().x + m_box.getSize().x - 8.f;
            const int begin = lineStart(lineOf(m_caret));
            if (m_multiLine && lineRoom() && c != ' ' && m_caret > begin &&
                charX(m_caret) >= edge) {
                // The word being typed moves down whole, as the wrap of a set text does.
                const int at = wordBreak(begin, m_caret);
                insert(at, "\n", true);
                // Unlike in wrap, the caret moves even when it stands exactly at the break,
                // because the typed character belongs on the new line. Typing after "one two" puts
                // the break at 4 and moves the caret from 7 to 8, still behind "two".
                ++m_caret;
            }
            insert(m_caret, std::string(1, static_cast<char>(c)));
            m_caret = m_anchor = m_caret + 1;
            changed = true;
        }
    }
    rebuild();
    return changed;
}

void TextInput::moveCaret(const UiInput& input)
{
    if (input.key(UiKey::Up) || input.key(UiKey::Down)) {
        const int line = lineOf(m_caret);
        const int target = line + (input.key(UiKey::Up) ? -1 : 1);
        // On the first line Up has no target and on the last line Down has none; caret and
        // selection then stay.
        if (target >= 0 && target < lineCount()) {
            // Nearest boundary to the caret's x on the target line.
            const float x = charX(m_caret);
            const int start = lineStart(target);
            const int end = start + m_lineLengths[static_cast<std::size_t>(target)];
            int best = start;
            for (int i = start; i <= end; ++i)
                if (std::abs(charX(i) - x) < std::abs(charX(best) - x))
                    best = i;
            m_caret = m_anchor = best;
        }
    }
    if (input.key(UiKey::Left) || input.key(UiKey::Right)) {
        // With a selection the step starts from the anchor: anchor 2 and caret 5 give 1 for Left
        // and 3 for Right. Either way the selection collapses.
        const int from = m_anchor != m_caret ? m_anchor : m_caret;
        const int to = from + (input.key(UiKey::Left) ? -1 : 1);
        m_caret = m_anchor = std::clamp(to, 0, static_cast<int>(m_text.size()));
    }
}

bool TextInput::useClipboard(const UiInput& input)
{
    if (!input.key(UiKey::Ctrl))
        return false;
    // Read before anything is erased, and without wrap breaks, so copied text does not carry this
    // box's line layout.
    const std::string selected = written(selectionStart(), selectionLength());
    if (input.key(UiKey::C) && !selected.empty()) {
        clipboard().set(selected);
        return false;
    }
    if (input.key(UiKey::X) && !selected.empty()) {
        clipboard().set(selected);
        eraseSelection();
        return true;
    }
    if (!input.key(UiKey::V))
        return false;
    // Erased first, so that the characters it held count as room for the pasted text.
    eraseSelection();
    paste(clipboard().get());
    return true;
}

void TextInput::paste(const std::string& text)
{
    // Line ends become this field's own: breaks in a multi-line field, spaces in a single-line
    // one; tabs and other control characters become spaces.
    std::string clean;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only the second half of a CR LF pair is converted, so the pair gives one break or space
        // instead of two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\r' || c == '\n')
            clean += m_multiLine ? '\n' : ' ';
        else if (c < 32 || c == 127)
            clean += ' ';
        else
            clean += static_cast<char>(c);
    }
    // A limit of 20 with 17 characters written keeps the first 3 of 5 pasted ones. The floor of
    // zero covers a text longer than the limit, which setText does not cut.
    const int room = std::max(0, m_maxChars - writtenLength());
    if (static_cast<int>(clean.size()) > room)
        clean.resize(static_cast<std::size_t>(room));
    insert(m_caret, clean);
    // The caret goes behind the pasted text before wrap runs, because wrap shifts it past each
    // break inserted ahead of it.
    m_caret = m_anchor = m_caret + static_cast<int>(clean.size());
    wrap();
    rebuild();
}

} // namespace quorvel
