// Draws the icon atlases themes/ui.png (dark theme: light top bar, dark glyphs) and
// themes/ui_light.png (light theme: dark top bar, light glyphs) from vector shapes.
// The waveform tiles plot the engine's own wave tables and LFO shapes.
//
//   quorvel_make_atlas <themes folder> <fonts folder>
//
// Sections: palettes, top-bar icons, tabs and pictures, waveform tiles, keyboard tiles, main.
#include "atlas_regions.h"
#include "raster.h"

#include "engine/tables.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

using namespace quorvel;
using namespace quorvel::tools;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// ---- Palettes -----------------------------------------------------------------------------------

struct Palette {
    // kDark and kLight fill these fields by position, and every field is an Rgba, so a field added
    // or moved here must be moved in both palettes too; the compiler would not notice a swap.
    Rgba barTop, barBottom, barLine; // top bar gradient and its bottom edge
    Rgba glyph;                      // top-bar icons and tab names
    Rgba playAccent, stopAccent;     // transport colours
    Rgba curve, curveDim, tileBack;  // waveform tiles on the instrument editor's blocks
    Rgba check;                      // check mark on the check boxes' square
    Rgba whiteKey, whiteKeyEdge, blackKey, blackKeyEdge;
};

const Palette kDark = {
    rgb(210, 216, 228),   rgb(176, 184, 200), rgb(120, 128, 146), rgb(34, 38, 48),
    rgb(20, 120, 60),     rgb(170, 40, 36),   rgb(130, 190, 255), rgb(110, 118, 138),
    rgb(24, 26, 31, 160), rgb(130, 196, 255), rgb(236, 238, 242), rgb(150, 156, 170),
    rgb(44, 46, 54),      rgb(92, 98, 112),
};

const Palette kLight = {
    rgb(54, 60, 74),         rgb(34, 38, 48),    rgb(16, 18, 24),    rgb(238, 241, 247),
    rgb(110, 220, 140),      rgb(255, 130, 120), rgb(30, 100, 200),  rgb(150, 158, 176),
    rgb(255, 255, 255, 200), rgb(30, 100, 200),  rgb(252, 252, 253), rgb(170, 176, 190),
    rgb(48, 52, 60),         rgb(110, 116, 130),
};

// Set by main before the first atlas is drawn; font() builds every face path from it.
std::string gFontDir;

std::string font(const char* file)
{
    return gFontDir + "/" + file;
}

// The casts are needed because brace initialisation does not allow a non-constant int to narrow to
// float.
Box boxOf(int left, int top, int width, int height)
{
    return {float(left), float(top), float(width), float(height)};
}

// ---- Top-bar icons (32 x 32, glyphs on a transparent ground) -----------------------------------

void iconNewSong(Canvas& c, float x, float y, const Palette& p)
{
    const Box cell{x, y, 32, 32};
    // Point lists are flat x, y pairs. The inner outline lies 2 units inside the page on its
    // straight sides, so subtracting it leaves a frame with the ground showing through.
    const Inside page =
        polygon({x + 9, y + 6, x + 19, y + 6, x + 24, y + 11, x + 24, y + 26, x + 9, y + 26});
    const Inside inner =
        polygon({x + 11, y + 8, x + 18, y + 8, x + 22, y + 12, x + 22, y + 24, x + 11, y + 24});
    c.fill(cell, subtract(page, inner), p.glyph);
    c.fill(cell, polygon({x + 18, y + 6, x + 24, y + 12, x + 18, y + 12}), p.glyph);
    c.fill(cell,
           unite(segment(x + 16.5f, y + 14, x + 16.5f, y + 22, 1.1f),
                 segment(x + 12.5f, y + 18, x + 20.5f, y + 18, 1.1f)),
           p.glyph);
}

void iconOpen(Canvas& c, float x, float y, const Palette& p)
{
    const Box cell{x, y, 32, 32};
    c.fill(cell, roundRect({x + 5, y + 9, 10, 5}, 1.5f), p.glyph);
    const Inside back = roundRect({x + 5, y + 11, 21, 14}, 1.5f);
    c.fill(cell, subtract(back, roundRect({x + 7, y + 13, 17, 10}, 0.5f)), p.glyph);
    c.fill(cell, polygon({x + 9, y + 16, x + 28, y + 16, x + 25, y + 25, x + 5, y + 25}), p.glyph);
}

