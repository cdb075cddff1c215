#include "editors/algorithm/algorithm_diagram.h"
#include "editors/algorithm/algorithm_presets.h"
#include "gui/ui_input.h"

#include <gtest/gtest.h>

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
