/*
 * Keeps a whole-number value inside a range and turns it into the geometry of a bar and two texts.
 * Changes of value, width, place or text size end in realigning the value text, which in turn
 * refits the label, because the label's room ends where the value begins. Mouse, wheel and key
 * input is read once per update, and the values it produces go through the same clamping setter as
 * the values callers set. The shared value menu works across sliders: a right click makes a slider
 * its target, and a paste is reported by that slider's next shown update.
 */
#include "gui/slider.h"

#include "gui/note_name.h"
#include "gui/resources.h"
#include "gui/theme.h"

#include <cmath>

namespace quorvel {

Slider::Slider(const SliderOptions& o)
    : m_x(o.x), m_y(o.y), m_width(o.width), m_min(o.min), m_max(o.max), m_display(o.display),
      m_label(sf::String::fromUtf8(o.label.begin(), o.label.end()), uiResources().interfaceFont,
              kTextSize),
      m_valueText("", uiResources().interfaceFont, kTextSize)
{
    const Theme& t = theme();
    m_label.setFillColor(t[Colour::slidertitle]);
    m_valueText.setFillColor(t[Colour::slidervalue]);
    m_label.setPosition(static_cast<float>(o.x + 4), static_cast<float>(o.y));
    // The value text still stands at the origin here, so this first fit has no real room to
    // measure; setValue then places the value text and fits the label again.
    setLabel(o.label);
    setValue(o.value);
}

Slider::Slider(int x, int y, int min, int max, int value, int width, int displayMode,
               const std::string& label)
    : Slider(SliderOptions{x, y, min, max, value, width,
                           displayMode == 2 ? SliderDisplay::NoteName : SliderDisplay::Number,
                           label})
{
}

// Out-of-range input is clamped, so callers may pass raw results: 120 in a range of 0..100 becomes
// 100. Any text from setValueText is replaced.
void Slider::setValue(int v)
{
    m_value = v > m_max ? m_max : (v < m_min ? m_min : v);
    if (m_display == SliderDisplay::NoteName && m_value >= 0 && m_value <= 128)
        m_valueText.setString(std::string(noteName(m_value)));
    else
        m_valueText.setString(std::to_string(m_value));
    layoutBar();
    alignValueText();
}

void Slider::setValueText(const std::string& text)
{
    m_valueText.setString(sf::String::fromUtf8(text.begin(), text.end()));
    alignValueText();
}

void Slider::setRange(int min, int max)
{
    m_min = min;
    m_max = max;
    // Setting the value again clamps it to the new limits and rebuilds the bar and text.
    setValue(m_value);
}

void Slider::setWidth(int w)
{
    m_width = w;
    layoutBar();
    alignValueText();
}

void Slider::place(int x, int y)
{
    m_x = x;
    m_y = y;
    m_label.setPosition(static_cast<float>(x + 4), static_cast<float>(y));
    layoutBar();
    alignValueText();
}

void Slider::setLabel(const std::string& label)
{
    m_fullLabel = sf::String::fromUtf8(label.begin(), label.end());
    m_label.setString(m_fullLabel);
    // The full width is measured before fitting, since m_label may hold a shortened string
    // afterwards.
    m_fullLabelWidth = m_label.getLocalBounds().width;
    fitLabel();
}

void Slider::setTextSize(unsigned size)
{
    if (size == m_label.getCharacterSize())
        return;
    m_label.setCharacterSize(size);
    m_valueText.setCharacterSize(size);
    // The full label goes back in first, as measuring a shortened one would store too small a
    // width.
    m_label.setString(m_fullLabel);
    m_fullLabelWidth = m_label.getLocalBounds().width;
    alignValueText();
}

void Slider::fitLabel()
{
    // The gap a reader needs to see label and value as two words.
    constexpr float kGap = 6;
    // With the slider at x 0, width 100 and a value text 20 wide, the value starts at 78 and the
    // label at 4, leaving 78 - 6 - 4 = 68.
    const float room = m_valueText.getPosition().x - kGap - m_label.getPosition().x;
    if (m_fullLabelWidth <= room || m_fullLabel.isEmpty()) {
        if (m_label.getString() != m_fullLabel)
            m_label.setString(m_fullLabel);
        return;
    }
    sf::String text = m_fullLabel;
    while (text.getSize() > 1) {
        text.erase(text.getSize() - 1);
        // A cut word ends in its last letter and the dot, never in a space.
        while (text.getSize() > 1 && text[text.getSize() - 1] == ' ')
            text.erase(text.getSize() - 1);
        m_label.setString(text + ".");
        if (m_label.getLocalBounds().width <= room)
            return;
    }
    // Not even a letter fits: the value alone is clearer than letters over it.
    m_label.setString("");
}

void Slider::pasteValue(int v)
{
    setValue(v);
    m_pasted = true;
}

void Slider::layoutBar()
{
    // The bar starts at zero, which lies inside the track when the range includes negatives; a
    // negative value gives a negative width, a bar growing to the left.
    const double z = m_min < 0 ? m_min : 0;
    const double w = m_width;
    // For -50..50 over 100 units, zero lies about 50 units in, and -25 gives a width of -25. The
    // small addend keeps the divisor from being zero when the maximum equals z.
    m_barX = static_cast<float>(m_x - w * z / (m_max + 0.00001 - z));
    const double span = m_max - z;
    long width = span != 0 ? std::lround(m_value / span * w) : 0;
    if (width == 0)
        width = 1;
    m_barWidth = static_cast<float>(width);
}

void Slider::alignValueText()
{
    const float textWidth = m_valueText.getLocalBounds().width;
    m_valueText.setPosition(std::round(static_cast<float>(m_x + m_width) - textWidth - 2.f),
                            static_cast<float>(m_y));
    fitLabel();
}

bool Slider::update(UiInput& input)
{
    if (!shown)
        return false;
    // The flag is taken and cleared together, so a paste is reported once; one made while the
    // slider is hidden waits, as the return above comes first.
    const bool pasted = m_pasted;
    m_pasted = false;
    if (input.menuOpen()) {
        if (input.rightPressed)
            selected = false;
        return pasted;
    }
    // Handled before the press below, so a release and a new press in one frame still start a
    // drag.
    if (input.leftReleased)
        dragging = false;

    if (input.mouseX >= m_x && input.mouseX < m_x + m_width && input.mouseY >= m_y &&
        input.mouseY < m_y + 20) {
        hovered = true;
        if (input.leftPressed) {
            dragging = true;
            selected = true;
        }
        if (input.rightPressed && input.sliderMenu) {
            SliderValueMenu& sm = *input.sliderMenu;
            // The old target is deselected before this slider is selected, which also works when
            // both are the same slider.
            if (sm.target)
                sm.target->selected = false;
            sm.sourceValue = m_value;
            sm.target = this;
            const sf::View& view = input.popupView ? *input.popupView : input.mainView;
            const sf::Vector2f at = input.mouseIn(view);
            sm.menu.openAt(input, static_cast<int>(std::floor(at.x)),
                           static_cast<int>(std::floor(at.y)), &view);
            selected = true;
        }
        bool applied = true;
        int v = m_value;
        if (input.wheelY != 0 && input.requestedCursor == CursorKind::Arrow)
            v = m_value + input.wheelY;
        else if (input.key(UiKey::Add))
            v = m_value + 1;
        else if (input.key(UiKey::Subtract))
            v = m_value - 1;
        else if (input.key(UiKey::Multiply))
            v = m_value * 2;
        else if (input.key(UiKey::Divide))
            v = m_value / 2;
        else
            applied = false;
        if (applied) {
            setValue(v);
            selected = true;
            return true;
        }
    } else {
        if (input.leftPressed || input.rightPressed || input.wheelY != 0 || input.key(UiKey::Add) ||
            input.key(UiKey::Subtract))
            selected = false;
        hovered = false;
    }

    // Outside the hit test, so a drag goes on when the pointer leaves the slider. In -50..50 over
    // 100 units, a pointer 75 units in gives 25, and one 130 units in gives 80, clamped to 50.
    if (dragging) {
        const double v =
            static_cast<double>(m_max - m_min) * (input.mouseX - m_x) / m_width + m_min;
        setValue(static_cast<int>(std::lround(v)));
        // A press and its release in one frame are a click: its value is taken, and the drag
        // ends with the button found up, as the scroll bar's does, whatever events were missed.
        if (!input.leftHeld)
            dragging = false;
        return true;
    }
    return pasted;
}

SliderValueMenu::SliderValueMenu()
{
    menu.addItem("Copy", [this] { copy(); });
    menu.addItem("Paste", [this] { paste(); });
}

void SliderValueMenu::copy()
{
    copiedValue = sourceValue;
    hasCopy = true;
}

void SliderValueMenu::paste()
{
    if (target)
        target->pasteValue(copiedValue);
}

} // namespace quorvel
