// Result codes of the song and instrument loaders. The values are the ones the open commands and
// the instrument editor turn into their messages, so they stay as they are.
#pragma once

namespace quorvel {

inline constexpr int kLoadOk = 0;
inline constexpr int kLoadUnreadable = -1;   // the file cannot be read (or memory failed)
inline constexpr int kLoadTooShort = 2;      // shorter than any song file can be
inline constexpr int kLoadNewerVersion = -3; // written by a newer program; nothing was changed
inline constexpr int kLoadDamaged = -2;      // what could be read is loaded, instruments validated
inline constexpr int kLoadNoSlot = -4;       // the instrument index is out of the array's reach

} // namespace quorvel
