/*
 * Creates a hard link with link(2) and sorts errno into Failure kinds: existing target, missing
 * path, full disk, or a refusal by the file system; any other error is Other.
 */
#include "host/files/HardLink.h"

#include <QFile>
#include <cerrno>
#include <unistd.h>

Result<void> linkFile(const QString& from, const QString& to)
{
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    const int error = errno;
    const QString why = qt_error_string(error);
    switch (error) {
    case EEXIST:
        return Failure{why, Failure::Exists};
    case ENOENT:
        return Failure{why, Failure::NotFound};
    case ENOSPC:
        return Failure{why, Failure::NoSpace};
    case EPERM:
    case ENOTSUP:
    case EXDEV:
    case EMLINK:
        return Failure{why, Failure::Refused};
    default:
        return Failure{why, Failure::Other};
    }
}