// Used for both Save and Save As, so a change to these shapes alters both icons.
void floppy(Canvas& c, float x, float y, const Palette& p)
{
    const Box cell{x, y, 32, 32};
    const Inside body =
        polygon({x + 6, y + 6, x + 22, y + 6, x + 26, y + 10, x + 26, y + 26, x + 6, y + 26});
    const Inside shutter = roundRect({x + 10, y + 6, 10, 7}, 0.5f);
    const Inside label = roundRect({x + 9.5f, y + 16, 13, 8}, 1.f);
    // The shutter and label are holes in the body, not painted shapes, so the bar behind the icon
    // shows through them. The next fill puts the slot back inside the shutter hole.
    c.fill(cell, subtract(subtract(body, shutter), label), p.glyph);
    c.fill(cell, roundRect({x + 16.5f, y + 7, 2.5f, 4.5f}, 0.3f), p.glyph);
}

void iconSaveAs(Canvas& c, float x, float y, const Palette& p)
{
    // The shift makes room for the pencil and still stays in the tile: the disk's body starts 6
    // units in, so its left edge lands at x + 4 and its top at y + 5.
    floppy(c, x - 2, y - 1, p);
    const Box cell{x, y, 32, 32};
    // A pencil across the lower right corner, with a gap cut around it.
    c.fill(cell, segment(x + 18, y + 28, x + 28, y + 18, 3.2f), withAlpha(p.barBottom, 0));
    c.fill(cell, segment(x + 19.5f, y + 26.5f, x + 27.5f, y + 18.5f, 1.7f), p.playAccent);
    c.fill(cell, polygon({x + 17, y + 29, x + 18, y + 25.5f, x + 20.5f, y + 28}), p.glyph);
}

// Draws one symbol chosen by kind, 0 to 4; any other value leaves the tile untouched.
void iconTransport(Canvas& c, float x, float y, const Palette& p, int kind)
{
    const Box cell{x, y, 32, 32};
    switch (kind) {
    case 0: // song start: bar and two triangles
        c.fill(cell, roundRect({x + 6, y + 9, 3, 14}, 0.8f), p.glyph);
        c.fill(cell, polygon({x + 17, y + 9, x + 17, y + 23, x + 9.5f, y + 16}), p.glyph);
        c.fill(cell, polygon({x + 25, y + 9, x + 25, y + 23, x + 17.5f, y + 16}), p.glyph);
        break;
    case 1: // pattern start: bar and one triangle
        c.fill(cell, roundRect({x + 9, y + 9, 3, 14}, 0.8f), p.glyph);
        c.fill(cell, polygon({x + 23, y + 9, x + 23, y + 23, x + 12.5f, y + 16}), p.glyph);
        break;
    case 2: // play
        c.fill(cell, polygon({x + 10, y + 7, x + 25, y + 16, x + 10, y + 25}), p.playAccent);
        break;
    case 3: // pause
        c.fill(cell, roundRect({x + 9, y + 8, 5, 16}, 1.f), p.playAccent);
        c.fill(cell, roundRect({x + 18, y + 8, 5, 16}, 1.f), p.playAccent);
        break;
    case 4: // stop
        c.fill(cell, roundRect({x + 9, y + 9, 14, 14}, 1.5f), p.stopAccent);
        break;
    }
}

void iconSettings(Canvas& c, float x, float y, const Palette& p)
{
    const float cx = x + 16, cy = y + 16;
    c.fill(
        {x, y, 32, 32},
        [=](float px, float py) {
            const float dx = px - cx, dy = py - cy;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Adding pi keeps the angle from going negative, so fmod below returns a fraction in
            // 0..1 all the way round.
            const float a = std::atan2(dy, dx) + kPi; // 0..2 pi
            // Splits the circle into eight periods, the first half of each being a tooth. The 0.25
            // centres a tooth on the axes: pointing right, a is pi, 4 + 0.25 leaves 0.25, the
            // middle of the 0..0.5 tooth half.
            const float tooth = std::fmod(a * 8 / (2 * kPi) + 0.25f, 1.f);
            const float outer = tooth < 0.5f ? 11.5f : 8.8f;
            return r <= outer && r >= 4.2f;
        },
        p.glyph);
}

void iconRecord(Canvas& c, float x, float y, const Palette& p)
{
    c.fill({x, y, 32, 32}, circle(x + 16, y + 16, 7), p.stopAccent);
    c.fill({x, y, 32, 32}, ring(x + 16, y + 16, 10.5f, 9.2f), p.glyph);
}

