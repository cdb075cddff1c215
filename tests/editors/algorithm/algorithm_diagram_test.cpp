#include "editors/algorithm/algorithm_diagram.h"
#include "editors/algorithm/algorithm_presets.h"
#include "editors/algorithm/diagram_layout.h"
#include "gui/ui_input.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel {
namespace {

struct DiagramFixture : ::testing::Test {
    AlgorithmDiagram diagram;
    UiInput input;

    void SetUp() override
    {
        diagram.place(900, 200, 520);
        applyPreset(diagram.graph(), 34); // six carriers
        diagram.relayout();
    }
    void at(int node)
    {
        input.beginFrame();
        input.mouseX = diagram.screenX(node) + 5;
        input.mouseY = diagram.screenY(node) + 5;
    }
    // A right-button drag from one node to another; true when the routing changed.
    bool rightDrag(int from, int to)
    {
        at(from);
        input.rightPressed = true;
        diagram.update(input);
        at(to);
        input.rightReleased = true;
        return diagram.update(input);
    }
};

// Operator 1's own feedback, the one every preset starts with, must not pass beside another box,
// where it reads as a link into it; neither may a feedback from a box beside it on its level.
// Waiting boxes keep clear of the diagram's left edge.
TEST(AlgorithmDiagramLook, FeedbackPathsKeepClearOfOtherBoxes)
{
    AlgorithmDiagram diagram;
    diagram.place(900, 200, 520);
    for (int preset = 0; preset < kPresetCount; ++preset) {
        applyPreset(diagram.graph(), preset);
        diagram.relayout();
        for (int source = 0; source < 6; ++source) {
            const bool sameLevel = diagram.graph().nodes[diagram.graph().boxOf(source)].level ==
                                   diagram.graph().nodes[diagram.graph().boxOf(0)].level;
            if (source != 0 && !sameLevel)
                continue;
            diagram.setFeedback(source, true);
            const int target = diagram.graph().boxOf(0);
            const int from = diagram.graph().boxOf(source);
            const AlgorithmDiagram::FeedbackPath path = diagram.feedbackPath();
            ASSERT_GE(path.count, 2);
            for (int i = 1; i < path.count; ++i) {
                const sf::Vector2f p = path.points[static_cast<size_t>(i - 1)];
                const sf::Vector2f q = path.points[static_cast<size_t>(i)];
                for (int b = 0; b < kBoxCount; ++b) {
                    if (b == target || b == from)
                        continue;
                    const auto left = static_cast<float>(diagram.screenX(b));
                    const auto y = static_cast<float>(diagram.screenY(b));
                    const bool beside = std::max(p.x, q.x) > left - 3 &&
                                        std::min(p.x, q.x) < left + diagram::kBoxWidth + 3 &&
                                        std::max(p.y, q.y) > y - 3 &&
                                        std::min(p.y, q.y) < y + diagram::kBoxHeight + 3;
                    EXPECT_FALSE(beside) << "preset " << preset << " source " << source + 1
                                         << " line " << i << " box " << b;
                }
            }
        }
        for (int b = 0; b < kBoxCount; ++b)
            EXPECT_GE(diagram.screenX(b), 900 + 4) << "preset " << preset << " box " << b;
    }
}

TEST_F(DiagramFixture, ARightDragLinksTheHigherBoxIntoTheLowerOne)
{
    ASSERT_TRUE(rightDrag(0, 1)); // same level: the box the drag started from modulates
    EXPECT_TRUE(diagram.graph().linked(0, 1));
    EXPECT_TRUE(diagram.graph().linked(0, slotNode(0))); // keep: still a carrier too
    EXPECT_GT(diagram.graph().nodes[0].level, diagram.graph().nodes[1].level);
    // From the lower box up to the higher one: the higher still modulates.
    ASSERT_TRUE(rightDrag(2, 0));
    EXPECT_TRUE(diagram.graph().linked(0, 2));
}

TEST_F(DiagramFixture, ALinkTheRoutingCannotHoldChangesNothing)
{
    const RoutingGraph before = diagram.graph();
    EXPECT_FALSE(rightDrag(0, slotNode(3))); // slot 4 mixes operator 4 already
    for (int n = 0; n < kNodeCount; ++n) {
        EXPECT_EQ(diagram.graph().nodes[n].inputCount, before.nodes[n].inputCount);
        EXPECT_EQ(diagram.graph().nodes[n].outputCount, before.nodes[n].outputCount);
    }
}

TEST_F(DiagramFixture, ARightClickOnABoxTakesItsOutputsOff)
{
    ASSERT_TRUE(rightDrag(4, 4));
    EXPECT_EQ(diagram.graph().nodes[4].outputCount, 0);
    EXPECT_EQ(diagram.graph().nodes[slotNode(4)].inputCount, 0);
}

TEST_F(DiagramFixture, ALeftDragMovesABoxWithItsGrabOffset)
{
    at(2);
    const int x = diagram.screenX(2);
    input.leftPressed = true;
    input.leftHeld = true;
    diagram.update(input);
    input.beginFrame();
    input.leftHeld = true;
    input.mouseX = x + 5 - 40;
    input.mouseY = diagram.screenY(2) + 5;
    diagram.update(input);
    EXPECT_EQ(diagram.screenX(2), x - 40);
    EXPECT_FALSE(diagram.update(input)); // moving changes no routing
}

} // namespace
} // namespace quorvel
