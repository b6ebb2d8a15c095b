// RenameJournal: giving an image its name back on POSIX hosts.

#include "host/files/FileIdentity.h"
#include "host/files/RenameJournal.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Result<void> failed(int error)
{
    return Failure{qt_error_string(error)};
}

// The file system offers no way to refuse an existing name in the rename itself.
bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EPERM;
}

} // namespace

Result<void> RenameJournal::renameBack(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // A name differing only in letter case where case is ignored is the
    // file's own: no other file can be at it to be replaced.
    if (isCaseRespelling(from, to)) {
        if (::rename(source.constData(), target.constData()) != 0)
            return failed(errno);
        return {};
    }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return {};
    if (!unsupported(errno))
        return failed(errno);
#endif
    // A hard link is never made over an existing name, links included.
    if (::link(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) == 0)
            return {};
        const int error = errno;
        ::unlink(target.constData());
        return failed(error);
    }
    if (!unsupported(errno))
        return failed(errno);
    // No hard links here either (FAT through FUSE): look, then rename.
    struct stat status
    {
    };
    if (::lstat(target.constData(), &status) == 0)
        return failed(EEXIST);
    if (errno != ENOENT)
        return failed(errno);
    if (::rename(source.constData(), target.constData()) != 0)
        return failed(errno);
    return {};
}
