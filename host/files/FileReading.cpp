// SystemHost: reading a file's length and bytes.

#include "host/SystemHost.h"
#include "host/files/RegularFile.h"

#include <QFileInfo>

// Both open only what is a regular file when opened, so a FIFO swapped in for
// the image cannot hold up a disc check.
Result<qint64> SystemHost::fileLength(const QString& path) const
{
    const RegularFile file(path);
    // The caller names the file; the reason says only what is wrong with it.
    if (!file.isOpen()) {
        return Failure{file.errorString(),
                       QFileInfo::exists(path) ? Failure::Refused : Failure::NotFound};
    }
    return file.size();
}

QByteArray SystemHost::readFileStart(const QString& path, qint64 count) const
{
    return readFileAt(path, 0, count);
}

QByteArray SystemHost::readFileAt(const QString& path, qint64 offset, qint64 count) const
{
    const RegularFile file(path);
    if (!file.isOpen() || count <= 0 || offset < 0 || offset >= file.size())
        return {};
    QByteArray bytes(qMin(count, file.size() - offset), Qt::Uninitialized);
    const qint64 got = file.readAt(offset, bytes.data(), bytes.size());
    if (got < 0)
        return {};
    bytes.truncate(got);
    return bytes;
}
