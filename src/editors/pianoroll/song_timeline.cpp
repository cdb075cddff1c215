#include "editors/pianoroll/song_timeline.h"

#include "engine/fm_engine.h"
#include "engine/song.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace quorvel {

namespace {

// The note byte alone, read as the audio thread's writers expect (relaxed, atomically): the scan
// looks at every cell of a few hundred rows, the other bytes only where a note starts.
uint8_t noteByte(const PatternCell& cell)
{
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(cell.note))
        .load(std::memory_order_relaxed);
}

} // namespace

void SongTimeline::rebuild(const FmEngine& engine)
{
    const uint32_t count =
        std::min<uint32_t>(engine.patternCount, uint32_t(engine.patternRows.size()));
    m_starts.resize(count + 1);
    m_starts[0] = 0;
    for (uint32_t p = 0; p < count; ++p)
        m_starts[p + 1] = m_starts[p] + engine.patternRows[p];
}

std::optional<CellPlace> SongTimeline::place(int absoluteRow) const
{
    if (absoluteRow < 0 || absoluteRow >= totalRows())
        return std::nullopt;
    // The first pattern starting after the row, then one back.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), uint32_t(absoluteRow));
    const auto pattern = uint32_t(after - m_starts.begin() - 1);
    return CellPlace{pattern, uint32_t(absoluteRow) - m_starts[pattern]};
}

void collectNoteBars(const FmEngine& engine, const SongTimeline& timeline, int firstRow,
                     int lastRow, int filter, std::vector<NoteBar>& out)
{
    struct Open {
        bool open = false;
        NoteBar bar;
    };
    std::array<Open, kChannelCount> open{};
    int openCount = 0;
    const auto close = [&](Open& o, int endRow, bool noteOff) {
        o.open = false;
        --openCount;
        o.bar.rows = std::min(endRow - o.bar.startRow, kMaxBarRows);
        o.bar.endsAtNoteOff = noteOff && endRow - o.bar.startRow <= kMaxBarRows;
        if (o.bar.startRow + o.bar.rows > firstRow && o.bar.startRow < lastRow &&
            (filter < 0 || o.bar.instrument == filter))
            out.push_back(o.bar);
    };

    const int total = timeline.totalRows();
    const int scanStart = std::max(0, firstRow - kMaxBarRows);
    std::optional<CellPlace> at = timeline.place(scanStart);
    if (!at || lastRow <= firstRow)
        return;
    uint32_t pattern = at->pattern;
    uint32_t row = at->row;
    for (int abs = scanStart; abs < total; ++abs) {
        // Past the range only the open bars' ends are looked for.
        if (abs >= lastRow && openCount == 0)
            break;
        if (row >= engine.patternRows[pattern]) {
            ++pattern;
            row = 0;
        }
        const PatternCell* cells = engine.patternData[pattern].data() + size_t(row) * kChannelCount;
        for (int c = 0; c < kChannelCount; ++c) {
            Open& o = open[size_t(c)];
            if (o.open && abs - o.bar.startRow >= kMaxBarRows)
                close(o, abs, false);
            const uint8_t note = noteByte(cells[c]);
            if (note == kEmpty)
                continue;
            if (o.open)
                close(o, abs, note == kNoteOff);
            if (note < kNoteOff && abs < lastRow) {
                const PatternCell cell = loadCell(cells[c]);
                o.open = true;
                ++openCount;
                o.bar = NoteBar{abs, 0, c, note, cell.instrument, cell.volume, false};
            }
        }
        ++row;
    }
    // Bars still open at the song's end run on to the row limit.
    for (Open& o : open)
        if (o.open)
            close(o, o.bar.startRow + kMaxBarRows, false);
}

} // namespace quorvel
