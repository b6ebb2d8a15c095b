#include "interrupt.hpp"

#include <atomic>
#include <csignal>
#include <windows.h>

namespace iso2raw {
namespace {

std::atomic<bool> interrupted{false};
HANDLE cleanedUp = nullptr; // manual-reset event, set by interruptHandled()

// Windows allows a closing console about five seconds before ending the
// process; stay below that.
constexpr DWORD kCleanupWaitMs = 4000;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        interrupted = true;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns: hold it until the temporary is gone.
        interrupted = true;
        if (cleanedUp != nullptr) {
            WaitForSingleObject(cleanedUp, kCleanupWaitMs);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

extern "C" void onTerminate(int)
{
    interrupted = true;
}

} // namespace

void watchForInterrupts()
{
    cleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    std::signal(SIGTERM, onTerminate);
}

bool interruptRequested()
{
    return interrupted;
}

void interruptHandled()
{
    if (cleanedUp != nullptr) {
        SetEvent(cleanedUp);
    }
}

} // namespace iso2raw
