/*
 * Draws anti-aliased shapes and text into a float RGBA canvas and writes pixels as a PNG. The
 * shape functions return closures that tell whether a point is inside; Canvas::fill() samples such
 * a closure on a grid in each pixel and passes the share of hits to blend() as coverage. Text goes
 * the same way, with FreeType's grey bitmaps as coverage, so compositing happens in one place.
 * bytes() converts to 8 bits only at the end, in the layout writePng() reads.
 */
#include "raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <zlib.h>

namespace quorvel::tools {

namespace {

constexpr int kSamples = 4; // per axis

// Projects the point onto the line as t, 0 at the first end and 1 at the second. The clamp
// measures points beyond an end to that end, which gives segments round caps. A segment of length
// 0 takes t = 0 and acts as a single point, which avoids dividing by zero.
float distanceToSegment(float px, float py, float x0, float y0, float x1, float y1)
{
    const float dx = x1 - x0, dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    float t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.f;
    t = std::clamp(t, 0.f, 1.f);
    const float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

uint8_t toByte(float v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

// FreeType faces stay open for the run of the generator; one library for all of them.
FT_Face face(const std::string& path, float pixelSize)
{
    static FT_Library library = nullptr;
    static std::map<std::string, FT_Face> faces;
    if (!library && FT_Init_FreeType(&library) != 0)
        return nullptr;
    auto it = faces.find(path);
    if (it == faces.end()) {
        FT_Face f = nullptr;
        if (FT_New_Face(library, path.c_str(), 0, &f) != 0) {
            std::fprintf(stderr, "Can't load font %s\n", path.c_str());
            return nullptr;
        }
        it = faces.emplace(path, f).first;
    }
    // The face is shared by all sizes of a font, so the size has to be set on each call, also when
    // the face came from the map. A returned face keeps its size only until the next call with the
    // same path.
    FT_Set_Pixel_Sizes(it->second, 0, static_cast<FT_UInt>(std::lround(pixelSize)));
    return it->second;
}

void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(length >> shift));
    // The CRC covers type and data but not the length, so the start is noted after the length has
    // gone out.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt)));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(crc >> shift));
}

} // namespace

Rgba mix(Rgba x, Rgba y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

Rgba withAlpha(Rgba c, float a)
{
    c.a = a;
    return c;
}

Inside circle(float cx, float cy, float radius)
{
    return [=](float x, float y) {
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

Inside ring(float cx, float cy, float outer, float inner)
{
    return [=](float x, float y) {
        const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 <= outer * outer && d2 >= inner * inner;
    };
}

Inside roundRect(Box b, float radius)
{
    // Measures from the point to the nearest point of the rectangle shrunk by radius on each side,
    // which makes quarter circles in the corners and straight edges between them. radius must be
    // at most half the shorter side, because std::clamp needs a low bound that isn't above the
    // high one.
    return [=](float x, float y) {
        if (x < b.left || y < b.top || x > b.left + b.width || y > b.top + b.height)
            return false;
        const float cx = std::clamp(x, b.left + radius, b.left + b.width - radius);
        const float cy = std::clamp(y, b.top + radius, b.top + b.height - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

Inside segment(float x0, float y0, float x1, float y1, float halfWidth)
{
    return [=](float x, float y) { return distanceToSegment(x, y, x0, y0, x1, y1) <= halfWidth; };
}

Inside polyline(const std::vector<float>& xy, float halfWidth)
{
    // xy is copied into the closure, as the caller's vector may be gone when the shape is filled.
    // Fewer than two points cover nothing. The round caps of neighbouring segments close the
    // joints.
    return [xy, halfWidth](float x, float y) {
        for (size_t i = 2; i + 1 < xy.size(); i += 2)
            if (distanceToSegment(x, y, xy[i - 2], xy[i - 1], xy[i], xy[i + 1]) <= halfWidth)
                return true;
        return false;
    };
}

Inside polygon(const std::vector<float>& xy)
{
    // Each edge crossed by a ray from the point towards larger x flips the result. The test on the
    // two y sides also protects the division, being true only when yi and yj differ. For the
    // square 0,0 4,0 4,4 0,4 and the point 1,2 only the edge at x = 4 is crossed, so the point is
    // inside.
    return [xy](float x, float y) {
        bool in = false;
        const size_t n = xy.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    };
}

Inside unite(Inside a, Inside b)
{
    return [a, b](float x, float y) { return a(x, y) || b(x, y); };
}

Inside subtract(Inside a, Inside b)
{
    return [a, b](float x, float y) { return a(x, y) && !b(x, y); };
}

Canvas::Canvas(int width, int height)
    : m_width(width), m_height(height), m_pixels(size_t(width) * height)
{
}

// Weights the colours by alpha and divides by the resulting alpha again. Opaque red at coverage
// 0.5 on an empty canvas gives alpha 0.5 and still full red; on opaque blue it gives half red and
// half blue with alpha 1. d.a is assigned last because the colour lines need its old value.
void Canvas::blend(int x, int y, Rgba c, float coverage)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0)
        return;
    Rgba& d = m_pixels[size_t(y) * m_width + x];
    const float a = c.a * coverage;
    const float outA = a + d.a * (1 - a);
    if (outA <= 0) {
        d = {};
        return;
    }
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
}

// clip is widened to whole pixels and cut to the canvas; it only bounds the work, so an exact edge
// has to come from inside. Samples sit at 1/8, 3/8, 5/8 and 7/8 of a pixel, and 8 hits of 16 give
// coverage 0.5. The paint is asked once per pixel, at its centre.
void Canvas::fill(Box clip, const Inside& inside, const Paint& paint)
{
    const int x0 = std::max(0, static_cast<int>(std::floor(clip.left)));
    const int y0 = std::max(0, static_cast<int>(std::floor(clip.top)));
    const int x1 = std::min(m_width, static_cast<int>(std::ceil(clip.left + clip.width)));
    const int y1 = std::min(m_height, static_cast<int>(std::ceil(clip.top + clip.height)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    hits += inside(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples);
            if (hits)
                blend(x, y, paint(x + 0.5f, y + 0.5f), hits / float(kSamples * kSamples));
        }
}

void Canvas::fill(Box clip, const Inside& inside, Rgba colour)
{
    fill(clip, inside, [colour](float, float) { return colour; });
}

void Canvas::set(int x, int y, Rgba colour)
{
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        m_pixels[size_t(y) * m_width + x] = colour;
}

float Canvas::text(const std::string& fontPath, float pixelSize, float x, float baseline,
                   const std::string& s, Rgba colour)
{
    FT_Face f = face(fontPath, pixelSize);
    if (!f)
        return 0;
    float pen = x;
    for (unsigned char ch : s) {
        if (FT_Load_Char(f, ch, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot g = f->glyph;
        // pen keeps its fraction and only the glyph position is rounded, so rounding errors don't
        // add up along the string. bitmap_top counts upwards from the baseline while canvas rows
        // grow downwards, hence the subtraction below.
        const int left = static_cast<int>(std::lround(pen)) + g->bitmap_left;
        const int top = static_cast<int>(std::lround(baseline)) - g->bitmap_top;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const uint8_t v = g->bitmap.buffer[row * g->bitmap.pitch + col];
                blend(left + int(col), top + int(row), colour, v / 255.f);
            }
        pen += g->advance.x / 64.f;
    }
    return pen - x;
}

float Canvas::textWidth(const std::string& fontPath, float pixelSize, const std::string& s)
{
    FT_Face f = face(fontPath, pixelSize);
    if (!f)
        return 0;
    float width = 0;
    for (unsigned char ch : s)
        if (FT_Load_Char(f, ch, FT_LOAD_DEFAULT) == 0)
            width += f->glyph->advance.x / 64.f;
    return width;
}

std::vector<uint8_t> Canvas::bytes() const
{
    std::vector<uint8_t> out;
    out.reserve(m_pixels.size() * 4);
    for (const Rgba& p : m_pixels) {
        // Fully transparent pixels carry no colour, so stray values cannot change the file.
        if (toByte(p.a) == 0) {
            out.insert(out.end(), {0, 0, 0, 0});
            continue;
        }
        out.insert(out.end(), {toByte(p.r), toByte(p.g), toByte(p.b), toByte(p.a)});
    }
    return out;
}

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    // Each row is prefixed with filter type 1 (Sub): atlas rows are mostly flat runs, which Sub
    // turns into zeros for zlib.
    std::vector<uint8_t> raw;
    const size_t stride = size_t(width) * 4;
    raw.reserve((stride + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(1);
        const uint8_t* row = rgba.data() + y * stride;
        // Stores the difference to the same channel one pixel to the left, modulo 256: 10 after
        // 250 becomes 16. The first pixel has no left neighbour and is stored as it is.
        for (size_t i = 0; i < stride; ++i)
            raw.push_back(static_cast<uint8_t>(row[i] - (i >= 4 ? row[i - 4] : 0)));
    }
    // packedSize goes in as the room available and comes back as the size used, so the buffer
    // starts at the worst case and is cut afterwards.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) !=
        Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<uint8_t>(v >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no interlace
    appendChunk(file, "IHDR", header);
    appendChunk(file, "IDAT", packed);
    appendChunk(file, "IEND", {});

    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
    return out && std::fwrite(file.data(), 1, file.size(), out.get()) == file.size();
}

} // namespace quorvel::tools