void iconMidiExport(Canvas& c, float x, float y, const Palette& p)
{
    // A five-pin DIN socket.
    const Box cell{x, y, 32, 32};
    c.fill(cell, ring(x + 16, y + 16, 11.5f, 9.5f), p.glyph);
    c.fill(cell, roundRect({x + 14, y + 23.5f, 4, 3.5f}, 0.5f), p.glyph);
    for (int k = 0; k < 5; ++k) {
        // The pins run from 9 to 171 degrees in steps of 40.5, so the third stands at the top
        // centre. Sine is subtracted because y grows downwards, which puts the arc above the key
        // slot.
        const float a = kPi * (0.05f + 0.225f * k);
        c.fill(cell, circle(x + 16 - 6 * std::cos(a), y + 17 - 6 * std::sin(a), 1.5f), p.glyph);
    }
}

void iconAudioExport(Canvas& c, float x, float y, const Palette& p)
{
    // Level bars of a sound wave with a downward arrow onto a baseline: render to a file.
    const Box cell{x, y, 32, 32};
    // Bar heights, each centred on y + 14. The last bar ends at y + 16.5, just above the arrow
    // head that starts at y + 18 in the same columns.
    const float heights[] = {4, 9, 14, 8, 12, 5};
    for (int k = 0; k < 6; ++k)
        c.fill(cell, roundRect({x + 4 + k * 3.3f, y + 14 - heights[k] / 2, 2.f, heights[k]}, 0.9f),
               p.glyph);
    c.fill(cell, segment(x + 25, y + 6, x + 25, y + 20, 1.2f), p.playAccent);
    c.fill(cell, polygon({x + 20.5f, y + 18, x + 29.5f, y + 18, x + 25, y + 24}), p.playAccent);
    c.fill(cell, roundRect({x + 4, y + 25, 25, 2.2f}, 1.f), p.glyph);
}

void iconAbout(Canvas& c, float x, float y, const Palette& p)
{
    const Box cell{x, y, 32, 32};
    c.fill(cell, ring(x + 16, y + 16, 11, 9), p.glyph);
    c.fill(cell, circle(x + 16, y + 10.5f, 1.7f), p.glyph);
    c.fill(cell, roundRect({x + 14.5f, y + 14, 3, 9}, 0.8f), p.glyph);
}

void iconEditorMenu(Canvas& c, float x, float y, const Palette& p)
{
    for (int k = 0; k < 3; ++k)
        c.fill({x, y, 32, 32}, roundRect({x + 7, y + 9 + k * 6.f, 18, 2.6f}, 1.2f), p.glyph);
}

void iconPianoRollTab(Canvas& c, float x, float y, const Palette& p)
{
    // Note bars on a time/pitch grid beside a strip of keys.
    const Box cell{x, y, 32, 32};
    c.fill(cell, roundRect({x + 4, y + 6, 5, 20}, 1.f), p.glyph);
    // Each row is x offset, y offset and width. Offsets start at 11 to clear the key strip, which
    // ends at 9, and the furthest bar ends at 28.
    const float bars[][3] = {{11, 8, 8}, {15, 13, 10}, {12, 18, 6}, {20, 23, 8}};
    for (const auto& b : bars)
        c.fill(cell, roundRect({x + b[0], y + b[1], b[2], 3.2f}, 1.2f), p.glyph);
}

void drawTopBarButtons(Canvas& c, const Palette& p)
{
    // Maps a button index to its tile, four to a row: index 6 gives x 132, y 32. This must stay
    // the same as the top-bar button loop in atlasRegions(). In the calls below the comma operator
    // makes at() set x and y before the icon function reads them.
    auto at = [](int i, float& x, float& y) {
        x = 68.f + 32 * (i % 4);
        y = 32.f * (i / 4);
    };
    float x, y;
    at(0, x, y), iconNewSong(c, x, y, p);
    at(1, x, y), iconOpen(c, x, y, p);
    at(2, x, y), floppy(c, x, y, p);
    at(3, x, y), iconTransport(c, x, y, p, 0);
    at(4, x, y), iconTransport(c, x, y, p, 1);
    at(5, x, y), iconTransport(c, x, y, p, 2);
    at(6, x, y), iconTransport(c, x, y, p, 4);
    at(7, x, y), iconSettings(c, x, y, p);
    at(8, x, y), iconRecord(c, x, y, p);
    at(9, x, y), iconMidiExport(c, x, y, p);
    at(10, x, y), iconAudioExport(c, x, y, p);
    at(11, x, y), iconSaveAs(c, x, y, p);
    // Pause is kept outside the grid, which is why the row above goes from kind 2 to kind 4. These
    // four positions are written out again in atlasRegions() and have to change together.
    iconTransport(c, 36, 32, p, 3);
    iconAbout(c, 36, 0, p);
    iconEditorMenu(c, 196, 64, p);
    iconPianoRollTab(c, 196, 96, p);
}

