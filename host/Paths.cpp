/*
 * Helpers for ordering listed names, for checking that a name survives the local 8-bit encoding,
 * and for joining a folder with a name.
 */
#include "host/Paths.h"

#include <QDir>
#include <algorithm>
#include <utility>
#include <vector>

bool listingLess(const QString& a, const QString& b)
{
    const QString foldedA = a.toCaseFolded();
    const QString foldedB = b.toCaseFolded();
    // Folded names order first; equal folds fall back to ordinal order, so ABC sorts before abc.
    return foldedA != foldedB ? foldedA < foldedB : a < b;
}

bool isFaithfulName(const QString& name)
{
    return !name.contains(QChar::ReplacementCharacter) &&
           QString::fromLocal8Bit(name.toLocal8Bit()) == name;
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QDir::separator()) || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QDir::separator() + name;
}

void sortForListing(QStringList& names)
{
    // Folding every name once keeps a sort of 100,000 names cheap; the order
    // is the one listingLess() defines.
    struct Keyed
    {
        QString folded;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<std::size_t>(names.size()));
    // Each name is moved into its key pair, leaving the list's strings empty until clear and the
    // loop below refill it in sorted order.
    for (QString& name : names)
        keyed.push_back({name.toCaseFolded(), std::move(name)});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int byFolded = a.folded.compare(b.folded);
        return byFolded != 0 ? byFolded < 0 : a.name < b.name;
    });
    names.clear();
    for (Keyed& entry : keyed)
        names.append(std::move(entry.name));
}
