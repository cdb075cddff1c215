// One undo history per pattern (or per instrument), kept in the same order as the song's list so
// that each history stays with its pattern through adding, inserting, deleting and moving.
#pragma once

#include "editors/undo/undo_history.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quorvel {

template <typename T> class HistoryList {
  public:
    explicit HistoryList(size_t cap) : m_cap(cap) {}

    // The history of item `index`; indices past the end grow the list with empty histories, so a
    // pattern the list has not heard of yet (a song changed behind its back) still gets one.
    UndoHistory<T>& at(size_t index)
    {
        if (index >= m_histories.size())
            m_histories.resize(index + 1, UndoHistory<T>(m_cap));
        return m_histories[index];
    }
    // Read-only access; null for an index past the end (nothing recorded there yet).
    const UndoHistory<T>* find(size_t index) const
    {
        return index < m_histories.size() ? &m_histories[index] : nullptr;
    }

    // A new item at `index` starts with an empty history. Items before it that the list has not
    // heard of get empty histories too, so every later history keeps its item.
    void insert(size_t index)
    {
        if (index > m_histories.size())
            m_histories.resize(index, UndoHistory<T>(m_cap));
        m_histories.insert(m_histories.begin() + static_cast<std::ptrdiff_t>(index),
                           UndoHistory<T>(m_cap));
    }
    void erase(size_t index)
    {
        if (index < m_histories.size())
            m_histories.erase(m_histories.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // The history at `from` moves to `to`, the ones between shift by one, as the items do.
    void move(size_t from, size_t to)
    {
        if (from == to)
            return;
        const size_t last = std::max(from, to);
        if (last >= m_histories.size())
            m_histories.resize(last + 1, UndoHistory<T>(m_cap));
        auto first = m_histories.begin();
        if (from < to)
            std::rotate(first + from, first + from + 1, first + to + 1);
        else
            std::rotate(first + to, first + from, first + from + 1);
    }
    // A song was loaded or created: one empty history per item.
    void reset(size_t count) { m_histories.assign(count, UndoHistory<T>(m_cap)); }

    // Every snapshot of every history.
    template <typename F> void forEachSnapshot(F&& visit)
    {
        for (UndoHistory<T>& history : m_histories)
            history.forEachSnapshot(visit);
    }

    size_t size() const { return m_histories.size(); }
    size_t cap() const { return m_cap; }

  private:
    std::vector<UndoHistory<T>> m_histories;
    size_t m_cap;
};

} // namespace quorvel
