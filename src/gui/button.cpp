/*
 * Keeps the geometry, colours and click state of a push button, leaving the drawing to whoever
 * reads its quad and label. Position, padding, width and text all feed layout, which must run
 * again after a change to one of them. In each frame update comes first, because clicked relies on
 * the hovered flag it leaves; armed carries a press over to the frame of its release.
 */
#include "gui/button.h"

#include "gui/resources.h"
#include "gui/theme.h"

#include <cmath>

namespace quorvel {

Button::Button(int x, int y, int fixedWidth, int padding, const std::string& text)
    : m_x(x), m_y(y), m_padding(padding), m_fixedWidth(fixedWidth),
      m_label(sf::String::fromUtf8(text.begin(), text.end()), uiResources().interfaceFont,
              kTextSize)
{
    layout();
}

Button::Button(int x, int y, int fixedWidth, int padding, char32_t icon, unsigned characterSize)
    : m_x(x), m_y(y), m_padding(padding), m_fixedWidth(fixedWidth), m_labelOffset(2),
      m_label(sf::String(static_cast<sf::Uint32>(icon)), uiResources().iconFont, characterSize)
{
    layout();
}

void Button::place(int x, int y, int fixedWidth, int padding)
{
    m_x = x;
    m_y = y;
    m_fixedWidth = fixedWidth;
    m_padding = padding;
    layout();
}

void Button::setText(const std::string& text)
{
    m_label.setString(sf::String::fromUtf8(text.begin(), text.end()));
    layout();
}

void Button::layout()
{
    // A fixed width of -1 fits the box to the label: a label 50.3 wide with padding 3 gives 50.3 +
    // 4 + 6, rounded to 60. A fixed width of 100 with the same padding gives 110.
    if (m_fixedWidth == -1)
        m_width = static_cast<int>(std::lround(m_label.getLocalBounds().width + 4.f +
                                               2.f * static_cast<float>(m_padding)));
    else
        m_width = m_fixedWidth + 2 * m_padding + 4;
    m_height = 2 * m_padding + 19;
    m_label.setPosition(static_cast<float>(m_x + 2), static_cast<float>(m_y + m_labelOffset));
    const auto left = static_cast<float>(m_x - m_padding);
    const auto top = static_cast<float>(m_y - m_padding);
    // The corners run clockwise from the top left; setColours relies on 0 and 1 being the top edge
    // and 2 and 3 the bottom.
    m_quad[0].position = {left, top};
    m_quad[1].position = {left + static_cast<float>(m_width), top};
    m_quad[2].position = {left + static_cast<float>(m_width), top + static_cast<float>(m_height)};
    m_quad[3].position = {left, top + static_cast<float>(m_height)};
    setRestingColours();
}

void Button::setRestingColours()
{
    const Theme& t = theme();
    if (toggled)
        setColours(t[Colour::buttontoggledbg], t[Colour::buttontoggledbg],
                   t[Colour::buttontoggledtext]);
    else
        setColours(t[Colour::buttonbgA], t[Colour::buttonbgB], t[Colour::buttontext]);
}

void Button::setColours(sf::Color top, sf::Color bottom, sf::Color text)
{
    m_quad[0].color = m_quad[1].color = top;
    m_quad[2].color = m_quad[3].color = bottom;
    m_label.setFillColor(text);
}

bool Button::update(const UiInput& input)
{
    const int left = m_x - m_padding;
    const int top = m_y - m_padding;
    // Both edges count as inside, and an open menu keeps the button from being hovered.
    hovered = !input.menuOpen() && input.mouseX >= left && input.mouseX <= left + m_width &&
              input.mouseY >= top && input.mouseY <= top + m_height;
    const Theme& t = theme();
    // Pressed, every button looks the same: the clicked colours carry the plain button text,
    // which is the text they are chosen to be read with.
    if (hovered && armed)
        setColours(t[Colour::buttonbgclickedA], t[Colour::buttonbgclickedB], t[Colour::buttontext]);
    else if (hovered && toggled)
        setColours(t[Colour::buttontoggledbghover], t[Colour::buttontoggledbghover],
                   t[Colour::buttontoggledtext]);
    else if (hovered)
        setColours(t[Colour::buttonbghoverA], t[Colour::buttonbghoverB], t[Colour::buttontext]);
    else
        setRestingColours();
    return hovered;
}

bool Button::clicked(const UiInput& input)
{
    // Arming comes before the release test, so a press and a release arriving in one frame still
    // make a click.
    if (input.leftPressed && hovered)
        armed = true;
    if (input.leftReleased) {
        const bool click = hovered && armed;
        // A release disarms wherever it happens, so a press dragged off the button cannot turn
        // into a click later.
        armed = false;
        return click;
    }
    return false;
}

} // namespace quorvel
