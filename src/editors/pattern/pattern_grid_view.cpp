/*
 * Keeps the quads and texts of the pattern grid between frames and adds them to a batch on
 * drawing. Geometry, grid quads and strings are refreshed separately: the quads use the geometry
 * stored by setGeometry, so a new geometry needs rebuildGrid after it, while the column texts only
 * need a refresh when cells change. Drawing changes nothing in the view.
 */
#include "editors/pattern/pattern_grid_view.h"

#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"

namespace quorvel {

PatternGridView::PatternGridView()
{
    const Theme& t = theme();
    const Colour colours[4] = {Colour::patternnote, Colour::patterninstrument,
                               Colour::patternvolume, Colour::patterneffect};
    for (auto& channel : m_texts)
        for (int k = 0; k < 4; ++k) {
            channel[std::size_t(k)].setFont(k == 0 ? uiResources().interfaceFont
                                                   : uiResources().condensedFont);
            channel[std::size_t(k)].setFillColor(t[colours[k]]);
        }
    m_rowNumbers.setFont(uiResources().interfaceFont);
    m_rowNumbers.setFillColor(t[Colour::patternrownumbers]);
    // Gives the texts their sizes and positions from the default geometry, so they are laid out
    // before a caller sets a zoom.
    setGeometry(m_geometry);
}

void PatternGridView::setGeometry(const PatternGeometry& g)
{
    m_geometry = g;
    const auto size = unsigned(g.characterSize);
    for (int c = 0; c < kChannelCount; ++c)
        for (int k = 0; k < 4; ++k) {
            sf::Text& text = m_texts[std::size_t(c)][std::size_t(k)];
            text.setCharacterSize(size);
            // Each text holds a whole column with one line per row, so it starts at y 0 and only x
            // differs. The rows line up with the quads because the row height follows the font's
            // line spacing.
            text.setPosition(float(c * g.channelWidth + g.textOffset(k)), 0);
        }
    m_rowNumbers.setCharacterSize(size);
    m_rowNumbers.setPosition(2, 0);
}

void PatternGridView::addGridQuad(float x, float y, float w, float h, sf::Color colour)
{
    // Writes in place and doesn't grow the vector: rebuildGrid must have sized it for every quad
    // it adds.
    sf::Vertex* v = &m_grid[m_gridUsed];
    v[0] = sf::Vertex({x, y}, colour);
    v[1] = sf::Vertex({x + w, y}, colour);
    v[2] = sf::Vertex({x + w, y + h}, colour);
    v[3] = sf::Vertex({x, y + h}, colour);
    m_gridUsed += 4;
}

void PatternGridView::rebuildGrid(int rows, int highlightEvery)
{
    m_rows = rows;
    // Zero or a negative interval highlights every row, and keeps the division below from dividing
    // by zero.
    const int k = highlightEvery > 0 ? highlightEvery : 1;
    // Rounded up because row 0 is highlighted too: 64 rows at every 6 give 69 / 6 = 11, the rows
    // 0, 6 and so on to 60.
    const int highlighted = (rows + k - 1) / k;
    // One background, the highlighted rows, 24 separators: 4 x highlighted + 100 vertices.
    m_grid.resize(std::size_t(4 * highlighted + 100));
    m_gridUsed = 0;
    const Theme& t = theme();
    const float width = float(kChannelCount * m_geometry.channelWidth);
    const float rowHeight = float(m_geometry.rowHeight);
    const float height = float(rows) * rowHeight;
    // The background goes in first, so the highlighted rows and separators that follow it in the
    // array are drawn over it.
    addGridQuad(0, 0, width, height, t[Colour::patternbg]);
    for (int i = 0; i < highlighted; ++i)
        addGridQuad(0, float(i * k) * rowHeight, width, rowHeight, t[Colour::patternbgodd]);
    for (int c = 0; c < kChannelCount; ++c)
        addGridQuad(float(c * m_geometry.channelWidth), 0, 1, height,
                    t[Colour::patterncolumseparator]);
}

void PatternGridView::refreshChannelText(const PatternCell* cells, int rows, int channel)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    ColumnStrings& s = m_strings[std::size_t(channel)];
    // The strings stay in m_strings as well as in the texts, so columnString can return a
    // reference to them.
    buildColumnStrings(cells, rows, channel, s);
    auto& texts = m_texts[std::size_t(channel)];
    texts[0].setString(s.note);
    texts[1].setString(s.instrument);
    texts[2].setString(s.volume);
    texts[3].setString(s.effect);
}

