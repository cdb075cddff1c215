// The song file (.qrvs): an uncompressed header with the song settings, one compressed block per
// pattern, the instrument array as one block, and an Adler-32 of everything before it.
//
// Counts that do not fit their byte: a pattern of 256 rows is stored with the row count byte 0
// and a block of exactly 256 x 120 bytes; any other row count 0 still loads as one row, as it
// always did. A song holds at most 255 patterns (kMaxPatterns), so the pattern count byte is exact.
#pragma once

#include "engine/fm_engine.h"
#include "files/load_result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvel {

// Shorter files are refused with kLoadTooShort before anything else is looked at.
inline constexpr size_t kMinSongFileBytes = 78;

// Writes the engine's song through a temporary file (see writeFileAtomically). Returns 1, or 0
// with any previous file untouched and *error set (an errno value, ENOMEM when the song cannot be
// encoded). Copies the song under the engine lock and compresses without it, so the audio thread
// waits only for the copy; call without the lock.
[[nodiscard]] int saveSong(FmEngine& engine, const std::string& path, int* error = nullptr);

// The file image saveSong writes. Returns 0 when the song cannot be stored (a block fails, more
// than 255 patterns, a row count outside 1..256).
[[nodiscard]] int saveSongToBytes(FmEngine& engine, std::vector<uint8_t>& out);

// Reads a song file into the engine, replacing its song. The song is built in a staging engine
// and handed over with adoptSong, so playback is never held up by parsing. Codes of
// load_result.h: kLoadOk; kLoadUnreadable; kLoadTooShort and kLoadNewerVersion leave the engine as
// it was; kLoadDamaged loads what could be read, with validated instruments. Call without the lock.
[[nodiscard]] int loadSong(FmEngine& engine, const std::string& path);
[[nodiscard]] int loadSongFromBytes(FmEngine& engine, std::span<const uint8_t> bytes);

} // namespace quorvel
