// The effect list of the "Add effect" and "Search/Replace" popups, and how a chosen entry and its
// slider values become the letter and value written into the cells (and back, for the prefill).
#pragma once

#include "engine/effects.h"

#include <cstdint>

namespace quorvel {

// The list shows every effect of the engine's table, in its order.
inline constexpr int kEffectListSize = kEffectCount;

// The letter of list entry `index`, or 0 outside the list.
char effectListLetter(int index);
// The entry that shows `letter`: a letter missing from the list (L, O, U, or any other) maps to
// the entry of the nearest listed letter before it, and anything before A to the first entry.
int effectListIndex(uint8_t letter);

// Whether the effect carries two values as the two nibbles of its value (vibrato and tremolo:
// speed and depth).
bool effectHasTwoValues(char letter);
// The value "OK" writes: first x 16 + second (each 0..15) for a two-value effect, else first
// (0..255).
int composeEffectValue(char letter, int first, int second);
// The slider values that show a cell's value: its nibbles for a two-value effect, else the value
// and 0.
struct EffectSliders {
    int first = 0;
    int second = 0;
};
EffectSliders splitEffectValue(char letter, int value);

} // namespace quorvel
