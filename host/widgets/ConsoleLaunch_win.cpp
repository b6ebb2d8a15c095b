// The window program's batch console on Windows: the command interpreter's
// own console, opened in front by the system.

#include "host/widgets/ConsoleLaunch.h"

#include <QProcess>
#include <windows.h>

void prepareConsoleWindow(QProcess& process)
{
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NEW_CONSOLE; });
}

void showConsoleWindow(ChildProcess& child)
{
    Q_UNUSED(child);
}
