// Song playback: the sequencer step run by render, the play position and the row state tables.
// Callers off the rendering thread hold the engine lock.
#pragma once

#include "engine/fm_engine.h"

namespace quorvel {

// One block of the sequencer while playing; called by render before the channels' block update.
void sequencerStep(FmEngine& engine) noexcept;

void startPlayback(FmEngine& engine);
// mode 1 releases every note first, mode 2 silences everything first.
void setPosition(FmEngine& engine, uint32_t pattern, int32_t row, int mode);
void applyRowState(FmEngine& engine);
void buildRowStates(FmEngine& engine, uint32_t count);

// The transport's engine side: pause releases the notes and stops; stop silences first.
void pausePlaybackEngine(FmEngine& engine);
void stopPlaybackEngine(FmEngine& engine);

// Samples per row and blocks per tick at the current tempo, in double precision.
double rowLengthSamples(const FmEngine& engine);
double tickLengthBlocks(const FmEngine& engine);

} // namespace quorvel
