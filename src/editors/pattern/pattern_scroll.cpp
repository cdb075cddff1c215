/*
 * Turns window sizes and pattern geometry into clamped scroll positions, scroll bar values and
 * SFML views. The setters store a position that patternViews and verticalBarValue read later. Both
 * of those measure the scroll row from marginRows, so it has to be up to date before they are
 * called.
 */
#include "editors/pattern/pattern_scroll.h"

#include "engine/conversions.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {
constexpr int kChannels = 24;
constexpr float kGridTopExact = 168.96f; // the viewport edge: the headers' strip ends here
} // namespace

int pageRowsFor(int height, int rowHeight)
{
    return std::max(1, (height - kGridTop) / std::max(1, rowHeight));
}

int marginRowsFor(int height, int rowHeight)
{
    // A third of the grid's height in whole rows: 600 pixels of grid with 20-pixel rows give 198 /
    // 20 = 9.
    return roundToInt(float(height - kGridTop) * 0.33f) / std::max(1, rowHeight);
}

int maxScrollX(const PatternGeometry& g, int width)
{
    return std::max(0, kChannels * g.channelWidth - width + kRightMargin + g.rowNumberWidth());
}

void setScrollX(PatternScroll& s, const PatternGeometry& g, int width, float x)
{
    s.scrollX = std::clamp(roundToInt(x), 0, maxScrollX(g, width));
    s.firstVisibleChannel = std::min(kChannels - 1, s.scrollX / g.channelWidth);
    // Each division drops a partial channel, hence the 2. With 150-pixel channels, 1000 visible
    // pixels and scrollX 290 the end is 6 + 1 + 2 = 9, and the right edge at 1290 does fall in
    // channel 8.
    s.lastVisibleChannel = std::min(kChannels, (width - kRightMargin) / g.channelWidth +
                                                   s.scrollX / g.channelWidth + 2);
}

void setScrollRow(PatternScroll& s, int rows, float row)
{
    s.scrollRow = std::clamp(row, 0.f, float(std::max(0, rows - 1)));
}

float verticalBarValue(const PatternScroll& s, int rows)
{
    const float span = float(rows - s.marginRows + 5);
    if (span <= 0)
        return 0;
    return std::clamp((s.scrollRow - float(s.marginRows) + kRowsAboveTop) * 255.f / span, 0.f,
                      255.f);
}

float scrollRowForBar(const PatternScroll& s, int rows, float value)
{
    // The inverse of verticalBarValue within its clamped range. The row is not clamped here and
    // can lie past either end of the pattern, so setScrollRow has to bound it.
    return float(rows - s.marginRows + 5) * value / 255.f + float(s.marginRows) - kRowsAboveTop;
}

int scrollXForBar(const PatternGeometry& g, int width, float value)
{
    return floorToInt(float(kChannels * g.channelWidth - width + 263) * value / 255.f);
}

int autoScrollRows(int mouseY, int height)
{
    if (mouseY > height - 20)
        return (mouseY - (height - 20)) / 20;
    if (mouseY < 170)
        return (mouseY - 170) / 20; // truncates toward zero: a few pixels above do nothing
    return 0;
}

int autoScrollChannels(int mouseX, int width)
{
    if (mouseX > width - kRightMargin)
        return 1;
    if (mouseX < 32)
        return -1;
    return 0;
}

PatternViews patternViews(const PatternScroll& s, const PatternGeometry& g, int width, int height)
{
    const float w = float(width);
    const float h = float(height);
    const float left = float(g.rowNumberWidth()) / w;
    const float top = kGridTopExact / h;
    // Negative near the start of the pattern, which leaves up to kRowsAboveTop blank rows above
    // row 0.
    const float rowsAbove = std::max(s.scrollRow - float(s.marginRows), -float(kRowsAboveTop));
    const float centreY = h * 0.5f + std::round(rowsAbove * float(g.rowHeight));

    PatternViews v;
    v.grid.setSize(w, h);
    v.grid.setCenter(w * 0.5f + float(s.scrollX), centreY);
    // The viewport keeps the full window size, so one world unit stays one pixel.
    v.grid.setViewport(sf::FloatRect(left, top, 1.f, 1.f));
    v.rowNumbers.setSize(w, h);
    v.rowNumbers.setCenter(w * 0.5f, centreY);
    v.rowNumbers.setViewport(sf::FloatRect(0, top, 1.f, 1.f));
    v.headers.setSize(w, h);
    v.headers.setCenter(w * 0.5f + float(s.scrollX), h * 0.5f - kHeaderTop);
    v.headers.setViewport(sf::FloatRect(left, 0, 1.f, 1.f));
    return v;
}

} // namespace quorvel
