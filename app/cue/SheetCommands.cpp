/*
 * Carries out the sheet-level commands: checking a cue sheet, mending one, and checking a disc
 * kept as a CHD or an archive. The archive or CHD is opened to a sheet or a folder, and that
 * result is then checked the way --check does. Shared helpers report a standard-output write
 * failure and an unreadable sheet, each as one line on standard error. Each command returns 0 when
 * nothing is wrong, 3 when problems are found and 1 when the input cannot be read or the result
 * cannot be written.
 */
#include "app/cue/SheetCommands.h"

#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "core/DiscSource.h"
#include "core/SheetCheck.h"
#include "core/SheetFiles.h"
#include "core/SheetReader.h"
#include "core/SheetRepair.h"
#include "core/SheetWriter.h"
#include "host/console/ConsoleHost.h"
#include "host/process/Interrupt.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

QString absolute(const QString& path)
{
    // Resolved against the working folder; a path that is already absolute is kept.
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool writeOut(const QByteArray& bytes)
{
    // `ferror` also catches an error an earlier buffered write left on stdout, even when this call
    // itself reported success.
    if (ConsoleHost::writeStandardOutput(bytes) && !std::ferror(stdout))
        return true;
    ConsoleHost::writeStandardError(
        QStringLiteral("pellidor-cue: cannot write to standard output"));
    return false;
}

int unreadable(const QString& sheet, const QString& reason)
{
    ConsoleHost::writeStandardError(
        QStringLiteral("pellidor-cue: cannot read the sheet %1: %2").arg(sheet, reason));
    return 1;
}

// Why the mended sheet must not be saved as `output`; empty when it may.
QString refusal(const QString& output, const QString& sheetPath, const QString& text,
                const HostServices& host)
{
    // Something that exists but is not a regular file (a folder, a device) is refused before the
    // sheet's files are looked at.
    const QFileInfo target(output);
    if (target.exists() && !target.isFile()) {
        return QStringLiteral("%1 is not a regular file; the sheet is saved only as one")
            .arg(output);
    }
    const QString folder = QDir::toNativeSeparators(QFileInfo(sheetPath).absolutePath());
    // The listed files are read from the mended text itself, so names the repair changed are the
    // ones guarded. They are resolved against the original sheet's folder.
    const QStringList listed =
        sheetListedFiles(readSheet(sheetFileBytes(text)).sheet, folder, host);
    const QString file = listedFileAt(output, listed, host);
    // A non-empty answer is the listed file that `output` leads to. Saving there would replace
    // that file with the sheet.
    if (!file.isEmpty()) {
        return QStringLiteral("%1 is %2, which the sheet lists; it stays as it is")
            .arg(output, QFileInfo(file).fileName());
    }
    return {};
}

} // namespace

bool namesSheet(const QString& argument)
{
    const QFileInfo info(argument);
    // The ".cue" test ignores letter case; a folder that happens to end in ".cue" still counts as
    // a folder.
    return argument.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive) && !info.isDir();
}

int runSheetCheck(const QString& sheet)
{
    ConsoleHost host;
    const Result<DiscReport> report = checkSheet(absolute(sheet), host);
    if (!report)
        return unreadable(sheet, report.reason());
    if (!writeOut(report->toText().toLocal8Bit()))
        return 1;
    return report->nothingWrong() ? 0 : 3;
}

int runSheetRepair(const QString& sheet, const std::optional<QString>& output)
{
    ConsoleHost host;
    const QString path = absolute(sheet);
    const Result<SheetRepair> repair = repairSheet(path, host);
    if (!repair)
        return unreadable(sheet, repair.reason());
    // Tested before anything is written, so a sheet the local encoding cannot hold reaches neither
    // standard output nor the file.
    if (!fitsSheetFile(repair->text)) {
        ConsoleHost::writeStandardError(
            QStringLiteral("pellidor-cue: the mended sheet names a file this system's encoding "
                           "cannot write; nothing is written"));
        return 1;
    }
    const QByteArray bytes = sheetFileBytes(repair->text);
    if (output) {
        const QString why = refusal(*output, path, repair->text, host);
        if (!why.isEmpty()) {
            ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + why);
            return 1;
        }
        if (const Result<void> saved = host.saveFile(*output, bytes); !saved) {
            ConsoleHost::writeStandardError(
                QStringLiteral("pellidor-cue: cannot save %1: %2").arg(*output, saved.reason()));
            return 1;
        }
    } else if (!writeOut(bytes)) {
        return 1;
    }
    // The mends go to standard error after the sheet is out, leaving standard output as the sheet
    // alone.
    for (const SheetMend& mend : repair->mends) {
        ConsoleHost::writeStandardError(
            mend.line > 0 ? QStringLiteral("line %1: %2").arg(mend.line).arg(mend.text)
                          : mend.text);
    }
    if (repair->mends.isEmpty())
        ConsoleHost::writeStandardError(QStringLiteral("Nothing to mend."));
    const DiscReport& after = repair->after;
    bool remain = false;
    for (const DiscReport::Problem& problem : after.problems) {
        // Information alone leaves the result at 0; only worse problems make it 3, and the heading
        // appears once, before the first of them.
        if (problem.severity == DiscReport::Information)
            continue;
        if (!remain)
            ConsoleHost::writeStandardError(QStringLiteral("Problems that remain, worst first:"));
        remain = true;
        ConsoleHost::writeStandardError(
            DiscReport::severityName(problem.severity).leftJustified(13) + problem.text);
    }
    return remain ? 3 : 0;
}

bool namesKeptDisc(const QString& argument)
{
    const DiscForm form = discFormOf(argument);
    // A folder whose name looks like a CHD or an archive is still treated as a folder.
    return (form == DiscForm::Chd || form == DiscForm::Archive) && !QFileInfo(argument).isDir();
}

int runKeptDiscCheck(const QString& path)
{
    catchInterrupts();
    ConsoleHost host;
    // Read into the system's temporary folder, which goes on every way out.
    const Result<OpenedSource> opened =
        openSource(absolute(path), {}, [](const Progress&) { return !interrupted(); });
    if (!opened) {
        ConsoleHost::writeStandardError(
            QStringLiteral("pellidor-cue: cannot read %1: %2").arg(path, opened.reason()));
        return 1;
    }
    for (const QString& note : opened->notes)
        ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + note);
    std::optional<DiscReport> report;
    if (opened->form == DiscForm::Sheet) {
        Result<DiscReport> checked = checkSheet(opened->path, host);
        if (!checked)
            return unreadable(path, checked.reason());
        report = std::move(*checked);
    } else {
        const FolderComposition composition = composeFolder(opened->path, host);
        host.showNotices(composition.notices);
        // The composition's own notices, already shown, carry the reason; nothing else is written.
        if (!composition.disc)
            return 1;
        report = checkDisc(composition.disc->tracks, opened->path, host);
    }
    if (!writeOut(report->toText().toLocal8Bit()))
        return 1;
    return report->nothingWrong() ? 0 : 3;
}
