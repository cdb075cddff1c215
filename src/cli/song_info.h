// The summary `quorvel info` prints: plain text for people, JSON for programs and tests.
#pragma once

#include "engine/fm_engine.h"

#include <ostream>
#include <string>

namespace quorvel {

// Title, author, tempo, rows per quarter note, global volume, transpose, length, the patterns with
// their row counts and the instruments, one field per line.
std::string formatSongInfoText(FmEngine& engine);

// One JSON object (keys: title, author, comments, tempo, rowsPerBeat, globalVolume, transpose,
// reverb, roomSize, lengthSeconds, channels, instruments, patterns). With `withCells` every pattern
// also lists its non-empty cells as [row, channel, note, instrument, volume, effect, value]: 255
// stands for an empty byte, the effect is its letter ("A".."Y"), null when empty, or the number of
// a byte that is no letter. Bytes of the strings that are not UTF-8 become U+FFFD.
// One line per field, channel, instrument, pattern and cell.
void writeSongInfoJson(std::ostream& out, FmEngine& engine, bool withCells);
std::string formatSongInfoJson(FmEngine& engine, bool withCells);

} // namespace quorvel
