// Standard MIDI file export: the song as one format-0 track, 32 ticks per quarter note, 8 ticks
// per pattern row, each song instrument on the MIDI channel and program its tables give.
#pragma once

#include "engine/fm_engine.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

inline constexpr int kMidiDrumChannel = 9; // MIDI channel 10

// Per song instrument: its MIDI channel 0..15 and its General MIDI program 0..127, or on channel
// 10 a drum entry e standing for note e + 23.
struct MidiExportTables {
    std::array<uint8_t, 256> channel{};
    std::array<uint8_t, 256> program{};
};

// Instrument i on channel i mod 16, with the program (the drum entry on channel 10) whose General
// MIDI name best matches the instrument's name, else 0.
MidiExportTables defaultMidiExportTables(const FmEngine& engine);

// The file image. A note on a song channel that no instrument has named yet plays on the channel
// of instrument 0 (without a program change), so the tables are never read with -1.
std::vector<uint8_t> buildMidiFile(const FmEngine& engine, const MidiExportTables& tables);

// Writes the file through a temporary file (the previous file survives a failure). Returns 1, or
// 0 with the errno value in *error. Reads the song only; call on the user-interface thread.
[[nodiscard]] int exportMidiFile(const FmEngine& engine, const std::string& path,
                                 const MidiExportTables& tables, int* error = nullptr);

} // namespace quorvel
