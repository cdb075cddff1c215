// Sections: typed values; the numeric pad; live notes.
#include "editors/pattern/note_entry.h"

#include "editors/pattern/selection_ops.h"
#include "engine/effects.h"
#include "engine/fm_engine.h"
#include "engine/song.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorvel {

namespace {

bool cursorCellExists(const FmEngine& engine, const CellCursor& cursor)
{
    // The cursor arrives unchecked, and a negative row or channel would turn into a huge index
    // when cast to uint32_t for writeCell.
    return cursor.row >= 0 && cursor.row < int(patternRowCount(engine, cursor.pattern)) &&
           cursor.channel >= 0 && cursor.channel < kChannelCount;
}

bool sameCell(const PatternCell& a, const PatternCell& b)
{
    return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
           a.effect == b.effect && a.effectValue == b.effectValue;
}

// Writes the cursor's cell as one undoable edit of its row, unless it stays the same.
PatternChange writeCursorCell(EditContext& context, const CellCursor& cursor,
                              const PatternCell& before, const PatternCell& after)
{
    // Retyping the value already there leaves no undo step behind and reports no change.
    if (sameCell(before, after))
        return PatternChange{};
    {
        // The edit object is created before the write and destroyed at the closing brace, so it
        // brackets just this cell's change.
        PatternEdit edit(context, cursor.pattern, cursor.row, 1);
        writeCell(context.engine, cursor.pattern, uint32_t(cursor.row), uint32_t(cursor.channel),
                  after);
    }
    PatternChange change;
    change.changed = true;
    change.touchChannels(cursor.channel, cursor.channel);
    return change;
}

int lastInstrument(const FmEngine& engine)
{
    // Gives -1 when the song has no instruments. The cap keeps the highest number one below
    // kEmpty, so a typed instrument cannot read as an empty cell.
    return std::min<int>(engine.instrumentCount, kEmpty) - 1;
}

} // namespace

// ---- Typed values ---------------------------------------------------------------------------

int typeDigit(int current, int digit, int maximum)
{
    digit = std::clamp(digit, 0, 9);
    // An empty byte counts as no number yet, so the digit starts a new one. The limit still
    // applies: 9 with a maximum of 7 gives 7.
    if (current < 0 || current == kEmpty)
        return std::min(digit, maximum);
    // Appending a digit to a value within 0..255 never exceeds four digits, so no overflow.
    const int n = std::stoi(std::to_string(current) + char('0' + digit));
    // With a maximum of 99, typing 1, 2, 3 gives 1, then 12, then 3, because 123 is too large and
    // the last digit starts over.
    if (n <= maximum)
        return n;
    return std::min(digit, maximum);
}

int effectValueMaximum(uint8_t effect)
{
    // These limits decide when typeDigit starts a new number. An empty effect takes the default,
    // so a value can be typed before its letter.
    switch (effect) {
    case 'D':
        return 7;
    case 'M':
    case 'R':
    case 'V':
        return 99;
    case 'Q':
        return 8;
    case 'S':
        return 80;
    default:
        return 255;
    }
}

PatternChange typeValueDigit(EditContext& context, const CellCursor& cursor, int digit)
{
    if (!cursorCellExists(context.engine, cursor) || digit < 0 || digit > 9)
        return PatternChange{};
    const PatternCell before = readCell(context.engine, cursor.pattern, cursor.row, cursor.channel);
    PatternCell after = before;
    // The column number is used directly as a CellKind. In the note column digits do nothing here.
    switch (CellKind(cursor.column)) {
    case CellKind::Instrument: {
        const int last = lastInstrument(context.engine);
        if (last < 0)
            return PatternChange{}; // no instrument to name
        after.instrument = uint8_t(typeDigit(before.instrument, digit, last));
        break;
    }
    case CellKind::Volume:
        after.volume = uint8_t(typeDigit(before.volume, digit, 99));
        break;
    case CellKind::Effect:
        after.effectValue =
            uint8_t(typeDigit(before.effectValue, digit, effectValueMaximum(before.effect)));
        break;
    default:
        return PatternChange{};
    }
    return writeCursorCell(context, cursor, before, after);
}

