#pragma once

// pellidor-cue run as a user runs it, for the command-line tests: its exit
// code and what it wrote.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

struct CueRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

struct CueRunSetup
{
    // Where standard output goes instead of being kept (a device such as /dev/full).
    QString standardOutputFile;
    // The program's environment; the test's own when not given.
    std::optional<QProcessEnvironment> environment;
};

inline CueRun runCue(const QStringList& arguments, const CueRunSetup& setup = {})
{
    QProcess process;
    if (!setup.standardOutputFile.isEmpty())
        process.setStandardOutputFile(setup.standardOutputFile);
    if (setup.environment)
        process.setProcessEnvironment(*setup.environment);
    process.start(QStringLiteral(PELLIDOR_CUE), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "pellidor-cue did not finish: " << process.errorString().toStdString();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}
