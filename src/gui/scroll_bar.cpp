/*
 * Turns mouse presses and drags on a track into a value from 0 to a maximum, and places the thumb
 * to match. Setters and drags alike end in layoutThumb, which derives the drawn shapes from
 * position, length and value. The owner calls update each frame and reads the value when it
 * returns true.
 */
#include "gui/scroll_bar.h"

#include "gui/theme.h"

#include <cmath>

namespace quorvel {

ScrollBar::ScrollBar(float value, float maximum, int x, int y, int length, bool thin,
                     bool horizontal)
    : m_maximum(maximum), m_x(x), m_y(y), m_length(length), m_thin(thin), m_horizontal(horizontal)
{
    const Theme& t = theme();
    m_track.setFillColor(t[Colour::scrollbarbg]);
    m_thumb.setFillColor(t[Colour::scrollbarcursor]);
    setValue(value);
}

void ScrollBar::place(int x, int y)
{
    m_x = x;
    m_y = y;
    layoutThumb();
}

void ScrollBar::setLength(int length)
{
    m_length = length;
    layoutThumb();
}

void ScrollBar::setMaximum(float maximum)
{
    m_maximum = maximum;
    setValue(m_value);
}

// With 50 of 200 rows visible on a track of 400, the thumb is 100 long. When everything fits, its
// length is 0 and nothing of it shows.
void ScrollBar::setThumb(int total, int visible)
{
    m_thumbLength =
        visible < total && total > 0
            ? static_cast<float>(visible) / static_cast<float>(total) * static_cast<float>(m_length)
            : 0.f;
    setValue(m_value);
}

void ScrollBar::setValue(float v)
{
    m_value = v < 0 ? 0 : (v > m_maximum ? m_maximum : v);
    layoutThumb();
}

// The thumb's start covers only the track length it leaves free: length 400, thumb 100, maximum
// 150 and value 75 give 300 * 75 / 150 = 150 past the start. A maximum of 0 avoids the division.
void ScrollBar::layoutThumb()
{
    const auto start = static_cast<float>(m_horizontal ? m_x : m_y);
    const float travel = static_cast<float>(m_length) - m_thumbLength;
    m_thumbStart = m_maximum > 0 ? start + travel * m_value / m_maximum : start;
    const auto thick = static_cast<float>(thickness());
    const auto len = static_cast<float>(m_length);
    m_track.setPosition(static_cast<float>(m_x), static_cast<float>(m_y));
    if (m_horizontal) {
        m_track.setSize({len, thick});
        m_thumb.setPosition(m_thumbStart, static_cast<float>(m_y));
        m_thumb.setSize({m_thumbLength, thick});
    } else {
        m_track.setSize({thick, len});
        m_thumb.setPosition(static_cast<float>(m_x), m_thumbStart);
        m_thumb.setSize({thick, m_thumbLength});
    }
}

bool ScrollBar::mouseOverTrack(const UiInput& input) const
{
    const int w = m_horizontal ? m_length : thickness();
    const int h = m_horizontal ? thickness() : m_length;
    return input.mouseX >= m_x && input.mouseX < m_x + w && input.mouseY >= m_y &&
           input.mouseY < m_y + h;
}

bool ScrollBar::update(const UiInput& input)
{
    const Theme& t = theme();
    m_changed = false;
    const auto mouse = static_cast<float>(m_horizontal ? input.mouseX : input.mouseY);
    const auto start = static_cast<float>(m_horizontal ? m_x : m_y);
    if (mouseOverTrack(input)) {
        m_track.setFillColor(t[Colour::scrollbarbghover]);
        m_thumb.setFillColor(t[Colour::scrollbarcursorhover]);
        if (input.leftPressed) {
            dragging = true;
            const bool onThumb = mouse >= m_thumbStart && mouse < m_thumbStart + m_thumbLength;
            // A press on the thumb keeps its offset; a press elsewhere on the track centres the
            // thumb on the pointer.
            m_grab = onThumb ? mouse - m_thumbStart : m_thumbLength / 2;
        }
    } else {
        m_track.setFillColor(t[Colour::scrollbarbg]);
        m_thumb.setFillColor(t[Colour::scrollbarcursor]);
    }
    // Outside the hover test, so a drag goes on when the pointer leaves the track; setValue below
    // clamps any overshoot.
    if (dragging) {
        const float travel = static_cast<float>(m_length) - m_thumbLength;
        m_value = travel > 0 ? (mouse - m_grab - start) / travel * m_maximum : 0;
        m_changed = true;
    }
    // Cleared after the move, so the release frame still reports its last position.
    if (!input.leftHeld)
        dragging = false;
    if (m_changed) {
        m_thumb.setFillColor(t[Colour::scrollbarcursorclicked]);
        // Steps of 0.1, to the nearest (the lower integer of value / 0.1 + 0.5).
        const double k = std::floor(static_cast<double>(m_value) / 0.1 + 0.5);
        // Clamping follows rounding: with a maximum of 2.27, a value of 2.27 rounds to 2.3 and
        // comes back to 2.27.
        setValue(static_cast<float>(k * 0.1));
        return true;
    }
    return false;
}

} // namespace quorvel
