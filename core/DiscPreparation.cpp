#include "core/DiscPreparation.h"

#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "core/PreparationParts.h"
#include "core/SheetCopy.h"
#include "core/SheetWriter.h"
#include "core/TrackList.h"
#include "host/HostServices.h"
#include "host/audio/CdAudio.h"
#include "host/files/StagedFolder.h"

#include <QFileInfo>

namespace {

using namespace preparation;

QString baseName(const QString& name)
{
    return QFileInfo(name).completeBaseName();
}

// The WAV names in the destination: each source name with its extension made
// ".wav", unless that would merge two names or change the order the
// destination's own scan finds them in; then every name gets its track number
// in front, which keeps both.
QStringList wavNames(const TrackList& tracks)
{
    QStringList names;
    for (int k = 0; k < tracks.AudioTotal; ++k)
        names.append(baseName(tracks.AudioNames[k]) + QStringLiteral(".wav"));
    bool keepsOrder = true;
    for (int k = 1; k < names.size(); ++k) {
        // The scan lists names by letter case ignored; equal ones would be one file on some hosts.
        if (!(names[k - 1] < names[k]) || names[k - 1].compare(names[k], Qt::CaseInsensitive) == 0)
            keepsOrder = false;
    }
    if (keepsOrder)
        return names;
    for (int k = 0; k < names.size(); ++k)
        names[k] = QStringLiteral("%1 %2").arg(k + 2, 2, 10, QLatin1Char('0')).arg(names[k]);
    return names;
}

// Writes into `staged`, which knows the destination.
// The notices for the user go to `notices`, which outlives an unwinding.
PreparedDisc prepare(const TrackList& tracks, const QString& folder, const PrepareOptions& options,
                     HostServices& host, const ProgressCallback& progress, StagedFolder& staged,
                     QList<Notice>& notices)
{
    const QString chdman = startStaged(options, staged, notices);
    // The disc Generate Cue writes, with its checks: a readable image, names a sheet can carry.
    const Noticed<DiscSheet> disc = composeDisc(tracks, folder, host);
    if (!disc) {
        notices.append(disc.notice());
        fail(QStringLiteral("no cue sheet can be made for %1").arg(folder));
    }

    const QString base = baseName(tracks.DataImageName);
    const QString sheetName = base + QStringLiteral(".cue");
    CopyRules rules;
    rules.singleBin = options.singleBin;
    rules.binName = base + QStringLiteral(".bin");
    rules.rawData = true;
    rules.names = QStringList{tracks.DataImageName} + wavNames(tracks);
    const CopyPlan plan = planCopy(*disc, folder, host, rules);
    stopWhenLongerThanBlank(options, plan.discSectors);

    if (const Result<void> made = staged.create(); !made)
        fail(made.why());
    const QString work = staged.path();
    Steps steps(progress, 1 + tracks.AudioTotal + (options.chd ? 1 : 0));
    const CopiedDisc copied = writeCopy(plan, work, steps);
    const qint64 dataSectors = copied.pieceSectors.constFirst();
    const QList<qint64> audioSectors = copied.pieceSectors.mid(1);
    // What was written, in the composed sheet's form; one .bin in the plain one.
    const QString sheet =
        writeSheet(copied.sheet, options.singleBin ? SheetForm{} : SheetForm::composed());
    saveSheet(host, joinPath(work, sheetName), cueFileBytes(sheet));

    PreparedDisc result =
        endStaged(staged, options, chdman, sheetName, 2 + tracks.AudioTotal, steps);
    const QString done = staged.destination();
    if (options.singleBin) {
        // The check reads a folder's image and WAV files: here the layout
        // written is the report.
        result.report =
            layoutReport(done, base + QStringLiteral(".bin"), dataSectors, audioSectors);
    } else {
        TrackList check(host);
        const bool filled = check.FillArray(done);
        notices.append(check.notices);
        if (filled) {
            check.SortTracks();
            result.report = checkDisc(check, done, host);
        }
    }
    return result;
}

} // namespace

PrepareResult prepareTracks(const TrackList& tracks, const QString& folder,
                            const QString& destination, const PrepareOptions& options,
                            HostServices& host, const ProgressCallback& progress)
{
    return runStaged(destination, folder, [&](StagedFolder& staged, QList<Notice>& notices) {
        return prepare(tracks, folder, options, host, progress, staged, notices);
    });
}

PrepareResult prepareDisc(const QString& folder, const QString& destination,
                          const PrepareOptions& options, HostServices& host,
                          const ProgressCallback& progress)
{
    TrackList tracks(host);
    if (!tracks.FillArray(folder)) {
        PrepareResult result;
        result.disc = Failure{QStringLiteral("there is no ISO or RAW image in %1").arg(folder),
                              Failure::NotFound};
        result.notices = tracks.notices;
        return result;
    }
    tracks.SortTracks();
    PrepareResult result = prepareTracks(tracks, folder, destination, options, host, progress);
    result.notices = tracks.notices + result.notices;
    return result;
}
