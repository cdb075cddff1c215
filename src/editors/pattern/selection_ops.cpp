/*
 * Applies one operation to the cells of a clipped selection. applyToSelection reads each cell,
 * passes it through applied once for every selected sub-column, and collects only the cells that
 * differ. The writes come last, under one undo edit or, when the caller records its own undo,
 * followed by a call to markModified. In applied, a single cell is mostly changed whatever its
 * column, while a range changes only the sub-columns of the operation's kind.
 */
#include "editors/pattern/selection_ops.h"

#include "engine/fm_engine.h"
#include "engine/song.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quorvel {

namespace {

// The level an empty volume plays at on a channel that has not played a volume yet.
constexpr int kFullVolume = 99;

int roundToNearest(double x)
{
    return int(std::lround(x));
}

uint8_t noteByte(int note)
{
    return uint8_t(std::clamp(note, 0, 127));
}

uint8_t volumeByte(int volume)
{
    return uint8_t(std::clamp(volume, 0, 99));
}

// The cell after the operation, for sub-column `kind` of row k of the selection.
PatternCell applied(PatternCell cell, CellKind kind, const SelectionOpArgs& args, bool single,
                    int k, int n, int currentInstrument)
{
    // A cell comes through here once per selected sub-column, up to four times. Each range
    // operation therefore tests the kind; without that, a transpose by 2 over a whole channel
    // would move the note by 8.
    switch (args.op) {
    case SelectionOp::Copy:
        break;
    case SelectionOp::Cut:
    case SelectionOp::Clear:
        // The effect value stays: with the letter gone it means nothing, and typing a letter back
        // over it starts from it.
        if (kind == CellKind::Effect)
            cell.effect = kEmpty;
        else
            setCellValue(cell, kind, kEmpty);
        break;
    case SelectionOp::Transpose:
        if (kind == CellKind::Note && cell.note < kNoteOff)
            cell.note = noteByte(cell.note + args.value1);
        break;
    case SelectionOp::SetNote:
        if (single) {
            // Must run before the note is written, since it tests for an empty note. The current
            // instrument is filled in only when the cell has neither note nor instrument, and only
            // if it lies below the empty marker.
            if (cell.note == kEmpty && cell.instrument == kEmpty && currentInstrument >= 0 &&
                currentInstrument < kEmpty)
                cell.instrument = uint8_t(currentInstrument);
            cell.note = noteByte(args.value1);
        } else if (kind == CellKind::Note && cell.note < kNoteOff) {
            // A range changes the pitch of existing notes only; empty cells and values from
            // kNoteOff up keep their content.
            cell.note = noteByte(args.value1);
        }
        break;
    case SelectionOp::SetInstrument: {
        // Stops at 254 because 255 is the empty marker and would erase the instrument.
        const uint8_t instrument = uint8_t(std::clamp(args.value1, 0, 254));
        if (single)
            cell.instrument = instrument;
        else if (kind == CellKind::Instrument && cell.instrument != kEmpty)
            cell.instrument = instrument;
        break;
    }
    // The volume popup opened on one cell is about that cell's volume, whichever of its columns
    // the cursor stands in, as "set volume" is.
    case SelectionOp::FadeVolume:
        // Unlike scaling or setting the volume, a fade over a range also fills empty cells, so
        // every selected row gets its step.
        if (single || kind == CellKind::Volume)
            cell.volume = volumeByte(single ? fadedVolume(args.value1, args.value2, 0, 1)
                                            : fadedVolume(args.value1, args.value2, k, n));
        break;
    case SelectionOp::SetEffect: {
        const uint8_t letter = uint8_t(std::clamp(args.value1, int('A'), int('Y')));
        const uint8_t value = uint8_t(std::clamp(args.value2, 0, 255));
        if (single || kind == CellKind::Effect) {
            cell.effect = letter;
            cell.effectValue = value;
        }
        break;
    }
    case SelectionOp::ScaleVolume:
        // A cell with neither a note nor a volume is skipped; otherwise scaling would read its
        // empty volume as 99 and write a volume into it.
        if ((single || kind == CellKind::Volume) && (cell.note < kNoteOff || cell.volume != kEmpty))
            cell.volume = uint8_t(scaledVolume(cell, args.value1));
        break;
    case SelectionOp::SetVolume:
        if (single)
            cell.volume = volumeByte(args.value1);
        else if (kind == CellKind::Volume && (cell.note != kEmpty || cell.volume != kEmpty))
            cell.volume = volumeByte(args.value1);
        break;
    }
    return cell;
}

bool sameCell(const PatternCell& a, const PatternCell& b)
{
    return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
           a.effect == b.effect && a.effectValue == b.effectValue;
}

} // namespace

