#pragma once

#include "core/DiscReport.h"
#include "host/Result.h"
#include "jobs/Job.h"

class HostServices;
class TrackList;

// One disc checked by checkDisc() on the job's thread, file by file: its
// progress names the file being read ("Checking Track02.wav"), and a cancel
// stops it after that file, with no report (a Cancelled failure). Checks read
// one at a time, so a cancelled one finishing its file and the next never
// read side by side.
class CheckJob : public WorkJob<Result<DiscReport>>
{
public:
    // Only `host`'s const reads run on the job's thread; it must outlive the job.
    CheckJob(const TrackList& tracks, const QString& folder, const HostServices& host,
             QObject* parent = nullptr);
    // The disc the cue sheet at `sheetPath` describes, whoever wrote it.
    CheckJob(const QString& sheetPath, const HostServices& host, QObject* parent = nullptr);
};
