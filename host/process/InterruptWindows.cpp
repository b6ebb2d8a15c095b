#include "host/process/Interrupt.h"

#include <atomic>
#include <io.h>
#include <stdio.h>
#include <windows.h>

namespace {

std::atomic<bool> g_interrupted{false};

BOOL WINAPI raiseFlag(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        g_interrupted = true;
        return TRUE;
    }
    if (event == CTRL_CLOSE_EVENT) {
        // The system ends the process as soon as this returns: wait here
        // while the work unwinds. The program's exit ends this thread too;
        // the system waits a few seconds at most.
        g_interrupted = true;
        Sleep(INFINITE);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void catchInterrupts()
{
    SetConsoleCtrlHandler(raiseFlag, TRUE);
}

bool interrupted()
{
    return g_interrupted;
}

bool standardErrorIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}
