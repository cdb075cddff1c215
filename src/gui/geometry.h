// Points and rectangles in logical units, the coordinates every screen lays out in.
#pragma once

namespace quorvel {

struct Point {
    float x = 0;
    float y = 0;
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;

    // Left and top edges inside, right and bottom outside, so rectangles that share an edge
    // never both hold a point.
    bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    float right() const { return x + w; }
    float bottom() const { return y + h; }
};

} // namespace quorvel
