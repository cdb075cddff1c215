// Opening a song file for a subcommand, with the program's messages for every load result.
#pragma once

#include "cli/cli_context.h"
#include "engine/fm_engine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct OpenedSong {
    std::unique_ptr<FmEngine> engine; // null when the command cannot go on
    int loadCode = 0;                 // the loader's code (load_result.h)
    int exitCode = kExitOk;           // kExitOk, kExitDamaged, or kExitFailure without an engine
};

// What opening any input starts with: the whole file, and a new engine to load it into.
struct CommandInput {
    std::vector<uint8_t> bytes;
    std::unique_ptr<FmEngine> engine;
};

// Reads `path` and creates the engine, setting `result.exitCode` to kExitFailure until the caller
// has loaded the bytes. When either step fails it prints one line (the file and the reason, or
// that the synthesizer can't start), sets `result.loadCode` to kLoadUnreadable for a file that
// could not be read, and returns nothing.
std::optional<CommandInput> readCommandInput(CliContext& context, const std::string& path,
                                             OpenedSong& result);

// An output that is the input itself (the same file after links, as a link named like the output
// can make it) is refused before anything is written: one line, exit code kExitFailure, true.
bool refuseOutputOverInput(CliContext& context, const std::string& input,
                           const std::string& output);

// Creates an engine and loads the song into it. Failures print one line naming the file and the
// reason; a damaged song prints `damagedNote` after "the file seems damaged; " and is returned
// with kExitDamaged so the command can go on with what was read.
OpenedSong openSongForCommand(CliContext& context, const std::string& path,
                              const std::string& damagedNote = "what could be read is shown");

} // namespace quorvel
