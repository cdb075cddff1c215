// The effect list of the "Add effect" and "Search/Replace" popups, and how a chosen entry and its
// slider values become the letter and value written into the cells (and back, for the prefill).
#pragma once

#include <cstdint>

namespace quorvel {

// The 22 effects in list order; an entry's index picks its letter from this text.
inline constexpr char kEffectListLetters[] = "ABCDEFGHIJKMNPQRSTVWXY";
inline constexpr int kEffectListSize = 22;

// The letter of list entry `index`, or 0 outside the list.
char effectListLetter(int index);
// The entry that shows `letter`: a letter missing from the list (L, O, U, or any other) maps to
// the entry of the nearest listed letter before it, and anything before A to the first entry.
int effectListIndex(uint8_t letter);

// Vibrato and tremolo carry speed and depth as the two nibbles of their value.
bool effectHasTwoValues(char letter);
// The value "OK" writes: first x 16 + second (each 0..15) for H and J, else first (0..255).
int composeEffectValue(char letter, int first, int second);
// The slider values that show a cell's value: its nibbles for H and J, else the value and 0.
struct EffectSliders {
    int first = 0;
    int second = 0;
};
EffectSliders splitEffectValue(char letter, int value);

} // namespace quorvel
