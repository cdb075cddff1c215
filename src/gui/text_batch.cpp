#include "gui/text_batch.h"

#include "gui/retained_frame.h"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Text.hpp>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Layouts of texts not drawn for this many batch draws are dropped when the table has grown:
// texts that lived on the stack or were destroyed leave no lasting entries.
constexpr uint64_t kStaleDraws = 2048;

// One glyph as the library's own text drawing places it: the glyph's box widened by one texel
// of padding on every side (the texture keeps a transparent border around each glyph, and the
// padding keeps smoothing at the edges), two triangles.
void addGlyph(std::vector<sf::Vertex>& out, float x, float y, const sf::Glyph& glyph)
{
    constexpr float padding = 1;
    const float left = glyph.bounds.left - padding;
    const float top = glyph.bounds.top - padding;
    const float right = glyph.bounds.left + glyph.bounds.width + padding;
    const float bottom = glyph.bounds.top + glyph.bounds.height + padding;
    const float u1 = float(glyph.textureRect.left) - padding;
    const float v1 = float(glyph.textureRect.top) - padding;
    const float u2 = float(glyph.textureRect.left + glyph.textureRect.width) + padding;
    const float v2 = float(glyph.textureRect.top + glyph.textureRect.height) + padding;
    const sf::Color white = sf::Color::White;
    out.emplace_back(sf::Vector2f(x + left, y + top), white, sf::Vector2f(u1, v1));
    out.emplace_back(sf::Vector2f(x + right, y + top), white, sf::Vector2f(u2, v1));
    out.emplace_back(sf::Vector2f(x + left, y + bottom), white, sf::Vector2f(u1, v2));
    out.emplace_back(sf::Vector2f(x + left, y + bottom), white, sf::Vector2f(u1, v2));
    out.emplace_back(sf::Vector2f(x + right, y + top), white, sf::Vector2f(u2, v1));
    out.emplace_back(sf::Vector2f(x + right, y + bottom), white, sf::Vector2f(u2, v2));
}

// The text's glyphs laid out as the library does for a regular style without outline: the pen
// starts on the baseline one character size down, moves by kerning and advances, spaces and tabs
// only move it, a new line returns it to the left one line spacing down.
void layOut(const sf::Text& text, std::vector<sf::Vertex>& out)
{
    out.clear();
    const sf::Font& font = *text.getFont();
    const sf::String& string = text.getString();
    const unsigned size = text.getCharacterSize();
    float whitespace = font.getGlyph(L' ', size, false).advance;
    const float letterSpacing = whitespace / 3.f * (text.getLetterSpacing() - 1.f);
    whitespace += letterSpacing;
    const float lineSpacing = font.getLineSpacing(size) * text.getLineSpacing();
    float x = 0;
    float y = float(size);
    sf::Uint32 previous = 0;
    for (std::size_t i = 0; i < string.getSize(); ++i) {
        const sf::Uint32 c = string[i];
        if (c == L'\r')
            continue;
        x += font.getKerning(previous, c, size);
        previous = c;
        if (c == L' ') {
            x += whitespace;
            continue;
        }
        if (c == L'\t') {
            x += whitespace * 4;
            continue;
        }
        if (c == L'\n') {
            y += lineSpacing;
            x = 0;
            continue;
        }
        const sf::Glyph& glyph = font.getGlyph(c, size, false);
        addGlyph(out, x, y, glyph);
        x += glyph.advance + letterSpacing;
    }
}

sf::FloatRect boundsOf(const std::vector<sf::Vertex>& vertices)
{
    if (vertices.empty())
        return {};
    sf::Vector2f low = vertices[0].position, high = low;
    for (const sf::Vertex& v : vertices) {
        low = {std::min(low.x, v.position.x), std::min(low.y, v.position.y)};
        high = {std::max(high.x, v.position.x), std::max(high.y, v.position.y)};
    }
    return {low, high - low};
}

sf::FloatRect unite(const sf::FloatRect& a, const sf::FloatRect& b)
{
    const float left = std::min(a.left, b.left);
    const float top = std::min(a.top, b.top);
    return {left, top, std::max(a.left + a.width, b.left + b.width) - left,
            std::max(a.top + a.height, b.top + b.height) - top};
}

} // namespace

const TextBatch::Layout& TextBatch::layoutOf(const sf::Text& text)
{
    Layout& layout = m_layouts[&text];
    layout.lastUse = m_draws;
    if (layout.font != text.getFont() || layout.characterSize != text.getCharacterSize() ||
        layout.letterSpacing != text.getLetterSpacing() ||
        layout.lineSpacing != text.getLineSpacing() || layout.string != text.getString()) {
        layout.font = text.getFont();
        layout.characterSize = text.getCharacterSize();
        layout.letterSpacing = text.getLetterSpacing();
        layout.lineSpacing = text.getLineSpacing();
        layout.string = text.getString();
        layOut(text, layout.vertices);
        layout.bounds = boundsOf(layout.vertices);
    }
    return layout;
}

