// Turns a parsed score into the engine's song: settings, channels, one pattern per entry of the
// order, and the instruments loaded from the library files.
#pragma once

#include "score_text.h"

#include "engine/fm_engine.h"

#include <string>

namespace quorvel::tools {

// The engine must be fresh (no audio thread). False with a message when an instrument file
// cannot be loaded or memory fails.
bool buildSong(FmEngine& engine, const Score& score, const std::string& instrumentsFolder,
               std::string& error);

} // namespace quorvel::tools
