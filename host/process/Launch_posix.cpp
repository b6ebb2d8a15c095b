// SystemHost: starting programs and batch files on POSIX hosts.

#include "host/SystemHost.h"
#include "host/process/BatchInterpreter.h"
#include "host/process/LaunchSteps.h"

#include <cstdio>

void keepWithoutWindow(QProcess& process)
{
    Q_UNUSED(process);
}

bool batchFilesRunInCmd()
{
    return false;
}

BatchCommand batchCommand(const QString& batchFile)
{
    return {QStringLiteral("/bin/sh"), {batchFile}};
}

void SystemHost::prepareConsole(QProcess& process)
{
    // The error channel passes through the child, which keeps a failure's reason.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
}

void SystemHost::showConsole(ChildProcess& child)
{
    QObject::connect(&child, &ChildProcess::output, [](const QByteArray& bytes) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    });
}
