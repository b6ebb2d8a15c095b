/*
 * Runs disc preparations as background jobs, from a track list, a cue sheet or a source. Each job
 * wraps its preparation in prepare, which passes progress to the JobControl as a fraction and a
 * caption, and asks it about cancellation on every report. asking routes the longer-than-blank
 * question to the job's confirm, so the preparation can ask the user instead of only stopping. The
 * constructors copy their arguments into the job's function and keep only the host by reference.
 */
#include "core/PrepareJob.h"

#include "core/DiscSource.h"
#include "core/TrackList.h"

namespace {

using Preparation = std::function<PrepareResult(const ProgressCallback&)>;

// Runs `preparation`, whose steps are `part`s ("Track", "File") and then
// the CHD, telling `control` where it is.
PrepareResult prepare(const Preparation& preparation, const QString& part, bool chd,
                      const JobControl& control)
{
    // Both start at -1 so the first report is always passed on.
    int shownPermille = -1;
    int shownStep = -1;
    return preparation([&](const Progress& progress) {
        // A step that cannot tell how far it is says so, below 0.
        const double whole = progress.fraction < 0 ? -1 : progress.whole();
        // Reports are compared in thousandths: 0.4567 gives 456, so changes within the same
        // thousandth are dropped. An unknown whole gives -1000.
        const int permille = static_cast<int>(whole * 1000);
        // The last step, after the tracks or files, is the CHD.
        const int parts = progress.steps - (chd ? 1 : 0);
        // Told of every chunk: only what the user could see change is passed on.
        if (permille != shownPermille || progress.step != shownStep) {
            shownPermille = permille;
            shownStep = progress.step;
            // A step past the parts is the CHD: with 3 tracks and a CHD, steps is 4 and parts is
            // 3, so step 4 shows "Making disc.chd" and step 2 shows "Track 2 of 3: name".
            control.progress(whole, progress.step > parts
                                        ? QStringLiteral("Making %1").arg(progress.name)
                                        : QStringLiteral("%1 %2 of %3: %4")
                                              .arg(part)
                                              .arg(progress.step)
                                              .arg(parts)
                                              .arg(progress.name));
        }
        // Cancellation is asked on every report, including those not shown.
        return !control.cancelled();
    });
}

// The options, with the length question put to the job's handler.
PrepareOptions asking(PrepareOptions options, const JobControl& control)
{
    // A handler the caller already gave is kept. The job's own question is used only when stopping
    // is asked for and no handler exists. control is captured by reference, so the handler is good
    // only during the job's run.
    if (options.stopWhenLongerThanBlank && !options.confirmLongerThanBlank) {
        options.confirmLongerThanBlank = [&control](qint64 sectors) {
            return control.confirm(PrepareJob::longerThanBlankQuestion(sectors));
        };
    }
    return options;
}

} // namespace

QString PrepareJob::longerThanBlankQuestion(qint64 discSectors)
{
    // Nothing is written yet: the lengths were measured from the files.
    return QStringLiteral("The disc would last %1, longer than an 80-minute blank holds (%2 too "
                          "long): it will not fit on a CD-R.\n\nPrepare it anyway?")
        .arg(DiscReport::minutesAndSeconds(discSectors),
             DiscReport::minutesAndSeconds(discSectors - DiscReport::Blank80Sectors));
}

PrepareJob::PrepareJob(const TrackList& tracks, const QString& folder, const QString& destination,
                       const PrepareOptions& options, HostServices& host, QObject* parent)
    : WorkJob<PrepareResult>(
          [tracks, folder, destination, options, &host](const JobControl& control) {
              // options.chd tells prepare whether the last step is the CHD.
              return prepare(
                  [&](const ProgressCallback& progress) {
                      return prepareTracks(tracks, folder, destination, asking(options, control),
                                           host, progress);
                  },
                  QStringLiteral("Track"), options.chd, control);
          },
          parent)
{}

PrepareJob::PrepareJob(const QString& sheetPath, const QString& destination,
                       const PrepareOptions& options, HostServices& host, QObject* parent)
    : WorkJob<PrepareResult>(
          [sheetPath, destination, options, &host](const JobControl& control) {
              return prepare(
                  [&](const ProgressCallback& progress) {
                      return prepareSheet(sheetPath, destination, asking(options, control), host,
                                          progress);
                  },
                  QStringLiteral("File"), options.chd, control);
          },
          parent)
{}

PrepareJob::PrepareJob(const PrepareSource& source, const QString& destination,
                       const PrepareOptions& options, HostServices& host, QObject* parent)
    : WorkJob<PrepareResult>(
          [path = source.path, destination, options, &host](const JobControl& control) {
              return prepare(
                  [&](const ProgressCallback& progress) {
                      return prepareSource(path, destination, asking(options, control), host,
                                           progress);
                  },
                  QStringLiteral("File"), options.chd, control);
          },
          parent)
{}
