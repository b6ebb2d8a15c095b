/*
 * On POSIX the fixture tools are looked up on the search path and run directly through runProcess.
 */
#include "tests/support/FixtureTool.h"

#include <QStandardPaths>

bool fixtureToolInstalled(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

ToolRun runFixtureTool(const QString& program, const QStringList& arguments,
                       const QString& workingFolder)
{
    return runProcess(program, arguments, workingFolder);
}
