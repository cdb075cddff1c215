/*
 * Records a frame's drawing calls, compares them with those of the frame before and redraws only
 * the window areas where the two differ. A frame runs from begin, through a beginBatch for each
 * view and the vertices and text calls under it, to finish, which compares, replays and swaps. Two
 * frames take turns: m_current picks the one being recorded, the other holds the previous one.
 * Pixels outside the areas found are left untouched, so the window must still hold the earlier
 * picture there. TargetSink takes the same two drawing calls but passes them straight to its
 * target.
 */
#include "gui/retained_frame.h"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorvel {

void TargetSink::vertices(const sf::Vertex* v, std::size_t count, sf::PrimitiveType type,
                          const sf::Texture* texture)
{
    sf::RenderStates states;
    states.texture = texture;
    m_target.draw(v, count, type, states);
}

void TargetSink::text(const sf::Text& text)
{
    m_target.draw(text);
}

namespace {

// Widened before multiplying: 50000 x 50000 is 2.5 billion, past a 32-bit int.
long long areaOf(const sf::IntRect& r)
{
    return (long long)r.width * r.height;
}

bool empty(const sf::IntRect& r)
{
    return r.width <= 0 || r.height <= 0;
}

// The smallest box around both, the gap between them included. An empty box would still pull the
// result towards its corner, so addArea drops empty ones beforehand.
sf::IntRect joined(const sf::IntRect& a, const sf::IntRect& b)
{
    const int left = std::min(a.left, b.left), top = std::min(a.top, b.top);
    const int right = std::max(a.left + a.width, b.left + b.width);
    const int bottom = std::max(a.top + a.height, b.top + b.height);
    return {left, top, right - left, bottom - top};
}

// Compares what the view was set to rather than its matrix. Change boxes of two frames can share
// one mapping to pixels only when this holds.
bool sameView(const sf::View& a, const sf::View& b)
{
    return a.getCenter() == b.getCenter() && a.getSize() == b.getSize() &&
           a.getRotation() == b.getRotation() && a.getViewport() == b.getViewport();
}

// Compares what decides a text's look and place. The font is compared by address and the transform
// bit by bit, so a 0 turned into -0 counts as a change and costs a redraw, never a missed one.
bool sameText(const sf::Text& a, const sf::Text& b)
{
    return a.getFont() == b.getFont() && a.getCharacterSize() == b.getCharacterSize() &&
           a.getStyle() == b.getStyle() && a.getFillColor() == b.getFillColor() &&
           a.getOutlineColor() == b.getOutlineColor() &&
           a.getOutlineThickness() == b.getOutlineThickness() &&
           a.getLetterSpacing() == b.getLetterSpacing() &&
           a.getLineSpacing() == b.getLineSpacing() &&
           std::memcmp(a.getTransform().getMatrix(), b.getTransform().getMatrix(),
                       16 * sizeof(float)) == 0 &&
           a.getString() == b.getString();
}

// The margin goes on both sides: an outline of 1 gives 3, so the box starts 3 earlier and is 6
// wider and higher.
sf::FloatRect textExtent(const sf::Text& text)
{
    const sf::FloatRect box = text.getGlobalBounds();
    // An outline and a bold style reach a little past the bounds the library reports.
    const float margin = 2 + std::abs(text.getOutlineThickness());
    return {box.left - margin, box.top - margin, box.width + 2 * margin, box.height + 2 * margin};
}

} // namespace

// Leaves size and clear as they were; begin sets both right after.
void RetainedFrame::Frame::reset()
{
    batches.clear();
    calls.clear();
    vertices.clear();
    texts.clear();
}

// Takes over the older of the two frames, since finish swapped them. The newer one must stay whole
// until the next finish has compared against it.
void RetainedFrame::begin(sf::Vector2u size, sf::Color clear)
{
    Frame& frame = m_frames[m_current];
    frame.reset();
    frame.size = size;
    frame.clear = clear;
    m_recording = true;
    m_batchOpen = false;
}

