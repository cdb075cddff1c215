// The 35 preset algorithms of the "Algorithm" slider, as links drawn in order on a cleared graph.
#pragma once

#include "editors/algorithm/routing_graph.h"

namespace quorvel {

inline constexpr int kPresetCount = 35;
// The slider's last value: the instrument's own routing, shown as "Custom".
inline constexpr int kCustomAlgorithm = kPresetCount;

struct PresetLink {
    constexpr PresetLink(int source = 0, int target = 0, bool keepOutputs = false)
        : from(source), to(target), keep(keepOutputs)
    {
    }
    int from;  // box node
    int to;    // box or output slot node
    bool keep; // the source keeps its earlier output
};

struct AlgorithmPreset {
    int count;
    PresetLink links[9];
};

// The preset table, indexed by slider value 0..34.
const AlgorithmPreset& algorithmPreset(int index);

// Clears the graph (boxes back to operators 1..6 in order) and draws the preset's links. Values
// outside 0..34 leave the graph unchanged and return false.
bool applyPreset(RoutingGraph& graph, int index);

} // namespace quorvel
