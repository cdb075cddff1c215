// General MIDI Level 1 names: the 128 programs and the drum notes 23..87 (with the XG names of
// 23..34), as the MIDI importer names its instruments and the exporter matches them.
#pragma once

namespace quorvel {

// Program 0..127; null outside.
const char* gmProgramName(int program);
// Drum note 23..87 (outside: null); xg selects the XG names of notes 23..34.
const char* gmDrumName(int note, bool xg = false);
// The program (0..127) whose name best matches an instrument name, else -1. Names are compared
// by words (case, punctuation and plurals aside), and the General MIDI family a word names
// ("bass", "pad", "strings") counts too: "Finger Bass" is "Electric Bass (finger)".
int gmProgramMatching(const char* name);
// The drum entry (note - 23, 0..61) whose name best matches, else -1.
int gmDrumEntryMatching(const char* name);
// The drum entry when the name is a drum's rather than a melodic program's ("Kick", "Closed
// Hi-Hat", "Crash Cymbal"), else -1 ("Tubular Bells", "Steel Drums").
int gmDrumEntryIfDrum(const char* name);

} // namespace quorvel
