/*
 * Swaps one handler in for the end signals and restores the saved ones by the same index; the
 * ready-made handler cleans up, then lets the signal's default action end the process.
 */
#include "cli/end_signals.h"

#include "platform/file_access.h"

namespace quorvel {

namespace {

constexpr int kEndSignals[3] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

EndSignals::EndSignals(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(kEndSignals[i], &action, &m_previous[i]);
}

EndSignals::~EndSignals()
{
    for (int i = 0; i < 3; ++i)
        sigaction(kEndSignals[i], &m_previous[i], nullptr);
}

void removeTemporariesAndEnd(int signal)
{
    removeTemporaryFilesNow();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Blocked while its own handler runs, the signal takes effect when the handler returns.
    raise(signal);
}

} // namespace quorvel
