// A scroll bar: a track 9 (thin) or 16 (wide) units thick and a thumb, values 0..maximum in steps
// of 0.1.
#pragma once

#include "gui/ui_input.h"

#include <SFML/Graphics/RectangleShape.hpp>

namespace quorvel {

class ScrollBar {
  public:
    ScrollBar() : ScrollBar(0, 100, 0, 0, 100, true, false) {}
    ScrollBar(float value, float maximum, int x, int y, int length, bool thin, bool horizontal);

    // Returns true while the user drags the thumb.
    bool update(const UiInput& input);
    void setValue(float v);
    // Thumb length = visible / total of the track when not everything is visible, else 0.
    void setThumb(int total, int visible);
    void place(int x, int y);
    void setLength(int length);
    void setMaximum(float maximum);

    float value() const { return m_value; }
    float maximum() const { return m_maximum; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int length() const { return m_length; }
    int thickness() const { return m_thin ? 9 : 16; }
    bool horizontal() const { return m_horizontal; }
    float thumbLength() const { return m_thumbLength; }
    float thumbStart() const { return m_thumbStart; }
    bool changed() const { return m_changed; }
    bool mouseOverTrack(const UiInput& input) const;
    const sf::RectangleShape& track() const { return m_track; }
    const sf::RectangleShape& thumb() const { return m_thumb; }

    bool dragging = false;

  private:
    void layoutThumb();

    float m_value = 0;
    float m_maximum = 100;
    int m_x = 0;
    int m_y = 0;
    int m_length = 100;
    bool m_thin = true;
    bool m_horizontal = false;
    float m_thumbLength = 0;
    float m_thumbStart = 0;
    float m_grab = 0;
    bool m_changed = false;
    sf::RectangleShape m_track;
    sf::RectangleShape m_thumb;
};

} // namespace quorvel
