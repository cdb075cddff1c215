// The instrument editor's undo: one history of whole instrument records per instrument of the
// song, following the instruments through add, remove and reordering.
//
// A history holds the states after recorded changes, and in front of them the state before the
// first one, so the very first change of an instrument can be undone too (the user's original
// sound is never lost to the history's shape).
#pragma once

#include "engine/instrument.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace quorvel {

class InstrumentHistory {
  public:
    static constexpr size_t kCap = 1000;

    // Records a finished change: `after` becomes the present. The first record of an empty
    // history also keeps `before`, the state the change started from.
    void record(const Instrument& before, const Instrument& after);
    // The state to restore one change back, or none when nothing lies behind.
    std::optional<Instrument> undo();
    // The state to restore one change forward, or none when nothing lies ahead.
    std::optional<Instrument> redo();
    void clear();

    size_t size() const { return m_snapshots.size(); }
    // Snapshots 0 .. position - 1 are behind or at the present (the present is position - 1).
    size_t position() const { return m_position; }

  private:
    std::deque<Instrument> m_snapshots;
    size_t m_position = 0;
};

// The histories of all instruments, indexed like the song's instruments.
class InstrumentHistories {
  public:
    // Sizes the list to the song's instruments: new instruments get empty histories at the end.
    void resize(int count);
    void clearAll();
    // The instrument at `index` was removed: its history goes, later ones move up.
    void erase(int index);
    // A new instrument at `index`.
    void insert(int index);
    // The instrument moved from `from` to `to`; those between shift by one, like the records.
    void move(int from, int to);

    // The history of instrument `index`, grown to reach it if needed.
    InstrumentHistory& at(int index);
    int count() const { return static_cast<int>(m_histories.size()); }

  private:
    std::vector<InstrumentHistory> m_histories;
};

} // namespace quorvel
