/*
 * Applies a channel move, an instrument removal or a renumbering to the cells held in undo
 * snapshots. The history-wide functions rewrite the records in place through forEachSnapshot, so
 * the undo position and the number of snapshots stay as they were. The instrument functions apply
 * a per-cell rule, while the channel move works on whole rows.
 */
#include "editors/undo/history_remap.h"

#include <algorithm>

namespace quorvel {

namespace {

template <typename F> void forEachStoredCell(PatternHistories& histories, F&& visit)
{
    histories.forEachSnapshot([&visit](PatternUndoRecord& record) {
        for (PatternCell& cell : record.rows)
            visit(cell);
    });
}

} // namespace

void removeInstrumentInCell(PatternCell& cell, int index)
{
    // Removing 3 empties cells of 3, turns 5 into 4 and leaves 2. kEmpty is excluded because it
    // would otherwise count down into an instrument number.
    if (cell.instrument == index)
        cell = PatternCell{};
    else if (cell.instrument != kEmpty && cell.instrument > index)
        --cell.instrument;
}

void reorderInstrumentInCell(PatternCell& cell, const std::vector<int>& permutation)
{
    if (cell.instrument < permutation.size()) {
        const int to = permutation[cell.instrument];
        if (to >= 0 && to < kEmpty)
            cell.instrument = uint8_t(to);
    }
}

void moveChannelInHistories(PatternHistories& histories, int from, int to)
{
    if (from < 0 || from >= kChannelCount || to < 0 || to >= kChannelCount || from == to)
        return;
    histories.forEachSnapshot([from, to](PatternUndoRecord& record) {
        for (size_t row = 0; row < record.rowCount(); ++row) {
            PatternCell* cells = record.rows.data() + row * kChannelCount;
            // Moving 1 to 3 turns columns A B C D into A C D B.
            if (from < to)
                std::rotate(cells + from, cells + from + 1, cells + to + 1);
            else
                std::rotate(cells + to, cells + from, cells + from + 1);
        }
    });
}

void removeInstrumentInHistories(PatternHistories& histories, int index)
{
    // kEmpty as the index would match cells without an instrument and wipe them.
    if (index < 0 || index >= kEmpty)
        return;
    forEachStoredCell(histories,
                      [index](PatternCell& cell) { removeInstrumentInCell(cell, index); });
}

void reorderInstrumentsInHistories(PatternHistories& histories, const std::vector<int>& permutation)
{
    forEachStoredCell(histories, [&permutation](PatternCell& cell) {
        reorderInstrumentInCell(cell, permutation);
    });
}

} // namespace quorvel
