/*
 * Console host: notices become lines on standard error, file dialogs return an empty result, and
 * standard output takes raw bytes. Every write first asks whether its stream is a console window.
 * If it is, the text goes through the wide-character console write. Otherwise the bytes go through
 * the C stream and are flushed at once.
 */
#include "host/console/ConsoleHost.h"

#include "host/console/StandardOutput.h"

#include <cstdio>

int ConsoleHost::ShowNotice(const QString& text, int style, const QString& title)
{
    // The style has no effect here; the return value is 1 whatever it is.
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
    // A console window shows characters: the sheet's bytes, in the system's
    // 8-bit encoding, are turned back into them.
    if (isConsoleWindow(StandardStream::Output))
        return writeConsoleWindow(StandardStream::Output, QString::fromLocal8Bit(bytes));
    // The sheet already carries its CR LF.
    useBinaryStandardOutput();
    // Succeeds only when every byte is written and the flush also succeeds.
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    return std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0;
}

void ConsoleHost::writeStandardError(const QString& line)
{
    writeStandardErrorText(line + QLatin1Char('\n'));
}

void ConsoleHost::writeStandardErrorText(const QString& text)
{
    if (isConsoleWindow(StandardStream::Error)) {
        writeConsoleWindow(StandardStream::Error, text);
        return;
    }
    // Files and pipes receive the text in the local 8-bit encoding.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
