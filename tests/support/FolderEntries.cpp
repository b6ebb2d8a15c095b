/*
 * Lists a folder's contents as sorted paths relative to it, for tests to compare against expected
 * lists.
 */
#include "tests/support/FolderEntries.h"

#include <QDir>
#include <QDirIterator>

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QStringList tree(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(folder).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

QStringList everything(const QString& folder)
{
    QStringList paths;
    // QDir::System adds the broken links, FIFOs, sockets and devices that AllEntries alone skips.
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(folder).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

QStringList partials(const QString& folder)
{
    // A substring match, so the temporary folder itself and every path under it are kept.
    return tree(folder).filter(QStringLiteral(".partial-"));
}
