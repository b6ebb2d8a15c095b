#pragma once

#include "host/Result.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// One folder met by walkFolders().
struct WalkedFolder
{
    QString path; // native, as reached from the root
    // Entry i: its regular files (a link to one counts) whose extension is
    // extensions[i], letter case ignored, in listing order (see listingLess).
    std::vector<QStringList> files;
    // Entries of this folder that the walk cannot reach, each with why: a
    // subfolder that cannot be read, or a folder or wanted file whose name
    // is not text in this system's encoding (its path then shows each byte
    // it cannot name as \xNN). Never passed over in silence.
    std::vector<std::pair<QString, QString>> unread;
};

// Returning false stops the walk.
using FolderVisit = std::function<bool(const WalkedFolder&)>;

// Visits `root` and every folder below it, depth first, subfolders in listing
// order, each before its subfolders. Never enters a symbolic link (a junction
// on Windows), so a link back up cannot loop and another tree is never
// reached; hidden entries are passed over, as the listings do. A subfolder
// that cannot be read is visited again as its parent's unread entry; a root
// that cannot be read fails, and says why. Costs one pass over each folder and nothing per entry
// that does not match.
Result<void> walkFolders(const QString& root, const QStringList& extensions,
                         const FolderVisit& visit);