PatternChange typeEffectLetter(EditContext& context, const CellCursor& cursor, char letter)
{
    // Folded to a capital first, because both the name lookup and the stored byte use the result.
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    // Only letters that name an effect: L, O, U and Z would show in the grid and do nothing.
    if (!effectName(uint8_t(letter)) || cursor.column != int(CellKind::Effect) ||
        !cursorCellExists(context.engine, cursor))
        return PatternChange{};
    const PatternCell before = readCell(context.engine, cursor.pattern, cursor.row, cursor.channel);
    PatternCell after = before;
    // A letter typed on an empty effect starts from 0, whatever the value byte held. Replacing a
    // letter keeps the value: B typed over A12 gives B12.
    if (before.effect == kEmpty)
        after.effectValue = 0;
    after.effect = uint8_t(letter);
    return writeCursorCell(context, cursor, before, after);
}

PatternChange typeNoteOff(EditContext& context, const CellCursor& cursor)
{
    if (cursor.column != int(CellKind::Note) || !cursorCellExists(context.engine, cursor))
        return PatternChange{};
    const PatternCell before = readCell(context.engine, cursor.pattern, cursor.row, cursor.channel);
    PatternCell after = before;
    // The note-off replaces note, instrument and volume, while the cell's effect and its value
    // stay.
    after.note = kNoteOff;
    after.instrument = kEmpty;
    after.volume = kEmpty;
    return writeCursorCell(context, cursor, before, after);
}

PatternChange deleteSelection(EditContext& context, uint32_t pattern,
                              const SelectionBounds& selection)
{
    SelectionOpArgs args;
    args.op = SelectionOp::Clear;
    return applyToSelection(context, pattern, selection, args);
}

// ---- The numeric pad ------------------------------------------------------------------------

PatternChange transposeSelection(EditContext& context, uint32_t pattern,
                                 const SelectionBounds& selection, int semitones)
{
    SelectionOpArgs args;
    args.op = SelectionOp::Transpose;
    args.value1 = semitones;
    return applyToSelection(context, pattern, selection, args);
}

PatternChange stepValue(EditContext& context, const CellCursor& cursor,
                        const SelectionBounds& selection, int delta)
{
    // Only the sign of delta counts, so a larger step still moves by one, and 0 counts as up.
    delta = delta < 0 ? -1 : 1;
    // A wider selection, or the note column, is transposed as a whole. Only a single cell in
    // another column has its own value stepped below.
    if (!selection.singleCell || cursor.column == int(CellKind::Note))
        return transposeSelection(context, cursor.pattern, selection, delta);
    if (!cursorCellExists(context.engine, cursor))
        return PatternChange{};
    const PatternCell before = readCell(context.engine, cursor.pattern, cursor.row, cursor.channel);
    PatternCell after = before;
    switch (CellKind(cursor.column)) {
    case CellKind::Instrument: {
        const int last = lastInstrument(context.engine);
        if (last < 0)
            return PatternChange{};
        // Stepping up from empty picks instrument 0. Stepping down leaves the cell as it was, so
        // writeCursorCell records nothing.
        if (before.instrument == kEmpty) {
            if (delta > 0)
                after.instrument = 0;
        } else {
            // A number above the last instrument is pulled down to it by a step in either
            // direction.
            after.instrument = uint8_t(std::clamp(before.instrument + delta, 0, last));
        }
        break;
    }
    case CellKind::Volume: {
        // An empty volume is heard at 99, so the steps start from there.
        const int volume = before.volume == kEmpty ? 99 : before.volume;
        // From empty, a step up writes the 99 itself and a step down writes 98.
        after.volume = uint8_t(
            std::clamp(before.volume == kEmpty && delta > 0 ? volume : volume + delta, 0, 99));
        break;
    }
    case CellKind::Effect:
        // Without an effect letter there is no value to step, and the cell stays unchanged.
        if (before.effect != kEmpty)
            after.effectValue = uint8_t(std::clamp(before.effectValue + delta, 0, 255));
        break;
    default:
        break;
    }
    return writeCursorCell(context, cursor, before, after);
}

// ---- Live notes -----------------------------------------------------------------------------

