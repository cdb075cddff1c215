#include "editors/instrument/instrument_history.h"

#include <algorithm>

namespace quorvel {

void InstrumentHistory::record(const Instrument& before, const Instrument& after)
{
    m_snapshots.erase(m_snapshots.begin() + static_cast<std::ptrdiff_t>(m_position),
                      m_snapshots.end());
    if (m_snapshots.empty()) {
        m_snapshots.push_back(before);
        m_position = 1;
    }
    m_snapshots.push_back(after);
    // Past the cap the oldest state goes; the present stays the last snapshot.
    if (m_snapshots.size() > kCap)
        m_snapshots.pop_front();
    else
        ++m_position;
}

std::optional<Instrument> InstrumentHistory::undo()
{
    if (m_position < 2)
        return std::nullopt;
    --m_position;
    return m_snapshots[m_position - 1];
}

std::optional<Instrument> InstrumentHistory::redo()
{
    if (m_position >= m_snapshots.size())
        return std::nullopt;
    return m_snapshots[m_position++];
}

void InstrumentHistory::clear()
{
    m_snapshots.clear();
    m_position = 0;
}

void InstrumentHistories::resize(int count)
{
    m_histories.resize(static_cast<size_t>(std::max(count, 0)));
}

void InstrumentHistories::clearAll()
{
    for (InstrumentHistory& history : m_histories)
        history.clear();
}

void InstrumentHistories::erase(int index)
{
    if (index >= 0 && index < count())
        m_histories.erase(m_histories.begin() + index);
}

void InstrumentHistories::insert(int index)
{
    if (index >= 0 && index <= count())
        m_histories.insert(m_histories.begin() + index, InstrumentHistory());
}

void InstrumentHistories::move(int from, int to)
{
    if (from < 0 || to < 0 || from >= count() || to >= count() || from == to)
        return;
    const auto first = m_histories.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

InstrumentHistory& InstrumentHistories::at(int index)
{
    if (index >= count())
        resize(index + 1);
    return m_histories[static_cast<size_t>(std::max(index, 0))];
}

} // namespace quorvel
