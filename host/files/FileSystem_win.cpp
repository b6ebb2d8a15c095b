// SystemHost: the mounted file systems and file identity on Windows.

#include "host/SystemHost.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

// Every valid mounted volume is listed with its root in native separators, then sorted with
// listingLess on the root.
QList<Volume> SystemHost::volumes() const
{
    QList<Volume> result;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid())
            continue;
        result.append({QDir::toNativeSeparators(storage.rootPath()), storage.name()});
    }
    std::sort(result.begin(), result.end(),
              [](const Volume& a, const Volume& b) { return listingLess(a.root, b.root); });
    return result;
}

bool SystemHost::sameFile(const QString& a, const QString& b) const
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    // When both exist, QFileInfo's own comparison of their canonical paths decides. Otherwise the
    // cleaned absolute paths are compared ignoring case.
    if (first.exists() && second.exists())
        return first == second;
    // Windows file names ignore letter case.
    return QString::compare(QDir::cleanPath(first.absoluteFilePath()),
                            QDir::cleanPath(second.absoluteFilePath()), Qt::CaseInsensitive) == 0;
}
