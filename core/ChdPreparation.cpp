#include "core/ChdDisc.h"
#include "core/DiscReport.h"
#include "core/SheetCheck.h"
#include "core/SheetFiles.h"
#include "host/files/StagedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

// The sectors the disc lasts: its file's sectors and the gaps no file holds.
qint64 discSectors(const DiscSheet& sheet, qint64 binBytes)
{
    qint64 sectors = 0;
    for (const SheetFile& file : sheet.files) {
        for (const SheetTrack& track : file.tracks)
            sectors += track.pregap + track.postgap;
    }
    const Result<QList<TrackStretch>> stretches =
        trackStretches(sheet.files.constFirst(), binBytes);
    for (const TrackStretch& stretch : *stretches)
        sectors += stretch.bytes / sheet.files.constFirst().tracks[stretch.track].sectorSize;
    return sectors;
}

} // namespace

PrepareResult prepareChd(const QString& chd, const QString& destination,
                         const PrepareOptions& options, HostServices& host,
                         const ProgressCallback& progress, const ChdExtractOptions& extractOptions)
{
    const QFileInfo chdFile(chd);
    const QString chdName = chdFile.fileName();
    QString stem = chdFile.completeBaseName();
    if (stem.isEmpty())
        stem = QStringLiteral("disc");
    const QString sheetName = stem + QStringLiteral(".cue");
    // The CHD itself is what is only read: the destination may not be it or hold it.
    StagedFolder staged(
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(destination).absoluteFilePath())),
        chdFile.absoluteFilePath());
    constexpr int Steps = 2;
    const auto told = [&](int step, const QString& name) {
        return [&progress, step, name](const Progress& at) {
            return goOn(progress, {step, Steps, name, at.fraction});
        };
    };

    PrepareResult result;
    // Why the disc was not made, if it was not.
    const auto work = [&]() -> std::optional<Failure> {
        if (!chdFile.isFile())
            return Failure{QStringLiteral("%1 is not there").arg(chd), Failure::NotFound};
        if (const Result<void> allowed = staged.check(options.force); !allowed)
            return allowed.why();
        if (const Result<void> made = staged.create(); !made)
            return made.why();
        // Extracted beside what it becomes, so that its BIN only needs cutting.
        const QString extraction = QDir(staged.path()).filePath(QStringLiteral(".extracting"));
        if (!QDir().mkdir(extraction))
            return Failure{QStringLiteral("cannot make a folder in %1").arg(staged.path())};
        const Result<ExtractedChd> extracted =
            extractChd(chd, extraction, told(1, chdName), extractOptions);
        if (!extracted)
            return extracted.why();
        const qint64 binBytes = QFileInfo(extracted->binPath).size();
        const qint64 sectors = discSectors(extracted->sheet, binBytes);
        if (options.stopWhenLongerThanBlank && sectors > DiscReport::Blank80Sectors &&
            !(options.confirmLongerThanBlank && options.confirmLongerThanBlank(sectors))) {
            result.longerThanBlank = sectors;
            return Failure{QStringLiteral("the disc would last %1, longer than an 80-minute blank")
                               .arg(DiscReport::minutesAndSeconds(sectors)),
                           Failure::Refused};
        }
        const Result<DumpShape> shape =
            writeDumpShape(extracted->sheet, extracted->binPath, stem, staged.path(),
                           options.singleBin, told(2, sheetName));
        if (!shape)
            return shape.why();
        QFile::remove(extracted->sheetPath);
        QDir().rmdir(extraction);
        if (const Result<void> moved = staged.commit(options.force); !moved)
            return moved.why();
        result.notices.append(
            {QStringLiteral("A CHD keeps none of these, so the disc made of %1 lacks them where "
                            "the original had them: %2.")
                 .arg(chdName, extracted->cannotKeep.join(QStringLiteral("; "))),
             NoticePlain, QStringLiteral("What A CHD Does Not Keep")});
        return std::nullopt;
    };

    if (const std::optional<Failure> stop = work()) {
        result.disc = *stop;
        // A write that failed for room says so in words of its own, or in none.
        if (stop->kind != Failure::Cancelled && stop->kind != Failure::Exists &&
            staged.driveFull()) {
            result.disc =
                Failure{QStringLiteral("no space left on the drive of %1").arg(destination),
                        Failure::NoSpace};
        }
        staged.discard();
        result.notes = staged.leftovers();
        return result;
    }
    staged.discard();
    result.notes = staged.leftovers();
    PreparedDisc made;
    made.sheetPath = QDir::toNativeSeparators(QDir(staged.destination()).filePath(sheetName));
    // The same check --check makes of a sheet; one that cannot read what was
    // just written leaves the report empty and the disc made.
    if (Result<DiscReport> report = checkSheet(made.sheetPath, host))
        made.report = std::move(*report);
    result.disc = std::move(made);
    return result;
}
