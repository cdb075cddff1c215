/*
 * Keeps a list of entries, lays it out as a pop-up and turns keys or clicks into a chosen index or
 * a run action. Labels, actions and drawable texts sit in three deques changed in step, so one
 * index addresses the same entry in each. Whether the menu is open is not stored here: openAt puts
 * the menu's address in input.openMenu and close takes it out. After that runChosen or chosenItem
 * looks at the keys first and the mouse second, with the mouse converted through m_view.
 * placeItems derives the shapes from the position, the width and the first shown row.
 */
#include "gui/context_menu.h"

#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"

#include <SFML/Graphics/RenderTarget.hpp>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Every click the open menu sees is its own: the press that closes it from outside and the press
// and release that choose an item reach nothing under the menu, even when both arrive in one
// frame.
void consumeClick(UiInput& input)
{
    input.leftPressed = input.leftReleased = false;
    input.rightPressed = input.rightReleased = false;
}

} // namespace

ContextMenu::ContextMenu() : m_view(sf::FloatRect(0, 0, 1366, 768))
{
    const Theme& t = theme();
    m_hoverBar.setFillColor(t[Colour::contextmenubghover]);
    m_background.setFillColor(t[Colour::contextmenubg]);
    // The edge sets the menu apart from the grid or panel it opens over, whose colour the menu's
    // face may share.
    m_background.setOutlineColor(t[Colour::contextmenuoutline]);
    m_background.setOutlineThickness(1);
    m_shadow.setFillColor(t[Colour::popupshadow]);
    // draw adds the bar unconditionally, so hiding it means moving it away: at 24 units high it
    // ends at -76, above the initial view.
    m_hoverBar.setPosition(0, -100);
}

// The width only grows: a shorter text or a removed entry leaves it as it is. The 8 units make
// room for the 4-unit indent of placeItems and as much on the right, so a text 100.2 wide needs
// 101 + 8 = 109.
void ContextMenu::widen(const sf::Text& text)
{
    const int needed = static_cast<int>(std::ceil(text.getLocalBounds().width)) + 8;
    m_width = std::max(m_width, needed);
}

void ContextMenu::addItem(const std::string& text, Action action)
{
    m_strings.push_back(text);
    m_actions.push_back(std::move(action));
    m_items.emplace_back(sf::String::fromUtf8(text.begin(), text.end()),
                         uiResources().interfaceFont, kTextSize);
    widen(m_items.back());
    placeItems();
}

void ContextMenu::setItem(int index, const std::string& text)
{
    if (index < 0 || index >= itemCount())
        return;
    m_strings[static_cast<std::size_t>(index)] = text;
    m_items[static_cast<std::size_t>(index)].setString(
        sf::String::fromUtf8(text.begin(), text.end()));
    widen(m_items[static_cast<std::size_t>(index)]);
}

void ContextMenu::insertFront(const std::string& text, Action action)
{
    m_strings.push_front(text);
    m_actions.push_front(std::move(action));
    m_items.emplace_front(sf::String::fromUtf8(text.begin(), text.end()),
                          uiResources().interfaceFont, kTextSize);
    widen(m_items.front());
    placeItems();
}

void ContextMenu::removeItem(int index)
{
    if (index < 0 || index >= itemCount())
        return;
    m_strings.erase(m_strings.begin() + index);
    m_actions.erase(m_actions.begin() + index);
    m_items.erase(m_items.begin() + index);
    // The inner max keeps the clamp's bounds in order when the list has become empty. With five
    // entries and m_first 4, removing one moves m_first to 3.
    m_first = std::clamp(m_first, 0, std::max(0, itemCount() - 1));
    placeItems();
}

void ContextMenu::clear()
{
    m_strings.clear();
    m_actions.clear();
    m_items.clear();
    m_first = 0;
    placeItems();
}

void ContextMenu::setFirstShown(int first)
{
    m_first = std::clamp(first, 0, std::max(0, itemCount() - 1));
    placeItems();
}

int ContextMenu::shownCount() const
{
    return std::min(kMaxShown, std::max(0, itemCount() - m_first));
}

void ContextMenu::placeAt(int x, int y)
{
    m_x = x;
    m_y = y;
    placeItems();
}

void ContextMenu::placeItems()
{
    const auto fx = static_cast<float>(m_x);
    const auto fy = static_cast<float>(m_y);
    const sf::Vector2f size(static_cast<float>(m_width), static_cast<float>(height()));
    m_background.setPosition(fx, fy);
    m_background.setSize(size);
    m_shadow.setPosition(fx + 10, fy + 10);
    m_shadow.setSize(size);
    m_hoverBar.setSize({static_cast<float>(m_width), static_cast<float>(kItemHeight)});
    // Entries scrolled out get positions too, above or below the box; draw skips them. With
    // m_first 2, entry 5 lies 3 * 24 + 1 = 73 units below m_y.
    for (int i = 0; i < itemCount(); ++i)
        m_items[static_cast<std::size_t>(i)].setPosition(
            fx + 4, fy + static_cast<float>((i - m_first) * kItemHeight + 1));
}

// The bottom and right edges are excluded, so a row computed from a mouse inside is below
// shownCount. An empty menu has height 0 and contains no point, which keeps chosenItem from
// clamping to a range that ends at -1.
bool ContextMenu::mouseOver(sf::Vector2f mouse) const
{
    return mouse.y >= static_cast<float>(m_y) && mouse.y < static_cast<float>(m_y + height()) &&
           mouse.x >= static_cast<float>(m_x) && mouse.x < static_cast<float>(m_x + m_width);
}

