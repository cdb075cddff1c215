// Runs the built `quorvel` program from a test as a user runs it: arguments in, exit code and both
// standard streams out.
#pragma once

#include "../files/temp_dir.h"

#include <string>
#include <vector>

namespace quorvel::test {

struct RunResult {
    int code = -1; // -1 when the program could not be started or did not exit normally
    std::string out;
    std::string err;
};

// Runs the program with `args`, standard input from /dev/null and its output captured through
// files of `dir` (removed again afterwards). HOME and the configuration and data folders point
// into `dir`, so nothing of the machine's home folder is read or written; only PATH is kept of
// the caller's environment, and LC_ALL=C keeps messages and number formats fixed.
RunResult runQuorvel(const TempDir& dir, const std::vector<std::string>& args);

} // namespace quorvel::test
