// The shared draw batch: a screen area's quads, atlas pictures, lines and texts, drawn in that
// order with one call per kind (texts: one per run of texts sharing a glyph texture).
#pragma once

#include "gui/layer_cache.h"
#include "gui/retained_frame.h"
#include "gui/text_batch.h"

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Vertex.hpp>

#include <vector>

namespace sf {
class RectangleShape;
class RenderTarget;
class Text;
class Texture;
} // namespace sf

namespace quorvel {

class Button;
class Slider;
class ScrollBar;
class CheckBox;
class ListBox;
class TextInput;

class DrawBatch {
  public:
    // Empties the batch; the arrays keep their capacity.
    void reset();

    void addQuad(float x, float y, float w, float h, sf::Color colour);
    // A rectangle shape: with an outline thicker than 0.5, first a quad one unit larger on every
    // side in the outline colour, then the rectangle in its fill colour.
    void addRect(const sf::RectangleShape& rect);
    void addQuadVertices(const sf::Vertex* four);
    // An atlas region drawn at (x, y) with size (w, h), tinted by colour.
    void addPicture(const sf::IntRect& region, float x, float y, float w, float h,
                    sf::Color tint = sf::Color::White);
    void addPicture(const sf::IntRect& region, float x, float y)
    {
        addPicture(region, x, y, static_cast<float>(region.width),
                   static_cast<float>(region.height));
    }
    void addLine(const sf::Vertex& a, const sf::Vertex& b);
    void addLine(float x1, float y1, float x2, float y2, sf::Color colour);
    // The text is drawn as it is at flush time; it must live until then.
    void addText(const sf::Text& text);

    void addButton(const Button& button);
    void addSlider(const Slider& slider);
    void addScrollBar(const ScrollBar& bar);
    void addCheckBox(const CheckBox& box);
    void addListBox(const ListBox& list);
    void addTextInput(const TextInput& field);

    // Draws quads, pictures, lines, then the texts in the order added, into the target's current
    // view. The atlas is the one of uiResources() unless set. In a window, a batch whose first
    // quad is an opaque rectangle holding all the rest is copied from the last frame's pixels
    // when it holds what it held then.
    void flush(sf::RenderTarget& target);
    const LayerCache& layers() const { return m_layers; }
    // While the recorder records a frame, a flush into a window records the batch there instead
    // of drawing it (null: every flush draws).
    void setRecorder(RetainedFrame* recorder) { m_recorder = recorder; }
    void setAtlas(const sf::Texture* atlas) { m_atlas = atlas; }

    // Counts of this frame's entries (each quad is 4 vertices, each line 2).
    std::size_t quadCount() const { return m_quadsUsed / 4; }
    std::size_t pictureCount() const { return m_picturesUsed / 4; }
    std::size_t lineCount() const { return m_linesUsed / 2; }
    std::size_t textCount() const { return m_textsUsed; }
    const sf::Vertex* quadVertices() const { return m_quads.data(); }
    const sf::Vertex* lineVertices() const { return m_lines.data(); }
    const sf::Text* text(std::size_t i) const { return m_texts[i]; }

  private:
    void draw(sf::RenderTarget& target);
    void draw(VertexSink& sink, const sf::View& view);
    // The window pixels the batch alone decides: those of its first quad when that is an opaque
    // rectangle holding everything else it draws.
    bool ownArea(const sf::RenderTarget& target, sf::IntRect& area);
    // Whether everything after the first quad lies within `base`.
    bool contentWithin(const sf::FloatRect& base);
    // Everything that decides the batch's picture, as bytes.
    void describe(const sf::RenderTarget& target, std::vector<char>& out) const;
    sf::Vertex* grow(std::vector<sf::Vertex>& array, std::size_t& used, std::size_t n);

    std::vector<sf::Vertex> m_quads;
    std::vector<sf::Vertex> m_pictures;
    std::vector<sf::Vertex> m_lines;
    std::vector<const sf::Text*> m_texts;
    std::size_t m_quadsUsed = 0;
    std::size_t m_picturesUsed = 0;
    std::size_t m_linesUsed = 0;
    std::size_t m_textsUsed = 0;
    const sf::Texture* m_atlas = nullptr;
    TextBatch m_textBatch;
    LayerCache m_layers;
    RetainedFrame* m_recorder = nullptr;
    std::vector<char> m_content;
};

} // namespace quorvel
