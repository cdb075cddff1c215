// A push button with a text or icon label, drawn as a vertical two-colour gradient.
#pragma once

#include "gui/ui_input.h"

#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Vertex.hpp>

#include <array>
#include <string>

namespace quorvel {

class Button {
  public:
    Button() : Button(0, 0, -1, 0, std::string()) {}
    // Text label in the interface font at size 14.
    Button(int x, int y, int fixedWidth, int padding, const std::string& text);
    // Icon label: one code point of the icon font at the given size.
    Button(int x, int y, int fixedWidth, int padding, char32_t icon, unsigned characterSize);

    void place(int x, int y, int fixedWidth, int padding);
    void setText(const std::string& text);

    // Computes hovered and the colours; returns hovered. toggled and armed are the owner's.
    bool update(const UiInput& input);
    // The click protocol: a left press while hovered arms, a left release while hovered and
    // armed is the click, a left release elsewhere disarms. Call after update.
    bool clicked(const UiInput& input);

    int x() const { return m_x; }
    int y() const { return m_y; }
    int padding() const { return m_padding; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The box: left, top, width, height.
    sf::IntRect box() const { return {m_x - m_padding, m_y - m_padding, m_width, m_height}; }
    const sf::Text& label() const { return m_label; }
    const std::array<sf::Vertex, 4>& quad() const { return m_quad; }

    bool hovered = false;
    bool toggled = false;
    bool armed = false;

  private:
    void layout();
    void setColours(sf::Color top, sf::Color bottom, sf::Color text);
    // The colours when neither hovered nor pressed: toggled or plain.
    void setRestingColours();

    int m_x = 0;
    int m_y = 0;
    int m_padding = 0;
    int m_fixedWidth = -1;
    int m_labelOffset = 0;
    int m_width = 0;
    int m_height = 0;
    sf::Text m_label;
    std::array<sf::Vertex, 4> m_quad;
};

} // namespace quorvel
