/*
 * Both pastes work purely on the records passed in, with no engine, lock or history involved, so
 * the caller must store the result and record the change.
 */
#include "editors/instrument/instrument_clipboard.h"

namespace quorvel {
namespace {

bool validOp(int op)
{
    return op >= 0 && op < kOperatorCount;
}

} // namespace

void pasteOperator(const Instrument& source, int fromOp, Instrument& target, int toOp)
{
    // An operator number outside the range leaves the target untouched.
    if (!validOp(fromOp) || !validOp(toOp))
        return;
    InstrumentOperator& to = target.operators[toOp];
    // Saved first because the assignment below overwrites the whole operator; any further routing
    // field would need the same treatment.
    const int8_t mix = to.mixSource;
    const int8_t a = to.modulatorA;
    const int8_t b = to.modulatorB;
    to = source.operators[fromOp];
    to.mixSource = mix;
    to.modulatorA = a;
    to.modulatorB = b;
}

void pasteEnvelope(const Instrument& source, int fromOp, Instrument& target, int toOp)
{
    if (!validOp(fromOp) || !validOp(toOp))
        return;
    const InstrumentOperator& from = source.operators[fromOp];
    InstrumentOperator& to = target.operators[toOp];
    // Copied field by field, so a new envelope value must be added here too.
    to.envDelay = from.envDelay;
    to.envInitialLevel = from.envInitialLevel;
    to.envAttack = from.envAttack;
    to.envHold = from.envHold;
    to.envDecay = from.envDecay;
    to.envSustain = from.envSustain;
    to.envRelease = from.envRelease;
}

} // namespace quorvel
