#include "host/files/StagedFolder.h"

#include "host/files/FileIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStorageInfo>

namespace {

// Beside every temporary folder while its program runs, a lock file named
// after it: what tells a later run that a folder is ours and whether its
// program is gone. It goes only after the folder has left that name (moved
// into place or removed), so a folder whose lock can be taken is never one a
// live run is still moving.
const QString MarkSuffix = QStringLiteral(".lock");
const QString PartialTag = QStringLiteral("partial");
constexpr int TailDigits = 8;
// Less room than this on the drive after a failed write: it failed for room.
constexpr qint64 FullBelow = 1024 * 1024;

// A name no one else is using beside `destination`.
QString besideName(const QString& destination, const QString& tag)
{
    return QStringLiteral("%1.%2-%3")
        .arg(destination, tag)
        .arg(QRandomGenerator::global()->generate(), TailDigits, 16, QLatin1Char('0'));
}

bool renamePath(const QString& from, const QString& to)
{
    return QDir().rename(from, to);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The folder holding `path`; empty at a root.
QString parentOf(const QString& path)
{
    const QFileInfo info(path);
    return info.isRoot() ? QString() : info.absolutePath();
}

bool isLink(const QFileInfo& entry)
{
    return entry.isSymLink() || entry.isJunction();
}

QFileInfoList entriesOf(const QString& folder)
{
    return QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
}

// The first entry below `root` on another device than `root` itself (a
// mount point); empty when there is none. Links are not followed.
QString firstMountBelow(const QString& root)
{
    const std::optional<FileIdentity> top = fileIdentity(root);
    if (!top)
        return {};
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        for (const QFileInfo& entry : entriesOf(folder)) {
            const QString path = entry.absoluteFilePath();
            const std::optional<FileIdentity> identity = entryIdentity(path);
            if (identity && identity->device != top->device)
                return path;
            if (entry.isDir() && !isLink(entry))
                pending.append(path);
        }
    }
    return {};
}

// A file, or a link (to a folder too), itself.
bool removeEntry(const QString& path)
{
    if (QFile::remove(path) || QDir().rmdir(path))
        return true;
    // A read-only file refuses on Windows; the folder's permission is what counts elsewhere.
    QFile file(path);
    file.setPermissions(file.permissions() | QFileDevice::WriteUser);
    return file.remove();
}

bool removeBelow(const QString& folder, quint64 device, QString* why)
{
    for (const QFileInfo& entry : entriesOf(folder)) {
        const QString path = entry.absoluteFilePath();
        const std::optional<FileIdentity> identity = entryIdentity(path);
        if (identity && identity->device != device) {
            *why = QStringLiteral("another file system is mounted on %1").arg(native(path));
            return false;
        }
        if (entry.isDir() && !isLink(entry)) {
            // A folder whose device is unknown might be another file system.
            if (!identity) {
                *why = QStringLiteral("cannot read %1").arg(native(path));
                return false;
            }
            if (!removeBelow(path, device, why))
                return false;
            if (!QDir().rmdir(path)) {
                *why = QStringLiteral("cannot remove %1").arg(native(path));
                return false;
            }
        } else if (!removeEntry(path)) {
            *why = QStringLiteral("cannot remove %1").arg(native(path));
            return false;
        }
    }
    return true;
}

// The temporary folders for `destination` that their locks name, found by
// the locks beside them.
QStringList partialsBeside(const QString& destination)
{
    const QFileInfo info(destination);
    const QString prefix = info.fileName() + QLatin1Char('.') + PartialTag + QLatin1Char('-');
    QStringList found;
    for (const QFileInfo& entry : entriesOf(info.absolutePath())) {
        const QString name = entry.fileName();
        if (!name.startsWith(prefix) || !name.endsWith(MarkSuffix) ||
            name.size() != prefix.size() + TailDigits + MarkSuffix.size() || !entry.isFile() ||
            isLink(entry))
            continue;
        bool hex = false;
        name.mid(prefix.size(), TailDigits).toUInt(&hex, 16);
        if (hex)
            found.append(entry.absoluteFilePath().chopped(MarkSuffix.size()));
    }
    return found;
}

} // namespace

Result<void> removeFolderTree(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (isLink(info) || !info.isDir()) {
        if (!removeEntry(path))
            return Failure{QStringLiteral("cannot remove %1").arg(native(path))};
        return {};
    }
    const std::optional<FileIdentity> top = fileIdentity(path);
    QString why;
    if (!top)
        return Failure{QStringLiteral("cannot read %1").arg(native(path))};
    if (!removeBelow(path, top->device, &why))
        return Failure{why};
    if (!QDir().rmdir(path))
        return Failure{QStringLiteral("cannot remove %1").arg(native(path))};
    return {};
}

StagedFolder::StagedFolder(QString destination, QString source)
    : m_destination(std::move(destination)), m_source(std::move(source))
{}

StagedFolder::~StagedFolder()
{
    discard();
}

