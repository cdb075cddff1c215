// A patch rendered the way the library is measured: one note at a MIDI velocity, mapped to a cell
// volume as the General MIDI import maps it, held two seconds and released for two more. Shared by
// the measuring tool and the resource tests, so both hear the same thing.
#pragma once

#include "patch_text.h"
#include "sound_measures.h"

namespace quorvel::tools {

inline constexpr float kMeasureHoldSeconds = 2.0f;
inline constexpr float kMeasureTailSeconds = 2.0f;

// The note a patch is measured at: a drum-note entry at 60, as an imported song plays it; others
// at the middle of the patch's test notes.
int measureNote(const Patch& patch, bool percussion);

Sound renderAtVelocity(const Patch& patch, int note, int velocity);

} // namespace quorvel::tools
