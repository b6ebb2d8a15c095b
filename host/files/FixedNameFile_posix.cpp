/*
 * Opens the fixed-name files through openRegular. It opens without following a final symbolic link
 * and without blocking, checks with fstat that it got a regular file, and only then clears
 * O_NONBLOCK. The append and read functions hand that descriptor to a QFile that closes it.
 * Reading turns a missing file into an empty result and an oversized one into a refusal.
 */
#include "host/files/FixedNameFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString openError(int error)
{
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link.
    if (error == ELOOP)
        return QStringLiteral("it is a symbolic link, which is never followed there");
    // A FIFO opened to write without a reader, or a device without its driver.
    if (error == ENXIO || error == ENODEV)
        return QStringLiteral("it is not a regular file");
    return qt_error_string(error);
}

// A descriptor of the regular file at `path` itself, in blocking mode once
// open; -1 with `why` (and `missing` where nothing is there) when it is not.
int openRegular(const QString& path, int flags, QString& why, bool* missing = nullptr)
{
    // O_NONBLOCK lets opening a FIFO return at once instead of waiting for its other end.
    // O_CLOEXEC keeps the descriptor from child processes. 0666 is narrowed by the umask when
    // O_CREAT creates the file.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) {
        if (missing)
            *missing = errno == ENOENT;
        why = openError(errno);
        return -1;
    }
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        why = QStringLiteral("it is not a regular file");
        return -1;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

} // namespace

Result<void> openFixedNameToAppend(QFile& file, const QString& path)
{
    QString why;
    const int descriptor = openRegular(path, O_WRONLY | O_APPEND | O_CREAT, why);
    if (descriptor < 0)
        return Failure{why};
    // AutoCloseHandle passes the descriptor to the QFile, so it is closed here only when that
    // hand-over fails.
    if (!file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append,
                   QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return Failure{file.errorString()};
    }
    return {};
}

Result<QByteArray> readFixedNameFile(const QString& path, qint64 most)
{
    QString why;
    bool missing = false;
    const int descriptor = openRegular(path, O_RDONLY, why, &missing);
    if (descriptor < 0) {
        if (missing)
            return QByteArray();
        return Failure{why};
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return Failure{file.errorString()};
    }
    // The size is checked before reading, so an oversized file is never loaded.
    if (file.size() > most)
        return Failure{QStringLiteral("it is longer than any such file")};
    return file.readAll();
}
