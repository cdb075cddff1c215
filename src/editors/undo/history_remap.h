// Keeping the pattern histories true to the song when an edit rearranges every pattern at once.
// The records hold whole rows as they were; after a channel moved or an instrument was removed or
// reordered, restoring them unchanged would put cells back in their old columns or under old
// instrument numbers. These rewrite every stored row the same way the song was rewritten, so an
// undo brings back earlier content in today's layout.
#pragma once

#include "editors/undo/row_snapshot.h"

#include <vector>

namespace quorvel {

// One stored cell rewritten as the engine rewrites the song's: the removed instrument's cell
// emptied, the numbers above it down by one; or its number through the permutation.
void removeInstrumentInCell(PatternCell& cell, int index);
void reorderInstrumentInCell(PatternCell& cell, const std::vector<int>& permutation);

// The channel column `from` moved to `to`, the ones between shifting by one (the engine's
// moveChannel).
void moveChannelInHistories(PatternHistories& histories, int from, int to);
// Instrument `index` was removed (the engine's removeInstrument): its cells emptied, the numbers
// above it down by one.
void removeInstrumentInHistories(PatternHistories& histories, int index);
// The instruments were reordered: instrument i is now permutation[i] (the engine's
// moveInstrument with movePermutation). Numbers outside the permutation stay.
void reorderInstrumentsInHistories(PatternHistories& histories,
                                   const std::vector<int>& permutation);

} // namespace quorvel
