#include "editors/algorithm/diagram_layout.h"

#include <algorithm>
#include <utility>

namespace quorvel::diagram {
namespace {

// The grid column of an x: the spacing of the output slots, anchored at slot 0.
int snapToColumn(int x)
{
    const int offset = x - (kSlotX - 10);
    const int column = offset >= 0 ? offset / kColumn : -((-offset + kColumn - 1) / kColumn);
    return column * kColumn + kSlotX;
}

// Position of input `index` of `count` around the node it feeds: centred, one column apart.
int spreadX(int nodeX, int index, int count)
{
    return nodeX + (2 * index - (count - 1)) * kColumn / 2;
}

} // namespace

void layoutDiagram(RoutingGraph& graph, int levelSpacing)
{
    auto& nodes = graph.nodes;
    for (int s = 0; s < kSlotCount; ++s) {
        DiagramNode& slot = nodes[slotNode(s)];
        slot.level = 0;
        slot.x = slotX(s);
        slot.y = kBarY;
    }
    // Longest path to the bar; a box that feeds nothing stays unplaced (-1). Six rounds settle
    // any acyclic graph of six boxes, and bound the levels of a looped one.
    for (int b = 0; b < kBoxCount; ++b)
        nodes[b].level = -1;
    for (int round = 0; round < kBoxCount; ++round) {
        for (int b = 0; b < kBoxCount; ++b) {
            DiagramNode& box = nodes[b];
            int level = -1;
            for (int i = 0; i < box.outputCount; ++i) {
                const int fed = nodes[box.outputs[i]].level;
                if (fed >= 0)
                    level = std::max(level, fed + 1);
            }
            box.level = std::min(level, kBoxCount);
        }
    }

    // Place level by level: every node a box feeds sits lower, so it is placed already.
    int unplaced = 0;
    for (int b = 0; b < kBoxCount; ++b) {
        if (nodes[b].level < 0) {
            nodes[b].x = kUnplacedBoxX;
            nodes[b].y = boxY(1 + unplaced++, levelSpacing);
        }
    }
    for (int level = 1; level <= kBoxCount; ++level) {
        int row[kBoxCount];
        int count = 0;
        for (int b = 0; b < kBoxCount; ++b) {
            DiagramNode& box = nodes[b];
            if (box.level != level)
                continue;
            if (box.outputCount == 1) {
                const DiagramNode& fed = nodes[box.outputs[0]];
                const int index = static_cast<int>(
                    std::find(fed.inputs.begin(), fed.inputs.begin() + fed.inputCount, b) -
                    fed.inputs.begin());
                box.x = spreadX(fed.x, index, fed.inputCount);
            } else {
                int sum = 0;
                for (int i = 0; i < box.outputCount; ++i)
                    sum += nodes[box.outputs[i]].x;
                box.x = snapToColumn(sum / box.outputCount);
            }
            box.y = boxY(level, levelSpacing);
            row[count++] = b;
        }
        // Insertion sort by x (then operator): at most six boxes.
        for (int i = 1; i < count; ++i) {
            for (int j = i; j > 0; --j) {
                const DiagramNode& left = nodes[row[j - 1]];
                const DiagramNode& right = nodes[row[j]];
                if (left.x < right.x || (left.x == right.x && left.op < right.op))
                    break;
                std::swap(row[j - 1], row[j]);
            }
        }
        for (int i = 1; i < count; ++i)
            nodes[row[i]].x = std::max(nodes[row[i]].x, nodes[row[i - 1]].x + kColumn);
    }
}

} // namespace quorvel::diagram
