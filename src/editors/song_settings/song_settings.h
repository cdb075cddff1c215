// The song-wide settings the song settings screen edits, as slider values, and how each one is
// written into the engine. Free of window types so the rules are tested on an engine alone.
#pragma once

#include <string>

namespace quorvel {

struct FmEngine;

// The sliders' values (the screen's units, not the engine's).
struct SongMixValues {
    int globalVolume = 60; // 0..99
    int rowsPerBeat = 8;   // rows per quarter note, 1..32
    int transpose = 0;     // semitones, -12..12
    int reverb = 4;        // room reverberation 0..40: feedback 0.5 .. 1.0
};

// Room reverberation slider -> comb feedback: 0 gives 0.5, 40 gives 1.0.
float reverbFeedbackFor(int reverb);

// The slider values that show the engine's song: the nearest step of (feedback - 0.5) * 80 and of
// size * 40, clamped into the sliders' ranges.
SongMixValues readSongMix(const FmEngine& engine);
int roomSizeSliderValue(const FmEngine& engine);

// The tempo slider on release: song and running tempo limited to 1..255, then the row states
// rebuilt, so start times and the song length follow at once.
void writeSongTempo(FmEngine& engine, int tempo);

// Volume, rows per quarter note, transpose and reverberation together. A change of rows per
// quarter note changes every row's length, so the row states are rebuilt as for the tempo.
void writeSongMix(FmEngine& engine, const SongMixValues& values);

// The three texts as 8-bit strings, cut to the engine's fields (63, 63 and 255 bytes before the
// terminating zero).
void writeSongTexts(FmEngine& engine, const std::string& title, const std::string& author,
                    const std::string& comments);
std::string songText(const char* field, std::size_t size);

// Room size slider 1..40 -> size value x 0.025, the reverb lines re-sliced for it.
void writeRoomSize(FmEngine& engine, int roomSize);

} // namespace quorvel
