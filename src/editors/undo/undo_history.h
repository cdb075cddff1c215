// One undo history: a list of snapshots and a position in it, with a cap on its length. The
// pattern histories store row records, the instrument histories whole instrument records; both
// share this shape and differ only in how many snapshots one user action spans.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>

namespace quorvel {

// Snapshots 0 .. position - 1 lie behind the present; position .. size - 1 can be redone.
template <typename T> class UndoHistory {
  public:
    explicit UndoHistory(size_t cap = 4000) : m_cap(cap < 1 ? 1 : cap) {}

    // Drops the redo tail and appends the snapshot. Past the cap the oldest snapshot goes and the
    // position stays where it is (still at the end, since the tail was dropped).
    void record(T snapshot)
    {
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(m_position), m_items.end());
        m_items.push_back(std::move(snapshot));
        if (m_items.size() > m_cap)
            m_items.pop_front();
        else
            ++m_position;
    }

    // One step back: the position decreases and the snapshot now at it is returned. Null (and no
    // change) when nothing lies behind.
    const T* back()
    {
        if (m_position == 0)
            return nullptr;
        --m_position;
        return &m_items[m_position];
    }

    // One step forward: the snapshot at the position is returned and the position increases.
    // Null (and no change) when nothing lies ahead.
    const T* forward()
    {
        if (m_position >= m_items.size())
            return nullptr;
        return &m_items[m_position++];
    }

    void clear()
    {
        m_items.clear();
        m_position = 0;
    }

    size_t position() const { return m_position; }
    size_t size() const { return m_items.size(); }
    size_t cap() const { return m_cap; }
    bool empty() const { return m_items.empty(); }
    const T& at(size_t index) const { return m_items[index]; }
    // Every snapshot, to rewrite them when the song is rearranged under the history.
    template <typename F> void forEachSnapshot(F&& visit)
    {
        for (T& item : m_items)
            visit(item);
    }

  private:
    // A deque drops the oldest snapshot at the cap without moving the others.
    std::deque<T> m_items;
    size_t m_position = 0;
    size_t m_cap;
};

} // namespace quorvel
