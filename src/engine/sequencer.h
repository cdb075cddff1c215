// Song playback: the sequencer step run by render, the play position and the row state tables.
// Callers off the rendering thread hold the engine lock.
#pragma once

#include "engine/fm_engine.h"

#include <vector>

namespace quorvel {

// One block of the sequencer while playing; called by render before the channels' block update.
void sequencerStep(FmEngine& engine) noexcept;

// Starts at the current position; while playing, restarts from the top of the song.
void startPlayback(FmEngine& engine);
// What a move of the play position does first to the notes that sound.
enum class PositionMode : int {
    KeepNotes = 0,    // they go on
    ReleaseNotes = 1, // every note is released and fades with its envelope
    Silence = 2,      // everything stops at once
};
// Clamps the position into the song, after the mode's treatment of the notes. While playing, the
// row state of the new position is applied.
void setPosition(FmEngine& engine, uint32_t pattern, int32_t row, PositionMode mode);
// Tempo, channel volumes and pans, reverb and gain as they stand at the current row; stale row
// states are rebuilt first (no allocation).
void applyRowState(FmEngine& engine);
// The song's own reverb feedback, master gain and room size take effect again, replacing what
// effects S and V set while it played. Allocates nothing (the room is re-sliced, not resized).
void applySongMix(FmEngine& engine);
// Rebuilds the states of the first `count` patterns from the cells (M, X and T), with the start
// time of each row accumulated in double precision. Reads the cells atomically.
void buildRowStates(FmEngine& engine, uint32_t count);
// The states buildRowStates gives for the whole song, made in `out` (shaped like the song's
// patterns) and not in the engine. Allocates. Reads only the cells and the song's settings, which
// the thread that edits the song alone writes, so that thread needs no lock for it.
void computeRowStates(const FmEngine& engine, std::vector<std::vector<RowState>>& out);

// The transport's engine side: pause releases the notes and stops; stop silences first.
void pausePlaybackEngine(FmEngine& engine);
void stopPlaybackEngine(FmEngine& engine);

// Samples per row and blocks per tick at the current tempo, in double precision.
double rowLengthSamples(const FmEngine& engine);
double tickLengthBlocks(const FmEngine& engine);

} // namespace quorvel
