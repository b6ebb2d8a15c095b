#include "core/SheetFiles.h"

#include "host/HostServices.h"

#include <QDir>

namespace {

QString resolved(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(folder))
                                        .absoluteFilePath(QDir::fromNativeSeparators(name)));
}

} // namespace

QString sheetFilePath(const QString& folder, const QString& name, const HostServices& host)
{
    const QString path = resolved(folder, name);
    if (QDir::separator() != QLatin1Char('/') || !name.contains(QLatin1Char('\\')) ||
        host.exists(path))
        return path;
    QString slashed = name;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return resolved(folder, slashed);
}
