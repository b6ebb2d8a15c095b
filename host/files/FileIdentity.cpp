// sameEntry for every system: identities first, letter case where a file
// system numbers each spelling anew.

#include "host/files/FileIdentity.h"

#include <QDir>
#include <QFileInfo>

// Identical strings never count. The spelling must differ, match when case is ignored, and lead to
// one entry.
bool isCaseRespelling(const QString& from, const QString& to)
{
    return from != to && from.compare(to, Qt::CaseInsensitive) == 0 && sameEntry(from, to);
}

bool sameEntry(const QString& a, const QString& b)
{
    const std::optional<FileIdentity> first = fileIdentity(a);
    const std::optional<FileIdentity> second = fileIdentity(b);
    if (first && second && *first == *second)
        return true;
    const QFileInfo infoA(a);
    const QFileInfo infoB(b);
    // A root has no name to compare, so only its identity could have matched it.
    if (infoA.isRoot() || infoB.isRoot())
        return false;
    const QString nameA = infoA.fileName();
    const QString nameB = infoB.fileName();
    // The parents are compared by this same rule, one level up per call, until identities settle
    // it or a root stops it.
    if (nameA.compare(nameB, Qt::CaseInsensitive) != 0 ||
        !sameEntry(infoA.absolutePath(), infoB.absolutePath()))
        return false;
    if (nameA == nameB)
        return true;
    const QStringList listed =
        QDir(infoA.absolutePath())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDir::NoSort);
    // A listing that holds exactly one spelling means the other was found by ignoring case, so
    // both reach that entry. A listing that holds both means two entries; one that holds neither
    // tells nothing.
    return listed.contains(nameA) != listed.contains(nameB);
}
