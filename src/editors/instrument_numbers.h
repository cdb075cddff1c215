// Whatever keeps instrument numbers of its own beside the song's cells: the pattern editor's undo
// records and clipboards, the MIDI export's per-instrument choices. When the instrument list is
// rearranged the engine rewrites the cells; each follower is told so it can rewrite its copies
// the same way, and what it restores or pastes later names the instruments as they are now.
#pragma once

#include <vector>

namespace quorvel {

class InstrumentNumbersFollower {
  public:
    // Instrument `index` was removed (the engine's removeInstrument): the cells naming it are
    // emptied and, unless it was the song's only instrument (`recordKept`: the record stays,
    // only its notes go), the numbers above it are down by one.
    virtual void instrumentRemoved(int index, bool recordKept) = 0;
    // The instruments were reordered: instrument i is now permutation[i] (the engine's
    // moveInstrument with movePermutation).
    virtual void instrumentsReordered(const std::vector<int>& permutation) = 0;

  protected:
    ~InstrumentNumbersFollower() = default;
};

} // namespace quorvel
