/*
 * Builds one old-to-new index table and applies it to pattern cells and channels, while the
 * records themselves are rotated to match it. The checks and the table come before the lock, and
 * the changed slots are reported last.
 */
#include "engine/instrument_order.h"

#include "engine/fm_engine.h"
#include "engine/voice.h"

#include <algorithm>

namespace quorvel {

std::vector<int> movePermutation(int count, int from, int to)
{
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    // An index out of range yields the identity order, so applying it changes nothing.
    if (from < 0 || to < 0 || from >= count || to >= count)
        return order;
    // With count 5, from 1 and to 3 the result is {0, 3, 1, 2, 4}: item 1 lands on 3, while 2 and
    // 3 step down.
    for (int i = 0; i < count; ++i) {
        if (i == from)
            order[i] = to;
        else if (from < to && i > from && i <= to)
            order[i] = i - 1;
        else if (to < from && i >= to && i < from)
            order[i] = i + 1;
    }
    return order;
}

bool moveInstrument(FmEngine& engine, int from, int to)
{
    const int count = engine.instrumentCount;
    if (from == to || from < 0 || to < 0 || from >= count || to >= count ||
        int(engine.instruments.size()) < count)
        return false;
    const std::vector<int> order = movePermutation(count, from, to);

    EngineLock guard(engine.lock);
    auto first = engine.instruments.begin();
    // Rotating by one place within the span gives the same shift as order; the two must agree.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);

    // Numbers at or above count have no entry in order, so they stay unchanged.
    for (auto& pattern : engine.patternData)
        for (PatternCell& cell : pattern)
            if (cell.instrument < count)
                cell.instrument = uint8_t(order[cell.instrument]);

    // A channel keeps sounding the instrument it loaded: its index and record follow the move, and
    // every slot between the two ends holds another record now, so its next note converts again.
    for (Channel& channel : engine.channels) {
        if (channel.instrumentIndex < count) {
            channel.instrumentIndex = uint8_t(order[channel.instrumentIndex]);
            if (channel.instrument)
                channel.instrument = &engine.instruments[channel.instrumentIndex];
        }
    }
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        instrumentChanged(engine, i);
    return true;
}

} // namespace quorvel
