#include "core/CheckJob.h"

#include "core/DiscCheck.h"
#include "core/TrackList.h"

#include <QMutex>

namespace {

QMutex oneCheckAtATime;

} // namespace

CheckJob::CheckJob(const TrackList& tracks, const QString& folder, const HostServices& host,
                   QObject* parent)
    : WorkJob<std::optional<DiscReport>>(
          [tracks, folder, &host](const JobControl& control) {
              const QMutexLocker lock(&oneCheckAtATime);
              return checkDisc(tracks, folder, host,
                               [&control](int track, int trackCount, const QString& file) {
                                   control.progress(static_cast<double>(track - 1) / trackCount,
                                                    QStringLiteral("Checking %1").arg(file));
                                   return !control.cancelled();
                               });
          },
          parent)
{}
