// Pattern effects A..Y: the row part run when a row starts and the per-tick part of running effects.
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

void applyRowEffect(FmEngine& engine, int channel, const PatternCell& cell) noexcept;
void applyTickEffect(FmEngine& engine, int channel) noexcept;

} // namespace quorvel
