// What the pattern view draws: the background, highlighted rows and channel separators as one
// vertex array, the 24 x 4 column texts, the row numbers, the current-row bar, the selection and
// the outline of a block being moved.
#pragma once

#include "editors/pattern/column_text.h"
#include "editors/pattern/pattern_cursor.h"
#include "editors/pattern/pattern_geometry.h"
#include "engine/pattern.h"

#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Vertex.hpp>

#include <array>
#include <vector>

namespace quorvel {

class DrawBatch;

class PatternGridView {
  public:
    PatternGridView();

    // Character sizes, fonts and text positions for a geometry; the texts keep their strings.
    void setGeometry(const PatternGeometry& g);
    // The grid quads for a pattern length, every `highlightEvery` rows highlighted.
    void rebuildGrid(int rows, int highlightEvery);
    // The four texts of one channel from the pattern's cells.
    void refreshChannelText(const PatternCell* cells, int rows, int channel);
    void refreshAllChannels(const PatternCell* cells, int rows);
    void refreshRowNumbers(int rows);

    void setCurrentRow(int row) { m_currentRow = row; }
    void setSelection(const GridSelection& s) { m_selection = s; }
    // The outline of a block being dragged, its top-left cell (may lie outside the grid).
    void setMoveOutline(bool shown, int column = 0, int row = 0, int width = 0, int height = 0);

    // The pattern view's part of a frame: grid quads, the texts of channels first..last - 1, the
    // current-row bar, the selection and the move outline.
    void drawGrid(DrawBatch& batch, int firstChannel, int lastChannel) const;
    void drawRowNumbers(DrawBatch& batch) const;

    const std::vector<sf::Vertex>& gridVertices() const { return m_grid; }
    std::size_t gridQuadCount() const { return m_gridUsed / 4; }
    const sf::Text& columnText(int channel, int subColumn) const
    {
        return m_texts[std::size_t(channel)][std::size_t(subColumn)];
    }
    const sf::Text& rowNumberText() const { return m_rowNumbers; }
    const std::string& columnString(int channel, int subColumn) const;
    int currentRow() const { return m_currentRow; }

  private:
    void addGridQuad(float x, float y, float w, float h, sf::Color colour);

    PatternGeometry m_geometry;
    int m_rows = 1;
    std::vector<sf::Vertex> m_grid;
    std::size_t m_gridUsed = 0;
    std::array<std::array<sf::Text, 4>, kChannelCount> m_texts;
    std::array<ColumnStrings, kChannelCount> m_strings;
    sf::Text m_rowNumbers;
    std::string m_rowNumberString;
    int m_currentRow = 0;
    GridSelection m_selection;
    bool m_moveShown = false;
    int m_moveColumn = 0;
    int m_moveRow = 0;
    int m_moveWidth = 0;
    int m_moveHeight = 0;
};

} // namespace quorvel
