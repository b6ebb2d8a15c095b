#include "host/ConsoleHost.h"

#include "host/StandardOutput.h"

#include <cstdio>

int ConsoleHost::ShowNotice(const QString& text, int style, const QString& title)
{
    Q_UNUSED(style);
    writeStandardError(title + QLatin1String(": ") + text);
    return 1;
}

FileDialogResult ConsoleHost::showFileDialog(const FileDialogRequest& request)
{
    Q_UNUSED(request);
    return {};
}

bool ConsoleHost::writeStandardOutput(const QByteArray& bytes)
{
    // The sheet already carries its CR LF.
    useBinaryStandardOutput();
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    return std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0;
}

void ConsoleHost::writeStandardError(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
