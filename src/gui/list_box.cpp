/*
 * Keeps a list's texts, selection flags and first shown row in step with each other and with its
 * scroll bar. Items, full strings and flags are parallel arrays, so an item is added to or removed
 * from all of them together. Row positions and selection colours are stored in the text objects,
 * which is why scrolling ends in placeItems and a change of selection in refreshColours. Each
 * update runs dragging, keys, scroll bar and mouse in that order, and a drag drop or a handled key
 * ends it early.
 */
#include "gui/list_box.h"

#include "gui/resources.h"
#include "gui/theme.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

// The scroll bar takes the rightmost 8 units of the width. At least one row is shown, and the
// bar's length is computed from the same clamped count.
ListBox::ListBox(int x, int y, int visibleRows, int width, int textOffset, bool multiple)
    : multipleSelection(multiple), m_x(x), m_y(y), m_rows(std::max(1, visibleRows)), m_width(width),
      m_textOffset(textOffset),
      m_scroll(0, 100, x + width - 8, y, std::max(1, visibleRows) * kRowHeight, true, false)
{
}

// An empty list yields 0, which is not a valid index there, so callers check count() before using
// the result on the arrays.
int ListBox::clampIndex(int index) const
{
    return std::clamp(index, 0, std::max(0, count() - 1));
}

// Removes one character at a time from the end until the measured width is below the limit. The
// cutting is done on sf::String, whose elements are whole code points, so a multi-byte UTF-8
// character is never split.
std::string ListBox::fit(const std::string& text) const
{
    sf::Text probe(sf::String::fromUtf8(text.begin(), text.end()), uiResources().interfaceFont,
                   kTextSize);
    const auto limit = static_cast<float>(m_width - m_textOffset - 2);
    sf::String s = probe.getString();
    while (!s.isEmpty() && probe.getLocalBounds().width >= limit) {
        s.erase(s.getSize() - 1);
        probe.setString(s);
    }
    const std::basic_string<sf::Uint8> utf8 = s.toUtf8();
    return std::string(utf8.begin(), utf8.end());
}

void ListBox::addItem(const std::string& text, bool scrollIntoView)
{
    const std::string shown = fit(text);
    // The full text is stored beside the shortened one, so itemText() returns what the owner
    // passed in.
    m_strings.push_back(text);
    m_items.emplace_back(sf::String::fromUtf8(shown.begin(), shown.end()),
                         uiResources().interfaceFont, kTextSize);
    m_selected.push_back(false);
    marks.push_back(0);
    // The first item of a single-selection list is selected at once, as such a list shows a
    // selected item whenever it has any.
    if (!multipleSelection && count() == 1)
        m_selected[0] = true;
    if (scrollIntoView && count() > m_rows)
        m_first = count() - m_rows;
    m_scroll.setThumb(count(), m_rows);
    refreshColours();
    placeItems();
}

void ListBox::setItemText(int index, const std::string& text)
{
    if (index < 0 || index >= count())
        return;
    const std::string shown = fit(text);
    m_strings[static_cast<std::size_t>(index)] = text;
    m_items[static_cast<std::size_t>(index)].setString(
        sf::String::fromUtf8(shown.begin(), shown.end()));
}

void ListBox::removeItem(int index)
{
    if (index < 0 || index >= count())
        return;
    m_strings.erase(m_strings.begin() + index);
    m_items.erase(m_items.begin() + index);
    m_selected.erase(m_selected.begin() + index);
    // The owner can write to marks directly, so its size may differ from the item count.
    if (static_cast<std::size_t>(index) < marks.size())
        marks.erase(marks.begin() + index);
    // The current index keeps its number and so passes to the item that moved up; it changes only
    // when it would lie past the end.
    m_current = clampIndex(m_current);
    m_first = std::clamp(m_first, 0, std::max(0, count() - m_rows));
    if (!multipleSelection && count() > 0) {
        std::fill(m_selected.begin(), m_selected.end(), false);
        m_selected[static_cast<std::size_t>(m_current)] = true;
    }
    m_scroll.setThumb(count(), m_rows);
    refreshColours();
    placeItems();
}

void ListBox::clear()
{
    m_strings.clear();
    m_items.clear();
    m_selected.clear();
    marks.clear();
    m_current = m_first = 0;
    m_scroll.setThumb(0, m_rows);
}

