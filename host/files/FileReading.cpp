// SystemHost: reading a file's length and first bytes.

#include "host/SystemHost.h"
#include "host/files/RegularFile.h"

// Both open only what is a regular file when opened, so a FIFO swapped in for
// the image cannot hold up a disc check.
Result<qint64> SystemHost::fileLength(const QString& path) const
{
    const RegularFile file(path);
    if (!file.isOpen())
        return Failure{QStringLiteral("%1: %2").arg(path, file.errorString())};
    return file.size();
}

QByteArray SystemHost::readFileStart(const QString& path, qint64 count) const
{
    const RegularFile file(path);
    if (!file.isOpen() || count <= 0)
        return {};
    QByteArray bytes(qMin(count, file.size()), Qt::Uninitialized);
    const qint64 got = file.readAt(0, bytes.data(), bytes.size());
    if (got < 0)
        return {};
    bytes.truncate(got);
    return bytes;
}
