#pragma once

#include "host/Result.h"

#include <QList>
#include <QString>

// Images that carry a temporary name while a conversion runs, kept in a small
// file so that a crash cannot lose their own names. Every change rewrites the
// whole file atomically and flushed to disk, under a lock, so several windows
// may share one journal.
class RenameJournal
{
public:
    struct Entry
    {
        QString temporaryPath; // where the image is while it is converted
        QString ownPath;       // the name it must get back
        QString lockPath;      // held while the conversion runs (see QLockFile)

        bool operator==(const Entry& other) const
        {
            return temporaryPath == other.temporaryPath && ownPath == other.ownPath &&
                   lockPath == other.lockPath;
        }
    };

    explicit RenameJournal(QString filePath);

    // The user's journal: "renamed-images.json" in the program's data folder
    // (QStandardPaths::AppDataLocation, e.g. ~/.local/share/Pellidor).
    static QString defaultPath();

    const QString& filePath() const { return m_filePath; }

    // Each succeeds once the journal on disk says so.
    Result<void> add(const Entry& entry);
    Result<void> remove(const Entry& entry);
    Result<void> remove(const QList<Entry>& entries);

    // What the journal holds; nothing when there is no journal. An unreadable
    // journal is a failure.
    Result<QList<Entry>> entries() const;

    // Gives an image its own name back in its folder: never replaces what is
    // at `to` (a symbolic link there, dangling or not, makes the name taken),
    // never falls back on a copy, and moves a link at `from` as the link
    // itself. Where letter case is ignored, `to` may differ from `from` in
    // case only: that name is the file's own. Each system has its own source
    // file.
    static Result<void> renameBack(const QString& from, const QString& to);

private:
    template <typename Change> Result<void> update(Change change);

    QString m_filePath;
};
