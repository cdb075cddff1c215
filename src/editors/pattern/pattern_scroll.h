// Scrolling of the pattern grid: the scroll state, its clamps, the scroll bars' mapping and the
// four views the editor draws through.
#pragma once

#include "editors/pattern/pattern_geometry.h"

#include <SFML/Graphics/View.hpp>

namespace quorvel {

struct PatternScroll {
    float scrollRow = 0; // the row kept marginRows below the top of the grid
    int scrollX = 0;     // horizontal scroll in pixels
    int firstVisibleChannel = 0;
    int lastVisibleChannel = 24; // exclusive
    int marginRows = 0;
    int pageRows = 1;
};

// relayout's row counts for a logical height.
int pageRowsFor(int height, int rowHeight);
int marginRowsFor(int height, int rowHeight);

// The largest horizontal scroll: the grid's width past the visible part.
int maxScrollX(const PatternGeometry& g, int width);
// Clamps and stores the horizontal scroll and the range of channels drawn.
void setScrollX(PatternScroll& s, const PatternGeometry& g, int width, float x);
// Clamps the scroll row to the pattern.
void setScrollRow(PatternScroll& s, int rows, float row);

// The vertical scroll bar's value (0..255) for a scroll row, and the row for a value.
float verticalBarValue(const PatternScroll& s, int rows);
float scrollRowForBar(const PatternScroll& s, int rows, float value);
int scrollXForBar(const PatternGeometry& g, int width, float value);

// Rows (or channels) a held drag scrolls this frame when the mouse is near an edge of the grid;
// negative is up (left).
int autoScrollRows(int mouseY, int height);
int autoScrollChannels(int mouseX, int width);

struct PatternViews {
    sf::View grid;       // world origin at the top left of row 0, channel 0
    sf::View rowNumbers; // same rows, fixed horizontally
    sf::View headers;    // header world y 0 is screen y 85
};

// The views for a logical size: each is the logical size with its viewport's top-left corner
// moved to where its part of the screen begins.
PatternViews patternViews(const PatternScroll& s, const PatternGeometry& g, int width, int height);

} // namespace quorvel
