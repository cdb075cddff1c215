// The "Add effect" popup's words: what a chosen effect and value will do, with the slider labels
// and ranges and the scale under the slider.
#pragma once

#include "editors/pattern/effect_choice.h"

#include <cstdint>
#include <string>

namespace quorvel {

struct FmEngine;

// What the song around the cursor says about an effect placed there.
struct EffectSurroundings {
    int baseNote = -1;          // arpeggio: the nearest note at or above the cursor row, -1 none
    int slideFrom = -1;         // glissando: the note before the last one, -1 none
    int slideTo = -1;           // glissando: the last note at or above the cursor row
    std::string instrumentName; // effect K: the instrument playing in the channel
    int controlTarget = 0;      // its control target byte
};

// Searches the cursor's channel upward from (pattern, row), through earlier patterns too.
EffectSurroundings effectSurroundings(const FmEngine& engine, uint32_t pattern, int row,
                                      int channel);

// Everything the popup shows for an effect letter and slider 1's value.
struct EffectPopupText {
    std::string description;
    std::string scale;       // words under the scale's ends (and middle), apart at tabs
    std::string label;       // slider 1
    bool twoSliders = false; // a two-value effect: speed and depth, 0..15 each
    int maximum = 255;       // slider 1's range is 0..maximum
    bool pictureShown = false;
};

EffectPopupText effectPopupText(char letter, int value, const EffectSurroundings& around);

// The 32 names of the control targets of effect K, global and per operator.
const char* globalControlName(int index);
const char* operatorControlName(int index);

} // namespace quorvel
