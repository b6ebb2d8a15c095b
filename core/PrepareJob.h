#pragma once

#include "core/DiscPreparation.h"
#include "core/Job.h"

class HostServices;
class TrackList;

// One disc prepared on the job's thread, by prepareTracks() or prepareSheet().
// Its progress names the track being written ("Track 2 of 3: Track02.wav"),
// for a sheet the file ("File 2 of 3: Game (Track 02).bin"), or the CHD being
// made; a cancel leaves no destination, as both promise.
class PrepareJob : public WorkJob<PrepareResult>
{
public:
    // `host` is called from the job's thread and must outlive the job.
    PrepareJob(const TrackList& tracks, const QString& folder, const QString& destination,
               const PrepareOptions& options, HostServices& host, QObject* parent = nullptr);
    // The disc of the cue sheet at `sheetPath`.
    PrepareJob(const QString& sheetPath, const QString& destination, const PrepareOptions& options,
               HostServices& host, QObject* parent = nullptr);
};
