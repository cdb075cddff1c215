/*
 * Lays out a check box and toggles it on a mouse press. layout derives the square and label
 * positions from one origin, and area builds the sensitive rectangle from the results, so a moved
 * box or a new label has to go through layout before update tests the mouse.
 */
#include "gui/check_box.h"

#include "gui/resources.h"
#include "gui/theme.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

CheckBox::CheckBox(int x, int y, const std::string& label)
    : m_x(x), m_y(y), m_label(sf::String::fromUtf8(label.begin(), label.end()),
                              uiResources().interfaceFont, kTextSize)
{
    m_square.setSize({24, 24});
    m_square.setOutlineThickness(1);
    layout();
}

void CheckBox::place(int x, int y)
{
    m_x = x;
    m_y = y;
    layout();
}

void CheckBox::setLabel(const std::string& label)
{
    m_label.setString(sf::String::fromUtf8(label.begin(), label.end()));
    layout();
}

void CheckBox::layout()
{
    const Theme& t = theme();
    m_square.setPosition(static_cast<float>(m_x), static_cast<float>(m_y));
    m_square.setFillColor(t[Colour::textinput]);
    m_square.setOutlineColor(t[Colour::textinputoutline]);
    const float labelHeight = m_label.getLocalBounds().height;
    // Centres the label's measured height on y + 11: at y 100 a label 10 high is put at 106.
    // Rounding keeps the text on whole units.
    m_label.setPosition(static_cast<float>(m_x + 32),
                        std::round(static_cast<float>(m_y) + 11.f - labelHeight / 2.f));
    m_label.setFillColor(t[Colour::blocktext]);
}

sf::FloatRect CheckBox::area() const
{
    const sf::FloatRect label = m_label.getGlobalBounds();
    const auto squareTop = static_cast<float>(m_y);
    // The extra unit above and below covers the square's outline. With the square at y 100 and a
    // label from 108 to 118, the area runs from 99 to 125.
    const float top = std::min(label.top, squareTop - 1);
    const float bottom = std::max(label.top + label.height, squareTop + 24 + 1);
    const auto left = static_cast<float>(m_x);
    return {left, top, label.left + label.width - left, bottom - top};
}

bool CheckBox::update(UiInput& input)
{
    if (!visible)
        return false;
    const Theme& t = theme();
    const sf::FloatRect a = area();
    const auto mx = static_cast<float>(input.mouseX);
    const auto my = static_cast<float>(input.mouseY);
    m_square.setFillColor(t[Colour::textinput]);
    m_label.setFillColor(t[Colour::blocktext]);
    if (!input.menuOpen() && mx >= a.left && mx <= a.left + a.width && my >= a.top &&
        my <= a.top + a.height) {
        m_square.setOutlineColor(t[Colour::focusoutline]);
        if (input.leftPressed) {
            // The box toggles on the press, not the release. The press flag stays set, so code
            // that runs later in the frame still sees it.
            checked = !checked;
            input.keyboardFocus = this;
            return true;
        }
    } else {
        m_square.setOutlineColor(t[Colour::textinputoutline]);
    }
    return false;
}

} // namespace quorvel
