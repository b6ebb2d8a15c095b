#pragma once

#include <QString>

// A folder written under a temporary name beside its destination and moved
// into place only once complete, so that the destination is either absent,
// the old one, or the whole new one. Dropped without commit() (an error, a
// cancel, an exception), the temporary folder is removed with all it holds.
class StagedFolder
{
public:
    explicit StagedFolder(QString destination);
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // Makes the temporary folder (destination plus ".partial-" and a random
    // tail). False with `failure` set when it cannot be made.
    bool create(QString* failure);

    // Where to write now.
    QString path() const { return m_path; }
    QString destination() const { return m_destination; }

    // Moves the temporary folder to the destination. An existing destination
    // is refused unless `replace`; then it is moved aside first, and removed
    // only once the new one is in place (put back if that fails).
    bool commit(bool replace, QString* failure);

    // Removes the temporary folder now.
    void discard();

private:
    QString m_destination;
    QString m_path;
    bool m_committed = false;
};
