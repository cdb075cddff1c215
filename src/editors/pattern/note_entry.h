// Typing into the pattern: digits and effect letters, the note-off key, Delete, the numeric-pad
// increments and transposes, and notes played on the computer keyboard or a MIDI keyboard. The
// screen maps keys onto these; the cursor's cell is the one changed.
#pragma once

#include "editors/pattern/selection.h"
#include "editors/undo/pattern_edit.h"

#include <array>
#include <cstdint>

namespace quorvel {

// The value after typing `digit` into `current`: the digit appended while the number stays within
// `maximum`, else the digit alone (or the maximum when the digit itself exceeds it). An empty value
// (255) starts again at the digit: 4 then 5 gives 45, a 6 after that starts again at 6.
int typeDigit(int current, int digit, int maximum);
// The largest value an effect takes, by its letter: D 7, M R V 99, Q 8, S 80, any other 255.
int effectValueMaximum(uint8_t effect);

// Typed values change the cursor's cell and record undo over its row (typing first brings the
// selection back to the cursor). A digit goes into the instrument (up to the song's last
// instrument), volume or effect-value sub-column; nothing happens in the note sub-column.
PatternChange typeValueDigit(EditContext& context, const CellCursor& cursor, int digit);
// A letter typed into the effect sub-column: the effect letter (upper case); an empty effect's
// value starts at 0. Letters of either case that name an effect; anything else is ignored.
PatternChange typeEffectLetter(EditContext& context, const CellCursor& cursor, char letter);
// "=" in the note sub-column: a note-off with instrument and volume emptied, the effect kept.
PatternChange typeNoteOff(EditContext& context, const CellCursor& cursor);
// Delete: the selection cleared.
PatternChange deleteSelection(EditContext& context, uint32_t pattern,
                              const SelectionBounds& selection);
// Numpad + (+1) and Numpad - (-1). A range, or the cursor in a note sub-column, transposes by a
// semitone; the cursor elsewhere steps its value: instrument within the song's instruments,
// volume 0..99, effect value 0..255 (only under an effect letter). An empty instrument steps to
// the first instrument on + and stays empty on -; an empty volume plays as 99, so + gives 99 and
// - gives 98.
PatternChange stepValue(EditContext& context, const CellCursor& cursor,
                        const SelectionBounds& selection, int delta);
// Shift+D / E / F / R: the selection transposed by -12 / +12 / -1 / +1.
PatternChange transposeSelection(EditContext& context, uint32_t pattern,
                                 const SelectionBounds& selection, int semitones);

// A note played live, to be written at the cursor row.
struct NoteInput {
    int note = 0;     // 0..127, or 128 for a MIDI note-off
    int velocity = 0; // MIDI velocity 0..127, or the side panel's volume 0..99
    int channel = 0;  // 0..23, from chooseInputChannel
    bool fromMidi = false;
};

// The result of enterNote, with where the cursor goes next: `row` of `pattern` (the editing step
// may cross into the next pattern; then `crossedPattern` is set and the engine must move there).
struct NoteEntry {
    PatternChange change;
    bool written = false;
    uint32_t pattern = 0;
    int row = 0;
    bool crossedPattern = false;
};

// Writes a live note into the cursor row of the input's channel: the note, the current
// instrument and a volume (the cell's own when it has one, else the velocity, scaled from MIDI's
// 0..127 to 0..99). A note-off is written only from MIDI and only onto an empty note, so the
// release of a note never overwrites the note just entered; a note-off from the computer keyboard
// is never written. Then the cursor moves down by `step` rows, into the next pattern past the end.
NoteEntry enterNote(EditContext& context, const CellCursor& cursor, const NoteInput& input,
                    int step);

// Where the editing step leads from `row` of `pattern`: down `step` rows, into the next pattern
// when the step passes the end and there is one, else the same row.
NoteEntry stepPosition(const FmEngine& engine, uint32_t pattern, int row, int step);

// The channel a live note goes to: the first R-marked channel not holding a played note, or the
// last R-marked channel when every one of them does; -1 when no channel is marked.
int chooseInputChannel(const std::array<bool, kChannelCount>& recordMarked,
                       const std::array<bool, kChannelCount>& holdingNote);

// MIDI velocity 0..127 to a cell volume 0..99, rounded to nearest.
int velocityToVolume(int velocity);

} // namespace quorvel
