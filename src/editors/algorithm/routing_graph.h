// The operator routing as a graph: six operator boxes above six output slots, the link rules of
// the algorithm diagram, and the conversion between the graph and an instrument's routing bytes
// (mixSource, modulatorA, modulatorB and the four bus entries). No window types: the diagram draws
// this graph and the instrument editor writes it into the record.
#pragma once

#include "engine/instrument.h"

#include <array>

namespace quorvel {

inline constexpr int kDiagramLinks = 5; // inputs or outputs a node can hold
inline constexpr int kBoxCount = kOperatorCount;
inline constexpr int kSlotCount = kOperatorCount;
inline constexpr int kNodeCount = kBoxCount + kSlotCount;
inline constexpr int kBusEntries = 4;

// Node numbers: 0..5 the operator boxes, 6..11 the output slots 0..5.
constexpr int slotNode(int slot)
{
    return kBoxCount + slot;
}
constexpr bool isSlot(int node)
{
    return node >= kBoxCount;
}

struct DiagramNode {
    int op = 0; // operator shown in a box; an output slot its index
    std::array<int, kDiagramLinks> outputs{};
    int outputCount = 0;
    std::array<int, kDiagramLinks> inputs{}; // in link order: the first is modulator A
    int inputCount = 0;
    int level = 0; // depth above the output bar
    int x = 0;
    int y = 0;
    bool dragging = false;
    bool linking = false;
    bool hovered = false;
};

enum class LinkResult {
    Linked,    // the link was made
    Exchanged, // a loop or a duplicate: the two boxes exchanged their operator numbers instead
    Refused,   // the graph would not fit the routing bytes, or a node is full: nothing changed
};

struct RoutingGraph {
    std::array<DiagramNode, kNodeCount> nodes;

    RoutingGraph() { clear(); }
    // No links; box k shows operator k.
    void clear();
    // The box showing operator `op`, -1 when none does.
    int boxOf(int op) const;
    bool linked(int from, int to) const;
    // Whether `to` feeds `from`, directly or through other nodes (a link from -> to would close a
    // loop).
    bool reaches(int from, int to) const;
};

// The diagram's link operation. A link closing a loop, or repeating an existing one, is not made
// unless forced: the two boxes exchange their operator numbers instead, which turns the routing
// around the way the user drew it. Without `keep` the source's other outputs go first (a box
// feeds one node). Presets and the rebuild from bytes use this directly.
LinkResult link(RoutingGraph& graph, int from, int to, bool force, bool keep);

// Removes every output of a box (and the matching inputs).
void unlinkOutputs(RoutingGraph& graph, int box);

// Whether the routing bytes and the one bus can hold the graph: every output slot fed by at most
// one box, at most one box with three or more inputs (those beyond the first go through the bus,
// which has four entries), no box with more than five.
bool fitsRouting(const RoutingGraph& graph);

// A link drawn by hand (right-button drag), with keep set: the rule of the single bus (while some
// box has three or more inputs, a box that already has two accepts no more) and fitsRouting are
// checked on a copy, so a refused link leaves the graph as it was.
LinkResult linkByHand(RoutingGraph& graph, int from, int to);

// Writes the routing bytes of every operator and the bus from the graph; every byte the graph does
// not set becomes -1. The graph must fit (fitsRouting); nodes beyond what the bytes hold are
// dropped rather than written half.
void writeRouting(const RoutingGraph& graph, Instrument& instrument);

// Builds the graph from routing bytes: box m to output slot k for each mixSource m of record k,
// then modulatorA and modulatorB of each operator (the bus entries when modulatorB is 6), forced
// and kept, so the graph shows exactly what the bytes say.
void rebuildFromRouting(RoutingGraph& graph, const Instrument& instrument);

} // namespace quorvel
