#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The programs that make the tests' audio fixtures (sox, lame): those of the
// machine the tests run on; under Wine, the build host's own.

struct ToolRun
{
    bool ran = false; // started and came to its end in time
    int exitCode = -1;
    QByteArray output; // standard output and error, merged
    QString error;     // why it did not run
};

bool fixtureToolInstalled(const QString& program);

ToolRun runFixtureTool(const QString& program, const QStringList& arguments,
                       const QString& workingFolder = {});

// The same through QProcess, for systems that run the tools themselves.
ToolRun runProcess(const QString& program, const QStringList& arguments,
                   const QString& workingFolder);
