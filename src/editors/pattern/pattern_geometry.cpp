/*
 * Derives the grid's pixel sizes from a zoom in tenths and maps pixels back to cells. Everything
 * is kept in whole pixels, so drawing and hit testing share the same edges.
 */
#include "editors/pattern/pattern_geometry.h"

#include "engine/conversions.h"

#include <algorithm>

namespace quorvel {

int zoomTenthsFor(float zoom)
{
    return std::clamp(roundToInt(zoom * 10.f), kMinZoomTenths, kMaxZoomTenths);
}

PatternGeometry patternGeometry(int zoomTenths, float (*lineSpacing)(unsigned characterSize))
{
    PatternGeometry g;
    g.zoomTenths = std::clamp(zoomTenths, kMinZoomTenths, kMaxZoomTenths);
    // Computed from the tenths in integers: 0.7 x 100 in floating point is 69.99..., which
    // would round down where the grid wants 70.
    g.characterSize = (g.zoomTenths * 14 + 5) / 10;
    const int hundredths = g.zoomTenths * 10;
    // The division drops the remainder and the channel width is rebuilt from the unit, so four
    // sub-columns fill a channel exactly: 7 tenths gives 70 / 4 = 17, and a channel of 68.
    g.cellWidthUnit = hundredths / 4;
    g.channelWidth = g.cellWidthUnit * 4;
    const float spacing = lineSpacing ? lineSpacing(unsigned(g.characterSize)) : 0.f;
    g.rowHeight = spacing > 0 ? roundToInt(spacing) : (g.characterSize * 8 + 6) / 7;
    return g;
}

int PatternGeometry::textOffset(int subColumn) const
{
    switch (subColumn) {
    case kInstrumentColumn:
        return roundToInt(1.25f * float(cellWidthUnit));
    case kVolumeColumn:
        return 2 * cellWidthUnit;
    case kEffectColumn:
        return roundToInt(2.75f * float(cellWidthUnit));
    default:
        return 0;
    }
}

int PatternGeometry::columnAt(float x) const
{
    return std::clamp(floorToInt(x / float(cellWidthUnit)), 0, kSubColumnCount - 1);
}

int PatternGeometry::rowAt(float y, int rows) const
{
    // The inner maximum keeps the range valid for a pattern of no rows, which gives row 0.
    return std::clamp(floorToInt(y / float(rowHeight)), 0, std::max(0, rows - 1));
}

} // namespace quorvel
