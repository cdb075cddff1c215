// The operations on the selection: copy, cut, clear, transpose, set note, instrument, volume and
// effect, fade and scale the volume. A one-cell selection (the cursor) is set, faded or scaled
// whichever of the cell's columns the cursor stands in, since the popups opened on one cell are
// about that cell; a range acts on the cells of the operation's kind. Clearing and transposing
// always act on the kinds selected.
#pragma once

#include "editors/pattern/clipboard.h"
#include "editors/pattern/selection.h"
#include "editors/undo/pattern_edit.h"

namespace quorvel {

enum class SelectionOp {
    Copy = 0,
    Cut = 2,
    Transpose = 3, // value1 semitones
    SetNote = 4,   // value1 note
    Clear = 7,
    SetInstrument = 8, // value1 instrument
    FadeVolume = 9,    // value1 from, value2 to
    SetEffect = 10,    // value1 letter, value2 value
    ScaleVolume = 11,  // value1 percent
    SetVolume = 12,    // value1 volume
};

struct SelectionOpArgs {
    SelectionOp op = SelectionOp::Copy;
    int value1 = 0;
    int value2 = 0;
    // Where copy and cut store the block; without one they store nothing (cut still clears).
    PatternClipboard* clipboard = nullptr;
    // False only inside an edit that records its own undo (the block move).
    bool recordUndo = true;
};

// Applies the operation to the selection of `pattern`. Copy changes nothing in the song; every
// other operation that changes a cell records undo over the selection's rows and marks the song
// modified. Values are clamped: notes 0..127, volumes 0..99, effect values 0..255.
PatternChange applyToSelection(EditContext& context, uint32_t pattern,
                               const SelectionBounds& selection, const SelectionOpArgs& args);

// The volume a cell gets from "scale volume". A note without a volume is scaled from 99, the
// level an empty volume plays at on a fresh channel, not from the empty byte's 255.
int scaledVolume(const PatternCell& cell, int percent);
// The volume row k of n gets from a fade; a fade one row high gives the middle value, as a single
// cell does, so the result does not depend on how many channels the selection spans.
int fadedVolume(int from, int to, int k, int n);

} // namespace quorvel
