/*
 * Gathers one screen area as quads, atlas pictures, lines and text pointers, then puts it on the
 * target in one flush. The add functions for widgets break a widget down into those kinds. Since
 * the kinds are drawn one after another, the order of adding matters within a kind: a quad added
 * last still lies under the pictures, lines and texts. The used counters, not the vector sizes,
 * tell what belongs to the current batch, as reset leaves old entries in the arrays. flush then
 * records the batch, copies pixels kept by m_layers, or draws.
 */
#include "gui/draw_batch.h"

#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/list_box.h"
#include "gui/resources.h"
#include "gui/scroll_bar.h"
#include "gui/slider.h"
#include "gui/text_input.h"
#include "gui/theme.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Text.hpp>

#include <algorithm>
#include <cmath>

namespace quorvel {

void DrawBatch::reset()
{
    m_quadsUsed = m_picturesUsed = m_linesUsed = m_textsUsed = 0;
}

// Returns room for n vertices, which may still hold old values, so the caller fills all of them.
// The pointer is good until the next growth of the same array, as a resize may move it. A full
// array of 8 asked for 4 more becomes max(16, 12) = 16; an empty one becomes 4.
sf::Vertex* DrawBatch::grow(std::vector<sf::Vertex>& array, std::size_t& used, std::size_t n)
{
    if (used + n > array.size())
        array.resize(std::max(array.size() * 2, used + n));
    sf::Vertex* v = array.data() + used;
    used += n;
    return v;
}

// Corners run top left, top right, bottom right, bottom left; ownArea relies on this order to
// recognise a rectangle.
void DrawBatch::addQuad(float x, float y, float w, float h, sf::Color colour)
{
    sf::Vertex* v = grow(m_quads, m_quadsUsed, 4);
    v[0] = sf::Vertex({x, y}, colour);
    v[1] = sf::Vertex({x + w, y}, colour);
    v[2] = sf::Vertex({x + w, y + h}, colour);
    v[3] = sf::Vertex({x, y + h}, colour);
}

// The outline quad goes in first and the fill covers its middle, which leaves an edge one unit
// wide whatever thickness above the limit is set. Rotation and scale of the shape are not applied.
void DrawBatch::addRect(const sf::RectangleShape& rect)
{
    const sf::Vector2f p = rect.getPosition() - rect.getOrigin();
    const sf::Vector2f s = rect.getSize();
    if (rect.getOutlineThickness() > 0.5f)
        addQuad(p.x - 1, p.y - 1, s.x + 2, s.y + 2, rect.getOutlineColor());
    addQuad(p.x, p.y, s.x, s.y, rect.getFillColor());
}

void DrawBatch::addQuadVertices(const sf::Vertex* four)
{
    sf::Vertex* v = grow(m_quads, m_quadsUsed, 4);
    for (int i = 0; i < 4; ++i)
        v[i] = four[i];
}

void DrawBatch::addPicture(const sf::IntRect& region, float x, float y, float w, float h,
                           sf::Color tint)
{
    const auto l = static_cast<float>(region.left);
    const auto t = static_cast<float>(region.top);
    const auto r = static_cast<float>(region.left + region.width);
    const auto b = static_cast<float>(region.top + region.height);
    // Texture coordinates are in pixels of the atlas: a region with left 10 and width 20 runs from
    // 10 to 30, however large it is drawn.
    sf::Vertex* v = grow(m_pictures, m_picturesUsed, 4);
    v[0] = sf::Vertex({x, y}, tint, {l, t});
    v[1] = sf::Vertex({x + w, y}, tint, {r, t});
    v[2] = sf::Vertex({x + w, y + h}, tint, {r, b});
    v[3] = sf::Vertex({x, y + h}, tint, {l, b});
}

void DrawBatch::addLine(const sf::Vertex& a, const sf::Vertex& b)
{
    sf::Vertex* v = grow(m_lines, m_linesUsed, 2);
    v[0] = a;
    v[1] = b;
}

void DrawBatch::addLine(float x1, float y1, float x2, float y2, sf::Color colour)
{
    addLine(sf::Vertex({x1, y1}, colour), sf::Vertex({x2, y2}, colour));
}

void DrawBatch::addText(const sf::Text& text)
{
    if (m_textsUsed == m_texts.size())
        m_texts.push_back(&text);
    else
        m_texts[m_textsUsed] = &text;
    ++m_textsUsed;
}

void DrawBatch::addButton(const Button& button)
{
    // A one-pixel edge that stands out from any panel, so a pale face still reads as a button.
    const sf::IntRect box = button.box();
    addQuad(static_cast<float>(box.left - 1), static_cast<float>(box.top - 1),
            static_cast<float>(box.width + 2), static_cast<float>(box.height + 2),
            theme()[Colour::buttonoutline]);
    addQuadVertices(button.quad().data());
    addText(button.label());
}

void DrawBatch::addSlider(const Slider& s)
{
    if (!s.shown)
        return;
    const Theme& t = theme();
    const auto x = static_cast<float>(s.x());
    const auto y = static_cast<float>(s.y());
    const auto w = static_cast<float>(s.width());
    if (s.selected) {
        addQuad(x, y, w, Slider::kHeight, t[Colour::slideroutline]);
        addQuad(x + 1, y + 1, w - 2, Slider::kHeight - 2, t[Colour::sliderbghover]);
    } else {
        addQuad(x, y, w, Slider::kHeight, t[Colour::sliderbg]);
    }
    addQuad(s.barX(), y, s.barWidth(), Slider::kHeight,
            s.selected ? t[Colour::sliderbarhover] : t[Colour::sliderbar]);
    addText(s.label());
    addText(s.valueText());
}

void DrawBatch::addScrollBar(const ScrollBar& bar)
{
    addRect(bar.track());
    if (bar.thumbLength() > 0)
        addRect(bar.thumb());
}

void DrawBatch::addCheckBox(const CheckBox& box)
{
    if (!box.visible)
        return;
    addRect(box.square());
    if (box.checked)
        addPicture(atlas::kCheckMark, static_cast<float>(box.x() + 2),
                   static_cast<float>(box.y() + 2));
    addText(box.label());
}

void DrawBatch::addListBox(const ListBox& list)
{
    const Theme& t = theme();
    const auto x = static_cast<float>(list.x());
    const auto y = static_cast<float>(list.y());
    const auto w = static_cast<float>(list.width());
    const auto h = static_cast<float>(list.height());
    addQuad(x - 1, y - 1, w + 2, h + 2,
            list.focused ? t[Colour::focusoutline] : t[Colour::listoutline]);
    addQuad(x, y, w, h, t[Colour::listbg]);
    const auto rowY = [&](int row) { return y + static_cast<float>(row * ListBox::kRowHeight); };
    if (list.draggingItem())
        addQuad(x, rowY(list.dropRow()), w, ListBox::kRowHeight, t[Colour::listitembgfocus]);
    // Stops at the end of the list or of the visible rows, whichever comes first: 10 items with
    // first 8 and 5 visible rows give 10, so items 8 and 9 are drawn.
    const int end = std::min(list.count(), list.first() + list.visibleRows());
    for (int i = list.first(); i < end; ++i)
        if (list.isSelected(i))
            addQuad(x, rowY(i - list.first()), w, ListBox::kRowHeight, t[Colour::listitembgfocus]);
    for (int i = list.first(); i < end; ++i) {
        addText(list.item(i));
        // marks may be shorter than the list; an item without an entry there gets no square.
        if (static_cast<std::size_t>(i) < list.marks.size() &&
            list.marks[static_cast<std::size_t>(i)] >= 1)
            addQuad(x + 4, rowY(i - list.first()) + 5, 8, 8, t[Colour::buttontoggledbg]);
    }
    if (list.scrollBarShown())
        addScrollBar(list.scrollBar());
}

void DrawBatch::addTextInput(const TextInput& field)
{
    addRect(field.box());
    for (const sf::RectangleShape& s : field.selectionShapes())
        addRect(s);
    if (field.caretVisible())
        addRect(field.caretShape());
    addText(field.labelText());
    addText(field.contentText());
}

void DrawBatch::flush(sf::RenderTarget& target)
{
    auto* window = dynamic_cast<sf::RenderWindow*>(&target);
    if (window && m_recorder && m_recorder->recording()) {
        m_recorder->beginBatch(target);
        draw(*m_recorder, target.getView());
        return;
    }
    sf::IntRect area;
    if (!window || !ownArea(target, area)) {
        draw(target);
        return;
    }
    // The description must be ready before slotFor, which takes it together with the area.
    // m_content is a member so that its memory is reused from flush to flush.
    describe(target, m_content);
    LayerCache::Slot& slot = m_layers.slotFor(area, m_content);
    if (m_layers.copyKept(*window, slot))
        return;
    draw(target);
    m_layers.keepIfSteady(*window, slot);
}

namespace {

// Copies the object's memory as it is, so T should have no padding and own no data: stray bytes
// would make equal values differ, and a pointer counts by its address.
template <typename T> void append(std::vector<char>& out, const T& value)
{
    const char* bytes = reinterpret_cast<const char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void appendBytes(std::vector<char>& out, const void* data, std::size_t n)
{
    const char* bytes = static_cast<const char*>(data);
    out.insert(out.end(), bytes, bytes + n);
}

// Edges count as inside, so content that fills the base exactly passes.
bool holds(const sf::FloatRect& outer, float x, float y)
{
    return x >= outer.left && x <= outer.left + outer.width && y >= outer.top &&
           y <= outer.top + outer.height;
}

bool holds(const sf::FloatRect& outer, const sf::FloatRect& inner)
{
    return holds(outer, inner.left, inner.top) &&
           holds(outer, inner.left + inner.width, inner.top + inner.height);
}

} // namespace

bool DrawBatch::contentWithin(const sf::FloatRect& base)
{
    // Starts at vertex 4, as the first four are the base itself. Testing corners is enough because
    // a rectangle is convex.
    for (std::size_t i = 4; i < m_quadsUsed; ++i)
        if (!holds(base, m_quads[i].position.x, m_quads[i].position.y))
            return false;
    for (std::size_t i = 0; i < m_picturesUsed; ++i)
        if (!holds(base, m_pictures[i].position.x, m_pictures[i].position.y))
            return false;
    // A line's pixels reach half a pixel beside it.
    const sf::FloatRect inside(base.left + 1, base.top + 1, base.width - 2, base.height - 2);
    for (std::size_t i = 0; i < m_linesUsed; ++i)
        if (!holds(inside, m_lines[i].position.x, m_lines[i].position.y))
            return false;
    for (std::size_t i = 0; i < m_textsUsed; ++i) {
        sf::FloatRect box;
        if (!m_textBatch.bounds(*m_texts[i], box))
            return false;
        if (box.width > 0 && !holds(base, box)) // an empty text draws nothing
            return false;
    }
    return true;
}

bool DrawBatch::ownArea(const sf::RenderTarget& target, sf::IntRect& area)
{
    // A copy costs about what drawing a few quads and texts does: small batches are drawn.
    constexpr std::size_t kWorthKeeping = 16;
    const sf::View& view = target.getView();
    // Four vertices make one quad or picture: 10 quads, 2 pictures and 3 texts give 15 and are
    // drawn directly. Lines do not count. The first test also guarantees the four vertices read
    // below.
    if (m_quadsUsed < 4 || m_quadsUsed / 4 + m_picturesUsed / 4 + m_textsUsed < kWorthKeeping ||
        view.getRotation() != 0)
        return false;
    const sf::Vertex* q = m_quads.data();
    // Over a translucent base the result would depend on what was drawn before, which the
    // description does not hold.
    for (int k = 0; k < 4; ++k)
        if (q[k].color.a != 255)
            return false;
    // Accepts an upright rectangle with the top left corner first; the strict comparisons reject
    // empty and mirrored ones.
    if (q[0].position.y != q[1].position.y || q[1].position.x != q[2].position.x ||
        q[2].position.y != q[3].position.y || q[3].position.x != q[0].position.x ||
        q[0].position.x >= q[1].position.x || q[0].position.y >= q[3].position.y)
        return false;
    const sf::FloatRect base(q[0].position, q[2].position - q[0].position);

    // Texts the batch does not lay out are drawn by the library, outside the content compared.
    for (std::size_t i = 0; i < m_textsUsed; ++i)
        if (m_texts[i]->getStyle() != sf::Text::Regular || m_texts[i]->getOutlineThickness() != 0)
            return false;
    // A base that covers the whole view leaves nothing else to check: whatever lies beyond it
    // is clipped away.
    const sf::Vector2f viewSize(std::abs(view.getSize().x), std::abs(view.getSize().y));
    // The cover test goes first, since it spares the walk over the vertices and the measuring of
    // the texts.
    if (!holds(base, sf::FloatRect(view.getCenter() - viewSize / 2.f, viewSize)) &&
        !contentWithin(base))
        return false;

    // The pixels whose centres the base quad covers, within the view's viewport.
    const sf::IntRect viewport = target.getViewport(view);
    const sf::Transform& toClip = view.getTransform();
    // Clip coordinates run from -1 to 1 with y upwards, while pixels count downwards: in a
    // viewport 800 wide at left 0, clip x 0 gives pixel position 400.
    const auto toPixel = [&](sf::Vector2f p) {
        const sf::Vector2f c = toClip.transformPoint(p);
        return sf::Vector2f((c.x + 1) / 2 * float(viewport.width) + float(viewport.left),
                            (1 - c.y) / 2 * float(viewport.height) + float(viewport.top));
    };
    const sf::Vector2f a = toPixel(q[0].position), b = toPixel(q[2].position);
    // Pixel n has its centre at n + 0.5, so an edge at 10.5 gives 10 and one at 10.6 gives 11.
    // Used on the right or bottom edge, the same function gives the first pixel outside, an
    // exclusive end.
    const auto firstPixel = [](float edge) { return int(std::ceil(edge - 0.5f)); };
    const sf::Vector2u size = target.getSize();
    // min and max put the two corners in order for a view that mirrors an axis; the other terms
    // clip to the viewport and the target.
    const int left = std::max({firstPixel(std::min(a.x, b.x)), viewport.left, 0});
    const int top = std::max({firstPixel(std::min(a.y, b.y)), viewport.top, 0});
    const int right =
        std::min({firstPixel(std::max(a.x, b.x)), viewport.left + viewport.width, int(size.x)});
    const int bottom =
        std::min({firstPixel(std::max(a.y, b.y)), viewport.top + viewport.height, int(size.y)});
    if (right <= left || bottom <= top)
        return false;
    area = sf::IntRect(left, top, right - left, bottom - top);
    return true;
}

// Texts go in by their values, not by the address of the sf::Text, so a changed string or colour
// shows up. Style and outline are left out because ownArea has already refused texts that have
// them, so this relies on flush calling ownArea first.
void DrawBatch::describe(const sf::RenderTarget& target, std::vector<char>& out) const
{
    out.clear();
    const sf::View& view = target.getView();
    append(out, view.getCenter());
    append(out, view.getSize());
    append(out, view.getViewport());
    append(out, target.getSize());
    append(out, m_quadsUsed);
    appendBytes(out, m_quads.data(), m_quadsUsed * sizeof(sf::Vertex));
    append(out, m_picturesUsed);
    append(out, m_atlas);
    appendBytes(out, m_pictures.data(), m_picturesUsed * sizeof(sf::Vertex));
    append(out, m_linesUsed);
    appendBytes(out, m_lines.data(), m_linesUsed * sizeof(sf::Vertex));
    for (std::size_t i = 0; i < m_textsUsed; ++i) {
        const sf::Text& text = *m_texts[i];
        append(out, text.getFont());
        append(out, text.getCharacterSize());
        append(out, text.getLetterSpacing());
        append(out, text.getLineSpacing());
        append(out, text.getFillColor());
        appendBytes(out, text.getTransform().getMatrix(), 16 * sizeof(float));
        const sf::String& string = text.getString();
        append(out, string.getSize());
        appendBytes(out, string.getData(), string.getSize() * sizeof(sf::Uint32));
    }
}

void DrawBatch::draw(sf::RenderTarget& target)
{
    TargetSink sink(target);
    draw(sink, target.getView());
}

void DrawBatch::draw(VertexSink& sink, const sf::View& view)
{
    if (m_quadsUsed)
        sink.vertices(m_quads.data(), m_quadsUsed, sf::Quads, nullptr);
    if (m_picturesUsed)
        sink.vertices(m_pictures.data(), m_picturesUsed, sf::Quads,
                      m_atlas ? m_atlas : &uiResources().atlas);
    if (m_linesUsed)
        sink.vertices(m_lines.data(), m_linesUsed, sf::Lines, nullptr);
    if (m_textsUsed == 0)
        return;
    // Glyphs outside the view are left out of the batch (an unrotated view shows exactly the
    // rectangle of its centre and size).
    sf::FloatRect visible;
    const bool cull = view.getRotation() == 0;
    if (cull) {
        const sf::Vector2f size(std::abs(view.getSize().x), std::abs(view.getSize().y));
        visible = sf::FloatRect(view.getCenter() - size / 2.f, size);
    }
    for (std::size_t i = 0; i < m_textsUsed; ++i) {
        // A text that add does not take is drawn singly by the sink. The texts gathered so far go
        // out first, which keeps the order of adding.
        if (!m_textBatch.add(*m_texts[i], cull ? &visible : nullptr)) {
            m_textBatch.draw(sink);
            sink.text(*m_texts[i]);
        }
    }
    // Draws the run gathered since the last text that was drawn singly.
    m_textBatch.draw(sink);
}

} // namespace quorvel
