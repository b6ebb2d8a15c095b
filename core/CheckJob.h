#pragma once

#include "core/DiscReport.h"
#include "core/Job.h"

#include <optional>

class HostServices;
class TrackList;

// One disc checked by checkDisc() on the job's thread, file by file: its
// progress names the file being read ("Checking Track02.wav"), and a cancel
// stops it after that file, with no report. Checks read one at a time, so a
// cancelled one finishing its file and the next never read side by side.
class CheckJob : public WorkJob<std::optional<DiscReport>>
{
public:
    // Only `host`'s const reads run on the job's thread; it must outlive the job.
    CheckJob(const TrackList& tracks, const QString& folder, const HostServices& host,
             QObject* parent = nullptr);
};
