// SystemHost: starting programs and batch files on Windows.

#include "host/BatchCommand.h"
#include "host/SystemHost.h"

#include <windows.h>

Result<void> SystemHost::startDetached(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    // A console program started from the window must not open a console of its own.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
    if (!process.startDetached())
        return Failure{process.errorString()};
    return {};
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
