// SystemHost: reading a file's length and first bytes.

#include "host/SystemHost.h"

#include <QFile>
#include <QFileInfo>

Result<qint64> SystemHost::fileLength(const QString& path) const
{
    // Existence and kind are checked by name first, so each gives its own reason; the open then
    // shows the file is readable before its size is returned.
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists())
        return Failure{QStringLiteral("%1 does not exist").arg(path)};
    if (!info.isFile())
        return Failure{QStringLiteral("%1 is not a file").arg(path)};
    if (!file.open(QIODevice::ReadOnly))
        return Failure{file.errorString()};
    return file.size();
}

QByteArray SystemHost::readFileStart(const QString& path, qint64 count) const
{
    QFile file(path);
    // A file that cannot be opened gives an empty array; a short file yields fewer than count
    // bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(count);
}
