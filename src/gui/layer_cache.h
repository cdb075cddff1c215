// Window areas that show the same picture frame after frame. A batch whose first quad is an
// opaque rectangle holding everything else the batch draws decides the pixels of that rectangle
// alone; when the batch comes again with the same content, the rectangle is copied from a
// texture that kept it instead of drawing every quad and glyph again. A software renderer spends
// most of a frame setting up triangles, and a copy is two of them.
#pragma once

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace sf {
class RenderWindow;
}

namespace quorvel {

class LayerCache {
  public:
    struct Slot {
        sf::IntRect area; // window pixels, top-down
        std::vector<char> content;
        int steady = 0;     // how many batches in a row before this one had the same content
        bool kept = false;  // `pixels` holds the area's pixels for this content
        sf::Texture pixels; // the area's size, its rows from the bottom up as the frame keeps them
        uint64_t lastUse = 0;
    };

    // The slot of a batch that decides the window pixels `area` with the content described by
    // `content` (taken over; the caller gets the previous description back to reuse).
    Slot& slotFor(const sf::IntRect& area, std::vector<char>& content);
    // When the slot's pixels are kept, copies them into the window and returns true: the batch
    // need not be drawn. The window's view is left as it was.
    bool copyKept(sf::RenderWindow& window, const Slot& slot);
    // After the batch was drawn into the window: keeps its pixels once its content has stayed
    // the same for a few frames, so an area that changes every frame or two (a scrolling grid,
    // a meter) costs no copies.
    void keepIfSteady(sf::RenderWindow& window, Slot& slot);

    // How many times an area was drawn from the cache (for measuring and tests).
    uint64_t copies() const { return m_copies; }

  private:
    static constexpr std::size_t kSlots = 6;
    // Keeping an area makes the renderer finish the frame so far: worth it for what stays.
    static constexpr int kSteadyBatches = 4;

    std::vector<std::unique_ptr<Slot>> m_slots;
    uint64_t m_uses = 0;
    uint64_t m_copies = 0;
};

} // namespace quorvel
