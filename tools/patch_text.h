// The readable description of the instrument library: patches written as text under version
// control and turned into instrument records. Used by the library generator and by the tests that
// render every patch.
//
// A patch starts with "[path]" (its file below instruments/, without ".qrvi"); "#" starts a
// comment. Header lines are "key = value":
//   name, volume, feedback, fbsource (operator 1..6), lfowave, lfospeed, lfodelay, lfoattack,
//   lfooffset, tuning, transpose, resetenv, resetphase, resetlfo, smooth, transposable (0 or 1),
//   temperament (12 numbers), base (a patch earlier in the text to start from),
//   class = sustained | percussive <seconds> | drum <seconds>  (how the tests judge its envelope),
//   notes = the notes the tests play (drums play note 60),
//   pitched = 0 for sounds without a pitch to check (drums are never checked).
// Operator lines are "opN = tokens" (N = 1..6), merged into what the operator already has:
//   out            the operator is heard (its own mix slot)
//   >K[,L]         it modulates operator K (and L): the first free modulator input of each
//   mult fine qt vol wave fixed phase           frequency, level, waveform, start phase
//   delay init atk hold dec sus rel loop        envelope (0..99; rel < 0 rises)
//   kls kas kds center kps                      keyboard scalings around the centre note
//   vel lfofm lfoam                             velocity sensitivity, LFO depths
//   pinit pdec prel preltime                    pitch envelope
//   mute
// Values are written key=value; operators are numbered 1..6 as the instrument editor shows them.
#pragma once

#include "engine/instrument.h"

#include <string>
#include <vector>

namespace quorvel::tools {

enum class PatchClass { Sustained, Percussive, Drum };

struct Patch {
    std::string path;
    Instrument instrument;
    PatchClass kind = PatchClass::Sustained;
    float naturalSeconds = 0; // percussive and drum: the time by which it has died away
    std::vector<int> notes;   // the notes the tests play
    bool pitched = true;      // whether the tests check the fundamental
};

struct PatchError {
    int line = 0;
    std::string message;
};

// Parses a whole text; false with the first error (line and reason) when a line is wrong.
bool parsePatches(const std::string& text, std::vector<Patch>& patches, PatchError& error);

} // namespace quorvel::tools
