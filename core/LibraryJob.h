#pragma once

#include "core/Library.h"
#include "jobs/Job.h"

#include <QList>
#include <QMetaType>

class HostServices;

// The discs under a library, found on a thread of their own: a large library
// takes a while to walk, and a window shows them before any run.
class DiscListingJob : public WorkJob<Result<QList<LibraryDisc>>>
{
public:
    explicit DiscListingJob(const QString& library, QObject* parent = nullptr);
};

// A whole library checked or prepared by runLibrary() on the job's thread and
// the workers it starts. First tells the discs found, then each disc as it
// starts, progresses and ends, and the run's progress: the discs ended and the
// part of those at work, and their names. A cancel starts no more discs and
// removes the ones being written; those done stay.
class LibraryJob : public WorkJob<Result<LibrarySummary>>
{
    Q_OBJECT

public:
    // `host` is called from the job's threads and must outlive the job.
    LibraryJob(const QString& library, const LibraryOptions& options, HostServices& host,
               QObject* parent = nullptr);

signals:
    // The discs found, in the order the indexes below count them.
    void discsFound(const QList<LibraryDisc>& discs);
    void discStarted(int index);
    // `fraction` of the disc done; `doing` names the file or the CHD at work.
    void discProgressed(int index, double fraction, const QString& doing);
    void discEnded(int index, const DiscOutcome& outcome);
};

Q_DECLARE_METATYPE(LibraryDisc)
Q_DECLARE_METATYPE(DiscOutcome)
