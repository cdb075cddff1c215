// The instrument editor's undo: one history of whole instrument records per instrument of the
// song (a HistoryList, so each history follows its instrument through add, remove and reordering).
//
// A history holds the states after recorded changes, and in front of them the state before the
// first one, so the very first change of an instrument can be undone too: the user's original
// sound is never lost to the history's shape.
#pragma once

#include "editors/undo/history_list.h"
#include "engine/instrument.h"

#include <optional>

namespace quorvel {

inline constexpr size_t kInstrumentHistoryCap = 1000;

using InstrumentHistory = UndoHistory<Instrument>;

class InstrumentHistories : public HistoryList<Instrument> {
  public:
    InstrumentHistories() : HistoryList<Instrument>(kInstrumentHistoryCap) {}
    InstrumentHistory& at(int index) { return HistoryList::at(static_cast<size_t>(index)); }
    void erase(int index)
    {
        if (index >= 0)
            HistoryList::erase(static_cast<size_t>(index));
    }
    void move(int from, int to)
    {
        if (from >= 0 && to >= 0)
            HistoryList::move(static_cast<size_t>(from), static_cast<size_t>(to));
    }
};

// Records a finished change: `after` becomes the present. The first record of an empty history
// also keeps `before`, the state the change started from.
void recordChange(InstrumentHistory& history, const Instrument& before, const Instrument& after);
// The state one change back (the present stays ahead for redo), or none when nothing lies behind.
std::optional<Instrument> undoChange(InstrumentHistory& history);
// The state one change forward, or none when nothing lies ahead.
std::optional<Instrument> redoChange(InstrumentHistory& history);

} // namespace quorvel
