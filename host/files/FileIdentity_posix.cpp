/*
 * Reads POSIX stat records. It gives a path an identity of device and inode, through stat for what
 * a link leads to and lstat for the entry itself. It also builds a change stamp from lstat of a
 * regular file.
 */
#include "host/files/FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace {

FileIdentity identityOf(const struct stat& status)
{
    return {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

std::optional<FileIdentity> entryIdentity(const QString& path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

std::optional<QString> fileStamp(const QString& path)
{
    struct stat status
    {
    };
    // A link in place of the file is a change too.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Size, modification and status-change times with nanoseconds, device and inode are joined
    // with spaces. A file replaced by another, or a status-change time that no program can set
    // back, changes the text even where size and modification time were restored.
    return QStringLiteral("%1 %2.%3 %4.%5 %6 %7")
        .arg(static_cast<qint64>(status.st_size))
        .arg(static_cast<qint64>(status.st_mtim.tv_sec))
        .arg(static_cast<qint64>(status.st_mtim.tv_nsec))
        .arg(static_cast<qint64>(status.st_ctim.tv_sec))
        .arg(static_cast<qint64>(status.st_ctim.tv_nsec))
        .arg(static_cast<quint64>(status.st_dev))
        .arg(static_cast<quint64>(status.st_ino));
}
