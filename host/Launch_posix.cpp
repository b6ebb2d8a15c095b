// SystemHost: starting programs and batch files on POSIX hosts.

#include "host/BatchCommand.h"
#include "host/SystemHost.h"

#include <cstdio>

Result<void> SystemHost::startDetached(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return Failure{process.errorString()};
    return {};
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
