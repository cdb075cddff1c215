// Sections: rows at the cursor; resize and rescale; the pattern list; channel moves.
#include "editors/pattern/pattern_ops.h"

#include "editors/undo/history_remap.h"
#include "engine/fm_engine.h"
#include "engine/sequencer.h"
#include "engine/song.h"

#include <algorithm>

namespace quorvel {

namespace {

// The result shared by the edits that change a pattern's length. All channels are touched because
// rows move or disappear across the full width of the pattern.
PatternChange rowCountEdit()
{
    PatternChange change;
    change.changed = true;
    change.rowCountChanged = true;
    change.touchAllChannels();
    return change;
}

// Moves the engine to a pattern and a row within it; the list operations end here.
PatternListChange moveTo(FmEngine& engine, PatternChange change, uint32_t pattern, int row)
{
    PatternListChange result;
    result.change = change;
    result.change.patternListChanged = true;
    // Set for every list operation, since the pattern that becomes current may differ in length
    // from the one shown before.
    result.change.rowCountChanged = true;
    result.change.touchAllChannels();
    // Held from the count check through setPosition, so the index, the row limit and the new
    // position all refer to the same pattern list.
    EngineLock hold(engine.lock);
    if (engine.patternCount > 0) {
        pattern = std::min(pattern, engine.patternCount - 1);
        // The row is kept where the pattern is long enough: row 40 in a pattern of 32 rows becomes
        // 31. The pattern index must be cut first, as it selects the length.
        row = std::clamp(row, 0, int(engine.patternRows[pattern]) - 1);
        setPosition(engine, pattern, row, PositionMode::KeepNotes);
    } else {
        pattern = 0;
        row = 0;
    }
    // These are the values after clamping, so callers should take the position from the result and
    // not from what they passed in.
    result.current = pattern;
    result.row = row;
    return result;
}

// The stop is reported in the change even when the engine was not playing. The lock lasts only for
// this function, so it is released before the caller goes on to edit.
void stopEngine(FmEngine& engine, PatternChange& change)
{
    EngineLock hold(engine.lock);
    if (engine.playing.load())
        stopPlaybackEngine(engine);
    change.stopPlayback = true;
}

// Used by the list and channel operations, which open no PatternEdit. The callback is optional.
void markModified(EditContext& context)
{
    if (context.markModified)
        context.markModified();
}

} // namespace

// ---- Rows at the cursor ---------------------------------------------------------------------

PatternChange insertRowsAtCursor(EditContext& context, uint32_t pattern, int row, int count)
{
    const int rows = int(patternRowCount(context.engine, pattern));
    // Inserts as many rows as still fit: with room for 4, a count of 10 inserts 4. A full pattern
    // leaves k at 0 and nothing is recorded.
    const int k = std::min(count, kMaxRows - rows);
    if (rows == 0 || k <= 0)
        return PatternChange{};
    row = std::clamp(row, 0, rows - 1);
    // Opened before the rows change and alive until the return, so it spans the edit. It covers
    // the whole pattern because the rows after the insertion point move too.
    PatternEdit edit(context, pattern, 0, PatternEdit::kWholePattern);
    if (!insertRows(context.engine, pattern, uint32_t(row), uint32_t(k)))
        return PatternChange{};
    return rowCountEdit();
}

PatternChange removeRowsAtCursor(EditContext& context, uint32_t pattern, int row, int count)
{
    const int rows = int(patternRowCount(context.engine, pattern));
    if (rows == 0 || row < 0 || row >= rows)
        return PatternChange{};
    // Never past the pattern's end, and one row always stays: removing every row from row 0 would
    // otherwise be refused as a whole and remove nothing.
    const int k = std::min({count, rows - row, rows - 1});
    // In 16 rows, a count of 8 at row 12 gives min(8, 4, 15) = 4. A pattern of one row gives 0 and
    // is left alone.
    if (k <= 0)
        return PatternChange{};
    PatternEdit edit(context, pattern, 0, PatternEdit::kWholePattern);
    if (!removeRows(context.engine, 0, pattern, uint32_t(row), uint32_t(k)))
        return PatternChange{};
    return rowCountEdit();
}

// ---- Resize and rescale ---------------------------------------------------------------------

namespace {

PatternChange resizeTo(EditContext& context, uint32_t pattern, int rows, bool stretch)
{
    const int old = int(patternRowCount(context.engine, pattern));
    rows = std::clamp(rows, 1, kMaxRows);
    // An unchanged size returns before the PatternEdit is opened, so it adds no empty undo step.
    if (old == 0 || rows == old)
        return PatternChange{};
    PatternEdit edit(context, pattern, 0, PatternEdit::kWholePattern);
    if (!resizePattern(context.engine, pattern, uint32_t(rows), stretch))
        return PatternChange{};
    return rowCountEdit();
}

} // namespace

PatternChange resizePatternRows(EditContext& context, uint32_t pattern, int rows)
{
    return resizeTo(context, pattern, rows, false);
}

PatternChange scalePatternUp(EditContext& context, uint32_t pattern)
{
    const int rows = int(patternRowCount(context.engine, pattern));
    // Refused here because resizeTo would clamp the doubled length, and the rows would then be
    // stretched by something other than two.
    if (rows == 0 || rows > kMaxRows / 2)
        return PatternChange{};
    return resizeTo(context, pattern, rows * 2, true);
}

PatternChange scalePatternDown(EditContext& context, uint32_t pattern)
{
    const int rows = int(patternRowCount(context.engine, pattern));
    if (rows < 2)
        return PatternChange{};
    // An odd length rounds down: 7 rows become 3. The check above keeps the result at 1 or more.
    return resizeTo(context, pattern, rows / 2, true);
}

// ---- The pattern list -----------------------------------------------------------------------

PatternListChange addPattern(EditContext& context, int rows)
{
    return insertEmptyPattern(context, context.engine.patternCount, rows);
}

PatternListChange insertEmptyPattern(EditContext& context, uint32_t index, int rows)
{
    FmEngine& engine = context.engine;
    // An index past the end appends, which is how addPattern uses it.
    index = std::min(index, engine.patternCount);
    if (!insertPattern(engine, uint32_t(std::clamp(rows, 1, kMaxRows)), index))
        return PatternListChange{{}, engine.pattern.load(), int(engine.row.load())};
    // Only after the engine has accepted the pattern, and at the same index, so histories and
    // patterns stay paired.
    context.histories.insert(index);
    markModified(context);
    PatternChange change;
    change.changed = true;
    return moveTo(engine, change, index, 0);
}

PatternListChange pastePattern(EditContext& context, const PatternRowsClipboard& clipboard,
                               uint32_t current, int offset, int row)
{
    FmEngine& engine = context.engine;
    if (clipboard.empty())
        return PatternListChange{{}, current, row};
    // A positive offset pastes after the current pattern, zero or a negative one in its place:
    // from pattern 3 that is index 4 or 3. In the second case the current pattern moves up by one.
    const uint32_t at = std::min(current + uint32_t(offset > 0 ? 1 : 0), engine.patternCount);
    PatternChange change;
    stopEngine(engine, change);
    // Playback has already been stopped by now, so even a failed paste returns the change that
    // says so.
    if (!insertPattern(engine, uint32_t(clipboard.rows()), at))
        return PatternListChange{change, current, row};
    for (int r = 0; r < clipboard.rows(); ++r) {
        // The clipboard is row by row with all channels of a row together: with 24 channels, row 2
        // channel 5 is cell 2 * 24 + 5 = 53.
        for (int c = 0; c < kChannelCount; ++c)
            writeCell(engine, at, uint32_t(r), uint32_t(c),
                      clipboard.cells[size_t(r) * kChannelCount + size_t(c)]);
    }
    // The new pattern's history goes where the new pattern is, so every other pattern keeps its
    // own: inserted at the current index instead, a paste after the current pattern would hand
    // the current pattern's history to the pasted one.
    context.histories.insert(at);
    markModified(context);
    change.changed = true;
    return moveTo(engine, change, at, row);
}

PatternListChange duplicatePattern(EditContext& context, PatternRowsClipboard& clipboard,
                                   uint32_t current, int row)
{
    // The copy goes through the caller's clipboard, so duplicating also replaces what a later
    // paste would insert.
    copyPattern(context.engine, current, clipboard);
    return pastePattern(context, clipboard, current, 1, row);
}

PatternListChange deletePattern(EditContext& context, uint32_t index, int row)
{
    FmEngine& engine = context.engine;
    if (index >= engine.patternCount)
        return PatternListChange{{}, engine.pattern.load(), row};
    // Read before the removal, which changes the count: with two patterns, a test made afterwards
    // would take the one left for the only one.
    const bool only = engine.patternCount == 1;
    if (!removePattern(engine, index))
        return PatternListChange{{}, engine.pattern.load(), row};
    // The only pattern is emptied rather than removed, and its history goes with its content.
    if (only)
        context.histories.at(0).clear();
    else
        context.histories.erase(index);
    markModified(context);
    PatternChange change;
    change.changed = true;
    // The pattern that followed the deleted one becomes current, or the new last one: deleting
    // index 3 of 4 leaves 3 patterns and goes to min(3, 2) = 2.
    return moveTo(engine, change, std::min(index, engine.patternCount - 1), row);
}

PatternListChange cutPattern(EditContext& context, PatternRowsClipboard& clipboard, uint32_t index,
                             int row)
{
    // Checked before the copy, so a bad index leaves the clipboard as it was.
    if (index >= context.engine.patternCount)
        return PatternListChange{{}, context.engine.pattern.load(), row};
    copyPattern(context.engine, index, clipboard);
    return deletePattern(context, index, row);
}

PatternListChange movePatternInList(EditContext& context, uint32_t from, uint32_t to, int row)
{
    FmEngine& engine = context.engine;
    if (from >= engine.patternCount || to >= engine.patternCount || from == to)
        return PatternListChange{{}, engine.pattern.load(), row};
    movePattern(engine, from, to);
    // The histories make the same move as the patterns; otherwise an undo would apply one
    // pattern's cells to another.
    context.histories.move(from, to);
    markModified(context);
    PatternChange change;
    change.changed = true;
    return moveTo(engine, change, to, row);
}

PatternChange moveChannelColumn(EditContext& context, int from, int to)
{
    if (from < 0 || from >= kChannelCount || to < 0 || to >= kChannelCount || from == to)
        return PatternChange{};
    moveChannel(context.engine, from, to);
    // Recorded edits refer to channels, so they follow the move; an undo from before it then
    // reaches the column where its cells are now.
    moveChannelInHistories(context.histories, from, to);
    markModified(context);
    PatternChange change;
    change.changed = true;
    // The channels between the two shift as well: moving 5 to 2 touches 2 to 5.
    change.touchChannels(std::min(from, to), std::max(from, to));
    return change;
}

void resetPatternHistories(PatternHistories& histories, const FmEngine& engine)
{
    // The count comes from the engine, so call this once the engine holds the new song's patterns.
    histories.reset(engine.patternCount);
}

} // namespace quorvel