int scaledVolume(const PatternCell& cell, int percent)
{
    const int volume = cell.volume == kEmpty ? kFullVolume : cell.volume;
    // A negative percentage counts as 0 and the result is capped: a volume of 99 at 25 percent
    // gives 24.75, rounded to 25, and at 200 percent it stays 99.
    return std::min(roundToNearest(std::max(percent, 0) * volume * 0.01), 99);
}

int fadedVolume(int from, int to, int k, int n)
{
    // Also keeps the division below from dividing by zero. A fade from 20 to 60 over one row gives
    // 40.
    if (n <= 1)
        return roundToNearest((from + to) * 0.5);
    // Dividing by n - 1 makes the first and last rows land exactly on the two ends: 0 to 80 over
    // five rows gives 0, 20, 40, 60, 80.
    const double w = double(k) / (n - 1);
    return roundToNearest((1 - w) * from + w * to);
}

PatternChange applyToSelection(EditContext& context, uint32_t pattern,
                               const SelectionBounds& selection, const SelectionOpArgs& args)
{
    FmEngine& engine = context.engine;
    PatternChange change;
    const int rows = int(patternRowCount(engine, pattern));
    SelectionBounds b = selection;
    // Clipped again against the pattern as it is now, because the bounds come from the caller and
    // readCell does no range check. singleCell is kept as passed in.
    b.c1 = std::clamp(b.c1, 0, kSubColumnCount);
    b.c2 = std::clamp(b.c2, b.c1, kSubColumnCount);
    b.r1 = std::clamp(b.r1, 0, rows);
    b.r2 = std::clamp(b.r2, b.r1, rows);
    if (b.empty())
        return change;

    // The block must be stored before anything is cleared, or a cut would put empty cells on the
    // clipboard.
    if (args.op == SelectionOp::Copy || args.op == SelectionOp::Cut) {
        if (args.clipboard)
            copySelection(engine, pattern, b, *args.clipboard);
        if (args.op == SelectionOp::Copy)
            return change;
    }

    // Compute first, write after: an operation that changes no cell records no undo and leaves
    // the song unmodified.
    const int n = b.rowCount();
    std::vector<PatternCell> result;
    std::vector<int> where; // row x 24 + channel of each changed cell
    for (int r = b.r1; r < b.r2; ++r) {
        for (int channel = b.firstChannel(); channel <= b.lastChannel(); ++channel) {
            const PatternCell before = readCell(engine, pattern, r, channel);
            PatternCell after = before;
            // Cuts the selection to this channel's four sub-columns. With c1 = 6, channel 1 starts
            // at sub-column 6, its volume, so its note and instrument are left alone.
            const int first = std::max(b.c1, channel * kSubColumns);
            const int end = std::min(b.c2, (channel + 1) * kSubColumns);
            for (int e = first; e < end; ++e)
                after = applied(after, CellKind(e % kSubColumns), args, b.singleCell, r - b.r1, n,
                                context.instrument);
            if (!sameCell(before, after)) {
                where.push_back(r * kChannelCount + channel);
                result.push_back(after);
            }
        }
    }
    if (where.empty())
        return change;

    std::optional<PatternEdit> edit;
    // Constructed before the writes and kept until the function returns. It covers all selected
    // rows, not just those with changed cells.
    if (args.recordUndo)
        edit.emplace(context, pattern, b.r1, n);
    for (size_t i = 0; i < where.size(); ++i) {
        // Undoes the packing above: row 3, channel 5 was stored as 77, and 77 / 24 = 3 with
        // remainder 5.
        writeCell(engine, pattern, uint32_t(where[i] / kChannelCount),
                  uint32_t(where[i] % kChannelCount), result[i]);
    }
    if (!args.recordUndo && context.markModified)
        context.markModified();
    change.changed = true;
    change.touchChannels(b.firstChannel(), b.lastChannel());
    return change;
}

} // namespace quorvel