// ---- Tabs, top bar, check mark and pictures -----------------------------------------------------

void drawTopBarBackground(Canvas& c, const Palette& p)
{
    // Stretched to the window width, so it varies only from top to bottom.
    for (int row = 0; row < 32; ++row) {
        // Dividing by 30 lets the gradient reach barBottom exactly on row 30, leaving row 31 for
        // the edge line.
        const Rgba colour = row == 31 ? p.barLine : mix(p.barTop, p.barBottom, row / 30.f);
        for (int col = 0; col < 32; ++col)
            c.set(col, 27 + row, colour);
    }
}

void drawTabs(Canvas& c, const Palette& p)
{
    const char* names[] = {"Song", "Pattern", "Instrument"};
    const std::string face = font("Roboto-Medium.ttf");
    for (int k = 0; k < 3; ++k) {
        const float top = 96.f + 32 * k;
        // The measured width centres the name in the 128-unit tab: a name 60 wide starts at 68 +
        // 34 = 102. Measuring and drawing must use the same face and size.
        const float width = Canvas::textWidth(face, 16, names[k]);
        c.text(face, 16, 68 + (128 - width) / 2, top + 21, names[k], p.glyph);
        // Thin separators at the tab's sides, so neighbouring tabs read as separate.
        c.fill({68, top, 128, 32}, roundRect({68.5f, top + 8, 1, 16}, 0.4f),
               withAlpha(p.glyph, 0.35f));
        c.fill({68, top, 128, 32}, roundRect({194.5f, top + 8, 1, 16}, 0.4f),
               withAlpha(p.glyph, 0.35f));
    }
}

void drawCheckMark(Canvas& c, const Palette& p)
{
    c.fill({0, 0, 24, 22}, polyline({4, 11.5f, 9.5f, 17, 20, 4.5f}, 2.3f), p.check);
}

// The product picture: six operators in a ring, each modulating the next, above the FM wave they
// make, on a deep blue tile with the name below. Shared by both atlases.
void drawLogo(Canvas& c, float x, float y, float size)
{
    // Coordinates below are written for a 256-unit square and scaled by s, which is 1 for the
    // about picture and 0.125 for the window icon.
    const float s = size / 256;
    const Box cell{x, y, size, size};
    const Rgba deep = rgb(28, 36, 92), teal = rgb(18, 118, 140);
    c.fill(cell, roundRect({x + 2 * s, y + 2 * s, 252 * s, 252 * s}, 40 * s),
           [=](float px, float py) { return mix(deep, teal, ((px - x) + (py - y)) / (2 * size)); });
    // Below 64 pixels the wave and name are left out, so the ring moves to the middle and grows:
    // at size 32 the centre is 16 in and the radius 9.
    const float cx = x + 128 * s, cy = y + (size < 64 ? 128 : 92) * s;
    const float radius = (size < 64 ? 72 : 54) * s;
    float ox[6], oy[6];
    for (int k = 0; k < 6; ++k) {
        // Starts at the top and goes counterclockwise in steps of 60 degrees, as y is subtracted.
        const float a = kPi / 2 + k * kPi / 3;
        ox[k] = cx + radius * std::cos(a);
        oy[k] = cy - radius * std::sin(a);
    }
    const Rgba link = rgb(150, 210, 255, 200);
    // Links go down before the discs so that the discs cover their ends. The modulo joins the
    // sixth operator back to the first, and the minimum of 1 keeps the lines visible at size 32,
    // where 3 * s is only 0.375.
    for (int k = 0; k < 6; ++k)
        c.fill(cell, segment(ox[k], oy[k], ox[(k + 1) % 6], oy[(k + 1) % 6], std::max(1.f, 3 * s)),
               link);
    const Rgba colours[6] = {rgb(255, 196, 90),  rgb(255, 130, 110), rgb(230, 120, 220),
                             rgb(140, 150, 255), rgb(90, 200, 255),  rgb(110, 230, 170)};
    for (int k = 0; k < 6; ++k) {
        c.fill(cell, circle(ox[k], oy[k], 17 * s * (size < 64 ? 1.5f : 1.f)), colours[k]);
        if (size >= 64)
            c.fill(cell, ring(ox[k], oy[k], 17 * s, 13 * s), rgb(255, 255, 255, 120));
    }
    if (size < 64)
        return;
    // One period and a half of sin(t + 1.8 sin 2t): a frequency-modulated wave.
    std::vector<float> wave;
    // 161 points make 160 equal steps, with x running from 28 to 228 and t from 0 to 3 pi, both
    // ends included.
    for (int i = 0; i <= 160; ++i) {
        const float t = i / 160.f * 3 * kPi;
        wave.push_back(x + (28 + i * 200 / 160.f) * s);
        wave.push_back(y + (178 - 20 * std::sin(t + 1.8f * std::sin(2 * t))) * s);
    }
    c.fill(cell, polyline(wave, 3.2f * s), rgb(235, 245, 255));
    const std::string face = font("Roboto-Bold.ttf");
    const float width = Canvas::textWidth(face, 36 * s, "Quorvel");
    c.text(face, 36 * s, x + (size - width) / 2, y + 238 * s, "Quorvel", rgb(255, 255, 255));
}

