#pragma once

#include "core/DiscPreparation.h"
#include "core/Job.h"

class HostServices;
class TrackList;

// One disc prepared by prepareTracks() on the job's thread. Its progress
// names the track being written ("Track 2 of 3: Track02.wav") or the CHD
// being made; a cancel leaves no destination, as prepareTracks promises.
class PrepareJob : public WorkJob<PrepareResult>
{
public:
    // `host` is called from the job's thread and must outlive the job.
    PrepareJob(const TrackList& tracks, const QString& folder, const QString& destination,
               const PrepareOptions& options, HostServices& host, QObject* parent = nullptr);
};