// A plain call selects just the target. In a multiple-selection list Shift adds a range, and Ctrl
// or toggle flips the target while leaving the other flags alone. Without an input, the modifier
// keys count as not pressed.
void ListBox::select(int index, bool scrollIntoView, bool toggle, const UiInput* input)
{
    if (count() == 0)
        return;
    const bool shift = input && input->key(UiKey::Shift);
    const bool ctrl = input && input->key(UiKey::Ctrl);
    // The range starts at the old current item, so this must run before m_current is replaced:
    // with current 2 and target 5, items 2 to 5 become selected.
    if (multipleSelection && shift) {
        const int target = clampIndex(index);
        for (int i = std::min(m_current, target); i <= std::max(m_current, target); ++i)
            m_selected[static_cast<std::size_t>(i)] = true;
    }
    m_current = clampIndex(index);
    if (multipleSelection && (ctrl || toggle))
        m_selected[static_cast<std::size_t>(m_current)] =
            !m_selected[static_cast<std::size_t>(m_current)];
    if ((!shift && !ctrl && !toggle) || !multipleSelection) {
        std::fill(m_selected.begin(), m_selected.end(), false);
        m_selected[static_cast<std::size_t>(m_current)] = true;
    }
    // Puts the current item near the middle: item 20 of 50 with 10 rows gives first row 15. Near
    // the ends the clamp keeps the rows filled.
    if (scrollIntoView)
        m_first = count() > m_rows ? std::clamp(m_current - m_rows / 2, 0, count() - m_rows) : 0;
    refreshColours();
    placeItems();
}

void ListBox::selectAll()
{
    std::fill(m_selected.begin(), m_selected.end(), true);
    refreshColours();
}

void ListBox::selectNone()
{
    std::fill(m_selected.begin(), m_selected.end(), false);
    // A single-selection list always shows its current item.
    if (!multipleSelection && count() > 0)
        m_selected[static_cast<std::size_t>(m_current)] = true;
    refreshColours();
}

void ListBox::setVisibleRows(int n)
{
    m_rows = std::max(1, n);
    m_scroll.setLength(m_rows * kRowHeight);
    m_scroll.setThumb(count(), m_rows);
    // Showing more rows can leave the old first row too far down, so it is pulled back until the
    // last page is full.
    m_first = std::clamp(m_first, 0, std::max(0, count() - m_rows));
    placeItems();
}

void ListBox::setFirst(int index)
{
    m_first = std::clamp(index, 0, std::max(0, count() - m_rows));
    placeItems();
}

void ListBox::place(int x, int y)
{
    m_x = x;
    m_y = y;
    m_scroll.place(x + m_width - 8, y);
    placeItems();
}

bool ListBox::isSelected(int index) const
{
    return index >= 0 && index < count() && m_selected[static_cast<std::size_t>(index)];
}

std::vector<int> ListBox::selection() const
{
    std::vector<int> result;
    for (int i = 0; i < count(); ++i)
        if (m_selected[static_cast<std::size_t>(i)])
            result.push_back(i);
    return result;
}

bool ListBox::isMouseOver(const UiInput& input) const
{
    return input.mouseX >= m_x && input.mouseX < m_x + m_width + 1 && input.mouseY >= m_y &&
           input.mouseY < m_y + m_rows * kRowHeight + 1;
}

void ListBox::placeItems()
{
    // Items outside the visible rows get positions too, above or below the list's area.
    for (int i = 0; i < count(); ++i)
        m_items[static_cast<std::size_t>(i)].setPosition(
            static_cast<float>(m_x + m_textOffset),
            static_cast<float>(m_y + (i - m_first) * kRowHeight));
}

void ListBox::refreshColours()
{
    const Theme& t = theme();
    for (int i = 0; i < count(); ++i)
        m_items[static_cast<std::size_t>(i)].setFillColor(m_selected[static_cast<std::size_t>(i)]
                                                              ? t[Colour::listitemtextfocus]
                                                              : t[Colour::listitemtext]);
}

// --- update, step by step --------------------------------------------------------------------

bool ListBox::update(UiInput& input)
{
    // A drop can be read only until the next update.
    m_drop.reset();
    if (followDrag(input))
        return true;
    if (moveByKeys(input))
        return true;
    const bool scrolled = followScrollBar(input);
    if (isMouseOver(input))
        return handleMouseOver(input) || scrolled;
    hovered = false;
    if (input.leftPressed || input.rightPressed) {
        focused = false;
        // A click anywhere else takes the keys back from the list: Space and Enter play again.
        if (input.keyboardFocus == this)
            input.keyboardFocus = nullptr;
    }
    return scrolled;
}

int ListBox::rowUnderMouse(const UiInput& input) const
{
    // The row is counted from the first shown one. Rounding down matters above the list: 5 units
    // above it gives -1, where a plain cast would give row 0.
    return static_cast<int>(std::floor(static_cast<float>(input.mouseY - m_y) / kRowHeight));
}

