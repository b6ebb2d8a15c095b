/*
 * Prepares a disc from a cue sheet in a staged folder. It reads the sheet and plans a copy of its
 * tracks as raw sectors, then writes the pieces and a new sheet and hands the folder to endStaged.
 * A check report of the result is attached at the end. prepareSheet gives prepare to runStaged
 * together with the sheet's own folder, so prepare always works inside the StagedFolder and notice
 * list that runStaged supplies. The plan and the blank-size stop come before the staged folder is
 * created, and the sheet is written only from the layout that writeCopy returns.
 */
#include "core/DiscPreparation.h"
#include "core/PreparationParts.h"
#include "core/SheetCheck.h"
#include "core/SheetCopy.h"
#include "core/SheetReader.h"
#include "core/SheetWriter.h"
#include "host/HostServices.h"
#include "host/files/StagedFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace preparation;

PreparedDisc prepare(const QString& sheetPath, const PrepareOptions& options, HostServices& host,
                     const ProgressCallback& progress, StagedFolder& staged, QList<Notice>& notices)
{
    const QString chdman = startStaged(options, staged, notices);

    const QFileInfo sheetFile(sheetPath);
    const QString sheetName = sheetFile.fileName();
    const QString base = sheetFile.completeBaseName();
    // Only whether the sheet's length can be read is used: an unreadable sheet goes to fail with
    // the host's reason, checked before anything is planned.
    if (const Result<qint64> length = host.fileLength(sheetPath); !length)
        fail(QStringLiteral("cannot read %1: %2").arg(sheetPath, length.reason()));
    CopyRules rules;
    rules.singleBin = options.singleBin;
    rules.binName = base + QStringLiteral(".bin");
    // One .bin is read by one sector size, and chdman fails on a WAV of
    // several tracks: raw sectors throughout.
    rules.rawData = true;
    rules.audioAsWav = false;
    // Names set aside from the copy's own files: the sheet written under sheetName and the .chd
    // named after it.
    rules.taken = QStringList{sheetName, base + QStringLiteral(".chd")};
    const CopyPlan plan =
        planCopy(readSheet(host.readFileStart(sheetPath, SheetLimits::MaxBytes + 1)).sheet,
                 QDir::toNativeSeparators(sheetFile.absolutePath()), host, rules);
    stopWhenLongerThanBlank(options, plan.discSectors);

    if (const Result<void> made = staged.create(); !made)
        fail(made.why());
    const QString work = staged.path();
    // One step per copied piece plus one for the CHD when options.chd is set: 3 pieces with a CHD
    // give 4 steps.
    Steps steps(progress, static_cast<int>(plan.pieces.size()) + (options.chd ? 1 : 0));
    const CopiedDisc copied = writeCopy(plan, work, steps);
    const QString text = writeSheet(copied.sheet);
    // sheetFileBytes writes the text in the host's 8-bit encoding, so a name that encoding cannot
    // hold stops preparation before the sheet is saved.
    if (!fitsSheetFile(text)) {
        fail(QStringLiteral("a file name of %1 cannot be written in this system's encoding")
                 .arg(sheetName));
    }
    saveSheet(host, joinPath(work, sheetName), sheetFileBytes(text));

    PreparedDisc result = endStaged(staged, options, chdman, sheetName,
                                    static_cast<int>(plan.pieces.size()) + 1, steps);
    // The same check --check makes of a sheet; one that cannot read what was
    // just written leaves the report empty and the disc made.
    if (Result<DiscReport> report = checkSheet(result.sheetPath, host))
        result.report = std::move(*report);
    return result;
}

} // namespace

PrepareResult prepareSheet(const QString& sheetPath, const QString& destination,
                           const PrepareOptions& options, HostServices& host,
                           const ProgressCallback& progress)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(sheetPath).absolutePath());
    return runStaged(destination, folder, [&](StagedFolder& staged, QList<Notice>& notices) {
        return prepare(sheetPath, options, host, progress, staged, notices);
    });
}
