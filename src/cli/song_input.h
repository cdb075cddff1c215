// Opening a song file for a subcommand, with the program's messages for every load result.
#pragma once

#include "cli/cli_context.h"
#include "engine/fm_engine.h"

#include <memory>
#include <string>

namespace quorvel {

struct OpenedSong {
    std::unique_ptr<FmEngine> engine; // null when the command cannot go on
    int loadCode = 0;                 // the loader's code (load_result.h)
    int exitCode = kExitOk;           // kExitOk, kExitDamaged, or kExitFailure without an engine
};

// Creates an engine and loads the song into it. Failures print one line naming the file and the
// reason; a damaged song prints `damagedNote` after "the file seems damaged; " and is returned
// with kExitDamaged so the command can go on with what was read.
OpenedSong openSongForCommand(CliContext& context, const std::string& path,
                              const std::string& damagedNote = "what could be read is shown");

} // namespace quorvel
