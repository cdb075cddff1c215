// Pattern effects A..Y: the row part run when a row starts and the per-tick part of running
// effects.
#pragma once

#include "engine/fm_engine.h"

namespace quorvel {

// Display names of the effects ("A - Arpeggio" ...), null for letters without an effect.
const char* effectName(uint8_t letter);
// Names of effect K's targets: instrument parameters and operator parameters.
extern const char* const kInstrumentControlNames[];
extern const int kInstrumentControlCount;
extern const char* const kOperatorControlNames[];
extern const int kOperatorControlCount;

// The row part of a cell's effect, run by the sequencer right after the cell's note; effects that
// act over time set the channel's `effect` so applyTickEffect runs them on every tick of the row.
// V sets the master gain (2 x volumeCurve[min(v, 99)]). K's operator parameter Muted silences the
// operator on this channel for v > 0 (its envelope runs on) and restores the instrument's operator
// volume for v = 0; a muted operator ignores K's operator volume until it is unmuted.
void applyRowEffect(FmEngine& engine, int channel, const PatternCell& cell) noexcept;
void applyTickEffect(FmEngine& engine, int channel) noexcept;

} // namespace quorvel
