/*
 * Keeps one coloured square for each instrument visible in a list, for drawing and for hit tests.
 * layout stores the squares and the first shown instrument, and both hit and draw add that offset
 * to a square's index, so layout has to run again whenever the list scrolls or its length changes.
 */
#include "editors/pianoroll/instrument_legend.h"

#include "gui/draw_batch.h"
#include "gui/list_box.h"

#include <algorithm>

namespace quorvel {

InstrumentLegend::InstrumentLegend(std::vector<sf::Color> colours) : m_colours(std::move(colours))
{
    // colourOf divides by the table's size, so the table must never be empty.
    if (m_colours.empty())
        m_colours.assign(1, sf::Color(127, 127, 127));
}

sf::Color InstrumentLegend::colourOf(int instrument) const
{
    const int n = colourCount();
    // The second remainder handles negative numbers: with 13 colours, -1 gives entry 12.
    return m_colours[size_t(((instrument % n) + n) % n)];
}

void InstrumentLegend::layout(const ListBox& list, int instrumentCount, float left)
{
    m_first = list.first();
    const int last = std::min(instrumentCount, m_first + list.visibleRows());
    m_squares.clear();
    for (int i = m_first; i < last; ++i)
        m_squares.push_back(
            {left, kTop + float(ListBox::kRowHeight * (i - m_first)), kSquareWidth, kSquareHeight});
}

int InstrumentLegend::hit(Point p) const
{
    for (size_t k = 0; k < m_squares.size(); ++k)
        if (m_squares[k].contains(p))
            return m_first + int(k);
    return -1;
}

void InstrumentLegend::draw(DrawBatch& batch, sf::Color outline) const
{
    for (size_t k = 0; k < m_squares.size(); ++k) {
        const Rect& r = m_squares[k];
        const int instrument = m_first + int(k);
        // Drawn first and one pixel larger on each side, so only a border remains visible around
        // the square.
        if (instrument == filter)
            batch.addQuad(r.x - 1, r.y - 1, r.w + 2, r.h + 2, outline);
        batch.addQuad(r.x, r.y, r.w, r.h, colourOf(instrument));
    }
}

} // namespace quorvel
