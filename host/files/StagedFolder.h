#pragma once

#include "host/Result.h"

#include <QString>
#include <QStringList>
#include <memory>

class QLockFile;

// A folder written under a temporary name beside its destination and moved
// into place only once complete, so that the destination is either absent,
// the old one, or the whole new one. Dropped without commit() (an error, a
// cancel, an exception), the temporary folder is removed with all it holds.
class StagedFolder
{
public:
    // `source`, when given, is a folder the work only reads: the destination
    // must never be it, lie inside it or hold it.
    explicit StagedFolder(QString destination, QString source = {});
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // Whether the destination may be written, asked before anything is: it is
    // not the source folder, inside it or holding it, however either is
    // reached (another spelling or letter case, a symbolic link, a bind
    // mount); it does not exist unless `replace`, and then it is a folder with
    // no other file system mounted anywhere inside; its parent is a folder.
    // A failure says why.
    Result<void> check(bool replace) const;

    // Removes the temporary folders earlier runs for this destination left
    // behind (marked as ours, their program gone), then makes the temporary
    // folder (destination plus ".partial-" and a random tail), marked as ours
    // by a lock file beside it (its name plus ".lock") that this program holds
    // until the folder has left that name; a failure when it cannot be made.
    Result<void> create();

    // Where to write now.
    QString path() const { return m_path; }
    QString destination() const { return m_destination; }

    // Moves the temporary folder to the destination. An existing destination
    // is refused unless `replace`; then, checked again as check() does, it is
    // moved aside first, and removed only once the new one is in place (put
    // back if that fails; where it cannot be, the failure says where it is).
    Result<void> commit(bool replace);

    // Removes the temporary folder now.
    void discard();

    // Whether the drive being written has no room left, so that a write that
    // failed there failed for want of space. False before create().
    bool driveFull() const;

    // What was left behind and where, for the user: an earlier run's
    // temporary folder, or the old destination, that could not be removed
    // wholly. None of these stopped the work.
    QStringList leftovers() const { return m_leftovers; }

private:
    void unmark();

    QString m_destination;
    QString m_source;
    QString m_path;
    std::unique_ptr<QLockFile> m_mark;
    QStringList m_leftovers;
    bool m_committed = false;
};

// Removes `path` and all it holds, never following a symbolic link and never
// leaving `path`'s own file system: at the first thing another file system is
// mounted on it stops, and the failure names it.
Result<void> removeFolderTree(const QString& path);
