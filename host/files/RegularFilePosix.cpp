/*
 * Opens with open(2), then checks what was opened with fstat so only a regular file is kept, and
 * reads with pread, which leaves the descriptor's offset untouched.
 */
#include "host/files/RegularFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const QString& path)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; on a
    // regular file it changes nothing.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        m_error = qt_error_string(errno);
        return;
    }
    struct stat status
    {
    };
    // On any rejection the descriptor is closed here and m_descriptor stays -1, so isOpen() is
    // false and the destructor closes nothing.
    if (::fstat(descriptor, &status) != 0) {
        m_error = qt_error_string(errno);
        ::close(descriptor);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        m_error = QStringLiteral("not a regular file");
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
    m_size = status.st_size;
}

RegularFile::~RegularFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

int RegularFile::duplicateDescriptor() const
{
    return ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
}

qint64 RegularFile::readAt(qint64 offset, char* to, qint64 count) const
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(m_descriptor, to + done, static_cast<size_t>(count - done),
                                    static_cast<off_t>(offset + done));
        // A read cut short by a signal is retried; a zero read means end of file, so fewer than
        // count bytes come back.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
