// A scrolling list of text items, 17 units per row, with single or multiple selection, keyboard
// navigation, optional per-item marks and drag-reordering.
#pragma once

#include "gui/scroll_bar.h"
#include "gui/ui_input.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// A finished drag-reorder: the item `from` (the current one) was dropped on row `to`.
struct ListDrop {
    int to = 0;
    int from = 0;
};

// Everything a list starts with, by name.
struct ListBoxOptions {
    int x = 0;
    int y = 0;
    int visibleRows = 1;
    int width = 100;
    int textOffset = 0; // of the item texts from the list's left edge
    bool multipleSelection = false;
};

class ListBox {
  public:
    static constexpr int kRowHeight = 17;

    ListBox() : ListBox(0, 0, 1, 100, 0, false) {}
    explicit ListBox(const ListBoxOptions& o)
        : ListBox(o.x, o.y, o.visibleRows, o.width, o.textOffset, o.multipleSelection)
    {
    }
    // The screens' positional form.
    ListBox(int x, int y, int visibleRows, int width, int textOffset, bool multipleSelection);

    // The text is shortened from its end to fit the width.
    void addItem(const std::string& text, bool scrollIntoView = false);
    void setItemText(int index, const std::string& text);
    void removeItem(int index);
    void clear();
    // Selects an item by the rules of Shift, Ctrl and toggle (read from the input's key flags).
    void select(int index, bool scrollIntoView = false, bool toggle = false,
                const UiInput* input = nullptr);
    void selectAll();
    void selectNone();
    void setVisibleRows(int n);
    void setFirst(int index);
    void place(int x, int y);
    bool isMouseOver(const UiInput& input) const;

    // Keys while focused, the scroll bar, the wheel and clicks; true when the selection changed
    // or the list scrolled. A drag-reorder finished this frame is left in drop().
    bool update(UiInput& input);
    const std::optional<ListDrop>& drop() const { return m_drop; }
    // Drag-reordering is offered only by lists that enable it (the instrument list).
    bool reorderable = false;

    int count() const { return static_cast<int>(m_items.size()); }
    int current() const { return m_current; }
    int first() const { return m_first; }
    int visibleRows() const { return m_rows; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return m_rows * kRowHeight; }
    bool isSelected(int index) const;
    std::vector<int> selection() const;
    const std::string& itemText(int index) const
    {
        return m_strings[static_cast<std::size_t>(index)];
    }
    const sf::Text& item(int index) const { return m_items[static_cast<std::size_t>(index)]; }
    bool scrollBarShown() const { return count() > m_rows; }
    const ScrollBar& scrollBar() const { return m_scroll; }
    bool draggingItem() const { return m_dragShown; }
    int dropRow() const { return m_dropRow; }

    // One integer per item, written by the owner; an item whose mark is >= 1 shows a dot.
    std::vector<int> marks;
    bool hovered = false;
    bool focused = false;
    bool multipleSelection = false;

  private:
    int clampIndex(int index) const;
    void placeItems();
    void refreshColours();
    int rowUnderMouse(const UiInput& input) const;
    // The steps of update, in order.
    bool followDrag(UiInput& input);
    bool moveByKeys(const UiInput& input);
    bool followScrollBar(UiInput& input);
    bool handleMouseOver(UiInput& input);
    std::string fit(const std::string& text) const;

    int m_x = 0;
    int m_y = 0;
    int m_rows = 1;
    int m_width = 100;
    int m_textOffset = 0;
    int m_current = 0;
    int m_first = 0;
    int m_pressScroll = 0;
    int m_dropRow = 0;
    bool m_pressedOnItem = false;
    bool m_dragShown = false;
    std::deque<sf::Text> m_items; // stable addresses: the batch keeps pointers
    std::deque<std::string> m_strings;
    std::vector<bool> m_selected;
    std::optional<ListDrop> m_drop;
    ScrollBar m_scroll;
    sf::RectangleShape m_background;
};

} // namespace quorvel
