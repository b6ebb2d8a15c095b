#include "host/process/Interrupt.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void raiseFlag(int)
{
    g_interrupted = 1;
}

} // namespace

void catchInterrupts()
{
    struct sigaction action
    {
    };
    action.sa_handler = raiseFlag;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked read or wait returns, so the flag is seen soon.
    // A closed terminal (SIGHUP) and a reader gone from the pipe (SIGPIPE)
    // stop the work as politely; a write to such a stream then only fails.
    for (const int caught : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(caught, &action, nullptr);
}

bool interrupted()
{
    return g_interrupted != 0;
}

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}
