// Which operation of the pattern screen a key press asks for: the grid's editing keys and the
// pattern list's while it has the focus. Plain code over the key event, so the mapping is read and
// tested without a window; the screen carries the operation out.
#pragma once

#include "editors/state.h"

#include <cstdint>

namespace quorvel {

enum class PatternKeyOp : uint8_t {
    None,
    // The grid.
    SelectAll,
    Copy,
    Cut,
    Paste,
    Search,
    SearchAgain, // F3: the next match of the last search, or the popup
    Undo,
    Redo,
    NoteOff, // written in a note column
    DeleteSelection,
    StepUp, // the value under the cursor (or the selection's) one up
    StepDown,
    Transpose, // by `semitones`
    // The pattern list.
    ListCopy,
    ListDuplicate,
    ListPaste,
    ListCut,
    ListDelete,
};

struct PatternKeyAction {
    PatternKeyOp op = PatternKeyOp::None;
    int semitones = 0;    // Transpose: -12, +12, -1 or +1
    bool handled = false; // the key goes no further (to the cursor keys)
};

// A key press while the pattern list has the focus: the list takes every key.
PatternKeyAction patternListKeyAction(const ScreenEvent& event);
// A key press on the grid. Ctrl with a letter, "=", Delete, the keypad's + and -, F3, and Shift
// with D, E, F or R (an octave down or up, a semitone down or up) are the grid's; every other key
// is not handled (the cursor keys and the note keys take it).
PatternKeyAction patternEditKeyAction(const ScreenEvent& event);

} // namespace quorvel
