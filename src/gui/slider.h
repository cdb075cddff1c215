// A horizontal value slider 19 units high: label on the left, value text on the right, a bar
// from zero (or from min when min is negative) to the value. A label too long for the room left
// of the value is shortened and ends in ".", so the two never touch.
#pragma once

#include "gui/context_menu.h"
#include "gui/ui_input.h"

#include <SFML/Graphics/Text.hpp>

#include <string>

namespace quorvel {

// What the value text of a slider shows.
enum class SliderDisplay : uint8_t {
    Number,
    NoteName, // "C 5" for the values 0..128 (a number outside them)
};

// Everything a slider starts with, by name.
struct SliderOptions {
    int x = 0;
    int y = 0;
    int min = 0;
    int max = 1;
    int value = 0;
    int width = 100;
    SliderDisplay display = SliderDisplay::Number;
    std::string label;
};

class Slider {
  public:
    static constexpr int kHeight = 19;

    Slider() : Slider(0, 0, 0, 1, 0, 100, 0, std::string()) {}
    explicit Slider(const SliderOptions& options);
    // The screens' positional form: display mode 2 shows note names, any other the number.
    Slider(int x, int y, int min, int max, int value, int width, int displayMode,
           const std::string& label);

    // Returns true when the value changed this frame (every frame of a drag).
    bool update(UiInput& input);
    void setValue(int v);
    // Shows a text other than the value until the next setValue.
    void setValueText(const std::string& text);
    void setRange(int min, int max);
    void setWidth(int w);
    void place(int x, int y);
    void setLabel(const std::string& label);
    // The size of both texts (kTextSize unless a narrowed panel asks for less).
    void setTextSize(unsigned size);
    // Sets the value from outside (the value menu's Paste): the next update reports a change.
    void pasteValue(int v);

    int value() const { return m_value; }
    int min() const { return m_min; }
    int max() const { return m_max; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    SliderDisplay display() const { return m_display; }
    float barX() const { return m_barX; }
    float barWidth() const { return m_barWidth; }
    const sf::Text& label() const { return m_label; }
    const sf::Text& valueText() const { return m_valueText; }

    bool shown = true;
    bool dragging = false;
    bool selected = false;
    bool hovered = false;

  private:
    void layoutBar();
    void alignValueText();
    void fitLabel();

    int m_x = 0;
    int m_y = 0;
    int m_width = 100;
    int m_min = 0;
    int m_max = 1;
    int m_value = 0;
    SliderDisplay m_display = SliderDisplay::Number;
    float m_barX = 0;
    float m_barWidth = 1;
    bool m_pasted = false;
    sf::Text m_label;
    sf::Text m_valueText;
    sf::String m_fullLabel;
    float m_fullLabelWidth = 0;
};

// The shared "Copy" / "Paste" menu of slider values (right click on a slider).
struct SliderValueMenu {
    SliderValueMenu();
    // The shared menu's entries point into this record: it stays where it was made.
    SliderValueMenu(const SliderValueMenu&) = delete;
    SliderValueMenu& operator=(const SliderValueMenu&) = delete;

    ContextMenu menu;
    Slider* target = nullptr; // the slider that opened the menu last
    int sourceValue = 0;      // its value when it opened the menu
    int copiedValue = 0;
    bool hasCopy = false;

    // "Copy" keeps the source value; "Paste" puts the copied value into the target (which then
    // reports a change).
    void copy();
    void paste();
};

} // namespace quorvel
