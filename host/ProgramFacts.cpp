// SystemHost: the running program's folder, version and current folder.

#include "host/PellidorVersion.h"
#include "host/SystemHost.h"

#include <QCoreApplication>
#include <QDir>

QString SystemHost::currentFolder() const
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

Result<void> SystemHost::setCurrentFolder(const QString& folder)
{
    if (!QDir::setCurrent(folder)) {
        // The system's own reason, read at once (errno, or the last error on Windows).
        const QString reason = qt_error_string();
        return Failure{QStringLiteral("The folder %1 cannot be entered: %2").arg(folder, reason)};
    }
    return {};
}

QString SystemHost::programFolder() const
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

ProgramVersion SystemHost::programVersion() const
{
    return {PELLIDOR_VERSION_MAJOR, PELLIDOR_VERSION_MINOR, PELLIDOR_VERSION_PATCH};
}
