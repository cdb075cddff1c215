/*
 * Copies blocks of pattern cells and pastes them elsewhere, and keeps copied instrument numbers
 * right when the instrument list changes. A block is stored by sub-column, one list of ints each,
 * with the source's first sub-column kept in c1: c1 % kSubColumns tells which kind every stored
 * column holds, and both pasting and renumbering depend on it. A whole-pattern clipboard holds
 * complete cells instead. Each paste returns the channels it touched and can report the cells it
 * covered.
 */
#include "editors/pattern/clipboard.h"

#include "editors/undo/history_remap.h"
#include "engine/fm_engine.h"
#include "engine/song.h"

#include <algorithm>

namespace quorvel {

int cellValue(const PatternCell& cell, CellKind kind)
{
    switch (kind) {
    case CellKind::Note:
        return cell.note;
    case CellKind::Instrument:
        return cell.instrument;
    case CellKind::Volume:
        return cell.volume;
    case CellKind::Effect:
        // Packs both effect bytes into one int, so they travel as one sub-column: effect 3 with
        // value 16 gives 3 + 256 * 16 = 4099.
        return cell.effect + 256 * cell.effectValue;
    }
    return kEmpty;
}

void setCellValue(PatternCell& cell, CellKind kind, int value)
{
    switch (kind) {
    case CellKind::Note:
        cell.note = uint8_t(value);
        break;
    case CellKind::Instrument:
        cell.instrument = uint8_t(value);
        break;
    case CellKind::Volume:
        cell.volume = uint8_t(value);
        break;
    case CellKind::Effect:
        // Undoes the packing in cellValue: 4099 gives back effect 3 and value 16.
        cell.effect = uint8_t(value & 0xFF);
        cell.effectValue = uint8_t((value >> 8) & 0xFF);
        break;
    }
}

void copySelection(const FmEngine& engine, uint32_t pattern, const SelectionBounds& selection,
                   PatternClipboard& clipboard)
{
    // Cleared before the checks, so a selection that cannot be copied leaves an empty clipboard
    // and not the previous block.
    clipboard.clear();
    const int rows = int(patternRowCount(engine, pattern));
    const int r2 = std::min(selection.r2, rows);
    const int c2 = std::min(selection.c2, kSubColumnCount);
    // The far edges are cut to the pattern, but a negative start is refused: in 64 rows, a
    // selection of rows 60 to 70 copies four.
    if (selection.c1 < 0 || selection.r1 < 0 || selection.c1 >= c2 || selection.r1 >= r2)
        return;
    clipboard.c1 = selection.c1;
    clipboard.c2 = c2;
    clipboard.r1 = selection.r1;
    clipboard.r2 = r2;
    clipboard.pattern = pattern;
    clipboard.columns.resize(size_t(c2 - selection.c1));
    for (int e = selection.c1; e < c2; ++e) {
        std::vector<int>& column = clipboard.columns[size_t(e - selection.c1)];
        column.reserve(size_t(r2 - selection.r1));
        const CellKind kind = CellKind(e % kSubColumns);
        for (int r = selection.r1; r < r2; ++r) {
            const PatternCell cell = readCell(engine, pattern, r, e / kSubColumns);
            column.push_back(cellValue(cell, kind));
        }
    }
}

// Writes the block with its first column in `channel` and its first row at `row`, skipping
// whatever falls outside the pattern. No undo is recorded here: pasteAtCursor and moveBlock open a
// PatternEdit around the call.
PatternChange pasteBlock(FmEngine& engine, const PatternClipboard& clipboard, uint32_t pattern,
                         int channel, int row, const CellCursor& cursor, bool singleCellSelection,
                         SelectionBounds* landed)
{
    PatternChange change;
    if (landed)
        *landed = SelectionBounds{};
    const int rows = int(patternRowCount(engine, pattern));
    if (clipboard.empty() || rows == 0)
        return change;

    // One empty value onto the cursor: the cursor's own byte is emptied, whatever kind the value
    // came from, as pasting an empty cell into a cell should.
    if (singleCellSelection && clipboard.columnCount() == 1 && clipboard.rowCount() == 1 &&
        clipboard.columns[0][0] == kEmpty) {
        if (cursor.row < 0 || cursor.row >= rows || cursor.channel < 0 ||
            cursor.channel >= kChannelCount)
            return change;
        PatternCell cell = readCell(engine, pattern, cursor.row, cursor.channel);
        const CellKind kind = CellKind(std::clamp(cursor.column, 0, 3));
        // Empties the effect byte alone and leaves effectValue, whereas setCellValue would
        // overwrite both.
        if (kind == CellKind::Effect)
            cell.effect = kEmpty;
        else
            setCellValue(cell, kind, kEmpty);
        writeCell(engine, pattern, uint32_t(cursor.row), uint32_t(cursor.channel), cell);
        change.changed = true;
        change.touchChannels(cursor.channel, cursor.channel);
        if (landed)
            *landed = SelectionBounds{cursor.subColumn(), cursor.subColumn() + 1, cursor.row,
                                      cursor.row + 1, true};
        return change;
    }

    // Columns keep their kind and only the channel changes. With four sub-columns to a channel, a
    // block copied from c1 = 6 has firstKind 2: its columns 0 and 1 go to `channel`, and column 2,
    // at offset 4, starts the next one.
    const int firstKind = clipboard.c1 % kSubColumns;
    // Bounds of the cells actually written, with exclusive ends. They start inverted, so c2 is
    // still -1 when the whole block fell outside.
    int c1 = kSubColumnCount, c2 = -1, r1 = rows, r2 = -1;
    for (int k = 0; k < clipboard.columnCount(); ++k) {
        const int offset = firstKind + k;
        const int targetChannel = channel + offset / kSubColumns;
        if (targetChannel < 0 || targetChannel >= kChannelCount)
            continue;
        const CellKind kind = CellKind(offset % kSubColumns);
        const std::vector<int>& column = clipboard.columns[size_t(k)];
        for (int i = 0; i < int(column.size()); ++i) {
            const int targetRow = row + i;
            if (targetRow < 0 || targetRow >= rows)
                continue;
            // Read again for every value, because an earlier column may have written another part
            // of this cell. Only the byte or bytes of this kind change, and an empty value in the
            // block overwrites too.
            PatternCell cell = readCell(engine, pattern, targetRow, targetChannel);
            setCellValue(cell, kind, column[size_t(i)]);
            writeCell(engine, pattern, uint32_t(targetRow), uint32_t(targetChannel), cell);
            const int sub = targetChannel * kSubColumns + int(kind);
            c1 = std::min(c1, sub);
            c2 = std::max(c2, sub + 1);
            r1 = std::min(r1, targetRow);
            r2 = std::max(r2, targetRow + 1);
        }
    }
    if (c2 < 0)
        return change;
    change.changed = true;
    // c2 is exclusive, hence the - 1: with four sub-columns, a block ending at 8 last touches 7 /
    // 4 = channel 1, not 2.
    change.touchChannels(c1 / kSubColumns, (c2 - 1) / kSubColumns);
    if (landed) {
        *landed = SelectionBounds{c1, c2, r1, r2, false};
        landed->singleCell = c2 - c1 == 1 && r2 - r1 == 1;
    }
    return change;
}

PatternChange pasteAtCursor(EditContext& context, const PatternClipboard& clipboard,
                            const CellCursor& cursor, bool singleCellSelection,
                            SelectionBounds* landed)
{
    if (landed)
        *landed = SelectionBounds{};
    if (clipboard.empty() || patternRowCount(context.engine, cursor.pattern) == 0)
        return PatternChange{};
    // Opened before any cell changes and alive until the paste has returned, so the paste happens
    // inside the edit.
    PatternEdit edit(context, cursor.pattern, cursor.row, clipboard.rowCount());
    return pasteBlock(context.engine, clipboard, cursor.pattern, cursor.channel, cursor.row, cursor,
                      singleCellSelection, landed);
}

void copyPattern(const FmEngine& engine, uint32_t pattern, PatternRowsClipboard& clipboard)
{
    // A pattern without rows leaves the clipboard empty.
    clipboard.cells.clear();
    const uint32_t rows = patternRowCount(engine, pattern);
    if (rows == 0)
        return;
    clipboard.cells = engine.patternData[pattern];
}

namespace {

// The block's columns grouped by the channel they came from: for each group the first column and
// the number of columns, and which of them is the instrument column (-1 when it was not copied).
struct ChannelColumns {
    int first = 0;
    int count = 0;
    int instrument = -1;
};

std::vector<ChannelColumns> channelColumns(const PatternClipboard& clipboard)
{
    std::vector<ChannelColumns> groups;
    const int firstKind = clipboard.c1 % kSubColumns;
    for (int k = 0; k < clipboard.columnCount(); ++k) {
        const int offset = firstKind + k;
        // A block may start in the middle of a channel, so the first column opens a group whatever
        // its kind. With four sub-columns, five columns from c1 = 6 form one group of two and one
        // of three.
        if (groups.empty() || offset % kSubColumns == 0)
            groups.push_back({k, 0, -1});
        ++groups.back().count;
        if (CellKind(offset % kSubColumns) == CellKind::Instrument)
            groups.back().instrument = k;
    }
    return groups;
}

} // namespace

// Removing instrument 3 empties the copied cells that name 3, turns 5 into 4 and leaves 2 and
// empty values alone.
void removeInstrumentInClipboard(PatternClipboard& clipboard, int index)
{
    const int firstKind = clipboard.c1 % kSubColumns;
    for (const ChannelColumns& group : channelColumns(clipboard)) {
        // Without its instrument column a group does not say which instrument its values belong
        // to, so it stays as copied.
        if (group.instrument < 0)
            continue;
        std::vector<int>& instruments = clipboard.columns[size_t(group.instrument)];
        for (size_t r = 0; r < instruments.size(); ++r) {
            if (instruments[r] != index) {
                if (instruments[r] != kEmpty && instruments[r] > index)
                    --instruments[r];
                continue;
            }
            // Takes every copied column of that channel in this row, the instrument itself
            // included. The blank comes from a default PatternCell through cellValue, so an effect
            // column gets it in packed form.
            for (int k = group.first; k < group.first + group.count; ++k)
                clipboard.columns[size_t(k)][r] =
                    cellValue(PatternCell{}, CellKind((firstKind + k) % kSubColumns));
        }
    }
}

void removeInstrumentInClipboard(PatternRowsClipboard& clipboard, int index)
{
    for (PatternCell& cell : clipboard.cells)
        removeInstrumentInCell(cell, index);
}

void reorderInstrumentsInClipboard(PatternClipboard& clipboard, const std::vector<int>& permutation)
{
    for (const ChannelColumns& group : channelColumns(clipboard)) {
        if (group.instrument < 0)
            continue;
        for (int& value : clipboard.columns[size_t(group.instrument)]) {
            // A temporary cell carries the number through reorderInstrumentInCell, so both kinds
            // of clipboard follow the same rule.
            PatternCell cell;
            cell.instrument = uint8_t(value);
            reorderInstrumentInCell(cell, permutation);
            value = cell.instrument;
        }
    }
}

void reorderInstrumentsInClipboard(PatternRowsClipboard& clipboard,
                                   const std::vector<int>& permutation)
{
    for (PatternCell& cell : clipboard.cells)
        reorderInstrumentInCell(cell, permutation);
}

} // namespace quorvel
