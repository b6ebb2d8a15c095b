// SystemHost: starting programs and batch files on Windows.

#include "host/SystemHost.h"
#include "host/process/BatchInterpreter.h"
#include "host/process/LaunchSteps.h"

#include <windows.h>

void keepWithoutWindow(QProcess& process)
{
    // A console program started from the window must not open a console of its own.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
}

bool batchFilesRunInCmd()
{
    return true;
}

BatchCommand batchCommand(const QString& batchFile)
{
    return {qEnvironmentVariable("ComSpec", QStringLiteral("cmd.exe")),
            {QStringLiteral("/c"), batchFile}};
}

void SystemHost::prepareConsole(QProcess& process)
{
    process.setProcessChannelMode(QProcess::ForwardedChannels);
}

void SystemHost::showConsole(ChildProcess& child)
{
    Q_UNUSED(child);
}
