// On Windows the fixture tools come from PATH. Under Wine, which has no sox or
// lame of its own, they are the build host's: Wine starts a Unix program but
// cannot wait for it, so a small shell script runs it and leaves its exit code
// in a file when it ends.

#include "tests/support/FixtureTool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <windows.h>

namespace {

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Wine's own name for a Windows path on the Unix side.
QString unixPath(const QString& path)
{
    using Convert = char*(CDECL*)(LPCWSTR);
    // Through void*: GetProcAddress's type says nothing of the real signature.
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const QString native = QDir::toNativeSeparators(path);
    char* converted = convert ? convert(reinterpret_cast<LPCWSTR>(native.utf16())) : nullptr;
    if (!converted)
        return path;
    const QString result = QString::fromUtf8(converted);
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

bool isWindowsPath(const QString& argument)
{
    return argument.size() > 2 && argument[0].isLetter() && argument[1] == QLatin1Char(':') &&
           (argument[2] == QLatin1Char('/') || argument[2] == QLatin1Char('\\'));
}

QString shellQuoted(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

ToolRun runOnWineHost(const QString& program, const QStringList& arguments,
                      const QString& workingFolder)
{
    ToolRun run;
    QTemporaryDir scratch;
    const QString script = scratch.filePath(QStringLiteral("run.sh"));
    const QString output = scratch.filePath(QStringLiteral("output"));
    const QString status = scratch.filePath(QStringLiteral("status"));
    // The Windows environment Wine hands over has no Unix search path.
    QString line = QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin; export PATH\n");
    if (!workingFolder.isEmpty())
        line += QStringLiteral("cd ") + shellQuoted(unixPath(workingFolder)) +
                QStringLiteral(" || exit\n");
    line += shellQuoted(program);
    for (const QString& argument : arguments)
        line +=
            QLatin1Char(' ') + shellQuoted(isWindowsPath(argument) ? unixPath(argument) : argument);
    line += QStringLiteral(" >") + shellQuoted(unixPath(output)) + QStringLiteral(" 2>&1\n");
    // Written under another name and renamed, so a half-written code is never read.
    line += QStringLiteral("echo $? >") + shellQuoted(unixPath(status) + QStringLiteral(".new")) +
            QStringLiteral(" && mv ") + shellQuoted(unixPath(status) + QStringLiteral(".new")) +
            QLatin1Char(' ') + shellQuoted(unixPath(status)) + QLatin1Char('\n');
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(line.toUtf8()) < 0) {
        run.error = QStringLiteral("cannot write ") + script;
        return run;
    }
    file.close();
    if (!QProcess::startDetached(QStringLiteral("Z:/bin/sh"), {unixPath(script)})) {
        run.error = QStringLiteral("the build host's /bin/sh did not start");
        return run;
    }
    QDeadlineTimer deadline(120000);
    while (!QFile::exists(status)) {
        if (deadline.hasExpired()) {
            run.error = program + QStringLiteral(" did not end within two minutes");
            return run;
        }
        QThread::msleep(20);
    }
    QFile code(status);
    QFile out(output);
    if (!code.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadOnly)) {
        run.error = QStringLiteral("cannot read what ") + program + QStringLiteral(" left");
        return run;
    }
    run.ran = true;
    run.exitCode = code.readAll().trimmed().toInt();
    run.output = out.readAll();
    return run;
}

} // namespace

bool fixtureToolInstalled(const QString& program)
{
    if (underWine())
        return QFile::exists(QStringLiteral("Z:/usr/bin/") + program) ||
               QFile::exists(QStringLiteral("Z:/usr/local/bin/") + program);
    return !QStandardPaths::findExecutable(program).isEmpty();
}

ToolRun runFixtureTool(const QString& program, const QStringList& arguments,
                       const QString& workingFolder)
{
    if (underWine())
        return runOnWineHost(program, arguments, workingFolder);
    return runProcess(program, arguments, workingFolder);
}