void PatternGridView::refreshAllChannels(const PatternCell* cells, int rows)
{
    for (int c = 0; c < kChannelCount; ++c)
        refreshChannelText(cells, rows, c);
}

void PatternGridView::refreshRowNumbers(int rows)
{
    buildRowNumbers(rows, m_rowNumberString);
    m_rowNumbers.setString(m_rowNumberString);
}

const std::string& PatternGridView::columnString(int channel, int subColumn) const
{
    const ColumnStrings& s = m_strings[std::size_t(channel)];
    switch (subColumn) {
    case kInstrumentColumn:
        return s.instrument;
    case kVolumeColumn:
        return s.volume;
    case kEffectColumn:
        return s.effect;
    default:
        return s.note;
    }
}

void PatternGridView::setMoveOutline(bool shown, int column, int row, int width, int height)
{
    m_moveShown = shown;
    m_moveColumn = column;
    m_moveRow = row;
    m_moveWidth = width;
    m_moveHeight = height;
}

// The channel range limits only the texts; the quads span the whole grid. lastChannel may exceed
// the channel count, but firstChannel is used as an index unchecked and must not be negative.
void PatternGridView::drawGrid(DrawBatch& batch, int firstChannel, int lastChannel) const
{
    for (std::size_t i = 0; i < m_gridUsed; i += 4)
        batch.addQuadVertices(&m_grid[i]);
    for (int c = firstChannel; c < lastChannel && c < kChannelCount; ++c)
        for (const sf::Text& text : m_texts[std::size_t(c)])
            batch.addText(text);

    const Theme& t = theme();
    const PatternGeometry& g = m_geometry;
    const float unit = float(g.cellWidthUnit);
    const float rowHeight = float(g.rowHeight);
    batch.addQuad(0, float(m_currentRow) * rowHeight, float(kChannelCount * g.channelWidth),
                  rowHeight, t[Colour::patternselection]);
    const int c1 = m_selection.firstColumn();
    const int r1 = m_selection.firstRow();
    // endRow knows nothing of the pattern's length, so the selection is cut here at the row count
    // given to the last rebuildGrid.
    const int r2 = std::min(m_selection.endRow(), m_rows);
    // At least one row is drawn, even when the cut leaves nothing: a selection starting at row 70
    // of 64 rows gives 64 - 70, raised to 1.
    batch.addQuad(float(c1) * unit, float(r1) * rowHeight,
                  float(m_selection.endColumn() - c1) * unit,
                  float(std::max(1, r2 - r1)) * rowHeight, t[Colour::patternselection]);
    if (m_moveShown) {
        const sf::Color outline = t[Colour::moveselectionoutline];
        const float x = float(m_moveColumn) * unit;
        const float y = float(m_moveRow) * rowHeight;
        const float w = float(m_moveWidth) * unit;
        const float h = float(m_moveHeight) * rowHeight;
        batch.addLine(x, y, x + w, y, outline);
        batch.addLine(x + w, y, x + w, y + h, outline);
        batch.addLine(x + w, y + h, x, y + h, outline);
        batch.addLine(x, y + h, x, y, outline);
    }
}

void PatternGridView::drawRowNumbers(DrawBatch& batch) const
{
    batch.addText(m_rowNumbers);
}

} // namespace quorvel
