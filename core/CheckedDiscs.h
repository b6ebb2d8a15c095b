#pragma once

#include "host/Result.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class DiscReport;

// The discs of a destination root found to check clean, each with the stamps
// (see fileStamp) its folder's files had then. A disc whose files all keep
// their stamps is still the disc that was checked, so a run over a finished
// library looks at its files' records instead of reading them. One line of
// JSON a disc, appended as each ends: a line cut short by a stop is passed
// over, and a disc recorded again counts by its last line.
class CheckedDiscs
{
public:
    struct Disc
    {
        QString sheet; // file names in the disc's folder
        QString chd;   // empty when none was made
        qint64 sectors = 0;
        bool lengthKnown = true;
        std::vector<std::pair<QString, QString>> files; // name, stamp
    };

    // Reads the record at `path`; one that is missing or unreadable records
    // nothing. A record is only ever a regular file reached without a link.
    explicit CheckedDiscs(QString path);

    // Why the record's name cannot be used (a symbolic link, a FIFO, a
    // folder); empty when it can. Nothing is read or written there then.
    QString refusal() const { return m_refusal; }

    // The disc recorded for `target` when its folder `destination` holds every
    // file recorded with the same stamp, and a CHD when `chd`; otherwise
    // nothing. Safe from several threads at once, beside add().
    std::optional<Disc> unchanged(const QString& target, const QString& destination,
                                  bool chd) const;

    // Records `target`, in its folder `destination`, as checking clean now by
    // `report`: the stamps of its sheet, the files the sheet lists and its
    // CHD. A record that cannot be written only costs
    // the next run a full check, so nothing is said of it.
    void add(const QString& target, const QString& destination, const QString& sheetPath,
             const QString& chdPath, const DiscReport& report);

    // Writes the record again with one line a disc when discs were recorded twice.
    void compact();

private:
    QString m_path;
    QString m_refusal;
    QHash<QString, Disc> m_read; // as the run found it; never changed after
    int m_lines = 0;
    QMutex m_mutex;
    QHash<QString, Disc> m_added; // during the run
};
