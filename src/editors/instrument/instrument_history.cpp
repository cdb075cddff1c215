#include "editors/instrument/instrument_history.h"

namespace quorvel {

void recordChange(InstrumentHistory& history, const Instrument& before, const Instrument& after)
{
    if (history.empty())
        history.record(before);
    history.record(after);
}

std::optional<Instrument> undoChange(InstrumentHistory& history)
{
    // The present is the snapshot just behind the position: step over it to the one before,
    // then forward again so the present stays ahead for redo.
    if (history.position() < 2)
        return std::nullopt;
    history.back();
    const Instrument state = *history.back();
    history.forward();
    return state;
}

std::optional<Instrument> redoChange(InstrumentHistory& history)
{
    const Instrument* state = history.forward();
    if (!state)
        return std::nullopt;
    return *state;
}

} // namespace quorvel
