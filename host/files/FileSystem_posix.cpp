// SystemHost: the mounted file systems and file identity on POSIX hosts.

#include "host/SystemHost.h"
#include "host/files/FileIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <filesystem>

QList<Volume> SystemHost::volumes() const
{
    // Kernel and runtime file systems hold nothing a user would burn.
    static const QList<QByteArray> pseudo = {
        "proc",       "sysfs",      "cgroup",   "cgroup2",  "devpts",      "devtmpfs",
        "securityfs", "pstore",     "bpf",      "tracefs",  "debugfs",     "mqueue",
        "hugetlbfs",  "fusectl",    "configfs", "autofs",   "binfmt_misc", "efivarfs",
        "nsfs",       "rpc_pipefs", "ramfs",    "squashfs", "fuse.portal", "fuse.gvfsd-fuse",
        "tmpfs"};
    QList<Volume> result;
    bool hasRoot = false;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || pseudo.contains(storage.fileSystemType()))
            continue;
        const QString root = QDir::toNativeSeparators(storage.rootPath());
        if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys")) ||
            root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/snap")) ||
            (root.startsWith(QLatin1String("/run")) &&
             !root.startsWith(QLatin1String("/run/media"))))
            continue;
        hasRoot = hasRoot || root == QDir::rootPath();
        result.append({root, storage.name()});
    }
    if (!hasRoot)
        result.prepend({QStringLiteral("/"), QString()});
    std::sort(result.begin(), result.end(),
              [](const Volume& a, const Volume& b) { return listingLess(a.root, b.root); });
    return result;
}

bool SystemHost::sameFile(const QString& a, const QString& b) const
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists()) {
        // The same device and inode (other spellings, symbolic and hard links
        // alike), or one entry spelt in another letter case on exFAT.
        return sameEntry(a, b);
    }
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}
