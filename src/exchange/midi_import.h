// Standard MIDI file import (format 0 and 1, and RIFF RMID): notes spread over the 24 song channels
// by a voice allocator, General MIDI programs and drum notes mapped to library instruments,
// controllers, pitch bend, tempo and loop markers turned into pattern effects.
#pragma once

#include "engine/fm_engine.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel {

// The three settings the import reads (their defaults are the settings' defaults).
struct MidiImportSettings {
    int rowsPerQuarterNote = 8;   // 1..255
    int defaultPatternSize = 128; // rows of every imported pattern, 1..256
    bool preserveUnquantizedNotes = true;
};

// Where the instruments come from: the gmlist.ini lookup and the instrument library. The caller
// (the open command, the command line) implements it over its own ini document and files.
class GmLibrary {
  public:
    virtual ~GmLibrary() = default;
    // The value of `key` in section "percussion" or "melodic" of gmlist.ini; "0" when absent.
    virtual std::string gmListValue(bool percussion, const std::string& key) const = 0;
    // Loads the library instrument `name` (a path below the library folder, without ".qrvi").
    virtual bool loadLibraryInstrument(const std::string& name, Instrument& out) const = 0;
};

// What an import met that a user should hear about. The song keeps what was read.
struct MidiImportReport {
    bool damaged = false;      // truncated chunks or events, impossible values
    bool patternLimit = false; // the song reached 255 patterns; the rest was not read
    std::string problem;       // the first damage found, for a message
};

// The song volume of an imported file before its headroom (0..99).
inline constexpr uint8_t kMidiImportSongVolume = 90;

inline constexpr int kMidiImportOk = 0;
inline constexpr int kMidiImportUnreadable = -1;

// Replaces the engine's song with the file's: built in a staging engine, then adopted. Returns 0
// after an import (also a partial one; see the report) and -1 when the file cannot be read (the
// song is then unchanged). Call on the user-interface thread without the engine lock.
[[nodiscard]] int importMidiFile(FmEngine& engine, const std::string& path,
                                 const MidiImportSettings& settings, const GmLibrary& library,
                                 MidiImportReport* report = nullptr);
[[nodiscard]] int importMidiBytes(FmEngine& engine, const uint8_t* data, size_t size,
                                  const MidiImportSettings& settings, const GmLibrary& library,
                                  MidiImportReport* report = nullptr);

} // namespace quorvel
