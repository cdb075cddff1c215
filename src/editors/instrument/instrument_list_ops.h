// Operations on the song's instrument list that the instrument editor offers: add from the
// library, remove unused, reorder. Each keeps the undo histories beside their instruments; the
// caller tells the instrument number followers what happened (see editors/instrument_numbers.h).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace quorvel {

struct FmEngine;
class InstrumentHistories;

// Whether a file image starts like an instrument file (the loader itself does not look).
bool looksLikeInstrumentFile(std::span<const unsigned char> bytes);

// Appends an instrument: the library file at `path` when it loads, else the engine's default
// instrument. Returns the new instrument's index, or -1 when the song already holds the most
// instruments it can. Call without the engine lock.
int addInstrument(FmEngine& engine, InstrumentHistories& histories, const std::string& path);

// Appends the records after the last instrument, as many as the song can hold, each with an
// empty history. Returns how many were added. Call without the engine lock.
int appendInstruments(FmEngine& engine, InstrumentHistories& histories,
                      const std::vector<struct Instrument>& records);

// Removes every instrument no pattern cell uses, never the last one left. Returns the indices
// removed, one after the other, each as numbered when it went (from the highest down).
std::vector<int> removeUnusedInstruments(FmEngine& engine, InstrumentHistories& histories);

// Removes instrument `index` and its notes, with its history. False for an index outside the song.
bool removeInstrumentWithHistory(FmEngine& engine, InstrumentHistories& histories, int index);

// Moves instrument `from` to `to`, every pattern cell and its history following. False (nothing
// changed) for equal or out-of-range indices.
bool reorderInstrument(FmEngine& engine, InstrumentHistories& histories, int from, int to);

} // namespace quorvel