void ContextMenu::openAt(UiInput& input, int x, int y, const sf::View* view)
{
    // A menu kept open by hovering is not moved under the mouse.
    if (input.menuOpen() && mouseOver(input.mouseIn(m_view)))
        return;
    // Replaced after the hover test above, which needs the view the menu was last opened in. The
    // view is copied, so the caller's may go away.
    m_view = view ? *view : input.mainView;
    input.leftPressed = false;
    input.rightPressed = false;
    input.openMenu = this;
    m_keyed = -1;
    // Moved up so that the last item stays inside the logical height, and left so that the
    // widest item stays inside the window's right edge as this view shows it.
    const int h = shownCount() * kItemHeight;
    const int right = static_cast<int>(std::floor(m_view.getCenter().x + m_view.getSize().x / 2.f));
    const int left = std::min(x + 4, right - m_width);
    // With five entries, y 700 and a logical height of 768, 704 + 120 passes the limit and the top
    // becomes 648.
    placeAt(left, y + 4 + h > input.logicalHeight ? input.logicalHeight - h : y + 4);
}

void ContextMenu::close(UiInput& input)
{
    if (input.openMenu == this)
        input.openMenu = nullptr;
}

bool ContextMenu::update(const UiInput& input)
{
    const Theme& t = theme();
    for (sf::Text& item : m_items)
        item.setFillColor(t[Colour::contextmenutext]);
    m_hoverBar.setPosition(static_cast<float>(m_x), -100);
    const sf::Vector2f mouse = input.mouseIn(m_view);
    if (!mouseOver(mouse)) {
        showKeyed();
        return false;
    }
    // A mouse 60 units below the top gives row 2; with m_first 3 that is entry 5.
    const int row = static_cast<int>(std::floor((mouse.y - static_cast<float>(m_y)) / kItemHeight));
    m_hoverBar.setPosition(static_cast<float>(m_x), static_cast<float>(m_y + row * kItemHeight));
    const int index = row + m_first;
    if (index >= 0 && index < itemCount())
        m_items[static_cast<std::size_t>(index)].setFillColor(t[Colour::contextmenutexthover]);
    return true;
}

void ContextMenu::closeOnPressOutside(UiInput& input)
{
    if (isOpen(input) && (input.leftPressed || input.rightPressed) &&
        !mouseOver(input.mouseIn(m_view))) {
        close(input);
        consumeClick(input);
    }
}

void ContextMenu::showKeyed()
{
    if (m_keyed < 0 || m_keyed >= itemCount())
        return;
    m_hoverBar.setPosition(static_cast<float>(m_x),
                           static_cast<float>(m_y + (m_keyed - m_first) * kItemHeight));
    m_items[static_cast<std::size_t>(m_keyed)].setFillColor(theme()[Colour::contextmenutexthover]);
}

int ContextMenu::chosenByKeys(const UiInput& input)
{
    if (!isOpen(input) || itemCount() == 0)
        return -1;
    // Enter is read before the arrows, so it chooses the mark of an earlier call; the min covers a
    // list that has shrunk since.
    if (input.key(UiKey::Enter) && m_keyed >= 0)
        return std::min(m_keyed, itemCount() - 1);
    const int step = input.key(UiKey::Down) ? 1 : input.key(UiKey::Up) ? -1 : 0;
    if (step == 0)
        return -1;
    // The first arrow marks the first (or the last) item; the marked item stays in sight.
    m_keyed = m_keyed < 0 ? (step > 0 ? 0 : itemCount() - 1)
                          : std::clamp(m_keyed + step, 0, itemCount() - 1);
    // Scrolls just far enough: mark 14 with m_first 0 gives m_first 1, which shows entries 1 to
    // 14.
    if (m_keyed < m_first)
        setFirstShown(m_keyed);
    else if (m_keyed >= m_first + kMaxShown)
        setFirstShown(m_keyed - kMaxShown + 1);
    update(input);
    return -1;
}

int ContextMenu::chosenItem(UiInput& input)
{
    if (const int keyed = chosenByKeys(input); keyed >= 0) {
        close(input);
        return keyed;
    }
    const sf::Vector2f mouse = input.mouseIn(m_view);
    if (!mouseOver(mouse)) {
        m_hoverBar.setPosition(-500, -500);
        showKeyed();
        closeOnPressOutside(input);
        return -1;
    }
    // Tested before the press flags are dropped below, so a press and release within one frame
    // still choose.
    if (input.leftReleased || input.rightReleased) {
        consumeClick(input);
        close(input);
        const int index =
            static_cast<int>(std::floor((mouse.y - static_cast<float>(m_y)) / kItemHeight)) +
            m_first;
        return std::clamp(index, 0, itemCount() - 1);
    }
    // The press over an item waits for its release; nothing under the menu starts from it.
    input.leftPressed = input.rightPressed = false;
    return -1;
}

bool ContextMenu::runChosen(UiInput& input)
{
    if (!isOpen(input))
        return false;
    // chosenItem has closed the menu by the time the action runs, so a menu that the action opens
    // is not closed again here.
    const int item = chosenItem(input);
    if (item < 0 || item >= itemCount())
        return false;
    // The action may rebuild the menu: it runs from a copy.
    const Action action = m_actions[static_cast<std::size_t>(item)];
    if (action)
        action();
    return true;
}

void ContextMenu::draw(sf::RenderTarget& target, DrawBatch& batch)
{
    target.setView(m_view);
    batch.reset();
    batch.addRect(m_shadow);
    batch.addRect(m_background);
    // Added after the background to lie over it; the labels come out above the bar because the
    // batch draws texts after quads.
    batch.addRect(m_hoverBar);
    const int end = m_first + shownCount();
    for (int i = m_first; i < end; ++i)
        batch.addText(m_items[static_cast<std::size_t>(i)]);
    batch.flush(target);
}

} // namespace quorvel
