// Where the algorithm diagram puts its nodes: levels by the longest path to the output bar, boxes
// above the node they feed, in the diagram's own coordinates (the bar at kBarX, kBarY).
#pragma once

#include "editors/algorithm/routing_graph.h"

namespace quorvel::diagram {

inline constexpr int kBarX = 965; // the output bar picture, 220 x 28
inline constexpr int kBarY = 501;
inline constexpr int kBarWidth = 220;
inline constexpr int kBarHeight = 28;
inline constexpr int kSlotX = 996; // output slot 0; the slots stand on a 32-unit grid
inline constexpr int kColumn = 32;
inline constexpr int kBoxWidth = 26;
inline constexpr int kBoxHeight = 24;
inline constexpr int kLevelSpacing = 37;
// The diagram's left edge. Boxes that feed nothing wait in a column left of the bar, a little in
// from that edge so they keep clear of the operator panels beside the diagram.
inline constexpr int kUnplacedX = kBarX - 8 - kBoxWidth;
inline constexpr int kUnplacedBoxX = kUnplacedX + 6;

// Left edge of output slot k's box column.
constexpr int slotX(int slot)
{
    return kSlotX + slot * kColumn;
}
// Top of a box at a level (1 = right above the bar).
constexpr int boxY(int level, int spacing = kLevelSpacing)
{
    return kBarY - 12 - level * spacing;
}

// Recomputes every node's level and position from the links. Output slots stand on the bar at
// level 0; a box is one level above the highest node it feeds, at that node's x or, when it feeds
// several, their average snapped to the column grid. Inputs of one node spread around it, and
// boxes of one level are pushed apart so none covers another.
void layoutDiagram(RoutingGraph& graph, int levelSpacing = kLevelSpacing);

} // namespace quorvel::diagram
