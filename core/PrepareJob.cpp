#include "core/PrepareJob.h"

#include "core/TrackList.h"

#include <algorithm>

namespace {

PrepareResult prepare(const TrackList& tracks, const QString& folder, const QString& destination,
                      const PrepareOptions& options, HostServices& host, const JobControl& control)
{
    // The last step, after the tracks, is the CHD.
    const int trackCount = tracks.AudioTotal + 1;
    int shownPermille = -1;
    int shownStep = -1;
    return prepareTracks(
        tracks, folder, destination, options, host, [&](const PrepareProgress& progress) {
            const double whole =
                (progress.step - 1 + progress.fraction) / std::max(progress.steps, 1);
            const int permille = static_cast<int>(whole * 1000);
            // Told of every chunk: only what the user could see change is passed on.
            if (permille != shownPermille || progress.step != shownStep) {
                shownPermille = permille;
                shownStep = progress.step;
                control.progress(whole, progress.step > trackCount
                                            ? QStringLiteral("Making %1").arg(progress.name)
                                            : QStringLiteral("Track %1 of %2: %3")
                                                  .arg(progress.step)
                                                  .arg(trackCount)
                                                  .arg(progress.name));
            }
            return !control.cancelled();
        });
}

} // namespace

PrepareJob::PrepareJob(const TrackList& tracks, const QString& folder, const QString& destination,
                       const PrepareOptions& options, HostServices& host, QObject* parent)
    : WorkJob<PrepareResult>(
          [tracks, folder, destination, options, &host](const JobControl& control) {
              return prepare(tracks, folder, destination, options, host, control);
          },
          parent)
{}
