/*
 * Finds and runs outside programs synchronously. findProgram searches the PATH. runProgram polls a
 * QProcess in 100 ms steps, gathering the merged output between polls and asking keepGoing after
 * each one.
 */
#include "host/process/ProgramRun.h"

#include <QProcess>
#include <QStandardPaths>

QString findProgram(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

Result<ProgramRun> runProgram(const QString& program, const QStringList& arguments,
                              const QString& workingFolder, const std::function<bool()>& keepGoing)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return Failure{process.errorString()};
    ProgramRun run;
    // This returns false both on a 100 ms timeout and when the program has already ended. The
    // state check breaks out in the second case instead of looping.
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        run.output += process.readAll();
        if (keepGoing && !keepGoing()) {
            process.kill();
            process.waitForFinished(-1);
            run.cancelled = true;
            return run;
        }
    }
    run.output += process.readAll();
    // After a crash, exitCode keeps its -1.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}
