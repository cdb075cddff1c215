// The sliders of an operator panel as data: label, place in the panel (at zoom 1), range, initial
// value and the operator field each one edits. The panel builds its sliders from this table, so
// loading and storing the controls is one loop instead of 23 hand-written lines.
#pragma once

#include "engine/instrument.h"

#include <cstddef>
#include <type_traits>

namespace quorvel {

struct OperatorControl {
    const char* label;
    int x, y, width; // panel-relative, zoom 1
    int min, max, initial;
    int (*get)(const InstrumentOperator&);
    void (*set)(InstrumentOperator&, int);
    int step = 1; // the field holds value x step ("Center note" moves in whole tones)
};

// Rows of the table the panel treats specially.
enum OperatorControlIndex : int {
    kControlVolume = 0,
    kControlWave = 1,
    kControlOffset = 2,
    kControlMult = 3,
    kControlCenterNote = 17,
    kControlLfoFm = 22,
};

// The table, in drawing order.
const OperatorControl* operatorControls();
size_t operatorControlCount();

// Ranges of the Mult slider in its two modes.
inline constexpr int kRatioMax = 40;
inline constexpr int kFixedMax = 255;

} // namespace quorvel
