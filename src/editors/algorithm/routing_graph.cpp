/*
 * Keeps the operator routing as a graph, applies the link rules to it and converts it to and from
 * an instrument's routing bytes. Each link is stored twice, in the source's outputs and the
 * target's inputs, and link() and unlinkOutputs() change both sides together. Links join node
 * numbers while the bytes hold operator numbers; the two part ways once boxes exchange numbers, so
 * writeRouting translates through op. Hand-drawn links go through linkByHand, which tries them on
 * a copy before the graph changes.
 */
#include "editors/algorithm/routing_graph.h"

#include <algorithm>

namespace quorvel {
namespace {

bool validNode(int node)
{
    return node >= 0 && node < kNodeCount;
}

// Closes the gap and keeps the order of the rest, which decides who is modulator A and B: removing
// 3 from {0, 3, 4} leaves {0, 4}, so 4 moves up to second. Entries past count are stale.
void removeFrom(std::array<int, kDiagramLinks>& list, int& count, int node)
{
    const auto end = list.begin() + count;
    const auto last = std::remove(list.begin(), end, node);
    count = static_cast<int>(last - list.begin());
}

// Links stay with their boxes and only the numbers trade places, so the op values of the boxes
// remain a permutation of 0..5.
void exchangeNumbers(RoutingGraph& graph, int a, int b)
{
    std::swap(graph.nodes[a].op, graph.nodes[b].op);
}

} // namespace

void RoutingGraph::clear()
{
    for (int n = 0; n < kNodeCount; ++n) {
        DiagramNode& node = nodes[n];
        // Positions and mouse flags are left as they were; only numbers, links and levels are
        // reset.
        node.op = isSlot(n) ? n - kBoxCount : n;
        node.outputCount = 0;
        node.inputCount = 0;
        node.level = 0;
    }
}

int RoutingGraph::boxOf(int op) const
{
    for (int b = 0; b < kBoxCount; ++b)
        if (nodes[b].op == op)
            return b;
    return -1;
}

bool RoutingGraph::linked(int from, int to) const
{
    const DiagramNode& node = nodes[from];
    return std::find(node.outputs.begin(), node.outputs.begin() + node.outputCount, to) !=
           node.outputs.begin() + node.outputCount;
}

bool RoutingGraph::reaches(int from, int to) const
{
    // Is there a path to -> ... -> from? A depth-first walk over at most twelve nodes; the visited
    // set also ends the walk in a graph that already holds a loop (forced from damaged bytes).
    std::array<bool, kNodeCount> visited{};
    // Large enough: only boxes have outputs, and each is expanded once with at most five pushes,
    // so 1 + 30 entries at most go into the 60.
    std::array<int, kNodeCount * kDiagramLinks> stack{};
    int top = 0;
    stack[top++] = to;
    while (top > 0) {
        const int n = stack[--top];
        if (n == from)
            return true;
        if (visited[n])
            continue;
        visited[n] = true;
        const DiagramNode& node = nodes[n];
        for (int i = 0; i < node.outputCount; ++i)
            if (!visited[node.outputs[i]])
                stack[top++] = node.outputs[i];
    }
    return false;
}

LinkResult link(RoutingGraph& graph, int from, int to, bool force, bool keep)
{
    if (!validNode(from) || !validNode(to) || isSlot(from))
        return LinkResult::Refused;
    const bool loop = from == to || graph.reaches(from, to);
    const bool duplicate = graph.linked(from, to);
    if ((loop || duplicate) && !force) {
        // A box cannot trade with itself, and a slot has no operator to trade.
        if (from == to || isSlot(to))
            return LinkResult::Refused;
        // With 0 -> 1 in place, drawing 1 -> 0 makes box 0 show operator 1 and box 1 operator 0,
        // so operator 1 now modulates operator 0 over the same link.
        exchangeNumbers(graph, from, to);
        return LinkResult::Exchanged;
    }
    // Force admits a loop through other boxes, but not a self-link or a second copy of a link.
    if (duplicate || from == to)
        return LinkResult::Refused;

    DiagramNode& source = graph.nodes[from];
    DiagramNode& target = graph.nodes[to];
    // Checked before unlinkOutputs, so a refusal loses no links. Without keep the source is about
    // to be emptied, so its own count cannot be the obstacle.
    if (target.inputCount >= kDiagramLinks || (keep && source.outputCount >= kDiagramLinks))
        return LinkResult::Refused;
    if (!keep)
        unlinkOutputs(graph, from);
    source.outputs[source.outputCount++] = to;
    target.inputs[target.inputCount++] = from;
    return LinkResult::Linked;
}

void unlinkOutputs(RoutingGraph& graph, int box)
{
    DiagramNode& source = graph.nodes[box];
    for (int i = 0; i < source.outputCount; ++i) {
        DiagramNode& target = graph.nodes[source.outputs[i]];
        removeFrom(target.inputs, target.inputCount, box);
    }
    source.outputCount = 0;
}

bool fitsRouting(const RoutingGraph& graph)
{
    int busUsers = 0;
    for (int n = 0; n < kNodeCount; ++n) {
        const int inputs = graph.nodes[n].inputCount;
        if (isSlot(n) && inputs > 1)
            return false;
        // One input in modulatorA plus four bus entries makes five.
        if (!isSlot(n) && inputs > 1 + kBusEntries)
            return false;
        if (!isSlot(n) && inputs >= 3)
            ++busUsers;
    }
    return busUsers <= 1;
}

LinkResult linkByHand(RoutingGraph& graph, int from, int to)
{
    if (!validNode(from) || !validNode(to))
        return LinkResult::Refused;
    bool busInUse = false;
    for (int b = 0; b < kBoxCount; ++b)
        busInUse = busInUse || graph.nodes[b].inputCount >= 3;
    // A loop or a duplicate only renumbers boxes, which every routing can hold.
    const bool renumbers = from == to || graph.reaches(from, to) || graph.linked(from, to);
    // This covers the box already on the bus too: by hand a box can go from two inputs to three,
    // but not from three to four.
    if (!renumbers && busInUse && !isSlot(to) && graph.nodes[to].inputCount >= 2)
        return LinkResult::Refused;
    RoutingGraph trial = graph;
    const LinkResult result = link(trial, from, to, false, true);
    if (result == LinkResult::Refused || !fitsRouting(trial))
        return LinkResult::Refused;
    graph = trial;
    return result;
}

void writeRouting(const RoutingGraph& graph, Instrument& instrument)
{
    for (InstrumentOperator& op : instrument.operators) {
        op.mixSource = -1;
        op.modulatorA = -1;
        op.modulatorB = -1;
    }
    std::fill(std::begin(instrument.busSources), std::end(instrument.busSources), int8_t(-1));

    for (int slot = 0; slot < kSlotCount; ++slot) {
        const DiagramNode& node = graph.nodes[slotNode(slot)];
        if (node.inputCount > 0)
            instrument.operators[slot].mixSource =
                static_cast<int8_t>(graph.nodes[node.inputs[0]].op);
    }
    bool busTaken = false;
    for (int b = 0; b < kBoxCount; ++b) {
        const DiagramNode& box = graph.nodes[b];
        // Indexed by the operator shown, not by b, since the two differ after an exchange.
        InstrumentOperator& op = instrument.operators[box.op];
        if (box.inputCount > 0)
            op.modulatorA = static_cast<int8_t>(graph.nodes[box.inputs[0]].op);
        if (box.inputCount > 1)
            op.modulatorB = static_cast<int8_t>(graph.nodes[box.inputs[1]].op);
        if (box.inputCount < 3 || busTaken)
            continue;
        // From the third input on the bus carries the modulators: the second joins it first.
        busTaken = true;
        // Inputs from operators 0, 1, 2, 3, 4 in that order give modulatorA 0, modulatorB 6 and
        // bus entries 1, 2, 3, 4.
        instrument.busSources[0] = op.modulatorB;
        op.modulatorB = 6;
        for (int i = 2; i < box.inputCount && i - 1 < kBusEntries; ++i)
            instrument.busSources[i - 1] = static_cast<int8_t>(graph.nodes[box.inputs[i]].op);
    }
}

void rebuildFromRouting(RoutingGraph& graph, const Instrument& instrument)
{
    // After this box k shows operator k, so the operator numbers in the bytes can serve as node
    // numbers below.
    graph.clear();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int m = instrument.operators[slot].mixSource;
        if (m >= 0 && m < kBoxCount)
            link(graph, m, slotNode(slot), true, true);
    }
    for (int k = 0; k < kOperatorCount; ++k) {
        const InstrumentOperator& op = instrument.operators[k];
        // Linked before B so that it becomes the first input. When A is unset, B takes that place
        // and writeRouting would store it as modulatorA.
        if (op.modulatorA >= 0 && op.modulatorA < kBoxCount)
            link(graph, op.modulatorA, k, true, true);
        if (op.modulatorB >= 0 && op.modulatorB < kBoxCount) {
            link(graph, op.modulatorB, k, true, true);
        } else if (op.modulatorB == 6) {
            for (const int8_t b : instrument.busSources)
                if (b >= 0 && b < kBoxCount)
                    link(graph, b, k, true, true);
        }
    }
}

} // namespace quorvel
