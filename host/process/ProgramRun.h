#pragma once

#include "host/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// What running an outside program to its end gave.
struct ProgramRun
{
    bool cancelled = false; // stopped because the caller asked
    int exitCode = -1;      // -1 when it crashed
    QByteArray output;      // standard output and error together
};

// The full path of `name` found on the PATH; empty when it is not there.
QString findProgram(const QString& name);

// Runs `program` with `arguments` (no shell) in `workingFolder` and waits for
// it, asking `keepGoing` several times a second; a false answer kills the
// program. A failure when it cannot start. Usable from any thread, no event
// loop needed.
Result<ProgramRun> runProgram(const QString& program, const QStringList& arguments,
                              const QString& workingFolder, const std::function<bool()>& keepGoing);
