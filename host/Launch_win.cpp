// SystemHost: starting programs and batch files on Windows.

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

Result<std::unique_ptr<ChildProcess>> SystemHost::startBatch(const QString& batchFile,
                                                             const QString& workingFolder)
{
    auto child = std::make_unique<ChildProcess>();
    QProcess& process = child->process();
    process.setProgram(qEnvironmentVariable("ComSpec", QStringLiteral("cmd.exe")));
    process.setArguments({QStringLiteral("/c"), batchFile});
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    prepareConsole(process);
    process.start();
    if (!process.waitForStarted(30000))
        return Failure{process.errorString()};
    showConsole(*child);
    return Result<std::unique_ptr<ChildProcess>>(std::move(child));
}

void SystemHost::prepareConsole(QProcess& process)
{
    process.setProcessChannelMode(QProcess::ForwardedChannels);
}

void SystemHost::showConsole(ChildProcess& child)
{
    Q_UNUSED(child);
}
