/*
 * POSIX atomic save. It resolves the destination and refuses a folder or an unwritable file. It
 * creates a hidden file with a unique name in the same folder, writes the bytes, copies the
 * earlier mode bits, syncs, closes, and renames the copy over the target, then syncs the folder.
 * The first errno is kept through the later steps and turned into the reason, with full-drive
 * errors given the shared wording.
 */
#include "host/files/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reasonOf(int error, const QString& path)
{
    // An exceeded disk quota (EDQUOT) is reported as a full drive too.
    if (error == ENOSPC || error == EDQUOT)
        return noSpaceLeft(path);
    return qt_error_string(error);
}

// Where the bytes go: a link the user's name reaches is followed, as far as it leads.
QString destinationOf(const QString& path, LinkAtPath link)
{
    if (link == LinkAtPath::Replace)
        return path;
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty when the link leads to nothing that exists; the link's own target
    // is then used, so the save creates that file.
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

bool writeAll(int descriptor, const QByteArray& bytes, int& error)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::write(descriptor, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A write that returns zero bytes is reported as no space left.
            error = wrote < 0 ? errno : ENOSPC;
            return false;
        }
        done += wrote;
    }
    return true;
}

} // namespace

QString noSpaceLeft(const QString& path)
{
    return QStringLiteral("no space left on the drive of %1").arg(QDir::toNativeSeparators(path));
}

Result<void> writeFileAtomically(const QString& path, const QByteArray& bytes, LinkAtPath link)
{
    const QString target = destinationOf(path, link);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat earlier
    {
    };
    // lstat does not follow links, so with Replace a link at the path is checked as a link rather
    // than as its target.
    const bool exists = ::lstat(targetName.constData(), &earlier) == 0;
    if (exists && S_ISDIR(earlier.st_mode))
        return Failure{QStringLiteral("it is a folder")};
    if (exists && S_ISREG(earlier.st_mode) && ::access(targetName.constData(), W_OK) != 0)
        return Failure{qt_error_string(errno)};

    // A hidden name beside the target, on the same drive, so the rename is atomic.
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    QByteArray temporary;
    int descriptor = -1;
    // O_EXCL with O_NOFOLLOW makes open fail instead of reusing an existing entry. A name clash
    // (EEXIST) tries a fresh random suffix, up to 100 times; any other error stops at once. For
    // example, /music/disc.cue becomes /music/.disc.cue.<8 hex digits>.tmp.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = QFile::encodeName(
            QStringLiteral("%1/.%2.%3.tmp")
                .arg(folder, info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        descriptor = ::open(temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return Failure{reasonOf(errno, target)};
    }
    if (descriptor < 0)
        return Failure{qt_error_string(EEXIST)};

    int error = 0;
    bool ok = writeAll(descriptor, bytes, error);
    // Only a regular file's mode is copied, including the setuid, setgid and sticky bits (07777).
    // A new file keeps the 0666 it was opened with, less the umask.
    if (ok && exists && S_ISREG(earlier.st_mode) &&
        ::fchmod(descriptor, earlier.st_mode & 07777) != 0) {
        ok = false;
        error = errno;
    }
    // The flush: some drives report a full disk only here.
    if (ok && ::fsync(descriptor) != 0 && errno != EINVAL && errno != ENOTSUP) {
        ok = false;
        error = errno;
    }
    // An EINTR from close is not counted as a failure, and the descriptor is not closed a second
    // time.
    if (::close(descriptor) != 0 && ok && errno != EINTR) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.constData(), targetName.constData()) != 0) {
        ok = false;
        error = errno;
    }
    // Rename is the last step, so on any failure the target is untouched and only the hidden copy
    // is removed.
    if (!ok) {
        ::unlink(temporary.constData());
        return Failure{reasonOf(error, target)};
    }
    // The new name itself lasts once the folder is on the drive; a folder
    // that cannot be synced loses nothing written.
    const int folderDescriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
    return {};
}
