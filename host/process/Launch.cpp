// SystemHost: starting programs and batch files, the same on every system
// but for the few steps each OS's Launch file takes.

#include "host/SystemHost.h"
#include "host/process/LaunchSteps.h"

// Returns without waiting for the program. Its standard input is the null device, and
// keepWithoutWindow applies this system's rule about windows. A failure carries QProcess's error
// text.
Result<void> SystemHost::startDetached(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    keepWithoutWindow(process);
    if (!process.startDetached())
        return Failure{process.errorString()};
    return {};
}

// Runs the batch through this system's interpreter (batchCommand). prepareConsole runs before the
// start and showConsole after it, and both can be overridden. The caller owns the returned
// ChildProcess.
Result<std::unique_ptr<ChildProcess>> SystemHost::startBatch(const QString& batchFile,
                                                             const QString& workingFolder)
{
    auto child = std::make_unique<ChildProcess>();
    QProcess& process = child->process();
    const BatchCommand command = batchCommand(batchFile);
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    prepareConsole(process);
    process.start();
    // On a failure the child goes out of scope here, and its destructor kills the program if it is
    // still starting.
    if (!process.waitForStarted(30000))
        return Failure{process.errorString()};
    showConsole(*child);
    return Result<std::unique_ptr<ChildProcess>>(std::move(child));
}
