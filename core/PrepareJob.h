#pragma once

#include "core/DiscPreparation.h"
#include "jobs/Job.h"

class HostServices;
class TrackList;

// A disc named by its source, in any form prepareSource takes: a folder, a
// sheet, a CHD or an archive.
struct PrepareSource
{
    QString path;
};

// One disc prepared on the job's thread, by prepareTracks() or prepareSheet().
// Its progress names the track being written ("Track 2 of 3: Track02.wav"),
// for a sheet the file ("File 2 of 3: Game (Track 02).bin"), or the CHD being
// made; a cancel leaves no destination, as both promise.
class PrepareJob : public WorkJob<PrepareResult>
{
public:
    // With `stopWhenLongerThanBlank`, a disc longer than an 80-minute blank is
    // put to the job's handler in these words before anything is written.
    static QString longerThanBlankQuestion(qint64 discSectors);

    // `host` is called from the job's thread and must outlive the job.
    PrepareJob(const TrackList& tracks, const QString& folder, const QString& destination,
               const PrepareOptions& options, HostServices& host, QObject* parent = nullptr);
    // The disc of the cue sheet at `sheetPath`.
    PrepareJob(const QString& sheetPath, const QString& destination, const PrepareOptions& options,
               HostServices& host, QObject* parent = nullptr);
    // The disc at `source`, read as it is kept: a CHD or an archive, not a
    // sheet staged from one.
    PrepareJob(const PrepareSource& source, const QString& destination,
               const PrepareOptions& options, HostServices& host, QObject* parent = nullptr);
};
