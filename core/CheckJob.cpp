/*
 * Runs one disc check as a job, from a folder's tracks or from a cue sheet, on the job's thread.
 * Both kinds lock one shared mutex, so checks never read side by side; progress goes to the job's
 * control with the file's name, and a cancel makes the callback return false.
 */
#include "core/CheckJob.h"

#include "core/DiscCheck.h"
#include "core/SheetCheck.h"
#include "core/TrackList.h"

#include <QMutex>

namespace {

QMutex oneCheckAtATime;

ProgressCallback reportTo(const JobControl& control)
{
    // `control` is captured by reference, so this callback must not outlive the job's run.
    return [&control](const Progress& at) {
        control.progress(at.whole(), QStringLiteral("Checking %1").arg(at.name));
        return !control.cancelled();
    };
}

} // namespace

CheckJob::CheckJob(const TrackList& tracks, const QString& folder, const HostServices& host,
                   QObject* parent)
    : WorkJob<Result<DiscReport>>(
          [tracks, folder, &host](const JobControl& control) -> Result<DiscReport> {
              const QMutexLocker lock(&oneCheckAtATime);
              return checkDisc(tracks, folder, host, reportTo(control));
          },
          parent)
{}

CheckJob::CheckJob(const QString& sheetPath, const HostServices& host, QObject* parent)
    : WorkJob<Result<DiscReport>>(
          [sheetPath, &host](const JobControl& control) -> Result<DiscReport> {
              const QMutexLocker lock(&oneCheckAtATime);
              return checkSheet(sheetPath, host, reportTo(control));
          },
          parent)
{}
