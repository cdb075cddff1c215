// Runs the built `quorvel` program from a test as a user runs it: arguments in, exit code and both
// standard streams out.
#pragma once

#include "../support/temp_folder.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvel::test {

struct RunResult {
    int code = -1; // -1 when the program could not be started or did not exit normally
    std::string out;
    std::string err;
};

// What a run does beside the arguments: standard output into another file (such as /dev/full),
// and a step that runs while the program does (given its pid), such as sending it a signal.
struct RunOptions {
    std::string stdoutPath;
    std::function<void(pid_t)> whileRunning;
};

// Runs the program with `args`, standard input from /dev/null and its output captured through
// files of `dir` (removed again afterwards). HOME and the configuration and data folders point
// into `dir`, so nothing of the machine's home folder is read or written; only PATH is kept of
// the caller's environment, and LC_ALL=C keeps messages and number formats fixed.
RunResult runQuorvel(const TempFolder& dir, const std::vector<std::string>& args,
                     const RunOptions& options = {});

} // namespace quorvel::test