void drawWindowIcon(Canvas& c)
{
    // Copied onto black without blending, so every pixel is opaque.
    for (int row = 0; row < 32; ++row)
        for (int col = 0; col < 32; ++col)
            c.set(228 + col, 64 + row, rgb(0, 0, 0));
    // Has to follow the black fill, which stays visible outside the logo's rounded corners.
    drawLogo(c, 228, 64, 32);
}

void drawEffectScale(Canvas& c, const Palette& p)
{
    // A ramp for the value 0..255 with ticks every 16 and long ticks every 64, above the sliders.
    const Box cell{270, 257, 257, 18};
    // Opacity climbs from 0.15 at value 0 to 1 at 255, one unit of x per value: value 51 sits at x
    // 322 with opacity 0.32.
    c.fill(cell, roundRect({271, 258, 255, 5}, 2.f),
           [&](float px, float) { return withAlpha(p.curve, 0.15f + 0.85f * (px - 271) / 255); });
    // Running to 256 adds a closing tick. Its position is clamped to 255, giving x 526.5, still
    // inside the tile that ends at 527, while the unclamped v makes it a long one.
    for (int v = 0; v <= 256; v += 16) {
        const float tx = 271.5f + std::min(v, 255);
        const float length = v % 64 == 0 ? 9.f : 5.f;
        c.fill(cell, segment(tx, 265, tx, 265 + length, 0.55f), p.curveDim);
    }
}

void drawOutputBar(Canvas& c, const Palette& p)
{
    // The row the carriers feed: six sockets on the algorithm diagram's 32-unit column grid.
    const Box cell{300, 330, 220, 28};
    c.fill(cell, roundRect({300.5f, 344, 219, 13}, 4.f), withAlpha(p.curve, 0.55f));
    for (int k = 0; k < 6; ++k) {
        // The sixth socket starts at 491 and ends at 517, inside the 520 edge. Sockets reach down
        // to 345, one unit into the bar, so the two join without a gap.
        const float sx = 300 + 31 + 32.f * k;
        c.fill(cell, roundRect({sx, 331, 26, 14}, 3.f), p.curveDim);
        c.fill(cell, polygon({sx + 8, 336, sx + 18, 336, sx + 13, 342}), p.curve);
    }
    c.text(font("Roboto-Medium.ttf"), 10, 304, 354, "OUT",
           p.glyph.r > 0.5f ? rgb(20, 24, 32) : rgb(255, 255, 255));
}

// ---- Waveform tiles -----------------------------------------------------------------------------

void plotTile(Canvas& c, Box tile, const std::vector<float>& values, const Palette& p)
{
    c.fill(tile, roundRect({tile.left + 0.5f, tile.top + 0.5f, tile.width - 1, tile.height - 1}, 4),
           p.tileBack);
    // Values are clamped to 1.2 below, so the curve strays at most 0.432 of the height from the
    // middle and stays in the tile: 13.8 of 16 units for a tile 32 high.
    const float mid = tile.top + tile.height / 2, amplitude = tile.height * 0.36f;
    c.fill(tile, segment(tile.left + 3, mid, tile.left + tile.width - 3, mid, 0.4f), p.curveDim);
    std::vector<float> xy;
    for (size_t i = 0; i < values.size(); ++i) {
        // Needs at least two values, since the last index is the divisor; a single value would
        // give 0 / 0.
        xy.push_back(tile.left + 3 + (tile.width - 6) * i / float(values.size() - 1));
        xy.push_back(mid - amplitude * std::clamp(values[i], -1.2f, 1.2f));
    }
    c.fill(tile, polyline(xy, 0.9f), p.curve);
}

