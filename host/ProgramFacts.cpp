// SystemHost: the running program's folder, version and current folder.

#include "host/PellidorVersion.h"
#include "host/SystemHost.h"

#include <QCoreApplication>
#include <QDir>

QString SystemHost::currentFolder() const
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

bool SystemHost::setCurrentFolder(const QString& folder)
{
    return QDir::setCurrent(folder);
}

QString SystemHost::programFolder() const
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

ProgramVersion SystemHost::programVersion() const
{
    return {PELLIDOR_VERSION_MAJOR, PELLIDOR_VERSION_MINOR, PELLIDOR_VERSION_PATCH};
}
