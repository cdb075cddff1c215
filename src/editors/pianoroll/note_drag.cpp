#include "editors/pianoroll/note_drag.h"

#include "engine/fm_engine.h"
#include "engine/song.h"

#include <algorithm>

namespace quorvel {

namespace {

PatternCell cellOf(const FmEngine& engine, CellPlace p, int channel)
{
    return loadCell(engine.patternData[p.pattern][size_t(p.row) * kChannelCount + size_t(channel)]);
}

PatternCell cellAtRow(const FmEngine& engine, const SongTimeline& timeline, int row, int channel)
{
    return cellOf(engine, *timeline.place(row), channel);
}

void writeAtRow(FmEngine& engine, const SongTimeline& timeline, int row, int channel,
                const PatternCell& value)
{
    const CellPlace p = *timeline.place(row);
    writeCell(engine, p.pattern, p.row, uint32_t(channel), value);
}

// The nearest row before `row` whose cell holds a note byte, or -1.
int previousNoteByte(const FmEngine& engine, const SongTimeline& timeline, int row, int channel)
{
    for (int r = row - 1; r >= 0; --r)
        if (cellAtRow(engine, timeline, r, channel).note != kEmpty)
            return r;
    return -1;
}

// The nearest row after `row` whose cell holds a note byte, or totalRows.
int nextNoteByte(const FmEngine& engine, const SongTimeline& timeline, int row, int channel)
{
    for (int r = row + 1; r < timeline.totalRows(); ++r)
        if (cellAtRow(engine, timeline, r, channel).note != kEmpty)
            return r;
    return timeline.totalRows();
}

} // namespace

bool setBarPitch(FmEngine& engine, const SongTimeline& timeline, NoteBar& bar, int note)
{
    const std::optional<CellPlace> p = timeline.place(bar.startRow);
    const uint8_t n = uint8_t(std::clamp(note, 0, 127));
    if (!p || n == bar.note)
        return false;
    setCell(engine, p->pattern, p->row, uint32_t(bar.channel), packCell(n, kEmpty, kEmpty, kEmpty),
            kEmpty);
    bar.note = n;
    return true;
}

int moveBarStart(FmEngine& engine, const SongTimeline& timeline, NoteBar& bar, int targetRow)
{
    const int start = bar.startRow;
    const int end = start + bar.rows; // the cell there, if any, holds the note byte ending it
    if (!timeline.place(start))
        return start;
    const int previous = previousNoteByte(engine, timeline, start, bar.channel);
    int lowest = previous + 1;
    if (previous >= 0 && cellAtRow(engine, timeline, previous, bar.channel).note == kNoteOff)
        lowest = previous;
    const int highest = std::min(end, timeline.totalRows()) - 1;
    const int target = std::clamp(targetRow, lowest, std::max(highest, start));
    if (target == start)
        return start;

    PatternCell moved = cellAtRow(engine, timeline, start, bar.channel);
    PatternCell displaced = cellAtRow(engine, timeline, target, bar.channel);
    // The previous note's note-off would cut this note at its new start: the note now ends it.
    if (displaced.note == kNoteOff)
        displaced.note = kEmpty;
    writeAtRow(engine, timeline, target, bar.channel, moved);
    writeAtRow(engine, timeline, start, bar.channel, displaced);
    bar.rows = std::min(end - target, kMaxBarRows);
    bar.startRow = target;
    return target;
}

int moveBarEnd(FmEngine& engine, const SongTimeline& timeline, NoteBar& bar, int targetRow)
{
    const int start = bar.startRow;
    const int end = start + bar.rows;
    const int total = timeline.totalRows();
    int highest = end;
    if (bar.endsAtNoteOff && end < total)
        highest =
            std::min(nextNoteByte(engine, timeline, end, bar.channel) - 1, start + kMaxBarRows);
    highest = std::min(highest, total - 1);
    const int target = std::clamp(targetRow, start + 1, std::max(highest, start + 1));
    if (target == end || target >= total)
        return end;

    if (bar.endsAtNoteOff) {
        const PatternCell off = cellAtRow(engine, timeline, end, bar.channel);
        const PatternCell there = cellAtRow(engine, timeline, target, bar.channel);
        writeAtRow(engine, timeline, target, bar.channel, off);
        writeAtRow(engine, timeline, end, bar.channel, there);
    } else {
        PatternCell there = cellAtRow(engine, timeline, target, bar.channel);
        there.note = kNoteOff;
        writeAtRow(engine, timeline, target, bar.channel, there);
        bar.endsAtNoteOff = true;
    }
    bar.rows = target - start;
    return target;
}

bool makeNoteOff(FmEngine& engine, const SongTimeline& timeline, int absoluteRow, int channel)
{
    const std::optional<CellPlace> p = timeline.place(absoluteRow);
    if (!p || channel < 0 || channel >= kChannelCount)
        return false;
    // A note-off plays no instrument: its instrument and volume go with the note, the effect
    // stays.
    PatternCell cell = cellOf(engine, *p, channel);
    cell.note = kNoteOff;
    cell.instrument = kEmpty;
    cell.volume = kEmpty;
    writeCell(engine, p->pattern, p->row, uint32_t(channel), cell);
    return true;
}

ScrubPosition scrubPosition(int startRow, int pressX, int mouseX, int totalRows)
{
    // Whole rows of 8 units, the rest as the fine shift; floor division, so a drag of -1 unit is
    // one row later with a shift of 7.
    const int moved = mouseX - pressX;
    const int rows = moved >= 0 ? moved / 8 : -((-moved + 7) / 8);
    ScrubPosition s;
    s.offset = moved - rows * 8;
    s.row = startRow - rows;
    if (s.row < 0 || totalRows <= 0) {
        s.row = 0;
        s.offset = 0;
    } else if (s.row >= totalRows) {
        s.row = totalRows - 1;
        s.offset = 0;
    }
    return s;
}

} // namespace quorvel
