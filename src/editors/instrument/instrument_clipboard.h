// The instrument editor's clipboards and the operator pastes. An operator pasted into another
// keeps the target's place in the routing: only its sound moves, never the algorithm.
#pragma once

#include "engine/instrument.h"

namespace quorvel {

// A whole instrument and, for the operator commands, the operator it was copied from.
struct InstrumentClipboard {
    Instrument record{};
    int op = 0;
    bool filled = false;

    void copy(const Instrument& instrument, int fromOp)
    {
        record = instrument;
        op = fromOp;
        filled = true;
    }
};

// Copies every byte of operator `fromOp` of `source` into operator `toOp` of `target`, except the
// target's mixSource, modulatorA and modulatorB.
void pasteOperator(const Instrument& source, int fromOp, Instrument& target, int toOp);
// Copies the seven envelope values (delay, initial level, attack, hold, decay, sustain, release).
void pasteEnvelope(const Instrument& source, int fromOp, Instrument& target, int toOp);

} // namespace quorvel
