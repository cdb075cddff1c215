// A frame drawn only where it differs from the one before. The batches a frame flushes are
// recorded instead of drawn (their views, vertices and textures, in order); at the frame's end
// the recording is compared with the last frame's, batch by batch, and only the window areas of
// the batches that changed (where they are now and where they were) are drawn again, every
// batch that reaches into such an area replayed under a scissor in its order. The rest of the
// window keeps its pixels from earlier frames: this works on a window whose back buffer is kept
// from frame to frame and whose changed areas alone are shown (copied to the screen), so a
// software renderer spends its time on what moves (meters, the time, a scrolling grid) instead
// of on every pixel of the window sixty times a second.
#pragma once

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/PrimitiveType.hpp>
#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Vertex.hpp>
#include <SFML/Graphics/View.hpp>

#include <cstdint>
#include <deque>
#include <vector>

namespace sf {
class RenderTarget;
class RenderWindow;
class Texture;
} // namespace sf

namespace quorvel {

// Where drawn vertices go: to a render target or into a recording.
class VertexSink {
  public:
    virtual ~VertexSink() = default;
    virtual void vertices(const sf::Vertex* v, std::size_t count, sf::PrimitiveType type,
                          const sf::Texture* texture) = 0;
    // A text the batch does not lay out itself, drawn by the window library.
    virtual void text(const sf::Text& text) = 0;
};

// Draws straight into a render target.
class TargetSink final : public VertexSink {
  public:
    explicit TargetSink(sf::RenderTarget& target) : m_target(target) {}
    void vertices(const sf::Vertex* v, std::size_t count, sf::PrimitiveType type,
                  const sf::Texture* texture) override;
    void text(const sf::Text& text) override;

  private:
    sf::RenderTarget& m_target;
};

class RetainedFrame final : public VertexSink {
  public:
    // At most this many separate areas are drawn and shown a frame; more are joined.
    static constexpr std::size_t kMaxAreas = 6;

    // Starts recording a frame of a window of `size` pixels whose empty parts are `clear`.
    void begin(sf::Vector2u size, sf::Color clear);
    bool recording() const { return m_recording; }
    // A batch drawn in the target's current view; its draws follow through the sink calls.
    void beginBatch(const sf::RenderTarget& target);
    void vertices(const sf::Vertex* v, std::size_t count, sf::PrimitiveType type,
                  const sf::Texture* texture) override;
    void text(const sf::Text& text) override;
    // Draws into the window what differs from the last frame and returns those areas (window
    // pixels, top-down, inside the window), empty when nothing changed. The window's view is
    // left as the last batch set it.
    const std::vector<sf::IntRect>& finish(sf::RenderWindow& window);
    // The next frame is drawn whole (the window was uncovered, its pixels lost).
    void invalidate() { m_invalid = true; }
    // Whether the finished frame is the first of a new window size: the driver gives the back
    // buffer its new size only when it is swapped, so that frame is swapped whole (and the next
    // one drawn whole into the new buffer) instead of shown in parts.
    bool resized() const { return m_resized; }

    // The areas of the last finished frame and how many pixels it drew (for measuring and tests).
    const std::vector<sf::IntRect>& areas() const { return m_areas; }
    uint64_t pixelsDrawn() const { return m_pixelsDrawn; }

  private:
    struct Call {
        sf::PrimitiveType type = sf::Points;
        const sf::Texture* texture = nullptr;
        std::size_t first = 0; // into the frame's vertices
        std::size_t count = 0;
        int text = -1; // into the frame's texts, for a text the library draws
    };
    struct Batch {
        sf::View view;
        sf::IntRect viewport; // window pixels
        std::size_t firstCall = 0;
        std::size_t endCall = 0;
        sf::IntRect pixels; // what its draws can touch, window pixels; empty when nothing
    };
    struct Frame {
        sf::Vector2u size;
        sf::Color clear;
        std::vector<Batch> batches;
        std::vector<Call> calls;
        std::vector<sf::Vertex> vertices;
        std::deque<sf::Text> texts;
        void reset();
    };

    void closeBatch();
    // Adds the areas where batch x of the frame drawn now differs from batch y of the last one.
    void addChanges(const Frame& now, const Batch& x, const Frame& before, const Batch& y);
    void addArea(const sf::IntRect& area);
    void joinAreas();
    void replay(sf::RenderWindow& window, const sf::IntRect& area, bool scissor);
    sf::FloatRect viewArea(const sf::IntRect& area, const Batch& batch) const;
    sf::IntRect pixelsOf(const sf::Vector2f& low, const sf::Vector2f& high,
                         const Batch& batch) const;

    Frame m_frames[2];
    int m_current = 0;
    bool m_recording = false;
    bool m_invalid = true;
    bool m_batchOpen = false;
    bool m_resized = false;
    sf::Vector2f m_low, m_high; // the open batch's extent in its view's coordinates
    std::vector<sf::IntRect> m_areas;
    std::vector<sf::Vertex> m_scratch; // the primitives of a call that reach into an area
    uint64_t m_pixelsDrawn = 0;
};

} // namespace quorvel