int velocityToVolume(int velocity)
{
    // Scales 0..127 to 0..99 with rounding: 127 gives 99, and 64 gives 49.9, rounded to 50.
    return int(std::lround(std::clamp(velocity, 0, 127) * (99.0 / 127.0)));
}

NoteEntry stepPosition(const FmEngine& engine, uint32_t pattern, int row, int step)
{
    NoteEntry next;
    next.pattern = pattern;
    next.row = row;
    const int rows = int(patternRowCount(engine, pattern));
    if (step <= 0 || rows == 0)
        return next;
    // From row 62 of 64, a step of 4 lands on row 2 of the next pattern, or on its last row if it
    // is shorter. At most one pattern is crossed, and in the last pattern a step past the end
    // leaves the position where it was.
    if (row + step < rows) {
        next.row = row + step;
    } else if (pattern + 1 < engine.patternCount) {
        next.pattern = pattern + 1;
        next.row = std::min(row + step - rows, int(engine.patternRows[pattern + 1]) - 1);
        next.crossedPattern = true;
    }
    return next;
}

NoteEntry enterNote(EditContext& context, const CellCursor& cursor, const NoteInput& input,
                    int step)
{
    FmEngine& engine = context.engine;
    NoteEntry entry;
    entry.pattern = cursor.pattern;
    entry.row = cursor.row;
    // The cursor supplies the pattern and row, but the note goes to the input's own channel, which
    // may differ from the cursor's.
    if (input.channel < 0 || input.channel >= kChannelCount ||
        cursor.column != int(CellKind::Note) || cursor.row < 0 ||
        cursor.row >= int(patternRowCount(engine, cursor.pattern)))
        return entry;
    const PatternCell cell = readCell(engine, cursor.pattern, cursor.row, input.channel);
    const bool noteOff = input.note == kNoteOff;
    // A note-off is accepted only from MIDI and only into a cell without a note, so releasing a
    // key on the row where its note was entered does not overwrite that note. The refused input
    // still reports its channel as touched, without marking a change.
    if (input.note < 0 || input.note > kNoteOff ||
        (noteOff && (!input.fromMidi || cell.note != kEmpty))) {
        entry.change.touchChannels(input.channel, input.channel);
        return entry;
    }

    // A volume already in the cell wins over the played velocity. Otherwise MIDI velocity is
    // scaled from 0..127, while other input is taken as a volume and limited to 0..99.
    uint8_t volume = cell.volume;
    if (volume == kEmpty && !noteOff)
        volume = uint8_t(input.fromMidi ? velocityToVolume(input.velocity)
                                        : std::clamp(input.velocity, 0, 99));
    // A note-off carries no instrument. A selected number of kEmpty or more is also stored as
    // empty, since it could not be told from an empty byte or would not fit.
    const uint8_t instrument = noteOff || context.instrument < 0 || context.instrument >= kEmpty
                                   ? kEmpty
                                   : uint8_t(context.instrument);
    {
        PatternEdit edit(context, cursor.pattern, cursor.row, 1);
        setCell(engine, cursor.pattern, uint32_t(cursor.row), uint32_t(input.channel),
                packCell(uint8_t(input.note), instrument, volume, kEmpty), kEmpty);
    }
    // This replaces the whole entry, so written and the change must be set afterwards or they
    // would be lost.
    entry = stepPosition(engine, cursor.pattern, cursor.row, step);
    entry.written = true;
    entry.change.changed = true;
    entry.change.touchChannels(input.channel, input.channel);
    return entry;
}

int chooseInputChannel(const std::array<bool, kChannelCount>& recordMarked,
                       const std::array<bool, kChannelCount>& holdingNote)
{
    int last = -1;
    for (int c = 0; c < kChannelCount; ++c) {
        if (!recordMarked[size_t(c)])
            continue;
        // The lowest marked channel without a held note wins; if all marked ones are busy, the
        // highest is reused. With 2 and 5 marked and 2 holding, the result is 5, and it stays 5
        // when both hold. No marked channel gives -1, which enterNote rejects.
        if (!holdingNote[size_t(c)])
            return c;
        last = c;
    }
    return last;
}

} // namespace quorvel
