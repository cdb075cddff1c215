/*
 * Keeps the pixels of up to six window areas in textures and draws them back while their content
 * stays the same. slotFor finds or recycles the slot of an area and counts repeats of its content.
 * The same slot then goes to copyKept, and when that returns false the batch has to be drawn in
 * full before keepIfSteady reads the finished pixels out of the frame.
 */
#include "gui/layer_cache.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>

#include <algorithm>

namespace quorvel {

LayerCache::Slot& LayerCache::slotFor(const sf::IntRect& area, std::vector<char>& content)
{
    ++m_uses;
    Slot* slot = nullptr;
    for (const auto& s : m_slots)
        if (s->area == area) {
            slot = s.get();
            break;
        }
    if (!slot) {
        if (m_slots.size() < kSlots) {
            // Slots are held by pointer, so a returned reference stays valid when the vector
            // grows.
            slot = m_slots.emplace_back(std::make_unique<Slot>()).get();
        } else {
            slot =
                std::min_element(m_slots.begin(), m_slots.end(), [](const auto& a, const auto& b) {
                    return a->lastUse < b->lastUse;
                })->get();
        }
        slot->area = area;
        slot->content.clear();
        slot->steady = 0;
        slot->kept = false;
    }
    slot->lastUse = m_uses;
    // The first batch with new content leaves steady at 0 and the fifth in a row brings it to 4,
    // so that one is kept and the sixth is copied.
    if (slot->content == content) {
        slot->steady = std::min(slot->steady + 1, kSteadyBatches);
    } else {
        slot->content.swap(content);
        slot->steady = 0;
        slot->kept = false;
    }
    return *slot;
}

bool LayerCache::copyKept(sf::RenderWindow& window, const Slot& slot)
{
    const sf::Vector2u size = window.getSize();
    if (!slot.kept)
        return false;
    const sf::View previous = window.getView();
    // One view unit per window pixel lets the slot's area serve directly as vertex coordinates.
    window.setView(sf::View(sf::FloatRect(0, 0, float(size.x), float(size.y))));
    const sf::IntRect& a = slot.area;
    const float l = float(a.left), r = float(a.left + a.width);
    const float t = float(a.top), b = float(a.top + a.height);
    // The texture keeps the rows as the frame buffer stores them, from the bottom up.
    const float w = float(a.width), h = float(a.height);
    const sf::Color white = sf::Color::White;
    const sf::Vertex quad[4] = {{{l, t}, white, {0, h}},
                                {{r, t}, white, {w, h}},
                                {{r, b}, white, {w, 0}},
                                {{l, b}, white, {0, 0}}};
    // Without blending, the kept pixels replace what is there, whatever their alpha.
    sf::RenderStates states(sf::BlendNone);
    states.texture = &slot.pixels;
    window.draw(quad, 4, sf::Quads, states);
    window.setView(previous);
    ++m_copies;
    return true;
}

void LayerCache::keepIfSteady(sf::RenderWindow& window, Slot& slot)
{
    if (slot.steady < kSteadyBatches || slot.kept)
        return;
    const sf::IntRect& a = slot.area;
    const sf::Vector2u areaSize(unsigned(a.width), unsigned(a.height));
    if (slot.pixels.getSize() != areaSize && !slot.pixels.create(areaSize.x, areaSize.y))
        return;
    if (!window.setActive(true))
        return;
    // The area is copied from the frame being drawn; the library's record of what is bound is
    // renewed afterwards.
    sf::Texture::bind(&slot.pixels);
    // OpenGL counts rows from the bottom: in a window 600 high, an area with top 100 and height
    // 200 starts at row 300.
    const GLint bottom = GLint(window.getSize().y) - (a.top + a.height);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, a.left, bottom, a.width, a.height);
    sf::Texture::bind(nullptr);
    window.resetGLStates();
    slot.kept = true;
}

} // namespace quorvel