Result<void> StagedFolder::check(bool replace) const
{
    const QString destination = absoluteClean(m_destination);
    const QFileInfo info(destination);
    const bool exists = info.exists() || info.isSymLink();
    const QString source = m_source.isEmpty() ? QString() : QFileInfo(m_source).canonicalFilePath();
    if (!source.isEmpty()) {
        // The destination, or its nearest folder that exists, and every folder above.
        QString at = destination;
        while (!QFileInfo::exists(at) && !parentOf(at).isEmpty())
            at = parentOf(at);
        const QString nearest = QFileInfo(at).canonicalFilePath();
        for (QString folder = nearest; !folder.isEmpty(); folder = parentOf(folder)) {
            if (!sameEntry(folder, source))
                continue;
            if (exists && folder == nearest) {
                return Failure{QStringLiteral("%1 is the source folder, which is only read")
                                   .arg(m_destination)};
            }
            return Failure{QStringLiteral("%1 is inside the source folder, which is only read")
                               .arg(m_destination)};
        }
        if (exists && QFileInfo::exists(destination)) {
            for (QString folder = parentOf(source); !folder.isEmpty(); folder = parentOf(folder)) {
                if (sameEntry(folder, nearest))
                    return Failure{QStringLiteral("%1 holds the source folder").arg(m_destination)};
            }
        }
    }
    if (exists) {
        if (!replace)
            return Failure{QStringLiteral("%1 already exists").arg(m_destination), Failure::Exists};
        if (!info.isDir() || isLink(info))
            return Failure{QStringLiteral("%1 exists and is not a folder").arg(m_destination)};
        // Replacing removes the old folder; what another file system holds is
        // no part of it.
        const QString mounted = firstMountBelow(destination);
        if (!mounted.isEmpty()) {
            return Failure{QStringLiteral("%1 holds %2, where another file system is mounted; "
                                          "unmount it before replacing %1")
                               .arg(m_destination, native(mounted))};
        }
    }
    if (!QFileInfo(info.absolutePath()).isDir())
        return Failure{
            QStringLiteral("the folder %1 does not exist").arg(native(info.absolutePath()))};
    return {};
}

Result<void> StagedFolder::create()
{
    // What killed runs left: a lock whose program is gone, and its folder.
    for (const QString& partial : partialsBeside(m_destination)) {
        QLockFile mark(partial + MarkSuffix);
        // Only a program that is gone lets go of its lock, however old it is.
        mark.setStaleLockTime(0);
        if (!mark.tryLock(0))
            continue;
        // Taken also when its program let go of it just now: then the folder
        // is no longer there, and there is nothing to remove.
        if (const Result<void> removed = removeFolderTree(partial); !removed) {
            m_leftovers.append(
                QStringLiteral("%1, left by an earlier run that was stopped, could not be removed "
                               "(%2)")
                    .arg(native(partial), removed.reason()));
        }
    }

    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = besideName(m_destination, PartialTag);
        if (QFileInfo::exists(candidate) || QFileInfo::exists(candidate + MarkSuffix))
            continue;
        // Unmarked, the folder is still removed by this run; only a later one
        // could not tell it is ours.
        auto mark = std::make_unique<QLockFile>(candidate + MarkSuffix);
        if (!mark->tryLock(0))
            mark.reset();
        if (QDir().mkdir(candidate)) {
            m_path = native(candidate);
            m_mark = std::move(mark);
            return {};
        }
        break;
    }
    return Failure{QStringLiteral("cannot make a folder beside %1").arg(m_destination)};
}

void StagedFolder::unmark()
{
    if (m_mark)
        m_mark->unlock();
    m_mark.reset();
}

Result<void> StagedFolder::commit(bool replace)
{
    // A destination that appears meanwhile (another run) is replaced in its
    // turn, when asked.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QFileInfo existing(m_destination);
        if (!existing.exists() && !existing.isSymLink()) {
            if (renamePath(m_path, m_destination)) {
                m_committed = true;
                unmark();
                return {};
            }
            if (!replace || !QFileInfo::exists(m_destination))
                break;
            continue;
        }
        if (!replace)
            return Failure{QStringLiteral("%1 already exists").arg(m_destination), Failure::Exists};
        // Things may have changed while the new folder was written: a mount
        // inside, a link in its place.
        if (const Result<void> allowed = check(true); !allowed)
            return allowed;
        // Nothing but the check of the source between the two renames: the
        // destination is absent in between, and another run may take its place.
        const QString aside = native(besideName(m_destination, QStringLiteral("old")));
        if (!renamePath(m_destination, aside))
            return Failure{QStringLiteral("cannot move the old %1 aside").arg(m_destination)};
        // The source, had it gone aside with it after all, goes back first.
        if (!m_source.isEmpty() && !QFileInfo::exists(m_source)) {
            if (!renamePath(aside, m_destination)) {
                return Failure{QStringLiteral("%1 holds the source folder, and could not be put "
                                              "back: it is now %2")
                                   .arg(m_destination, aside)};
            }
            return Failure{QStringLiteral("%1 holds the source folder").arg(m_destination)};
        }
        if (!renamePath(m_path, m_destination)) {
            if (!renamePath(aside, m_destination)) {
                return Failure{QStringLiteral("cannot rename %1 to %2, nor put the old %2 back: "
                                              "it is now %3")
                                   .arg(m_path, m_destination, aside)};
            }
            return Failure{QStringLiteral("cannot rename %1 to %2").arg(m_path, m_destination)};
        }
        m_committed = true;
        unmark();
        if (const Result<void> removed = removeFolderTree(aside); !removed) {
            m_leftovers.append(QStringLiteral("the old %1 was not removed wholly: what is left of "
                                              "it is %2 (%3)")
                                   .arg(m_destination, aside, removed.reason()));
        }
        return {};
    }
    return Failure{QStringLiteral("cannot rename %1 to %2").arg(m_path, m_destination)};
}

void StagedFolder::discard()
{
    if (m_committed || m_path.isEmpty())
        return;
    if (const Result<void> removed = removeFolderTree(m_path); !removed) {
        m_leftovers.append(
            QStringLiteral("%1 could not be removed (%2)").arg(m_path, removed.reason()));
    }
    unmark();
    m_path.clear();
}

bool StagedFolder::driveFull() const
{
    if (m_path.isEmpty())
        return false;
    const QStorageInfo storage(m_path);
    return storage.isValid() && storage.isReady() && storage.bytesAvailable() >= 0 &&
           storage.bytesAvailable() < FullBelow;
}
