#pragma once

#include "core/DiscReport.h"
#include "jobs/Job.h"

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
    // The disc the cue sheet at `sheetPath` describes, whoever wrote it.
    CheckJob(const QString& sheetPath, const HostServices& host, QObject* parent = nullptr);
    // The work writes the failure into the job: it ends before that goes.
    ~CheckJob() override { stopAndWait(); }

    // Why there is no report although the check was not cancelled (a sheet
    // that cannot be read); empty otherwise. Read once finished() is emitted.
    const QString& failure() const { return m_failure; }

private:
    QString m_failure;
};
