// Standard MIDI file export: the song as one format-0 track, 8 ticks per pattern row and so
// 8 x rows-per-quarter ticks per quarter note, the song's own tempo in quarter notes per minute,
// each song instrument on the MIDI channel and program its tables give.
#pragma once

#include "engine/fm_engine.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

inline constexpr int kMidiDrumChannel = 9; // MIDI channel 10

// The sequencer-specific meta event (FF 7F) the export writes at tick 0 so that its own import
// gives the song back at its rows per quarter note: the non-commercial manufacturer byte 7D, the
// letters "QRV", then the rows per quarter note 1..32. Other programs skip it.
inline constexpr uint8_t kRowsPerQuarterTag[4] = {0x7D, 'Q', 'R', 'V'};

class GmLibrary;

// Per song instrument: its MIDI channel 0..15 and its General MIDI program 0..127, or on channel
// 10 a drum entry e standing for note e + 23.
struct MidiExportTables {
    std::array<uint8_t, 256> channel{};
    std::array<uint8_t, 256> program{};
};

// A drum of the instrument library: the name inside the file gmlist.ini gives for a drum note.
struct LibraryDrum {
    std::string name;
    int note = 0; // 23..84
};
// Every drum the library's percussion section names, the General MIDI notes from 35 first, each
// name once.
std::vector<LibraryDrum> libraryDrums(const GmLibrary& library);

// A drum instrument on channel 10 with its drum entry: one named like a library drum (its origin)
// on that drum's note, else one whose name is a drum's. Every other instrument goes on the next
// of the other fifteen channels in turn, with the General MIDI program its name matches (by
// words and families), else 0.
MidiExportTables defaultMidiExportTables(const FmEngine& engine,
                                         const std::vector<LibraryDrum>& drums = {});

// The file image. A note on a song channel that no instrument has named yet plays on the channel
// of instrument 0 (without a program change), so the tables are never read with -1.
std::vector<uint8_t> buildMidiFile(const FmEngine& engine, const MidiExportTables& tables);

// Writes the file through a temporary file (the previous file survives a failure). Returns 1, or
// 0 with the errno value in *error. Reads the song only; call on the user-interface thread.
[[nodiscard]] int exportMidiFile(const FmEngine& engine, const std::string& path,
                                 const MidiExportTables& tables, int* error = nullptr);

} // namespace quorvel
