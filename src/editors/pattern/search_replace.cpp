/*
 * Walks the cells of a pattern, a selection or the whole song, tests each against a query, and
 * either reports the next match or rewrites all of them. Both entry points take their pattern
 * range from lastPatternOf and a clamped rectangle from areaOf, then pass each cell through
 * cellMatches. findNext starts just after the cursor, while replaceAll covers the whole scope
 * wherever the cursor stands in it. replaceAll makes two passes per pattern, because the undo
 * range must be known before the first write.
 */
#include "editors/pattern/search_replace.h"

#include "engine/fm_engine.h"
#include "engine/song.h"

#include <algorithm>

namespace quorvel {

namespace {

// The effect value is left out on purpose: it only narrows an effect search, so a mask holding
// nothing else matches no cell.
constexpr int kCriteria = kSearchNote | kSearchVolume | kSearchInstrument | kSearchEffect;

SearchArea wholePattern(const FmEngine& engine, uint32_t pattern)
{
    return SearchArea{0, int(patternRowCount(engine, pattern)), 0, kChannelCount};
}

SearchArea areaOf(const FmEngine& engine, SearchScope scope, uint32_t pattern,
                  const CellCursor& cursor, const SelectionBounds& selection)
{
    SearchArea area = scope == SearchScope::Selection ? selectionSearchArea(cursor, selection)
                                                      : wholePattern(engine, pattern);
    const int rows = int(patternRowCount(engine, pattern));
    area.firstRow = std::clamp(area.firstRow, 0, rows);
    // Clamping each end from its own start keeps the area from being reversed. A pattern with no
    // rows gives an empty area, and the loops over it do nothing.
    area.endRow = std::clamp(area.endRow, area.firstRow, rows);
    area.firstChannel = std::clamp(area.firstChannel, 0, kChannelCount);
    area.endChannel = std::clamp(area.endChannel, area.firstChannel, kChannelCount);
    return area;
}

uint32_t lastPatternOf(const FmEngine& engine, SearchScope scope, uint32_t current)
{
    return scope == SearchScope::Song ? engine.patternCount : current + 1;
}

PatternCell replaced(PatternCell cell, const ReplaceSpec& replace)
{
    if (replace.mask & kSearchNote)
        cell.note = replace.values[0];
    if (replace.mask & kSearchVolume)
        cell.volume = replace.values[1];
    if (replace.mask & kSearchInstrument)
        cell.instrument = replace.values[2];
    if (replace.mask & kSearchEffect)
        cell.effect = replace.values[3];
    if (replace.mask & kSearchEffectValue)
        cell.effectValue = replace.values[4];
    // Runs after the note has been written, so with both bits set the new note is the one
    // transposed: note 60 with 12 semitones gives 72. Results stop at the ends of the range, so
    // 120 + 12 gives 127. Values from kNoteOff up are not pitches and stay as they are.
    if ((replace.mask & kReplaceTranspose) && cell.note < kNoteOff)
        cell.note = uint8_t(std::clamp(cell.note + replace.semitones, 0, 127));
    return cell;
}

bool sameCell(const PatternCell& a, const PatternCell& b)
{
    return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
           a.effect == b.effect && a.effectValue == b.effectValue;
}

} // namespace

bool cellMatches(const PatternCell& cell, const SearchQuery& query)
{
    // A search without any criterion finds nothing: a replace with every box unticked must not
    // rewrite every cell of the song.
    if ((query.mask & kCriteria) == 0)
        return false;
    const uint8_t* v = query.values;
    // A wanted value of kEmpty means any real value rather than an empty cell, so there is no way
    // to search for empty fields. For notes that leaves out everything from kNoteOff up, and for
    // volumes everything from 100 up.
    if ((query.mask & kSearchNote) && !(v[0] == kEmpty ? cell.note < kNoteOff : cell.note == v[0]))
        return false;
    if ((query.mask & kSearchVolume) && !(v[1] == kEmpty ? cell.volume < 100 : cell.volume == v[1]))
        return false;
    if ((query.mask & kSearchInstrument) &&
        !(v[2] == kEmpty ? cell.instrument != kEmpty : cell.instrument == v[2]))
        return false;
    if (query.mask & kSearchEffect) {
        if (!(v[3] == kEmpty ? cell.effect != kEmpty : cell.effect == v[3]))
            return false;
        // Tested only once the effect letter has matched. Here kEmpty accepts every value, so 255
        // cannot be searched for as an effect value.
        if ((query.mask & kSearchEffectValue) && v[4] != kEmpty && cell.effectValue != v[4])
            return false;
    }
    return true;
}

// Sub-columns become whole channels, rounding outward: c1 = 6 and c2 = 9 give 6 / 4 = 1 and (9 +
// 3) / 4 = 3, so channels 1 and 2 are searched in full even though the selection covers only part
// of each.
SearchArea selectionSearchArea(const CellCursor&, const SelectionBounds& selection)
{
    // The selection's own bounds: the cursor may stand at any corner of a selection made upward
    // or to the left, and the scope is what the user sees selected.
    return SearchArea{selection.r1, selection.r2, selection.c1 / kSubColumns,
                      (selection.c2 + kSubColumns - 1) / kSubColumns};
}

SearchHit findNext(const FmEngine& engine, const SearchQuery& query, SearchScope scope,
                   const CellCursor& cursor, const SelectionBounds& selection)
{
    SearchHit hit;
    if (cursor.pattern >= engine.patternCount)
        return hit;
    // The cell after the cursor; past the last channel the search goes on with the next row, so
    // that repeating it never comes back to a match it already found.
    int startRow = cursor.row;
    int startChannel = cursor.channel + 1;
    if (startChannel >= kChannelCount) {
        startChannel = 0;
        ++startRow;
    }
    const uint32_t end = lastPatternOf(engine, scope, cursor.pattern);
    for (uint32_t p = cursor.pattern; p < end; ++p) {
        const SearchArea area = areaOf(engine, scope, p, cursor, selection);
        const bool first = p == cursor.pattern;
        for (int r = first ? std::max(startRow, area.firstRow) : area.firstRow; r < area.endRow;
             ++r) {
            // The start channel applies to the starting row alone; later rows and later patterns
            // begin at the area's left edge. When the cursor is already right of the area, the
            // inner loop is empty and the search moves on to the next row.
            const int from = first && r == startRow ? std::max(startChannel, area.firstChannel)
                                                    : area.firstChannel;
            for (int c = from; c < area.endChannel; ++c) {
                if (cellMatches(readCell(engine, p, r, c), query)) {
                    hit.found = true;
                    hit.pattern = p;
                    hit.row = r;
                    hit.channel = c;
                    return hit;
                }
            }
        }
    }
    return hit;
}

ReplaceResult replaceAll(EditContext& context, const SearchQuery& query, SearchScope scope,
                         const CellCursor& cursor, const SelectionBounds& selection,
                         const ReplaceSpec& replace)
{
    ReplaceResult result;
    FmEngine& engine = context.engine;
    const uint32_t first = scope == SearchScope::Song ? 0 : cursor.pattern;
    const uint32_t end = lastPatternOf(engine, scope, cursor.pattern);
    for (uint32_t p = first; p < end && p < engine.patternCount; ++p) {
        const SearchArea area = areaOf(engine, scope, p, cursor, selection);
        // First the rows that change, so the pattern's undo covers just them.
        int changedFirst = area.endRow;
        int changedEnd = area.firstRow;
        int matches = 0;
        for (int r = area.firstRow; r < area.endRow; ++r) {
            for (int c = area.firstChannel; c < area.endChannel; ++c) {
                const PatternCell cell = readCell(engine, p, r, c);
                if (!cellMatches(cell, query))
                    continue;
                // Counts matches, including cells that already hold the replacement. Those do not
                // widen the undo range, so a pattern can add to the count without being edited.
                ++matches;
                if (!sameCell(cell, replaced(cell, replace))) {
                    changedFirst = std::min(changedFirst, r);
                    changedEnd = std::max(changedEnd, r + 1);
                }
            }
        }
        result.count += matches;
        if (changedFirst >= changedEnd)
            continue;
        // Opened before the first write and scoped to this iteration, so each changed pattern gets
        // an edit of its own.
        PatternEdit edit(context, p, changedFirst, changedEnd - changedFirst);
        for (int r = changedFirst; r < changedEnd; ++r) {
            for (int c = area.firstChannel; c < area.endChannel; ++c) {
                // Matching again gives the same answer as the first pass, since each cell is
                // visited once and nothing was written to it in between.
                const PatternCell cell = readCell(engine, p, r, c);
                if (cellMatches(cell, query))
                    writeCell(engine, p, uint32_t(r), uint32_t(c), replaced(cell, replace));
            }
        }
        result.change.changed = true;
        // Channels are reported only for the cursor's pattern. touchChannels takes an inclusive
        // last channel, hence the - 1.
        if (p == cursor.pattern)
            result.change.touchChannels(area.firstChannel, area.endChannel - 1);
    }
    return result;
}

} // namespace quorvel
