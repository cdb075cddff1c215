// Pattern cells and the per-row state tables of the song.
#pragma once

#include <cstdint>

namespace quorvel {

inline constexpr int kChannelCount = 24;
inline constexpr int kMaxRows = 256;
// The song file stores the pattern count in one byte, so a song holds at most 255 patterns.
inline constexpr int kMaxPatterns = 255;
inline constexpr uint8_t kEmpty = 255; // empty byte in every cell field
inline constexpr uint8_t kNoteOff = 128;

struct PatternCell {
    uint8_t note = kEmpty;        // 0..127, 128 note off, 255 empty
    uint8_t instrument = kEmpty;  // 0..254, 255 none
    uint8_t volume = kEmpty;      // 0..99, 255 none
    uint8_t effect = kEmpty;      // 'A'..'Y', 255 none
    uint8_t effectValue = kEmpty; // 0..255
};
static_assert(sizeof(PatternCell) == 5);

// The state in force at the start of a row, so playback can start in the middle of a song.
struct RowState {
    float time = 0; // seconds from the song start
    uint8_t tempo = kEmpty;
    uint8_t volume[kChannelCount] = {}; // channel volume settings 0..99
    uint8_t pan[kChannelCount] = {};    // channel pans 0..255
};

} // namespace quorvel
