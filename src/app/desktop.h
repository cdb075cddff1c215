// The desktop program's entry point, called by the `quorvel` program when it is given no command.
#pragma once

#include <string>

namespace quorvel {

// `songPath`: the song or MIDI file named on the command line, or empty.
int runDesktop(const std::string& songPath);

} // namespace quorvel
