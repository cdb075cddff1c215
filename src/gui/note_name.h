// Names of MIDI notes as the interface shows them: "C 5", "F#3", "==" for note-off and above.
#pragma once

#include <string_view>

namespace quorvel {

// Builds the 128 names; called once at start-up before any screen exists. noteName builds them
// on first use too, so a test or a tool can call it without the start-up sequence.
void buildNoteNames();

// Note 0..127: the two-character pitch class followed by the octave (60 gives "C 5", 127 "G 10").
// A negative note gives the name of note 0; 128 and above give "==".
std::string_view noteName(int note);

} // namespace quorvel