// The previous batch is closed first because its end and its pixels are worked out from m_low and
// m_high, which are reset below. The view is copied, so the target may change its own afterwards.
void RetainedFrame::beginBatch(const sf::RenderTarget& target)
{
    closeBatch();
    Frame& frame = m_frames[m_current];
    Batch& batch = frame.batches.emplace_back();
    batch.view = target.getView();
    batch.viewport = target.getViewport(batch.view);
    batch.firstCall = batch.endCall = frame.calls.size();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starts inside out so that the first point sets both corners. A batch that gets no point
    // stays inside out, which pixelsOf turns into an empty area.
    m_low = {inf, inf};
    m_high = {-inf, -inf};
    m_batchOpen = true;
}

void RetainedFrame::vertices(const sf::Vertex* v, std::size_t count, sf::PrimitiveType type,
                             const sf::Texture* texture)
{
    // An empty call is dropped, so a recorded vertex call has at least one vertex and taking the
    // address of its first one is valid in addChanges and replay. Calls made with no open batch
    // are ignored.
    if (!m_batchOpen || count == 0)
        return;
    Frame& frame = m_frames[m_current];
    Call& call = frame.calls.emplace_back();
    call.type = type;
    call.texture = texture;
    // An index, not a pointer: the vertex array may move as it grows.
    call.first = frame.vertices.size();
    call.count = count;
    frame.vertices.insert(frame.vertices.end(), v, v + count);
    for (std::size_t i = 0; i < count; ++i) {
        m_low.x = std::min(m_low.x, v[i].position.x);
        m_low.y = std::min(m_low.y, v[i].position.y);
        m_high.x = std::max(m_high.x, v[i].position.x);
        m_high.y = std::max(m_high.y, v[i].position.y);
    }
}

void RetainedFrame::text(const sf::Text& text)
{
    if (!m_batchOpen)
        return;
    Frame& frame = m_frames[m_current];
    Call& call = frame.calls.emplace_back();
    // An index that is not negative marks the call as a text; comparing and replaying both branch
    // on this sign.
    call.text = int(frame.texts.size());
    // The copy still points to the caller's font. That font must live through the next finish too,
    // which may measure this text again as the old one.
    frame.texts.push_back(text);
    const sf::FloatRect box = textExtent(text);
    m_low.x = std::min(m_low.x, box.left);
    m_low.y = std::min(m_low.y, box.top);
    m_high.x = std::max(m_high.x, box.left + box.width);
    m_high.y = std::max(m_high.y, box.top + box.height);
}

