// SystemHost: reading a file's length and first bytes.

#include "host/SystemHost.h"

#include <QFile>
#include <QFileInfo>

std::optional<qint64> SystemHost::fileLength(const QString& path) const
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.size();
}

QByteArray SystemHost::readFileStart(const QString& path, qint64 count) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(count);
}
