#include "tests/support/FixtureTool.h"

#include <QProcess>

ToolRun runProcess(const QString& program, const QStringList& arguments,
                   const QString& workingFolder)
{
    ToolRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        run.error = process.errorString();
        return run;
    }
    run.ran = true;
    run.exitCode = process.exitCode();
    run.output = process.readAll();
    return run;
}
