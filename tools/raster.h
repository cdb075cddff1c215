// A small anti-aliased rasteriser for the icon atlas: shapes given as inside tests are filled with
// 4 x 4 supersampling, text comes from TrueType outlines through FreeType, and the result is
// composited with straight alpha. Everything is deterministic, so the same source makes the same
// picture byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::tools {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0; // 0..1, straight alpha
};

constexpr Rgba rgb(int r, int g, int b, int a = 255)
{
    return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}
Rgba mix(Rgba x, Rgba y, float t);
Rgba withAlpha(Rgba c, float a);

struct Box {
    float left = 0, top = 0, width = 0, height = 0;
};

using Inside = std::function<bool(float x, float y)>;
using Paint = std::function<Rgba(float x, float y)>;

// Inside tests in canvas coordinates (pixel centres at k + 0.5).
Inside circle(float cx, float cy, float radius);
Inside ring(float cx, float cy, float outer, float inner);
Inside roundRect(Box box, float radius);
Inside segment(float x0, float y0, float x1, float y1, float halfWidth);
Inside polyline(const std::vector<float>& xy, float halfWidth);
Inside polygon(const std::vector<float>& xy); // even-odd rule
Inside unite(Inside a, Inside b);
Inside subtract(Inside a, Inside b);

class Canvas {
  public:
    Canvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rgba at(int x, int y) const { return m_pixels[size_t(y) * m_width + x]; }

    // Composites `paint` over the pixels of `clip` where `inside` holds, by coverage.
    void fill(Box clip, const Inside& inside, const Paint& paint);
    void fill(Box clip, const Inside& inside, Rgba colour);
    // Writes a colour without blending (opaque backgrounds).
    void set(int x, int y, Rgba colour);
    // Draws text with its left edge at x and its baseline at y; returns the advance in pixels.
    float text(const std::string& fontPath, float pixelSize, float x, float baseline,
               const std::string& text, Rgba colour);
    static float textWidth(const std::string& fontPath, float pixelSize, const std::string& text);

    // 8-bit RGBA rows, top first.
    std::vector<uint8_t> bytes() const;

  private:
    void blend(int x, int y, Rgba c, float coverage);

    int m_width;
    int m_height;
    std::vector<Rgba> m_pixels;
};

// Writes an 8-bit RGBA PNG; false when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

} // namespace quorvel::tools
