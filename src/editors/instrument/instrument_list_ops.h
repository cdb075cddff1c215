// Operations on the song's instrument list that the instrument editor offers: add from the
// library, remove unused, reorder. Each keeps the undo histories beside their instruments, and
// the pattern editor's histories naming the same instruments as the cells do.
#pragma once

#include "editors/undo/row_snapshot.h"

#include <span>
#include <string>

namespace quorvel {

struct FmEngine;
class InstrumentHistories;

// Whether a file image starts like an instrument file (the loader itself does not look).
bool looksLikeInstrumentFile(std::span<const unsigned char> bytes);

// Appends an instrument: the library file at `path` when it loads, else the engine's default
// instrument. Returns the new instrument's index, or -1 when the song already holds the most
// instruments it can. Call without the engine lock.
int addInstrument(FmEngine& engine, InstrumentHistories& histories, const std::string& path);

// The pattern histories given to the operations below may be null (no pattern editor to keep).

// Removes every instrument no pattern cell uses, never the last one left. Returns how many went.
int removeUnusedInstruments(FmEngine& engine, InstrumentHistories& histories,
                            PatternHistories* patternHistories);

// Removes instrument `index` and its notes, with its history. False for an index outside the song.
bool removeInstrumentWithHistory(FmEngine& engine, InstrumentHistories& histories,
                                 PatternHistories* patternHistories, int index);

// Moves instrument `from` to `to`, every pattern cell and history following. False (nothing
// changed) for equal or out-of-range indices.
bool reorderInstrument(FmEngine& engine, InstrumentHistories& histories,
                       PatternHistories* patternHistories, int from, int to);

} // namespace quorvel
