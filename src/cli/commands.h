// The subcommands of the `quorvel` program. Internal to the cli layer: only its sources include
// this header, so the argument library's type may appear here.
//
// Adding a subcommand: write src/cli/<name>_command.cpp defining add<Name>Command, which creates
// the subcommand on `app` (app.add_subcommand), adds its options and sets a callback that does the
// work and stores its exit code in context.exitCode (never throw out of it; report failures with
// printError, and open songs with openSongForCommand of song_input.h for the common messages).
// The render and convert commands are picked up by src/cli/CMakeLists.txt as soon as their files
// exist; any other new one gets a line in the table of cli.cpp and in that CMakeLists.txt.
#pragma once

#include "cli/cli_context.h"

namespace CLI {
class App;
}

namespace quorvel {

void addInfoCommand(CLI::App& app, CliContext& context);
void addRenderCommand(CLI::App& app, CliContext& context);
void addConvertCommand(CLI::App& app, CliContext& context);

} // namespace quorvel