// Drag-reordering: after a press on an item, while the list has not scrolled. True when an item
// was dropped on another row.
bool ListBox::followDrag(UiInput& input)
{
    if (!m_pressedOnItem)
        return false;
    const int row = m_first + rowUnderMouse(input);
    const bool overRows = isMouseOver(input) && row >= 0 && row < count();
    // A scroll since the press, a right press or an open menu cancels the drag, since m_dropRow is
    // relative to the rows shown at the press.
    if (input.rightPressed || input.menuOpen() || m_first != m_pressScroll) {
        m_pressedOnItem = m_dragShown = false;
    } else if (input.leftReleased) {
        // The drag must have been shown in an earlier update, so a press and release on the same
        // row stays a plain click.
        const bool dropped = m_dragShown && overRows && row != m_current;
        m_pressedOnItem = m_dragShown = false;
        if (dropped) {
            // Recorded before select(), which overwrites m_current, the source row. The items
            // themselves are not reordered here; the owner learns of the move through drop().
            m_drop = ListDrop{row, m_current};
            select(row);
            return true;
        }
    } else if (input.leftHeld) {
        m_dragShown = overRows && row != m_current;
        if (m_dragShown) {
            input.requestedCursor = CursorKind::Move;
            m_dropRow = row - m_first;
        }
    } else {
        m_pressedOnItem = m_dragShown = false;
    }
    return false;
}

// Up, Down, Page Up and Page Down move the selection while the list has the keyboard, wrapping
// at both ends; Ctrl+A selects every item of a multiple-selection list.
bool ListBox::moveByKeys(const UiInput& input)
{
    if (input.keyboardFocus != this || input.menuOpen() || count() == 0)
        return false;
    const int last = count() - 1;
    int index = m_current;
    if (input.key(UiKey::Up))
        index = m_current - 1;
    else if (input.key(UiKey::Down))
        index = m_current + 1;
    else if (input.key(UiKey::PageUp))
        index = std::max(0, m_current - m_rows);
    else if (input.key(UiKey::PageDown))
        index = std::min(last, m_current + m_rows);
    else if (multipleSelection && input.key(UiKey::Ctrl) && input.key(UiKey::A)) {
        selectAll();
        return true;
    } else
        return false;
    // Only Up and Down can leave the range and wrap; the page keys were already limited to the
    // first and last item.
    if (index > last)
        index = 0;
    if (index < 0)
        index = last;
    select(index, true);
    return true;
}

// True when the scroll bar moved the first shown item.
bool ListBox::followScrollBar(UiInput& input)
{
    if (count() <= m_rows)
        return false;
    bool scrolled = false;
    m_scroll.update(input);
    // While the bar is being used it sets the first row: with 30 items, 10 rows and value 50, that
    // is row 10. Otherwise the bar follows the list, so wheel and key scrolling show on it. The
    // check above keeps the divisor positive.
    if (m_scroll.dragging || m_scroll.changed()) {
        const int first =
            std::clamp(static_cast<int>(std::lround((count() - m_rows) * m_scroll.value() * 0.01)),
                       0, count() - m_rows);
        scrolled = first != m_first;
        m_first = first;
    } else {
        m_scroll.setValue(static_cast<float>(m_first) / static_cast<float>(count() - m_rows) *
                          100.f);
    }
    placeItems();
    return scrolled;
}

// The wheel scrolls by five rows; a press selects the item under the mouse (not on the scroll
// bar), gives the list the keyboard and may start a reordering drag.
bool ListBox::handleMouseOver(UiInput& input)
{
    hovered = true;
    // isMouseOver accepts one unit below the last row, where 10 rows would give row 10, so the row
    // is limited to 9.
    if (!m_dragShown)
        m_dropRow = std::clamp(rowUnderMouse(input), 0, m_rows - 1);
    if (input.wheelY != 0) {
        // A positive wheel step moves towards the start: from first row 12, one step gives 7.
        m_first = std::clamp(m_first - 5 * input.wheelY, 0, std::max(0, count() - m_rows));
        placeItems();
        return true;
    }
    // An open menu blocks left presses but lets right presses through.
    if (!((input.leftPressed && !input.menuOpen()) || input.rightPressed))
        return false;
    // Remembered so that followDrag can tell whether the list has scrolled since the press.
    m_pressScroll = m_first;
    input.keyboardFocus = this;
    const bool onScrollBar = scrollBarShown() && input.mouseX >= m_x + m_width - 8;
    if (!onScrollBar && count() > 0) {
        // A press below the last item selects the last one. The list does not scroll here, so the
        // pressed row stays under the mouse and a drag can begin.
        select(std::min(m_first + rowUnderMouse(input), count() - 1), false, false, &input);
        m_pressedOnItem = reorderable && input.leftPressed;
    }
    focused = true;
    return true;
}

} // namespace quorvel
