#include "interrupt.hpp"

#include <csignal>
#include <initializer_list>
#include <signal.h>

namespace iso2raw {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int)
{
    interrupted = 1;
}

} // namespace

void watchForInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // SIGHUP arrives when the terminal that started us closes.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    // A reader of our messages that goes away (`| head`) must show up as a
    // failed write, not kill us with the temporary still on disk.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool interruptRequested()
{
    return interrupted != 0;
}

void interruptHandled() {}

} // namespace iso2raw
