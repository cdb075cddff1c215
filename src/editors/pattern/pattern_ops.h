// Row and pattern-list operations of the pattern editor: inserting and removing rows at the
// cursor, resizing and rescaling a pattern, and adding, inserting, pasting, deleting and moving
// patterns with their undo histories following them.
#pragma once

#include "editors/pattern/clipboard.h"
#include "editors/undo/pattern_edit.h"

#include <cstdint>

namespace quorvel {

// Inserts up to `count` empty rows at `row`, never past 256 rows in all.
PatternChange insertRowsAtCursor(EditContext& context, uint32_t pattern, int row, int count);
// Removes up to `count` rows from `row`, never past the pattern's end, always keeping one row.
PatternChange removeRowsAtCursor(EditContext& context, uint32_t pattern, int row, int count);

// "Resize": the pattern gets `rows` rows (clamped to 1..256), cutting or adding empty rows.
PatternChange resizePatternRows(EditContext& context, uint32_t pattern, int rows);
// "Scale x2" (patterns of at most 128 rows) and "Scale /2" (at least 2 rows): the content is
// stretched or squeezed with the rows.
PatternChange scalePatternUp(EditContext& context, uint32_t pattern);
PatternChange scalePatternDown(EditContext& context, uint32_t pattern);

// The pattern list. Each returns the pattern that is current afterwards in `current`, with the
// row the engine should stand on in `row`; the engine's position is moved there.
struct PatternListChange {
    PatternChange change;
    uint32_t current = 0;
    int row = 0;
};

// The add icon: a pattern of `rows` rows appended, made current at row 0.
PatternListChange addPattern(EditContext& context, int rows);
// The list menu's "Insert": an empty pattern of `rows` rows at `index`, which becomes current.
PatternListChange insertEmptyPattern(EditContext& context, uint32_t index, int rows);
// Inserts the clipboard's rows as a new pattern before (offset 0) or after (offset 1) `current`.
PatternListChange pastePattern(EditContext& context, const PatternRowsClipboard& clipboard,
                               uint32_t current, int offset, int row);
// Ctrl+D: the current pattern copied in after itself.
PatternListChange duplicatePattern(EditContext& context, PatternRowsClipboard& clipboard,
                                   uint32_t current, int row);
// Deletes a pattern with its history; the only pattern is emptied instead.
PatternListChange deletePattern(EditContext& context, uint32_t index, int row);
PatternListChange cutPattern(EditContext& context, PatternRowsClipboard& clipboard, uint32_t index,
                             int row);
// Dragging an entry of the list: the pattern and its history move together.
PatternListChange movePatternInList(EditContext& context, uint32_t from, uint32_t to, int row);

// Dragging a channel header onto another channel: the column moves in every pattern with its
// channel settings (the engine's moveChannel), and the stored undo rows move the same way.
PatternChange moveChannelColumn(EditContext& context, int from, int to);

// A song was loaded or created: one empty history per pattern.
void resetPatternHistories(PatternHistories& histories, const FmEngine& engine);

} // namespace quorvel
