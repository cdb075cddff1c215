// A check box: a 24 x 24 square with an outline, the atlas check mark and a label to its right.
#pragma once

#include "gui/ui_input.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>

#include <string>

namespace quorvel {

class CheckBox {
  public:
    CheckBox() : CheckBox(0, 0, std::string()) {}
    CheckBox(int x, int y, const std::string& label);

    // Returns true when a left press toggled the box this frame (it also takes the keyboard
    // focus). A hidden box does nothing.
    bool update(UiInput& input);
    void place(int x, int y);
    void setLabel(const std::string& label);

    int x() const { return m_x; }
    int y() const { return m_y; }
    // The sensitive area: from the square's left to the label's right end, vertically the
    // larger of the label and the square grown by one unit.
    sf::FloatRect area() const;
    const sf::RectangleShape& square() const { return m_square; }
    const sf::Text& label() const { return m_label; }

    bool checked = false;
    bool visible = true;

  private:
    void layout();

    int m_x = 0;
    int m_y = 0;
    sf::RectangleShape m_square;
    sf::Text m_label;
};

} // namespace quorvel
