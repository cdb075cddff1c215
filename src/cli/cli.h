// The command line of the `quorvel` program: parses the arguments and runs the subcommand.
#pragma once

#include "cli/cli_context.h"

namespace quorvel {

// Returns the exit code. Without a subcommand (no argument, or one file path) nothing runs and
// context.desktopRequested is set for the caller to start the desktop program.
int runCli(int argc, const char* const* argv, CliContext& context);

} // namespace quorvel
