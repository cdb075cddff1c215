// The signals that ask a command to end: SIGINT (Ctrl+C), SIGTERM (kill, a system shutdown) and
// SIGHUP (the terminal went away). Every command that writes a file handles all three alike.
#pragma once

#include <csignal>

namespace quorvel {

// Installs `handler` for the three signals while it lives, then puts the previous handlers back.
class EndSignals {
  public:
    explicit EndSignals(void (*handler)(int));
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

  private:
    struct sigaction m_previous[3]{};
};

// A handler for commands whose writing is short: removes the temporary files being written, then
// ends the process by the same signal, so the caller sees how it ended.
void removeTemporariesAndEnd(int signal);

} // namespace quorvel
