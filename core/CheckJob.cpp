#include "core/CheckJob.h"

#include "core/DiscCheck.h"
#include "core/SheetCheck.h"
#include "core/TrackList.h"

#include <QMutex>

namespace {

QMutex oneCheckAtATime;

const Failure Cancelled{QStringLiteral("the check was cancelled"), Failure::Cancelled};

ProgressCallback reportTo(const JobControl& control)
{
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
              std::optional<DiscReport> report = checkDisc(tracks, folder, host, reportTo(control));
              if (!report)
                  return Cancelled;
              return std::move(*report);
          },
          parent)
{}

CheckJob::CheckJob(const QString& sheetPath, const HostServices& host, QObject* parent)
    : WorkJob<Result<DiscReport>>(
          [sheetPath, &host](const JobControl& control) -> Result<DiscReport> {
              const QMutexLocker lock(&oneCheckAtATime);
              std::optional<Result<DiscReport>> checked =
                  checkSheet(sheetPath, host, reportTo(control));
              if (!checked)
                  return Cancelled;
              return std::move(*checked);
          },
          parent)
{}
