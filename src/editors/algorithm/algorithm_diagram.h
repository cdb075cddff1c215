// The algorithm diagram on screen: the routing graph's boxes above the output bar, moved with the
// left button, linked with the right button, each with the level its operator sounds at, and the
// feedback path into operator 1.
#pragma once

#include "editors/algorithm/routing_graph.h"

#include <SFML/System/Vector2.hpp>

#include <array>
#include <memory>

namespace quorvel {

class DrawBatch;
struct UiInput;

class AlgorithmDiagram {
  public:
    AlgorithmDiagram();
    ~AlgorithmDiagram();
    AlgorithmDiagram(const AlgorithmDiagram&) = delete;
    AlgorithmDiagram& operator=(const AlgorithmDiagram&) = delete;

    // Puts the diagram's left edge at x and its output bar's bottom at `barBottom`; the boxes may
    // rise up to `top`.
    void place(int x, int top, int barBottom);

    RoutingGraph& graph() { return m_graph; }
    const RoutingGraph& graph() const { return m_graph; }
    // Lays the graph out again after its links changed.
    void relayout();

    // The frame's mouse handling; true when a hand-drawn link changed the routing. A refused link
    // changes nothing.
    bool update(UiInput& input);
    void draw(DrawBatch& batch) const;

    // Operator levels 0..1 for the level bars, and the looks that follow the instrument.
    void setLevels(const std::array<float, kOperatorCount>& levels) { m_levels = levels; }
    const std::array<float, kOperatorCount>& levels() const { return m_levels; }
    void setMuted(int op, bool muted) { m_muted[static_cast<size_t>(op)] = muted; }
    void setFeedback(int source, bool active)
    {
        m_feedbackSource = source;
        m_feedbackActive = active;
    }

    // Screen position of a node's top left, and the node under a screen point (-1 none).
    int screenX(int node) const { return m_graph.nodes[node].x + m_dx; }
    int screenY(int node) const { return m_graph.nodes[node].y + m_dy; }
    int nodeAt(int x, int y) const;
    int linkingFrom() const { return m_linkFrom; }
    // The lines of the feedback mark from its source operator's box into operator 1's: none
    // when either box is missing.
    struct FeedbackPath {
        std::array<sf::Vector2f, 5> points{};
        int count = 0;
    };
    FeedbackPath feedbackPath() const;

  private:
    struct Texts;

    // Whether an upright or level line from (x0, y0) to (x1, y1) would run within reach of a
    // box other than the two given.
    bool boxNear(float x0, float y0, float x1, float y1, int source, int target) const;
    bool pathClear(const FeedbackPath& path, int source, int target) const;

    RoutingGraph m_graph;
    int m_dx = 0, m_dy = 0;
    int m_levelSpacing = 37;
    int m_moving = -1;
    int m_grabX = 0, m_grabY = 0;
    int m_linkFrom = -1;
    int m_mouseX = 0, m_mouseY = 0;
    std::array<float, kOperatorCount> m_levels{};
    std::array<bool, kOperatorCount> m_muted{};
    int m_feedbackSource = 0;
    bool m_feedbackActive = false;
    std::unique_ptr<Texts> m_texts;
};

} // namespace quorvel
