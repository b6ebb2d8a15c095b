#pragma once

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

    // Each returns an empty text once the journal on disk says so, else why not.
    QString add(const Entry& entry);
    QString remove(const Entry& entry);

    // What the journal holds; nothing when there is no journal. An unreadable
    // journal yields nothing and sets `failure`.
    QList<Entry> entries(QString* failure = nullptr) const;

private:
    template <typename Change> QString update(Change change);

    QString m_filePath;
};
