#include "core/CheckJob.h"

#include "core/DiscCheck.h"
#include "core/SheetCheck.h"
#include "core/TrackList.h"

#include <QMutex>

namespace {

QMutex oneCheckAtATime;

DiscCheckProgress reportTo(const JobControl& control)
{
    return [&control](int track, int trackCount, const QString& file) {
        control.progress(static_cast<double>(track - 1) / trackCount,
                         QStringLiteral("Checking %1").arg(file));
        return !control.cancelled();
    };
}

} // namespace

CheckJob::CheckJob(const TrackList& tracks, const QString& folder, const HostServices& host,
                   QObject* parent)
    : WorkJob<std::optional<DiscReport>>(
          [tracks, folder, &host](const JobControl& control) {
              const QMutexLocker lock(&oneCheckAtATime);
              return checkDisc(tracks, folder, host, reportTo(control));
          },
          parent)
{}

CheckJob::CheckJob(const QString& sheetPath, const HostServices& host, QObject* parent)
    : WorkJob<std::optional<DiscReport>>(
          [this, sheetPath, &host](const JobControl& control) -> std::optional<DiscReport> {
              const QMutexLocker lock(&oneCheckAtATime);
              std::optional<Result<DiscReport>> checked =
                  checkSheet(sheetPath, host, reportTo(control));
              if (!checked)
                  return std::nullopt;
              if (!*checked) {
                  // Written on the job's thread, read only once it has ended.
                  m_failure = checked->reason();
                  return std::nullopt;
              }
              return std::move(**checked);
          },
          parent)
{}
