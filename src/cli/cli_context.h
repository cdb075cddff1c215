// What every subcommand of the `quorvel` program shares: its output streams, the exit code it
// sets, and the desktop request a run without a subcommand makes.
#pragma once

#include <ostream>
#include <string>

namespace quorvel {

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // a file cannot be opened or written, or is refused
inline constexpr int kExitUsage = 2;   // the command line itself is wrong
inline constexpr int kExitDamaged = 3; // a damaged song: the command went on with what it read

struct CliContext {
    CliContext(std::ostream& output, std::ostream& errors) : out(output), err(errors) {}

    std::ostream& out;
    std::ostream& err;
    int exitCode = kExitOk;
    // Set when the command line names no subcommand: the caller starts the desktop program,
    // with desktopPath to open when one was given.
    bool desktopRequested = false;
    std::string desktopPath;
};

// One line on the error stream: "quorvel: " and the message.
void printError(CliContext& context, const std::string& message);

// A path as the messages show it: in single quotes.
std::string quotedPath(const std::string& path);

} // namespace quorvel
