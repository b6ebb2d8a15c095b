// SystemHost: starting a batch file, the same on every system but for its
// interpreter.

#include "host/BatchCommand.h"
#include "host/SystemHost.h"

Result<std::unique_ptr<ChildProcess>> SystemHost::startBatch(const QString& batchFile,
                                                             const QString& workingFolder)
{
    auto child = std::make_unique<ChildProcess>();
    QProcess& process = child->process();
    const BatchCommand command = batchCommand(batchFile);
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setWorkingDirectory(workingFolder);
    // A null input gives the batch end of file at once should it read from standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    // The channel mode is set before start so that it applies to the started process; showConsole
    // then wires up its output once it runs.
    prepareConsole(process);
    process.start();
    if (!process.waitForStarted(30000))
        return Failure{process.errorString()};
    showConsole(*child);
    return Result<std::unique_ptr<ChildProcess>>(std::move(child));
}
