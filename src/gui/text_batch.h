// Texts drawn many at a time: the glyph quads of each sf::Text are laid out once per change of
// the text and copied, moved and coloured into vertex arrays, one per run of texts sharing a
// glyph texture, each drawn with one call. Drawing a text on its own costs a draw call with its
// state changes, and a screen shows hundreds of texts; the pixels are the same either way.
#pragma once

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Vertex.hpp>
#include <SFML/System/String.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sf {
class Font;
class RenderTarget;
class Text;
class Texture;
} // namespace sf

namespace quorvel {

class VertexSink;

class TextBatch {
  public:
    // Appends the glyphs of `text` that reach into `visible` (the target's view, in the same
    // coordinates as the text's position; null draws every glyph). Returns false for a text the
    // batch does not lay out (an outline or a style other than regular): the caller draws it on
    // its own after drawing what the batch holds, which keeps the order of the texts.
    bool add(const sf::Text& text, const sf::FloatRect* visible);
    // The box `text` covers where it stands, as the batch draws it; false for a text the batch
    // does not lay out.
    bool bounds(const sf::Text& text, sf::FloatRect& box);
    // Draws the texts added since the last draw, then empties the batch. Where two texts
    // overlap, the one added later is drawn above.
    void draw(sf::RenderTarget& target);
    void draw(VertexSink& sink);

    std::size_t vertexCount() const;
    std::size_t runCount() const { return m_runCount; }

  private:
    // A text's glyph quads as two triangles each, relative to the text's own origin; the colour
    // and position are applied when the text is added, so changing them costs no layout.
    struct Layout {
        const sf::Font* font = nullptr;
        unsigned characterSize = 0;
        float letterSpacing = 1;
        float lineSpacing = 1;
        sf::String string;
        std::vector<sf::Vertex> vertices;
        sf::FloatRect bounds; // of the vertices
        uint64_t lastUse = 0;
    };
    // Texts of one glyph texture drawn with one call. A text joins an earlier run of its texture
    // only when it overlaps none of the runs drawn after that one, so the picture stays as if
    // every text were drawn on its own in order.
    struct Run {
        const sf::Texture* texture = nullptr;
        std::vector<sf::Vertex> vertices; // keeps its capacity from draw to draw
        sf::FloatRect bounds;
    };

    const Layout& layoutOf(const sf::Text& text);
    Run& runFor(const sf::Texture* texture, const sf::FloatRect& bounds);
    void prune();

    std::unordered_map<const sf::Text*, Layout> m_layouts;
    std::vector<Run> m_runs; // the first m_runCount are in use
    std::size_t m_runCount = 0;
    uint64_t m_draws = 0;
    std::size_t m_pruneAt = 1024;
};

} // namespace quorvel