std::size_t TextBatch::vertexCount() const
{
    std::size_t n = 0;
    for (std::size_t r = 0; r < m_runCount; ++r)
        n += m_runs[r].vertices.size();
    return n;
}

TextBatch::Run& TextBatch::runFor(const sf::Texture* texture, const sf::FloatRect& bounds)
{
    // Rectangles that touch may share a pixel at a scaled view's edge: a unit of margin.
    const sf::FloatRect near(bounds.left - 1, bounds.top - 1, bounds.width + 2, bounds.height + 2);
    for (std::size_t r = m_runCount; r-- > 0;) {
        Run& run = m_runs[r];
        if (run.texture == texture) {
            run.bounds = unite(run.bounds, bounds);
            return run;
        }
        if (run.bounds.intersects(near))
            break;
    }
    if (m_runCount == m_runs.size())
        m_runs.emplace_back();
    Run& run = m_runs[m_runCount++];
    run.texture = texture;
    run.vertices.clear();
    run.bounds = bounds;
    return run;
}

bool TextBatch::bounds(const sf::Text& text, sf::FloatRect& box)
{
    if (!text.getFont() || text.getStyle() != sf::Text::Regular || text.getOutlineThickness() != 0)
        return false;
    box = text.getTransform().transformRect(layoutOf(text).bounds);
    return true;
}

bool TextBatch::add(const sf::Text& text, const sf::FloatRect* visible)
{
    if (!text.getFont())
        return true; // the library draws nothing for a text without a font
    if (text.getStyle() != sf::Text::Regular || text.getOutlineThickness() != 0)
        return false;
    const Layout& layout = layoutOf(text);
    if (layout.vertices.empty())
        return true;

    const sf::Transform& transform = text.getTransform();
    const sf::FloatRect bounds = transform.transformRect(layout.bounds);
    if (visible && !bounds.intersects(sf::FloatRect(visible->left - 1, visible->top - 1,
                                                    visible->width + 2, visible->height + 2)))
        return true;
    const sf::Texture* texture = &text.getFont()->getTexture(text.getCharacterSize());
    std::vector<sf::Vertex>& out = runFor(texture, bounds).vertices;

    const sf::Color colour = text.getFillColor();
    const std::size_t begin = out.size();
    out.resize(begin + layout.vertices.size());
    sf::Vertex* v = out.data() + begin;
    const sf::Vertex* in = layout.vertices.data();
    for (std::size_t g = 0; g < layout.vertices.size(); g += 6, in += 6) {
        for (int k = 0; k < 6; ++k) {
            v[k].position = transform.transformPoint(in[k].position);
            v[k].texCoords = in[k].texCoords;
            v[k].color = colour;
        }
        if (visible) {
            // A glyph wholly outside the view would be clipped away: it is left out. Corners
            // 0 and 5 span the box whatever the transform's scale signs are.
            const float x0 = std::min(v[0].position.x, v[5].position.x);
            const float x1 = std::max(v[0].position.x, v[5].position.x);
            const float y0 = std::min(v[0].position.y, v[5].position.y);
            const float y1 = std::max(v[0].position.y, v[5].position.y);
            if (x1 < visible->left - 1 || x0 > visible->left + visible->width + 1 ||
                y1 < visible->top - 1 || y0 > visible->top + visible->height + 1)
                continue;
        }
        v += 6;
    }
    out.resize(std::size_t(v - out.data()));
    return true;
}

void TextBatch::draw(sf::RenderTarget& target)
{
    TargetSink sink(target);
    draw(sink);
}

void TextBatch::draw(VertexSink& sink)
{
    for (std::size_t r = 0; r < m_runCount; ++r) {
        const Run& run = m_runs[r];
        if (!run.vertices.empty())
            sink.vertices(run.vertices.data(), run.vertices.size(), sf::Triangles, run.texture);
    }
    m_runCount = 0;
    ++m_draws;
    if (m_layouts.size() > m_pruneAt)
        prune();
}

void TextBatch::prune()
{
    for (auto it = m_layouts.begin(); it != m_layouts.end();)
        it = m_draws - it->second.lastUse > kStaleDraws ? m_layouts.erase(it) : std::next(it);
    m_pruneAt = std::max<std::size_t>(1024, 2 * m_layouts.size());
}

} // namespace quorvel
