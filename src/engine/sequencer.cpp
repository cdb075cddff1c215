#include "engine/sequencer.h"

namespace quorvel {

void sequencerStep(FmEngine& engine) noexcept
{
    (void)engine;
}

} // namespace quorvel
