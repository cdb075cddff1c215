// A pop-up menu of text items, 24 units per item, at most 14 shown; the shell keeps at most one
// open (UiInput::openMenu).
#pragma once

#include "gui/ui_input.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/View.hpp>

#include <deque>
#include <functional>
#include <string>

namespace sf {
class RenderTarget;
}

namespace quorvel {

class DrawBatch;

class ContextMenu {
  public:
    static constexpr int kItemHeight = 24;
    static constexpr int kMaxShown = 14;

    ContextMenu();

    // An entry: its label and what choosing it does (nothing, for a menu whose owner reads the
    // chosen index, as the list of recent songs does).
    using Action = std::function<void()>;
    void addItem(const std::string& text, Action action = {});
    void setItem(int index, const std::string& text);
    void insertFront(const std::string& text, Action action = {});
    void removeItem(int index);
    void clear();

    // Opens the menu at (x + 4, y + 4), moved up so that its last item stays above the logical
    // height. Consumes this frame's press flags and becomes input.openMenu. A menu that is open
    // and under the mouse is not moved. The view is mainView unless one is given.
    void openAt(UiInput& input, int x, int y, const sf::View* view = nullptr);
    // Places the menu without opening it.
    void placeAt(int x, int y);
    void close(UiInput& input);

    // Hover handling in the menu's own view; true when the mouse is over the menu.
    bool update(const UiInput& input);
    // A press away from the open menu closes it and is consumed: it reaches nothing else.
    void closeOnPressOutside(UiInput& input);
    // On the open menu: the item chosen by a release over it (closing the menu and consuming the
    // click) or marked with the arrows and chosen with Enter, -1 otherwise; a press over it is
    // consumed, a press outside closes the menu. (Escape closes a menu in the shell's keys.)
    int chosenItem(UiInput& input);
    // On the open menu: runs the action of the entry chosen this frame; true when one was.
    bool runChosen(UiInput& input);
    // Sets the menu's view on the target and draws shadow, background, hover bar and items.
    void draw(sf::RenderTarget& target, DrawBatch& batch);

    int itemCount() const { return static_cast<int>(m_items.size()); }
    const std::string& itemText(int index) const
    {
        return m_strings[static_cast<std::size_t>(index)];
    }
    const sf::Text& item(int index) const { return m_items[static_cast<std::size_t>(index)]; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return shownCount() * kItemHeight; }
    int firstShown() const { return m_first; }
    void setFirstShown(int first);
    int shownCount() const;
    const sf::View& view() const { return m_view; }
    const sf::RectangleShape& hoverBar() const { return m_hoverBar; }
    bool isOpen(const UiInput& input) const { return input.openMenu == this; }
    // Whether the arrows marked an entry, which Enter then chooses.
    bool entryMarked() const { return m_keyed >= 0; }

  private:
    bool mouseOver(sf::Vector2f mouse) const;
    // Up and Down move the marked item; Enter on a marked item chooses it (returned).
    int chosenByKeys(const UiInput& input);
    void showKeyed();
    void widen(const sf::Text& text);
    void placeItems();

    std::deque<sf::Text> m_items; // stable addresses: the batch keeps pointers
    std::deque<std::string> m_strings;
    std::deque<Action> m_actions;
    sf::RectangleShape m_hoverBar;
    sf::RectangleShape m_background;
    sf::RectangleShape m_shadow;
    sf::View m_view;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_first = 0;
    int m_keyed = -1; // the item the arrows marked, -1 before the first arrow
};

} // namespace quorvel
