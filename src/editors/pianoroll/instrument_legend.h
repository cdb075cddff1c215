// Instrument colours of the piano roll and the legend beside the side panel's instrument list:
// one square per visible list entry in that instrument's colour, the filtered one outlined.
#pragma once

#include "gui/geometry.h"

#include <SFML/Graphics/Color.hpp>

#include <vector>

namespace quorvel {

class DrawBatch;
class ListBox;

class InstrumentLegend {
  public:
    static constexpr float kSquareWidth = 17;
    static constexpr float kSquareHeight = 16;
    static constexpr float kTop = 375;

    // The theme's table (13 greys when the theme has none); an empty table is one grey.
    explicit InstrumentLegend(std::vector<sf::Color> colours);

    // Instrument i takes entry i mod the table's size, so a long list reuses the colours.
    sf::Color colourOf(int instrument) const;
    int colourCount() const { return int(m_colours.size()); }

    // The squares for the entries the list shows now, at x = left; -1 from hit when the point is
    // on none of them.
    void layout(const ListBox& list, int instrumentCount, float left);
    int hit(Point p) const;
    const std::vector<Rect>& squares() const { return m_squares; }
    int firstShown() const { return m_first; }

    // The filter: one instrument shown alone, or -1 for all.
    int filter = -1;

    void draw(DrawBatch& batch, sf::Color outline) const;

  private:
    std::vector<sf::Color> m_colours;
    std::vector<Rect> m_squares;
    int m_first = 0;
};

} // namespace quorvel
