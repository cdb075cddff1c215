/*
 * Holds the table of preset operator routings and draws one of them onto a RoutingGraph. Each row
 * is a link count and a list of links in drawing order; applyPreset clears the graph and hands
 * them one by one to link(). The order within a row matters twice: a link without keep drops what
 * its source fed before, and the first link into a box becomes its modulator A when writeRouting
 * runs. Levels and positions are not computed here, so the graph needs a layout pass before it is
 * drawn.
 */
#include "editors/algorithm/algorithm_presets.h"

namespace quorvel {
namespace {

// Operators and output slots are numbered from 1 in the table, as the diagram labels them.
constexpr int box(int n)
{
    // Box nodes count from 0: box(1) is node 0 and box(6) is node 5.
    return n - 1;
}
constexpr int out(int n)
{
    // Slots follow the six boxes in node order: out(3) is slotNode(2), which is node 8.
    return slotNode(n - 1);
}
// Matters from a source's second link on. In preset 5, box(1) -> box(2) comes first and kKeep on
// box(1) -> box(3) preserves it; without the flag link() would unlink box(2) again. On a source's
// first link it changes nothing, because the cleared graph has no earlier output to drop.
constexpr bool kKeep = true;

// a -> b: operator a modulates operator b; a -> out N: operator a is heard on output slot N. A
// link with keep set lets its source feed several nodes.
// clang-format off
constexpr AlgorithmPreset kPresets[kPresetCount] = {
    /*  0 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(3), box(4)}, {box(4), box(5)},
                 {box(5), box(6)}, {box(6), out(3)}}},
    /*  1 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(3), box(5)}, {box(4), box(3), kKeep},
                 {box(5), box(6)}, {box(6), out(3)}}},
    /*  2 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(3), box(4)}, {box(4), out(3)},
                 {box(5), box(6)}, {box(6), box(3), kKeep}}},
    /*  3 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(3), box(4)}, {box(4), out(3)},
                 {box(5), box(2), kKeep}, {box(6), box(3), kKeep}}},
    /*  4 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(4), box(5)}, {box(5), box(6)},
                 {box(6), box(3)}, {box(3), out(3)}}},
    /*  5 */ {8, {{box(1), box(2)}, {box(1), box(3), kKeep}, {box(2), box(4)},
                 {box(3), box(4), kKeep}, {box(4), box(5)}, {box(4), box(6), kKeep},
                 {box(5), out(3)}, {box(6), out(4)}}},
    /*  6 */ {9, {{box(1), box(2)}, {box(1), box(3), kKeep}, {box(1), box(4), kKeep},
                 {box(1), box(5), kKeep}, {box(2), box(6), kKeep}, {box(3), box(6), kKeep},
                 {box(4), box(6), kKeep}, {box(5), box(6), kKeep}, {box(6), out(2)}}},
    /*  7 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(3), box(4)}, {box(4), out(3)},
                 {box(5), box(4), kKeep}, {box(6), box(4), kKeep}}},
    /*  8 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(3), box(4)}, {box(4), out(3)},
                 {box(5), box(6)}, {box(6), out(5)}}},
    /*  9 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(3), out(3)}, {box(4), box(5)},
                 {box(5), box(6)}, {box(6), out(5)}}},
    /* 10 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(3), out(3)}, {box(4), box(5)},
                 {box(5), box(3), kKeep}, {box(6), out(5)}}},
    /* 11 */ {8, {{box(1), box(2)}, {box(1), box(6), kKeep}, {box(2), box(3)}, {box(3), out(2)},
                 {box(4), box(5)}, {box(4), box(3), kKeep}, {box(5), box(6)}, {box(6), out(5)}}},
    /* 12 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(4), box(3)}, {box(5), box(3)},
                 {box(6), box(3)}, {box(3), out(3)}}},
    /* 13 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(4), box(5)}, {box(5), box(3)},
                 {box(6), box(5), kKeep}, {box(3), out(3)}}},
    /* 14 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(4), box(5)}, {box(5), box(3)},
                 {box(6), box(3)}, {box(3), out(3)}}},
    /* 15 */ {6, {{box(1), box(2)}, {box(2), box(4)}, {box(3), box(4)}, {box(4), out(3)},
                 {box(5), box(6)}, {box(6), out(5)}}},
    /* 16 */ {7, {{box(1), box(2)}, {box(1), box(3), kKeep}, {box(2), box(4)}, {box(3), box(4)},
                 {box(4), out(3)}, {box(5), box(6)}, {box(6), out(5)}}},
    /* 17 */ {6, {{box(1), box(2)}, {box(2), box(3)}, {box(3), out(3)}, {box(4), box(5)},
                 {box(5), out(5)}, {box(6), box(5)}}},
    /* 18 */ {6, {{box(1), box(2)}, {box(2), out(2)}, {box(3), box(6)}, {box(4), box(6)},
                 {box(5), box(6)}, {box(6), out(4)}}},
    /* 19 */ {9, {{box(1), box(2)}, {box(2), box(3)}, {box(2), box(4), kKeep},
                 {box(2), box(5), kKeep}, {box(2), box(6), kKeep}, {box(3), out(2)},
                 {box(4), out(3)}, {box(5), out(4)}, {box(6), out(5)}}},
    /* 20 */ {6, {{box(1), box(5)}, {box(2), box(5), kKeep}, {box(3), box(5), kKeep},
                 {box(4), box(5), kKeep}, {box(5), box(6)}, {box(6), out(2)}}},
    /* 21 */ {6, {{box(1), box(5)}, {box(2), box(5), kKeep}, {box(3), box(5), kKeep},
                 {box(4), out(4)}, {box(5), box(6)}, {box(6), out(2)}}},
    /* 22 */ {6, {{box(1), box(6)}, {box(2), box(6), kKeep}, {box(3), box(6), kKeep},
                 {box(4), box(6), kKeep}, {box(5), box(6), kKeep}, {box(6), out(2)}}},
    /* 23 */ {6, {{box(1), box(6)}, {box(2), box(6), kKeep}, {box(3), box(6), kKeep},
                 {box(4), box(6), kKeep}, {box(5), out(4)}, {box(6), out(2)}}},
    /* 24 */ {6, {{box(5), box(6)}, {box(6), out(5)}, {box(1), box(2)}, {box(2), box(3)},
                 {box(3), out(2)}, {box(4), box(3)}}},
    /* 25 */ {6, {{box(5), box(6)}, {box(6), out(5)}, {box(1), box(3)}, {box(2), box(3)},
                 {box(3), box(4)}, {box(4), out(2)}}},
    /* 26 */ {7, {{box(4), box(5)}, {box(5), box(6)}, {box(6), out(4)}, {box(2), out(2)},
                 {box(3), out(3)}, {box(1), box(2)}, {box(1), box(3), kKeep}}},
    /* 27 */ {7, {{box(1), box(2)}, {box(1), box(3), kKeep}, {box(2), out(2)}, {box(3), out(3)},
                 {box(4), box(6)}, {box(5), box(6)}, {box(6), out(5)}}},
    /* 28 */ {6, {{box(1), box(2)}, {box(2), out(2)}, {box(3), box(4)}, {box(4), out(3)},
                 {box(5), box(6)}, {box(6), out(4)}}},
    /* 29 */ {8, {{box(1), box(2)}, {box(1), box(3), kKeep}, {box(1), box(4), kKeep},
                 {box(2), out(2)}, {box(3), out(3)}, {box(4), out(4)}, {box(5), box(6)},
                 {box(6), out(5)}}},
    /* 30 */ {8, {{box(1), box(2)}, {box(1), box(3), kKeep}, {box(1), box(4), kKeep},
                 {box(2), out(2)}, {box(3), out(3)}, {box(4), out(4)}, {box(5), out(5)},
                 {box(6), out(6)}}},
    /* 31 */ {6, {{box(1), box(2)}, {box(2), out(2)}, {box(3), box(4)}, {box(4), out(4)},
                 {box(5), out(5)}, {box(6), out(6)}}},
    /* 32 */ {6, {{box(1), box(3)}, {box(3), out(2)}, {box(2), box(3)}, {box(4), out(4)},
                 {box(5), out(5)}, {box(6), out(6)}}},
    /* 33 */ {6, {{box(1), box(2)}, {box(2), out(1)}, {box(3), out(3)}, {box(4), out(4)},
                 {box(5), out(5)}, {box(6), out(6)}}},
    /* 34 */ {6, {{box(1), out(1)}, {box(2), out(2)}, {box(3), out(3)}, {box(4), out(4)},
                 {box(5), out(5)}, {box(6), out(6)}}},
};
// clang-format on

} // namespace

// Reads a row without touching a graph. The reference is into the constant table, so it stays
// valid for as long as the program runs.
const AlgorithmPreset& algorithmPreset(int index)
{
    // An index outside 0..34 falls back to preset 0, kCustomAlgorithm (35) included, so a caller
    // that must tell the custom routing apart has to test the index itself.
    return kPresets[index < 0 || index >= kPresetCount ? 0 : index];
}

// False means only that the index was out of range. The results of link() are not looked at, so a
// new table row must itself be free of loops, duplicates and overfull nodes.
bool applyPreset(RoutingGraph& graph, int index)
{
    // Tested before clear(), so choosing kCustomAlgorithm (35) keeps whatever routing the graph
    // holds.
    if (index < 0 || index >= kPresetCount)
        return false;
    // Also puts the operator numbers back in order: after an exchange box 0 may show operator 1,
    // and the table's links would then join the wrong operators.
    graph.clear();
    const AlgorithmPreset& preset = kPresets[index];
    // Stops at count because the unused entries of links are default ones, 0 -> 0. Force is false,
    // so a link that closed a loop would swap two operator numbers instead of being added. Preset
    // 22 goes to the limit: boxes 1 to 5 all feed box 6, which fills the five inputs a node can
    // hold.
    for (int i = 0; i < preset.count; ++i)
        link(graph, preset.links[i].from, preset.links[i].to, false, preset.links[i].keep);
    return true;
}

} // namespace quorvel
