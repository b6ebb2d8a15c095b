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

// A zip at `zip` of the files in the folder `from`, written as a stream (each
// file's sizes after its data) with its central directory lost, as in a
// download cut short: its sizes are unknown until it is read. Made by python3;
// false where it is not installed.
bool makeStreamedZip(const QString& zip, const QString& from);
