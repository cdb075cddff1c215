/*
 * Converts between effect letters and list entries, and between a cell's value and its slider
 * positions, clamping out-of-range input.
 */
#include "editors/pattern/effect_choice.h"

#include <algorithm>

namespace quorvel {

char effectListLetter(int index)
{
    return index >= 0 && index < kEffectListSize ? kEffects[index].letter : 0;
}

int effectListIndex(uint8_t letter)
{
    // Keeps the last entry not above the letter, which is the nearest one only while the table
    // ascends; L gives K's entry.
    int index = 0;
    for (int i = 0; i < kEffectListSize; ++i) {
        if (uint8_t(kEffects[i].letter) <= letter)
            index = i;
    }
    return index;
}

bool effectHasTwoValues(char letter)
{
    const EffectInfo* e = effectInfo(uint8_t(letter));
    return e && e->twoValues;
}

int composeEffectValue(char letter, int first, int second)
{
    // For vibrato, 5 and 3 give 83, which splitEffectValue() turns back into 5 and 3.
    if (effectHasTwoValues(letter))
        return std::clamp(first, 0, 15) * 16 + std::clamp(second, 0, 15);
    return std::clamp(first, 0, 255);
}

EffectSliders splitEffectValue(char letter, int value)
{
    value = std::clamp(value, 0, 255);
    if (effectHasTwoValues(letter))
        return EffectSliders{value / 16, value % 16};
    return EffectSliders{value, 0};
}

} // namespace quorvel
