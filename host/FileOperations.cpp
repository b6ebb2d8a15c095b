// SystemHost: file and folder operations that need nothing of one OS.

#include "host/AudioProbe.h"
#include "host/SystemHost.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// A missing path or one that is not a folder counts as not ready; a folder that cannot be read or
// searched (no execute permission) counts as failed.
FolderAccess SystemHost::folderAccess(const QString& folder) const
{
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return FolderAccess::NotReady;
    if (!info.isReadable() || !info.isExecutable())
        return FolderAccess::Failed;
    return FolderAccess::Ready;
}

AudioFileInfo SystemHost::audioFileInfo(const QString& path) const
{
    return probeAudioFile(path);
}

Result<void> SystemHost::renameFile(const QString& from, const QString& to)
{
    // QFile::rename refuses an existing target, unlike POSIX rename().
    QFile file(from);
    if (!file.rename(to))
        return Failure{file.errorString()};
    return {};
}

Result<void> SystemHost::saveFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{file.errorString()};
    // A short write is a failure; the reason is read before cancelWriting so it stays the write's
    // own, and cancelling leaves any earlier file untouched.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Failure{reason};
    }
    // commit puts the finished copy in place of the target only now, so every earlier return
    // leaves the old content as it was.
    if (!file.commit())
        return Failure{file.errorString()};
    return {};
}

bool SystemHost::exists(const QString& path) const
{
    return QFileInfo::exists(path);
}
