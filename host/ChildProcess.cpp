#include "host/ChildProcess.h"

ChildProcess::ChildProcess(QObject* parent)
    : QObject(parent)
{
    connect(&m_process, &QProcess::finished, this, &ChildProcess::finished);
}

int ChildProcess::exitCode() const
{
    if (isRunning() || m_process.exitStatus() != QProcess::NormalExit ||
        m_process.error() == QProcess::FailedToStart)
        return -1;
    return m_process.exitCode();
}
