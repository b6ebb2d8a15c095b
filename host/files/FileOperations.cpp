// SystemHost: file and folder operations that need nothing of one OS.

#include "host/SystemHost.h"
#include "host/audio/AudioLibrary.h"
#include "host/files/AtomicWrite.h"

#include <QFile>
#include <QFileInfo>

// NotReady covers a path that is missing or is not a folder. Failed covers a folder that lacks
// read permission, needed to list names, or execute permission, needed to enter it.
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
    return audioLibrary().probe(path);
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
    return writeFileAtomically(path, bytes);
}

// QFileInfo::exists follows symbolic links, so a link that leads nowhere counts as absent.
bool SystemHost::exists(const QString& path) const
{
    return QFileInfo::exists(path);
}