// Maps a box in view coordinates to the window pixels it can affect, clipped to the viewport and
// to the window. closeBatch uses it for a whole batch, addChanges for single change boxes. The
// frame size comes from m_current, so it must run before finish swaps the frames.
sf::IntRect RetainedFrame::pixelsOf(const sf::Vector2f& low, const sf::Vector2f& high,
                                    const Batch& batch) const
{
    // Written as a negation so that a NaN corner is refused as well as an inside-out box.
    if (!(low.x <= high.x && low.y <= high.y))
        return {};
    const sf::Transform& toClip = batch.view.getTransform();
    const sf::IntRect& vp = batch.viewport;
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    // Four corners are needed because a rotated view can put the extremes on any of them.
    for (const sf::Vector2f corner :
         {low, high, sf::Vector2f(low.x, high.y), sf::Vector2f(high.x, low.y)}) {
        const sf::Vector2f c = toClip.transformPoint(corner);
        // Clip coordinates run from -1 to 1 with y upwards, pixels from the top down. In an 800 x
        // 600 viewport at the origin, clip (0, 1) is pixel (400, 0).
        const float px = (c.x + 1) / 2 * float(vp.width) + float(vp.left);
        const float py = (1 - c.y) / 2 * float(vp.height) + float(vp.top);
        x0 = std::min(x0, px);
        x1 = std::max(x1, px);
        y0 = std::min(y0, py);
        y1 = std::max(y1, py);
    }
    // A pixel whose centre a shape's edge passes near may take some of it (a line is a pixel
    // wide, a glyph's quad is filtered): one pixel more on every side.
    const Frame& frame = m_frames[m_current];
    // For example, an extent from 10.2 to 20.5 gives left 9 and right 22, 13 pixels wide.
    const int left = std::max({int(std::floor(x0)) - 1, vp.left, 0});
    const int top = std::max({int(std::floor(y0)) - 1, vp.top, 0});
    const int right = std::min({int(std::ceil(x1)) + 1, vp.left + vp.width, int(frame.size.x)});
    const int bottom = std::min({int(std::ceil(y1)) + 1, vp.top + vp.height, int(frame.size.y)});
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

// Does nothing when no batch is open, so beginBatch and finish can call it unconditionally. The
// pixels must be known before finish compares, as changed batches are redrawn through them.
void RetainedFrame::closeBatch()
{
    if (!m_batchOpen)
        return;
    Frame& frame = m_frames[m_current];
    Batch& batch = frame.batches.back();
    batch.endCall = frame.calls.size();
    batch.pixels = pixelsOf(m_low, m_high, batch);
    m_batchOpen = false;
}

namespace {

// Up to four boxes (in a view's coordinates) holding the primitives that changed; a primitive
// near a box joins it, and past four, it joins the box it grows least.
struct ChangeBoxes {
    static constexpr std::size_t kMax = 4;
    sf::FloatRect box[kMax];
    std::size_t count = 0;

    static sf::FloatRect joined(const sf::FloatRect& a, const sf::FloatRect& b)
    {
        const float left = std::min(a.left, b.left), top = std::min(a.top, b.top);
        const float right = std::max(a.left + a.width, b.left + b.width);
        const float bottom = std::max(a.top + a.height, b.top + b.height);
        return {left, top, right - left, bottom - top};
    }
    void add(const sf::FloatRect& r)
    {
        // Refuses the negative extent extentOf returns for no vertices, and NaN sizes. Zero is let
        // through, since a straight line has no width or no height.
        if (!(r.width >= 0 && r.height >= 0))
            return;
        constexpr float kNear = 16;
        for (std::size_t i = 0; i < count; ++i) {
            const sf::FloatRect near(box[i].left - kNear, box[i].top - kNear,
                                     box[i].width + 2 * kNear, box[i].height + 2 * kNear);
            // SFML finds no intersection with a rectangle of no width, so the top-left point of a
            // vertical line is tested instead. With a box from 0 to 10, the reach is -16 to 26: a
            // shape starting at 20 joins it, one at 30 does not.
            if (near.intersects(r) || (r.width == 0 && near.contains(r.left, r.top))) {
                box[i] = joined(box[i], r);
                return;
            }
        }
        if (count < kMax) {
            box[count++] = r;
            return;
        }
        std::size_t best = 0;
        float growth = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < count; ++i) {
            const sf::FloatRect j = joined(box[i], r);
            // Only the box's own area is subtracted, so the growth counts the pixels of the new
            // shape as well as the gap.
            const float g = j.width * j.height - box[i].width * box[i].height;
            if (g < growth) {
                growth = g;
                best = i;
            }
        }
        box[best] = joined(box[best], r);
    }
};

// The negative size for no vertices tells "nothing" apart from a single point, whose size is 0 x
// 0.
sf::FloatRect extentOf(const sf::Vertex* v, std::size_t count)
{
    if (count == 0)
        return {0, 0, -1, -1};
    float x0 = v[0].position.x, x1 = x0, y0 = v[0].position.y, y1 = y0;
    for (std::size_t i = 1; i < count; ++i) {
        x0 = std::min(x0, v[i].position.x);
        x1 = std::max(x1, v[i].position.x);
        y0 = std::min(y0, v[i].position.y);
        y1 = std::max(y1, v[i].position.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The vertices one primitive of the type takes (0: the call is one shape, a strip or a fan).
std::size_t primitiveSize(sf::PrimitiveType type)
{
    switch (type) {
    case sf::Points:
        return 1;
    case sf::Lines:
        return 2;
    case sf::Triangles:
        return 3;
    case sf::Quads:
        return 4;
    default:
        return 0;
    }
}

// Bytes can be compared because a vertex is only floats and a colour, with no padding. As with the
// transforms, equal values with different bits merely cost a redraw.
bool sameVertices(const sf::Vertex* a, const sf::Vertex* b, std::size_t count)
{
    return std::memcmp(a, b, count * sizeof(sf::Vertex)) == 0;
}

// Where two vertex arrays of one type differ: the primitives that differ one by one when both
// have as many, else the middle part between the primitives both begin and end with.
void addChangedVertices(const sf::Vertex* a, std::size_t na, const sf::Vertex* b, std::size_t nb,
                        sf::PrimitiveType type, ChangeBoxes& boxes)
{
    const std::size_t unit = primitiveSize(type);
    // A strip or fan cannot be split, so any difference marks its old and new extents entirely.
    // The same goes for a count that is not a multiple of the primitive's size.
    if (unit == 0 || na % unit != 0 || nb % unit != 0) {
        if (na != nb || !sameVertices(a, b, na)) {
            boxes.add(extentOf(a, na));
            boxes.add(extentOf(b, nb));
        }
        return;
    }
    // With equal counts, primitive i is paired with primitive i. The joined extent covers where it
    // was, to be erased, and where it is now.
    if (na == nb) {
        for (std::size_t i = 0; i < na; i += unit)
            if (!sameVertices(a + i, b + i, unit))
                boxes.add(ChangeBoxes::joined(extentOf(a + i, unit), extentOf(b + i, unit)));
        return;
    }
    const std::size_t shorter = std::min(na, nb);
    std::size_t head = 0;
    while (head < shorter && sameVertices(a + head, b + head, unit))
        head += unit;
    std::size_t tail = 0;
    // Stopping at head + tail keeps the two ends from claiming the same primitive. Quads A B C
    // against A B X C: head is 8 and tail 4, leaving nothing of the old array and the four
    // vertices of X in the new one.
    while (head + tail < shorter && sameVertices(a + na - tail - unit, b + nb - tail - unit, unit))
        tail += unit;
    boxes.add(extentOf(a + head, na - head - tail));
    boxes.add(extentOf(b + head, nb - head - tail));
}

// Whether a primitive's extent reaches into a box (edges included: a line's extent has no width).
bool touches(const sf::FloatRect& extent, const sf::FloatRect& box)
{
    return extent.left <= box.left + box.width && extent.left + extent.width >= box.left &&
           extent.top <= box.top + box.height && extent.top + extent.height >= box.top;
}

} // namespace

// The box of a batch's view coordinates that lands on a window area, a pixel larger on every
// side as the extents drawn are.
sf::FloatRect RetainedFrame::viewArea(const sf::IntRect& area, const Batch& batch) const
{
    // The inverse of the mapping in pixelsOf. It divides by the viewport's size; replay skips
    // batches with empty pixels first, and a viewport without width or height yields just those.
    const sf::IntRect& vp = batch.viewport;
    const sf::Transform& toView = batch.view.getInverseTransform();
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    const float l = float(area.left - 2), r = float(area.left + area.width + 2);
    const float t = float(area.top - 2), b = float(area.top + area.height + 2);
    for (const sf::Vector2f p :
         {sf::Vector2f(l, t), sf::Vector2f(r, t), sf::Vector2f(l, b), sf::Vector2f(r, b)}) {
        const sf::Vector2f clip(2 * (p.x - float(vp.left)) / float(vp.width) - 1,
                                1 - 2 * (p.y - float(vp.top)) / float(vp.height));
        const sf::Vector2f q = toView.transformPoint(clip);
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Adds the window areas where two batches at the same position differ. Batches are paired by order
// alone, so one inserted early makes the later ones compare with unlike partners: more is redrawn,
// but the picture stays right.
void RetainedFrame::addChanges(const Frame& now, const Batch& x, const Frame& before,
                               const Batch& y)
{
    const std::size_t calls = x.endCall - x.firstCall;
    // Boxes are gathered in view coordinates, so they only mean the same in both frames when view
    // and viewport match. With a different number of calls there is no pairing of calls either.
    bool whole =
        calls != y.endCall - y.firstCall || x.viewport != y.viewport || !sameView(x.view, y.view);
    ChangeBoxes boxes;
    for (std::size_t i = 0; i < calls && !whole; ++i) {
        const Call& p = now.calls[x.firstCall + i];
        const Call& q = before.calls[y.firstCall + i];
        // Textures are compared by address. A mismatch ends the loop, and the boxes gathered so
        // far are dropped in favour of both batches' full pixels.
        if (p.type != q.type || p.texture != q.texture || (p.text < 0) != (q.text < 0)) {
            whole = true;
        } else if (p.text >= 0) {
            const sf::Text& a = now.texts[std::size_t(p.text)];
            const sf::Text& b = before.texts[std::size_t(q.text)];
            if (!sameText(a, b)) {
                boxes.add(textExtent(a));
                boxes.add(textExtent(b));
            }
        } else {
            addChangedVertices(&now.vertices[p.first], p.count, &before.vertices[q.first], q.count,
                               p.type, boxes);
        }
    }
    // Both are needed: the old pixels to erase what was there, the new ones to show what is there
    // now.
    if (whole) {
        addArea(x.pixels);
        addArea(y.pixels);
        return;
    }
    // Both batches have one view here: the boxes go to window pixels the same way.
    for (std::size_t i = 0; i < boxes.count; ++i) {
        const sf::FloatRect& r = boxes.box[i];
        addArea(pixelsOf({r.left, r.top}, {r.left + r.width, r.top + r.height}, x));
    }
}

void RetainedFrame::addArea(const sf::IntRect& area)
{
    if (empty(area))
        return;
    // Only an area already covered is skipped. A new area that covers older ones is still
    // appended, and joinAreas merges them later.
    for (const sf::IntRect& a : m_areas)
        if (a.left <= area.left && a.top <= area.top &&
            a.left + a.width >= area.left + area.width &&
            a.top + a.height >= area.top + area.height)
            return;
    m_areas.push_back(area);
}

// Joins the areas that overlap, and while there are too many, the two whose joined box adds the
// fewest pixels: each area costs a pass over the batches reaching into it.
void RetainedFrame::joinAreas()
{
    // The search restarts after each join, because the erase shifts the indices and the larger box
    // may reach others. Each join removes one area, so it ends.
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < m_areas.size() && !again; ++i)
            for (std::size_t j = i + 1; j < m_areas.size() && !again; ++j)
                if (m_areas[i].intersects(m_areas[j])) {
                    m_areas[i] = joined(m_areas[i], m_areas[j]);
                    m_areas.erase(m_areas.begin() + std::ptrdiff_t(j));
                    again = true;
                }
    }
    while (m_areas.size() > kMaxAreas) {
        std::size_t bi = 0, bj = 1;
        long long best = std::numeric_limits<long long>::max();
        for (std::size_t i = 0; i < m_areas.size(); ++i)
            for (std::size_t j = i + 1; j < m_areas.size(); ++j) {
                // The areas no longer overlap here, so this is the count of unchanged pixels the
                // join would redraw. Two 10 x 10 areas 10 apart on one row join to 30 x 10, a
                // growth of 100.
                const long long growth = areaOf(joined(m_areas[i], m_areas[j])) -
                                         areaOf(m_areas[i]) - areaOf(m_areas[j]);
                if (growth < best) {
                    best = growth;
                    bi = i;
                    bj = j;
                }
            }
        m_areas[bi] = joined(m_areas[bi], m_areas[bj]);
        // bi is less than bj, so it still names the joined area after the erase. The loop below
        // has no such order and must step bi back when an earlier area goes.
        m_areas.erase(m_areas.begin() + std::ptrdiff_t(bj));
        // A joined box may now overlap another: those are joined too.
        for (bool again = true; again;) {
            again = false;
            for (std::size_t j = 0; j < m_areas.size() && !again; ++j)
                if (j != bi && m_areas[bi].intersects(m_areas[j])) {
                    m_areas[bi] = joined(m_areas[bi], m_areas[j]);
                    m_areas.erase(m_areas.begin() + std::ptrdiff_t(j));
                    if (j < bi)
                        --bi;
                    again = true;
                }
        }
    }
}

// Redraws the current frame inside one area, in recorded order so that overlaps come out as
// before. The window is left with the view of the last batch drawn.
void RetainedFrame::replay(sf::RenderWindow& window, const sf::IntRect& area, bool scissor)
{
    const Frame& frame = m_frames[m_current];
    // OpenGL counts from the bottom edge: in a window 600 high, an area at top 100 and 50 high
    // starts at 600 - 150 = 450. The scissor also limits the clear below, without which the
    // untouched part would be wiped.
    if (scissor)
        glScissor(area.left, GLint(frame.size.y) - (area.top + area.height), area.width,
                  area.height);
    window.clear(frame.clear);
    for (const Batch& batch : frame.batches) {
        if (batch.endCall == batch.firstCall || !batch.pixels.intersects(area))
            continue;
        window.setView(batch.view);
        const sf::FloatRect inView = viewArea(area, batch);
        for (std::size_t c = batch.firstCall; c < batch.endCall; ++c) {
            const Call& call = frame.calls[c];
            if (call.text >= 0) {
                window.draw(frame.texts[std::size_t(call.text)]);
                continue;
            }
            sf::RenderStates states;
            states.texture = call.texture;
            const sf::Vertex* v = &frame.vertices[call.first];
            const std::size_t unit = primitiveSize(call.type);
            if (!scissor || unit == 0) {
                window.draw(v, call.count, call.type, states);
                continue;
            }
            // Only the primitives reaching into the area: the renderer transforms and sets up
            // every vertex it is given before the scissor drops what lies outside.
            m_scratch.clear();
            // Picked primitives keep their order, so those on top stay on top. Vertices left over
            // after the last full primitive are not copied.
            for (std::size_t i = 0; i + unit <= call.count; i += unit)
                if (touches(extentOf(v + i, unit), inView))
                    m_scratch.insert(m_scratch.end(), v + i, v + i + unit);
            if (!m_scratch.empty())
                window.draw(m_scratch.data(), m_scratch.size(), call.type, states);
        }
    }
}

// Ends the recording, draws what changed and returns the redrawn areas in window pixels. The list
// is reused, so the reference shows this frame's areas only until the next finish. An unchanged
// frame draws nothing and returns it empty.
const std::vector<sf::IntRect>& RetainedFrame::finish(sf::RenderWindow& window)
{
    closeBatch();
    m_recording = false;
    m_areas.clear();
    m_pixelsDrawn = 0;
    Frame& now = m_frames[m_current];
    const Frame& before = m_frames[1 - m_current];
    const sf::IntRect whole(0, 0, int(now.size.x), int(now.size.y));
    m_resized = now.size != before.size;
    // Old pixels cannot be relied on in these cases, so nothing is compared. A new clear colour
    // changes the background everywhere no shape covers it.
    if (m_invalid || m_resized || now.clear != before.clear) {
        addArea(whole);
    } else {
        const std::size_t common = std::min(now.batches.size(), before.batches.size());
        for (std::size_t i = 0; i < common; ++i)
            addChanges(now, now.batches[i], before, before.batches[i]);
        // Batches without a partner are wholly new or wholly gone; at most one of these two loops
        // runs.
        for (std::size_t i = common; i < now.batches.size(); ++i)
            addArea(now.batches[i].pixels);
        for (std::size_t i = common; i < before.batches.size(); ++i)
            addArea(before.batches[i].pixels);
        joinAreas();
        // Each area replays every batch reaching into it, and a renderer clears and fills a whole
        // window faster than the same pixels in pieces: past half the window, it is drawn whole.
        long long changed = 0;
        // The sum counts no pixel twice because joinAreas has left no overlaps. In an 800 x 600
        // window, areas of 250000 pixels double to 500000, past 480000, so the window is drawn
        // whole.
        for (const sf::IntRect& area : m_areas)
            changed += areaOf(area);
        if (changed * 2 > areaOf(whole)) {
            m_areas.clear();
            m_areas.push_back(whole);
        }
    }
    // A resize makes the following frame whole as well; otherwise the request is now used up.
    m_invalid = m_resized;
    // The scissor calls go straight to OpenGL and need the window's context to be current.
    if (!m_areas.empty() && window.setActive(true)) {
        const bool scissor = m_areas.size() > 1 || m_areas[0] != whole;
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        for (const sf::IntRect& area : m_areas) {
            replay(window, area, scissor);
            m_pixelsDrawn += uint64_t(areaOf(area));
        }
        // The scissor test is context state: left on, it would clip whatever is drawn to the
        // window next.
        if (scissor)
            glDisable(GL_SCISSOR_TEST);
    } else if (!m_areas.empty()) {
        // Nothing reached the window, yet the frames still swap, so the next comparison would be
        // against a picture never shown. Drawing the next frame whole avoids that.
        m_invalid = true;
    }
    m_current = 1 - m_current;
    return m_areas;
}

} // namespace quorvel
