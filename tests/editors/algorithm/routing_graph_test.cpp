/*
 * Checks operator routing in three forms: a graph of boxes and output slots, the routing fields of
 * an Instrument, and the laid-out diagram. Presets, link and linkByHand fill a RoutingGraph;
 * writeRouting stores it in an Instrument, rebuildFromRouting reads it back, and layoutDiagram
 * sets levels and positions. Graphs are compared through linksOf, which names links by operator
 * number rather than box index, because an exchange can put another operator's number in a box.
 * Each test builds its own graphs, so the order of the tests doesn't matter.
 */
#include "editors/algorithm/algorithm_presets.h"
#include "editors/algorithm/diagram_layout.h"
#include "editors/algorithm/routing_graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

namespace quorvel {
namespace {

// The links of a graph by operator number (slots as 100 + slot), independent of link order.
std::set<std::pair<int, int>> linksOf(const RoutingGraph& graph)
{
    std::set<std::pair<int, int>> links;
    for (int b = 0; b < kBoxCount; ++b) {
        const DiagramNode& box = graph.nodes[b];
        for (int i = 0; i < box.outputCount; ++i) {
            const int to = box.outputs[i];
            // The offset of 100 keeps slots apart from operators: operator 0 into slot 0 is {0,
            // 100}, while operator 0 into operator 1 is {0, 1}.
            links.insert({box.op, isSlot(to) ? 100 + graph.nodes[to].op : graph.nodes[to].op});
        }
    }
    return links;
}

// Writes the preset into a freshly constructed Instrument, so the tests can check the stored
// fields without going through the graph.
Instrument routed(int preset)
{
    RoutingGraph graph;
    EXPECT_TRUE(applyPreset(graph, preset));
    Instrument instrument;
    writeRouting(graph, instrument);
    return instrument;
}

TEST(AlgorithmPresets, AllCarriersSingleChainAndFiveInputBus)
{
    // Operator and slot numbers count from 0, and -1 stands for no source. Here slot k mixes
    // operator k and nothing modulates.
    const Instrument all = routed(34);
    for (int k = 0; k < kOperatorCount; ++k) {
        EXPECT_EQ(all.operators[k].mixSource, k);
        EXPECT_EQ(all.operators[k].modulatorA, -1);
        EXPECT_EQ(all.operators[k].modulatorB, -1);
    }

    // Each operator is modulated by the one before it, so k - 1 also gives the -1 of operator 0,
    // which has no modulator. Only the last operator, 5, is heard, through slot 2.
    const Instrument chain = routed(0);
    for (int k = 0; k < kOperatorCount; ++k) {
        EXPECT_EQ(chain.operators[k].mixSource, k == 2 ? 5 : -1) << "slot " << k;
        EXPECT_EQ(chain.operators[k].modulatorA, k - 1) << "operator " << k + 1;
        EXPECT_EQ(chain.operators[k].modulatorB, -1);
    }

    // Operator 5 has five inputs but only two modulator fields: operator 0 sits in the first, and
    // the second holds 6, one past the last operator index, which selects the bus carrying
    // operators 1 to 4.
    const Instrument bus = routed(22);
    EXPECT_EQ(bus.operators[5].modulatorA, 0);
    EXPECT_EQ(bus.operators[5].modulatorB, 6);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<int8_t, 4>{bus.busSources[0], bus.busSources[1], bus.busSources[2],
                                     bus.busSources[3]}),
              (std::array<int8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(bus.operators[1].mixSource, 5);
}

TEST(AlgorithmPresets, EveryPresetSurvivesTheRoutingBytes)
{
    for (int p = 0; p < kPresetCount; ++p) {
        RoutingGraph graph;
        ASSERT_TRUE(applyPreset(graph, p));
        EXPECT_TRUE(fitsRouting(graph)) << "preset " << p;
        Instrument instrument;
        writeRouting(graph, instrument);
        RoutingGraph rebuilt;
        rebuildFromRouting(rebuilt, instrument);
        EXPECT_EQ(linksOf(rebuilt), linksOf(graph)) << "preset " << p;
        // The set comparison ignores the order of inputs. Writing the rebuilt graph again and
        // comparing bytes also catches a modulatorA and modulatorB that changed places.
        Instrument again;
        writeRouting(rebuilt, again);
        EXPECT_EQ(std::memcmp(&again, &instrument, sizeof instrument), 0) << "preset " << p;
    }
    RoutingGraph graph;
    EXPECT_FALSE(applyPreset(graph, kCustomAlgorithm));
}

TEST(RoutingGraph, LinkIntoALoopExchangesTheOperatorNumbers)
{
    RoutingGraph graph;
    ASSERT_EQ(link(graph, 0, 1, false, false), LinkResult::Linked); // 1 -> 2
    ASSERT_EQ(link(graph, 1, slotNode(0), false, false), LinkResult::Linked);
    const auto before = linksOf(graph);

    // 2 -> 1 would close a loop: the boxes trade numbers, so 2 now modulates 1.
    EXPECT_EQ(link(graph, 1, 0, false, true), LinkResult::Exchanged);
    // The boxes keep their link and only the numbers move: box 0 still feeds box 1, but now reads
    // as operator 1 into operator 0, and box 1's slot link becomes {0, 100}.
    EXPECT_EQ(graph.nodes[0].op, 1);
    EXPECT_EQ(graph.nodes[1].op, 0);
    EXPECT_EQ(linksOf(graph), (std::set<std::pair<int, int>>{{1, 0}, {0, 100}}));
    Instrument instrument;
    writeRouting(graph, instrument);
    EXPECT_EQ(instrument.operators[0].modulatorA, 1);
    EXPECT_EQ(instrument.operators[0].mixSource, 0);

    // A duplicate exchanges too; linking a box to itself changes nothing.
    EXPECT_EQ(link(graph, 0, 1, false, true), LinkResult::Exchanged);
    // A second exchange of the same two boxes undoes the first.
    EXPECT_EQ(linksOf(graph), before);
    EXPECT_EQ(link(graph, 2, 2, false, true), LinkResult::Refused);
    EXPECT_EQ(linksOf(graph), before);
}

TEST(RoutingGraph, WithoutKeepASourceFeedsOneNode)
{
    RoutingGraph graph;
    link(graph, 0, slotNode(0), false, false);
    // The last argument is keep. When it is false the new link replaces the source's earlier ones,
    // and the old target's input count must drop with them; when true, as below, the link is
    // added.
    link(graph, 0, 3, false, false);
    EXPECT_EQ(linksOf(graph), (std::set<std::pair<int, int>>{{0, 3}}));
    EXPECT_EQ(graph.nodes[slotNode(0)].inputCount, 0);
    link(graph, 0, slotNode(1), false, true);
    EXPECT_EQ(linksOf(graph), (std::set<std::pair<int, int>>{{0, 3}, {0, 101}}));
}

TEST(RoutingGraph, HandLinksKeepTheSingleBusRule)
{
    // Operator 6 takes 1, 2 and 3: the bus is in use.
    RoutingGraph graph;
    for (int b : {0, 1, 2})
        link(graph, b, 5, false, true);
    link(graph, 5, slotNode(0), false, true);
    // Operator 5 already has two inputs: a third would need a second bus.
    ASSERT_EQ(linkByHand(graph, 3, 4), LinkResult::Linked);
    ASSERT_EQ(linkByHand(graph, 2, 4), LinkResult::Linked);
    const auto before = linksOf(graph);
    EXPECT_EQ(linkByHand(graph, 1, 4), LinkResult::Refused);
    // The bus box itself has two or more inputs: it takes no fourth either.
    EXPECT_EQ(linkByHand(graph, 3, 5), LinkResult::Refused);
    // A refused hand link must leave the graph as it was, not half changed.
    EXPECT_EQ(linksOf(graph), before);
    // A box with fewer than two inputs still accepts one.
    EXPECT_EQ(linkByHand(graph, 3, 0), LinkResult::Linked);
}

TEST(RoutingGraph, HandLinkTheBytesCannotHoldIsRefusedWhole)
{
    // An output slot mixes one operator: a second carrier on it is refused and nothing moves.
    RoutingGraph graph;
    ASSERT_TRUE(applyPreset(graph, 34));
    const auto before = linksOf(graph);
    EXPECT_EQ(linkByHand(graph, 0, slotNode(1)), LinkResult::Refused);
    EXPECT_EQ(linksOf(graph), before);

    // Two boxes with three inputs each would need two buses.
    RoutingGraph two;
    // Two inputs each fit the two modulator fields, so neither box 5 nor box 4 needs the bus yet.
    for (int b : {0, 1})
        link(two, b, 5, false, true);
    for (int b : {2, 3})
        link(two, b, 4, false, true);
    ASSERT_TRUE(fitsRouting(two));
    // On a copy, plain link makes both third inputs and leaves a graph that fitsRouting rejects.
    // The storage limit is therefore enforced by linkByHand, not by link.
    RoutingGraph trial = two;
    link(trial, 0, 4, false, true);
    link(trial, 2, 5, false, true);
    EXPECT_FALSE(fitsRouting(trial));
    EXPECT_EQ(linkByHand(two, 0, 4), LinkResult::Linked);  // the first bus user is fine
    EXPECT_EQ(linkByHand(two, 2, 5), LinkResult::Refused); // a second one is not
}

TEST(RoutingGraph, RebuildShowsDamagedLoopsWithoutHanging)
{
    Instrument instrument;
    instrument.operators[0].mixSource = 0;
    instrument.operators[0].modulatorA = 1;
    instrument.operators[1].modulatorB = 0; // 1 and 2 modulate each other
    RoutingGraph graph;
    rebuildFromRouting(graph, instrument);
    // Unlike link, which exchanges numbers to avoid a loop, the rebuild keeps both directions as
    // stored.
    EXPECT_TRUE(graph.linked(1, 0));
    EXPECT_TRUE(graph.linked(0, 1));
    // Following outputs round this loop would never reach an end, so returning at all is part of
    // the check, and the level must stay bounded by the number of boxes.
    diagram::layoutDiagram(graph);
    EXPECT_LE(graph.nodes[0].level, kBoxCount);
}

TEST(DiagramLayout, LevelsFollowTheLongestPathAndBoxesNeverOverlap)
{
    for (int p = 0; p < kPresetCount; ++p) {
        RoutingGraph graph;
        applyPreset(graph, p);
        diagram::layoutDiagram(graph);
        for (int b = 0; b < kBoxCount; ++b) {
            const DiagramNode& box = graph.nodes[b];
            // A box without outputs would have no target to take its level from, so the level
            // check below relies on this.
            ASSERT_GT(box.outputCount, 0) << "preset " << p;
            int highest = 0;
            for (int i = 0; i < box.outputCount; ++i)
                highest = std::max(highest, graph.nodes[box.outputs[i]].level);
            // A box stands one level above its highest target. In preset 0, box 5 feeds only a
            // slot and gets level 1, box 4 gets 2, and so on up to 6 for box 0.
            EXPECT_EQ(box.level, highest + 1) << "preset " << p << " box " << b;
            EXPECT_EQ(box.y, diagram::boxY(box.level));
            for (int c = b + 1; c < kBoxCount; ++c) {
                const DiagramNode& other = graph.nodes[c];
                const bool apart =
                    other.level != box.level || std::abs(other.x - box.x) >= diagram::kBoxWidth;
                EXPECT_TRUE(apart) << "preset " << p << " boxes " << b << ", " << c;
            }
        }
    }
    RoutingGraph chain;
    applyPreset(chain, 0);
    diagram::layoutDiagram(chain);
    EXPECT_EQ(chain.nodes[5].level, 1);
    EXPECT_EQ(chain.nodes[0].level, 6);
    EXPECT_EQ(chain.nodes[0].x, diagram::slotX(2)); // the whole chain stands over its slot
}

} // namespace
} // namespace quorvel
