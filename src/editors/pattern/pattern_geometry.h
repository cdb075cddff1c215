// The pattern grid's sizes at a zoom level, and the mapping between grid pixels and cells.
#pragma once

#include "editors/pattern/selection.h"

namespace quorvel {

// Zoom runs in tenths from 0.7 to 1.5; every size of the grid follows from it.
inline constexpr int kMinZoomTenths = 7;
inline constexpr int kMaxZoomTenths = 15;

// Grid rows above row 0 the view may show, and the top of the grid on the screen.
inline constexpr int kRowsAboveTop = 6;
inline constexpr int kGridTop = 169;
inline constexpr int kHeaderTop = 85;
inline constexpr int kRightMargin = 231; // side panel 215 + 16

// Sub-column kinds inside a channel.
enum SubColumn : int {
    kNoteColumn = 0,
    kInstrumentColumn = 1,
    kVolumeColumn = 2,
    kEffectColumn = 3
};

struct PatternGeometry {
    int zoomTenths = 10;
    int characterSize = 14;
    int rowHeight = 16;
    int channelWidth = 100;
    int cellWidthUnit = 25;

    float zoom() const { return float(zoomTenths) / 10.f; }
    // The row-number column left of the grid.
    int rowNumberWidth() const { return zoomTenths * 32 / 10; }
    // x of the four texts of a channel, from the channel's left edge.
    int textOffset(int subColumn) const;
    // The sub-column and row under a grid pixel, clamped into the grid.
    int columnAt(float x) const;
    int rowAt(float y, int rows) const;
};

// Rounds a zoom to tenths and clamps it to 0.7..1.5.
int zoomTenthsFor(float zoom);

// The geometry at a zoom. `lineSpacing` gives the regular font's line spacing at a character
// size (the row height); without a font the rows are 8/7 of the character size.
PatternGeometry patternGeometry(int zoomTenths, float (*lineSpacing)(unsigned characterSize));

} // namespace quorvel
