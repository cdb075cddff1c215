// The desktop program's entry point, called by the `quorvel` program when it is given no command.
#pragma once

namespace quorvel {

int runDesktop(int argc, char** argv);

} // namespace quorvel
