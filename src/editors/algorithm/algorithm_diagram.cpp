/*
 * Keeps the routing graph's boxes in graph coordinates and shifts them by one offset, set by
 * place(), for hit tests and drawing alike. Each frame update() turns the mouse into box moves and
 * link edits; when an edit changes the routing, relayout() lays the graph out and renews the
 * labels before update() returns. draw() reads the same graph and the mouse position update()
 * stored, and works out the feedback path afresh. Levels and mutes go by operator number, which
 * can differ from the box number.
 */
#include "editors/algorithm/algorithm_diagram.h"

#include "editors/algorithm/diagram_layout.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/ui_input.h"

#include <SFML/Graphics/Text.hpp>

#include <algorithm>
#include <string>

namespace quorvel {
namespace {

using namespace diagram;

const sf::IntRect kOutputBar{300, 330, kBarWidth, kBarHeight};
constexpr int kSlotHeight = 14; // the slot arrows at the top of the bar picture

} // namespace

// Defined here so that the header needs no SFML text type. Entry b labels box b, whichever
// operator sits in it.
struct AlgorithmDiagram::Texts {
    std::array<sf::Text, kBoxCount> labels;
};

AlgorithmDiagram::AlgorithmDiagram() : m_texts(std::make_unique<Texts>())
{
    // An sf::Text keeps only a pointer to its font, so the shared interface font must outlive the
    // diagram.
    for (sf::Text& label : m_texts->labels)
        label = sf::Text("", uiResources().interfaceFont, kTextSize);
    // Gives zero offsets. It comes after the labels are made, because the relayout inside sets
    // their strings.
    place(kUnplacedX, boxY(kBoxCount), kBarY + kBarHeight);
}

// Defaulted here, where Texts is complete; unique_ptr could not delete it from the header.
AlgorithmDiagram::~AlgorithmDiagram() = default;

void AlgorithmDiagram::place(int x, int top, int barBottom)
{
    m_dx = x - kUnplacedX;
    m_dy = barBottom - (kBarY + kBarHeight);
    // Six levels must fit between the top and the bar.
    const int room = (barBottom - kBarHeight - 12) - top;
    // Room for 190 pixels gives 31 a level, if that is within the limits. When space is short the
    // lower limit wins: boxes keep a gap of 4 and may rise past `top` rather than overlap.
    m_levelSpacing = std::clamp(room / kBoxCount, kBoxHeight + 4, kLevelSpacing);
    relayout();
}

void AlgorithmDiagram::relayout()
{
    layoutDiagram(m_graph, m_levelSpacing);
    // Labels change only with the links (boxes trade numbers), so not every frame.
    for (int b = 0; b < kBoxCount; ++b)
        m_texts->labels[static_cast<size_t>(b)].setString(std::to_string(m_graph.nodes[b].op + 1));
}

// The right and bottom edges lie outside a node, so touching nodes never both match. Where nodes
// overlap the lowest number wins, which puts boxes before slots.
int AlgorithmDiagram::nodeAt(int x, int y) const
{
    for (int n = 0; n < kNodeCount; ++n) {
        const int left = screenX(n);
        const int top = screenY(n);
        const int height = isSlot(n) ? kSlotHeight : kBoxHeight;
        if (x >= left && x < left + kBoxWidth && y >= top && y < top + height)
            return n;
    }
    return -1;
}

bool AlgorithmDiagram::update(UiInput& input)
{
    m_mouseX = input.mouseX;
    m_mouseY = input.mouseY;
    // An open menu hides the nodes from the mouse, so no drag can start under it; a move already
    // under way goes on.
    const int under = input.menuOpen() ? -1 : nodeAt(input.mouseX, input.mouseY);
    for (int b = 0; b < kBoxCount; ++b)
        m_graph.nodes[b].hovered = b == under || b == m_moving;

    if (m_moving >= 0) {
        if (!input.leftHeld || input.leftReleased) {
            m_graph.nodes[m_moving].dragging = false;
            m_moving = -1;
        } else {
            // Undoes the screen offset and the grab point. Grabbed 10 pixels in, with m_dx 20 and
            // the mouse at 150, the box gets x 120 and shows at 140, still 10 left of the mouse.
            m_graph.nodes[m_moving].x = input.mouseX - m_dx - m_grabX;
            m_graph.nodes[m_moving].y = input.mouseY - m_dy - m_grabY;
            input.requestedCursor = CursorKind::Move;
        }
    } else if (input.leftPressed && under >= 0 && !isSlot(under)) {
        m_moving = under;
        m_graph.nodes[under].dragging = true;
        m_grabX = input.mouseX - screenX(under);
        m_grabY = input.mouseY - screenY(under);
        // Takes the press, so that code handling the same input later in the frame does not act on
        // it too.
        input.leftPressed = false;
    }

    bool changed = false;
    if (m_linkFrom < 0 && input.rightPressed && under >= 0 && !isSlot(under)) {
        m_linkFrom = under;
        m_graph.nodes[under].linking = true;
        input.rightPressed = false;
    } else if (m_linkFrom >= 0 && input.rightReleased) {
        // The pending link is cleared before the outcome is known, so a release over empty space
        // or a refused link ends it as well.
        const int from = m_linkFrom;
        m_graph.nodes[from].linking = false;
        m_linkFrom = -1;
        input.rightReleased = false;
        if (under == from) {
            // A right click on a box without dragging away takes its outputs off.
            if (m_graph.nodes[from].outputCount > 0) {
                unlinkOutputs(m_graph, from);
                changed = true;
            }
        } else if (under >= 0) {
            // The higher box modulates the lower one, whichever end the drag started from.
            const bool downward =
                isSlot(under) || m_graph.nodes[from].level >= m_graph.nodes[under].level;
            // On equal levels the box the drag started from is the source. Dragging from level 1
            // up to level 2 links the other way, from the level 2 box.
            const LinkResult result =
                downward ? linkByHand(m_graph, from, under) : linkByHand(m_graph, under, from);
            changed = result != LinkResult::Refused;
        }
        if (changed)
            relayout();
    }
    return changed;
}

bool AlgorithmDiagram::boxNear(float x0, float y0, float x1, float y1, int source, int target) const
{
    // Two pixels of clearance beside a box's outline.
    constexpr float kClear = 3;
    // The line's bounding rectangle is tested, which is exact only for upright and level lines.
    // With a box's left edge at 100, an upright line at 97 passes and one at 98 is too near.
    const float left = std::min(x0, x1), right = std::max(x0, x1);
    const float top = std::min(y0, y1), bottom = std::max(y0, y1);
    for (int b = 0; b < kBoxCount; ++b) {
        if (b == source || b == target)
            continue;
        const auto x = static_cast<float>(screenX(b));
        const auto y = static_cast<float>(screenY(b));
        if (right > x - kClear && left < x + kBoxWidth + kClear && bottom > y - kClear &&
            top < y + kBoxHeight + kClear)
            return true;
    }
    return false;
}

bool AlgorithmDiagram::pathClear(const FeedbackPath& path, int source, int target) const
{
    for (int i = 1; i < path.count; ++i) {
        const sf::Vector2f a = path.points[static_cast<size_t>(i - 1)];
        const sf::Vector2f b = path.points[static_cast<size_t>(i)];
        if (boxNear(a.x, a.y, b.x, b.y, source, target))
            return false;
    }
    return true;
}

// Tries up to eight side routes, right before left at each distance, then the route over the top.
// If all are blocked it returns the nearest right-hand one, so the mark still shows, though it
// crosses a box.
AlgorithmDiagram::FeedbackPath AlgorithmDiagram::feedbackPath() const
{
    FeedbackPath path;
    const int target = m_graph.boxOf(0);
    const int source = m_graph.boxOf(m_feedbackSource);
    if (target < 0 || source < 0)
        return path;
    const auto sx = static_cast<float>(screenX(source));
    const auto tx = static_cast<float>(screenX(target));
    const float sy = static_cast<float>(screenY(source) + kBoxHeight / 2);
    const float ty = static_cast<float>(screenY(target) - 3);
    const float centre = tx + kBoxWidth / 2.f;
    const float right = std::max(sx, tx) + kBoxWidth + 6;
    const float left = std::min(sx, tx) - 6;
    // Out of the source's side, up and over into operator 1's top: beside the two boxes
    // first, then a column further out at a time; the first way that passes no other box.
    FeedbackPath fallback;
    for (int step = 0; step < 4; ++step) {
        for (const bool onLeft : {false, true}) {
            const float x = onLeft ? left - static_cast<float>(step * kColumn)
                                   : right + static_cast<float>(step * kColumn);
            const float start = onLeft ? sx : sx + kBoxWidth;
            path.points = {
                sf::Vector2f{start, sy}, {x, sy}, {x, ty}, {centre, ty}, {centre, ty + 3}};
            path.count = 5;
            if (step == 0 && !onLeft)
                fallback = path;
            if (pathClear(path, source, target))
                return path;
        }
    }
    // Boxes side by side on one level: out of the source's top, over the gap above the level,
    // into operator 1's top.
    if (screenY(source) == screenY(target)) {
        const float over = static_cast<float>(screenY(target)) - 7;
        // Four pixels off the middle, where incoming links end. When operator 1 feeds itself, this
        // leaves a narrow loop above its box.
        const float from = sx + kBoxWidth / 2.f + (sx < tx ? 4.f : -4.f);
        path.points = {
            sf::Vector2f{from, over + 7}, {from, over}, {centre, over}, {centre, over + 7}};
        path.count = 4;
        if (pathClear(path, source, target))
            return path;
    }
    return fallback;
}

void AlgorithmDiagram::draw(DrawBatch& batch) const
{
    const Theme& t = theme();
    batch.addPicture(kOutputBar, static_cast<float>(kBarX + m_dx),
                     static_cast<float>(kBarY + m_dy));

    // Links from each box to the middle top of what it feeds.
    const sf::Color link = t[Colour::operatorlinks];
    for (int b = 0; b < kBoxCount; ++b) {
        const DiagramNode& box = m_graph.nodes[b];
        const float x1 = static_cast<float>(screenX(b) + kBoxWidth / 2);
        const float y1 = static_cast<float>(screenY(b) + kBoxHeight);
        for (int i = 0; i < box.outputCount; ++i) {
            const int to = box.outputs[i];
            batch.addLine(x1, y1, static_cast<float>(screenX(to) + kBoxWidth / 2),
                          static_cast<float>(screenY(to)), link);
        }
    }
    if (m_linkFrom >= 0)
        batch.addLine(static_cast<float>(screenX(m_linkFrom) + kBoxWidth / 2),
                      static_cast<float>(screenY(m_linkFrom) + kBoxHeight / 2),
                      static_cast<float>(m_mouseX), static_cast<float>(m_mouseY),
                      t[Colour::operatoroutline]);

    // The feedback path, kept clear of other boxes, where it would read as a link into them.
    if (m_feedbackActive) {
        const sf::Color fb = t[Colour::waveformoffsetbar];
        const FeedbackPath path = feedbackPath();
        for (int i = 1; i < path.count; ++i) {
            const sf::Vector2f a = path.points[static_cast<size_t>(i - 1)];
            const sf::Vector2f b = path.points[static_cast<size_t>(i)];
            batch.addLine(a.x, a.y, b.x, b.y, fb);
        }
    }

    for (int b = 0; b < kBoxCount; ++b) {
        const DiagramNode& box = m_graph.nodes[b];
        const auto x = static_cast<float>(screenX(b));
        const auto y = static_cast<float>(screenY(b));
        const bool lit = box.hovered || box.dragging || box.linking;
        // Highlighting wins over muting, so a muted box still lights up under the mouse.
        const Colour fill = lit ? Colour::operatorbghover
                                : (m_muted[static_cast<size_t>(box.op)] ? Colour::operatorbgmuted
                                                                        : Colour::operatorbg);
        // One pixel larger on every side than the fill added next, which leaves the rim as the
        // outline.
        batch.addQuad(x - 1, y - 1, kBoxWidth + 2, kBoxHeight + 2, t[Colour::operatoroutline]);
        batch.addQuad(x, y, kBoxWidth, kBoxHeight, t[fill]);
        const float level = std::clamp(m_levels[static_cast<size_t>(box.op)], 0.0f, 1.0f);
        if (level > 0)
            batch.addQuad(x, y + kBoxHeight - 3, level * kBoxWidth, 3, t[Colour::operatorvumeter]);
        // Can be changed in this const method because constness does not reach through the
        // unique_ptr.
        sf::Text& label = m_texts->labels[static_cast<size_t>(b)];
        label.setFillColor(t[lit ? Colour::operatortexthover : Colour::operatortext]);
        const float w = label.getLocalBounds().width;
        label.setPosition(x + (kBoxWidth - w) / 2 - 1, y + 2);
        batch.addText(label);
    }
}

} // namespace quorvel