void drawWaveTiles(Canvas& c, const Palette& p)
{
    // One tile per engine wave, stacked at the positions atlasRegions() lists. That list counts
    // its tiles with plain numbers, so a wave added to the engine needs an entry there as well.
    for (int w = 0; w < kWaveCount; ++w) {
        // 64 points per cycle: fine enough for the smooth shapes, and noise stays readable.
        std::vector<float> values;
        const float* table = waveTable(w);
        // The last point, i = 64, wraps to index 0, so the plot closes with the value it began
        // with.
        for (int i = 0; i <= 64; ++i)
            values.push_back(table[(i * kWaveLength / 64) % kWaveLength]);
        plotTile(c, boxOf(810, w * 32, 36, 32), values, p);
    }
    for (int w = 0; w < kLfoWaveCount; ++w) {
        // The LFO reads the sine table through its phase mask, as the render loop does.
        std::vector<float> values;
        const float* table = waveTable(int(gLfoWaveTable[w]));
        const uint32_t mask = gLfoMaskTable[w];
        for (int i = 0; i <= 128; ++i) {
            const uint32_t phase = uint32_t(i % 128) << 14; // 128 steps of a 2^21 cycle
            // The phase shifted down by 10 is the table index: step 1 is 16384, which gives index
            // 16. The mask is shifted alike and clears index bits; clearing low bits holds a
            // sample over several steps and turns the curve into a staircase.
            values.push_back(table[(phase >> 10) & (mask >> 10) & 0x7FF]);
        }
        // Thirteen tiles to a row: tile 13 starts the second row at x 0, y 846.
        plotTile(c, boxOf((w % 13) * 32, 810 + (w / 13) * 36, 32, 36), values, p);
    }
}

// ---- Piano-roll keyboard tiles ------------------------------------------------------------------

void drawKeyTiles(Canvas& c, const Palette& p)
{
    for (int k = 0; k < 7; ++k) {
        const float top = float(kWhiteKeyTop[k]), h = float(kWhiteKeyHeight[k]);
        const Box tile{float(kKeyTileLeft), top, 57, h};
        // The edge colour covers the whole tile first, with a radius small enough to count as
        // square. The face drawn over it is 1 unit short at the top, bottom and right, and what
        // remains visible is the key's outline.
        c.fill(tile, roundRect({tile.left, top, 57, h}, 0.01f), p.whiteKeyEdge);
        c.fill(tile, roundRect({tile.left, top + 1, 56, h - 2}, 1.5f), [&](float px, float) {
            return mix(mix(p.whiteKey, p.whiteKeyEdge, 0.35f), p.whiteKey, (px - tile.left) / 57);
        });
    }
    // Repeats the black key entry of atlasRegions(); move both together.
    const Box black{float(kKeyTileLeft), 257, 38, 8};
    c.fill(black, roundRect(black, 0.01f), p.blackKeyEdge);
    c.fill(black, roundRect({black.left, 257.5f, 37, 7}, 1.5f), p.blackKey);
}

// Starts from a new canvas on each call, so nothing of one palette carries over to the other. A
// failed write is reported on stderr and returned as false.
bool drawAtlas(const std::string& path, const Palette& p)
{
    Canvas c(kAtlasSize, kAtlasSize);
    drawCheckMark(c, p);
    drawTopBarBackground(c, p);
    drawTopBarButtons(c, p);
    drawTabs(c, p);
    drawWindowIcon(c);
    drawLogo(c, 260, 0, 256);
    drawEffectScale(c, p);
    drawOutputBar(c, p);
    drawWaveTiles(c, p);
    drawKeyTiles(c, p);
    if (!writePng(path, c.width(), c.height(), c.bytes())) {
        std::fprintf(stderr, "Can't write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

// Exits with 0 when both atlases are written, 1 when a write fails and 2 on a wrong argument
// count.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvel_make_atlas <themes folder> <fonts folder>\n");
        return 2;
    }
    gFontDir = argv[2];
    // Must come before drawAtlas, because the waveform tiles read the engine's tables.
    buildTables();
    const std::string dir = argv[1];
    // The && stops at the first failure: if ui.png can't be written, ui_light.png is not
    // attempted.
    return drawAtlas(dir + "/ui.png", kDark) && drawAtlas(dir + "/ui_light.png", kLight) ? 0 : 1;
}
