// MIDI files as command input: the import with the settings' defaults (or the options'), the
// instruments from a library folder's gmlist.ini and instrument files.
#pragma once

#include "cli/song_input.h"
#include "exchange/midi_import.h"

#include <string>

namespace quorvel {

// .mid, .midi, .smf and .rmi, in any case.
bool isMidiPath(const std::string& path);

// Imports a MIDI file into a new engine. `libraryDir` holds gmlist.ini and the instruments
// folder ("" for the program's folder). A damaged file prints one line and returns kExitDamaged
// with what was read, like a damaged song.
OpenedSong openMidiForCommand(CliContext& context, const std::string& path,
                              const MidiImportSettings& settings,
                              const std::string& libraryDir = "",
                              const std::string& damagedNote = "what could be read is used");

} // namespace quorvel
