/*
 * Finds the discs a library folder tree holds and prepares or checks each one into a DiscOutcome.
 * findDiscs walks the tree and makes one LibraryDisc for each sheet, CHD or archive, for each
 * folder of bare images, and for each path that cannot be read, each with a target path below the
 * destination root. prepareOne and checkOne take one such disc: they open it through prepareSource
 * or openSource, check what comes out, and set the outcome's status, reason, notes and report.
 * statusText and lengthText turn an outcome into the words shown, and rootRefusal tells whether a
 * destination root would lie inside the library.
 */
#include "core/Library.h"

#include "core/CheckedDiscs.h"
#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "core/DiscSource.h"
#include "core/LibraryParts.h"
#include "core/SheetCheck.h"
#include "host/HostServices.h"
#include "host/Paths.h"
#include "host/files/FileIdentity.h"
#include "host/files/FixedNameFile.h"
#include "host/files/FolderWalk.h"
#include "host/files/StagedFolder.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

// The name without its last suffix: "Game (Disc 1).cue" gives "Game (Disc 1)", "a.b.zip" gives
// "a.b".
QString baseName(const QString& file)
{
    return QFileInfo(file).completeBaseName();
}

// `relative` ("a/b", or "." for the root) with `name` below it.
QString below(const QString& relative, const QString& name)
{
    // For example, below(".", "x.cue") is "x.cue" and below("a/b", "x.cue") is "a/b/x.cue".
    return relative == QLatin1String(".") ? name : relative + QLatin1Char('/') + name;
}

// A notice's text without the "Error: " every notice opens with.
QString noticeReason(const QList<Notice>& notices, const QString& otherwise)
{
    // The prefix is removed only where it opens the text; the texts are joined by spaces, and
    // `otherwise` stands in when there is no notice.
    QStringList texts;
    for (const Notice& notice : notices) {
        QString text = notice.text;
        if (text.startsWith(QLatin1String("Error: ")))
            text.remove(0, 7);
        texts.append(text);
    }
    return texts.isEmpty() ? otherwise : texts.join(QLatin1Char(' '));
}

bool hasErrors(const DiscReport& report)
{
    return std::any_of(
        report.problems.cbegin(), report.problems.cend(),
        [](const DiscReport::Problem& problem) { return problem.severity == DiscReport::Error; });
}

QString worstProblem(const DiscReport& report)
{
    // Problems are kept worst first, so the first is the worst; callers must make sure there is at
    // least one.
    const DiscReport::Problem& worst = report.problems.constFirst();
    return DiscReport::severityName(worst.severity) + QStringLiteral(": ") + worst.text;
}

// A destination found in place: done earlier when it holds the sheet (and
// the CHD, when asked for) and its check finds no error.
DiscOutcome doneEarlier(const QString& destination, const PrepareOptions& options,
                        const HostServices& host)
{
    // Starts as Failed, so every early return below refuses the destination and only the last path
    // marks it done.
    DiscOutcome outcome;
    outcome.status = DiscOutcome::Failed;
    const QString again = QStringLiteral("; remove it to prepare the disc again");
    // The lists come back in the order of the suffixes asked for: [0] holds the sheets and [1] the
    // CHDs; only the first of each is used.
    const Result<std::vector<QStringList>> listed =
        host.listFolder(destination, {QStringLiteral("cue"), QStringLiteral("chd")});
    if (!listed || (*listed)[0].isEmpty()) {
        outcome.reason =
            QStringLiteral("%1 already exists and holds no cue sheet").arg(destination) + again;
        return outcome;
    }
    const QString sheet = joinPath(destination, (*listed)[0].constFirst());
    // A CHD is required only when the options ask for one; without that, any CHD there is left out
    // of the outcome.
    if (options.chd && (*listed)[1].isEmpty()) {
        outcome.reason = QStringLiteral("%1 already exists without a CHD").arg(destination) + again;
        return outcome;
    }
    // Its own sheet, whatever the form: the check of the disc it describes.
    Result<DiscReport> report = checkSheet(sheet, host);
    if (!report) {
        outcome.reason = QStringLiteral("%1 already exists and its sheet cannot be read (%2)")
                             .arg(destination, report.reason()) +
                         again;
        return outcome;
    }
    // The report is kept even when refusing, so the errors can be shown; warnings alone do not
    // stop the destination from counting as done.
    if (hasErrors(*report)) {
        outcome.reason = QStringLiteral("%1 already exists and its check finds %2")
                             .arg(destination, worstProblem(*report)) +
                         again;
        outcome.report = std::move(*report);
        return outcome;
    }
    outcome.status = DiscOutcome::DoneEarlier;
    outcome.report = std::move(*report);
    outcome.sheetPath = sheet;
    if (options.chd)
        outcome.chdPath = joinPath(destination, (*listed)[1].constFirst());
    return outcome;
}

} // namespace

namespace library {
QString parentOf(const QString& relative)
{
    // For example "a/b/c" gives "a/b"; a name with no slash gives an empty string, not ".".
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}
QString absoluteNative(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

QString destinationOf(const QString& root, const LibraryDisc& disc)
{
    return joinPath(root, QDir::toNativeSeparators(disc.target));
}

// Why the destination root must not be used: it is the library or lies
// inside it, which is only ever read. Compared on the paths the links
// resolve to; each disc's own destination is compared as a file besides.
QString rootRefusal(const QString& library, const QString& root)
{
    const QString libraryPath = QFileInfo(library).canonicalFilePath();
    // The part of the root that exists, resolved, and the rest as named.
    QString existing = QDir::cleanPath(QDir::fromNativeSeparators(root));
    QString rest;
    // Climbs until an existing path or the root (a root is its own parent). For "/lib/new/out"
    // with only "/lib" existing, `existing` ends as "/lib" and `rest` as "new/out".
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path()) {
        rest = QFileInfo(existing).fileName() +
               (rest.isEmpty() ? QString() : QStringLiteral("/") + rest);
        existing = QFileInfo(existing).path();
    }
    // Only the existing part can be resolved through links; the missing tail is added back as
    // named.
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (!rest.isEmpty())
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + rest);
    // With a library or root that cannot be resolved, nothing is refused here.
    if (libraryPath.isEmpty() || resolved.isEmpty())
        return {};
    const Qt::CaseSensitivity sensitivity = pathCaseSensitivity();
    const QString inside = QStringLiteral("%1 lies inside the library %2, which is only read")
                               .arg(root, QDir::toNativeSeparators(library));
    // The trailing slash keeps "/lib2" from matching the library "/lib".
    if (resolved.compare(libraryPath, sensitivity) == 0 ||
        resolved.startsWith(libraryPath + QLatin1Char('/'), sensitivity))
        return inside;
    // Another path to the library (a bind mount) shares its identity, not its name.
    const std::optional<FileIdentity> own = fileIdentity(library);
    // Compares the library's identity with the existing part of the root and each of its parents
    // in turn, stopping after the filesystem root; with no identity for the library the loop does
    // not run.
    for (QString at = existing; own; at = QFileInfo(at).path()) {
        if (fileIdentity(at) == own)
            return inside;
        if (at == QFileInfo(at).path())
            break;
    }
    return {};
}

DiscOutcome prepareOne(const LibraryDisc& disc, const QString& destination,
                       const PrepareOptions& options, HostServices& host,
                       const ProgressCallback& progress)
{
    // A destination that exists is never written into; it either counts as done earlier or is
    // refused.
    if (host.exists(destination))
        return doneEarlier(destination, options, host);
    DiscOutcome outcome;
    outcome.status = DiscOutcome::Failed;
    const QString parent = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(parent)) {
        outcome.reason =
            QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(parent));
        return outcome;
    }
    PrepareOptions once = options;
    // Force is always off for a disc of a library run, whatever the options say.
    once.force = false;
    const PrepareResult result = prepareSource(disc.path, destination, once, host, progress);
    outcome.notes = result.notes;
    // Notes are copied first, so they reach the user whether the disc is stopped, failed or done.
    switch (result.outcome()) {
    case PrepareResult::Cancelled:
        outcome.status = DiscOutcome::Stopped;
        return outcome;
    case PrepareResult::Failed:
        // The notices' texts explain the failure when there are any; otherwise the disc's own
        // failure reason is used.
        outcome.reason = noticeReason(result.notices, result.disc.reason());
        return outcome;
    case PrepareResult::Done:
        break;
    }
    outcome.report = result.disc->report;
    // A report with no tracks means the sheet could not be read back; if checking it again also
    // fails, the empty report is kept.
    if (result.disc->report.tracks.isEmpty()) {
        // The sheet written could not be read back then: once more.
        if (Result<DiscReport> checked = checkSheet(result.disc->sheetPath, host))
            outcome.report = std::move(*checked);
    }
    if (hasErrors(*outcome.report)) {
        // Complete, yet no disc a blank takes (longer than 80 minutes): it
        // does not stay as if it were done.
        const Result<void> removed = removeFolderTree(destination);
        // The worst problem becomes the reason for the failure; a failed removal leaves the folder
        // behind and is only noted.
        outcome.reason = worstProblem(*outcome.report);
        if (!removed)
            outcome.notes.append(removed.reason());
        return outcome;
    }
    outcome.status = DiscOutcome::Done;
    outcome.sheetPath = result.disc->sheetPath;
    outcome.chdPath = result.disc->chdPath;
    return outcome;
}

DiscOutcome checkOne(const LibraryDisc& disc, const HostServices& host,
                     const ProgressCallback& progress)
{
    DiscOutcome outcome;
    // Starts as Unreadable, so a failure that is not a cancel reads as "cannot be read".
    outcome.status = DiscOutcome::Unreadable;
    // A CHD or an archive is read first, into a folder of its own.
    const Result<OpenedSource> opened = openSource(disc.path, {}, [&](const Progress&) {
        // The reading tells only that it is still going, under the file's name, with fraction 0;
        // its own fraction is not passed on.
        return goOn(progress, {1, 1, QFileInfo(disc.path).fileName(), 0});
    });
    if (!opened) {
        outcome.status = opened.why().kind == Failure::Cancelled ? DiscOutcome::Stopped
                                                                 : DiscOutcome::Unreadable;
        outcome.reason = opened.reason();
        return outcome;
    }
    outcome.notes = opened->notes;
    Result<DiscReport> report = Failure{};
    if (opened->form == DiscForm::Sheet) {
        report = checkSheet(opened->path, host, progress);
    } else {
        const FolderComposition composition = composeFolder(opened->path, host);
        if (!composition.disc) {
            outcome.reason =
                noticeReason(composition.notices, QStringLiteral("no cue sheet can be made"));
            return outcome;
        }
        report = checkDisc(composition.disc->tracks, opened->path, host, progress);
    }
    if (!report) {
        // A cancelled check is Stopped with no reason; any other failure stays Unreadable with its
        // reason.
        if (report.why().kind == Failure::Cancelled)
            outcome.status = DiscOutcome::Stopped;
        else
            outcome.reason = report.reason();
        return outcome;
    }
    outcome.status = DiscOutcome::Checked;
    outcome.report = std::move(*report);
    return outcome;
}

} // namespace library

QString LibraryDisc::name() const
{
    const QString file = QFileInfo(QDir::fromNativeSeparators(path)).fileName();
    // A sheet, a CHD or an archive is named without its suffix; a folder, or a path that could not
    // be read, keeps its whole last name.
    return kind == Sheet || kind == Chd || kind == Archive ? baseName(file) : file;
}

QString LibraryDisc::kindName() const
{
    switch (kind) {
    case Sheet:
        return QStringLiteral("sheet");
    case Unread:
        return QStringLiteral("not read");
    case Chd:
        return QStringLiteral("CHD");
    case Archive:
        return QStringLiteral("archive");
    case Folder:
        break;
    }
    // Folder, and any kind not named above, reads as "folder".
    return QStringLiteral("folder");
}

QString DiscOutcome::statusText() const
{
    switch (status) {
    case Waiting:
        return QStringLiteral("waiting");
    case Working:
        return QStringLiteral("working");
    case Done:
        return QStringLiteral("done");
    case DoneEarlier:
        return QStringLiteral("done earlier");
    case Failed:
        return QStringLiteral("failed: ") + reason;
    case Unreadable:
        return QStringLiteral("cannot be read: ") + reason;
    case Stopped:
        return QStringLiteral("stopped");
    case Checked:
        break;
    }
    // A report with only information, or no report at all, reads as "no problems".
    if (!report || report->nothingWrong())
        return QStringLiteral("no problems");
    // Counts every problem after the worst, information included: with 3 problems the text ends "
    // (and 2 more problems)", with 2 " (and 1 more problem)".
    const qsizetype rest = report->problems.size() - 1;
    QString text = worstProblem(*report);
    if (rest > 0)
        text += QStringLiteral(" (and %1 more problem%2)").arg(rest).arg(rest == 1 ? "" : "s");
    return text;
}

QString DiscOutcome::lengthText() const
{
    // A report with tracks gives the length; otherwise the recorded length is used, and a negative
    // recorded count shows nothing.
    const bool reported = report && !report->tracks.isEmpty();
    const qint64 sectors = reported ? report->totalSectors : recordedSectors;
    if (sectors < 0)
        return {};
    const QString length = DiscReport::minutesAndSeconds(sectors);
    const bool known = reported ? report->totalKnown() : recordedLengthKnown;
    // For example 13,875 sectors reads "3 min 05 s", or "at least 3 min 05 s" when a track's
    // length is unknown.
    return known ? length : QStringLiteral("at least ") + length;
}

Result<QList<LibraryDisc>> findDiscs(const QString& library)
{
    const QString root = library::absoluteNative(library);
    // The separator is added only when missing, so a drive root such as "C:\" is not given a
    // second one when the prefix is cut from walked paths.
    const QString prefix = root.endsWith(QDir::separator()) ? root : root + QDir::separator();
    QString rootName = QFileInfo(QDir::fromNativeSeparators(root)).fileName();
    if (rootName.isEmpty())
        rootName = QStringLiteral("Disc");
    QList<LibraryDisc> discs;
    // The walk reports files by suffix in the order given: [0] cue, [1] iso, [2] raw, [3] chd, and
    // [4] onward for the three archive kinds.
    const Result<void> walked = walkFolders(
        root,
        {QStringLiteral("cue"), QStringLiteral("iso"), QStringLiteral("raw"), QStringLiteral("chd"),
         QStringLiteral("zip"), QStringLiteral("7z"), QStringLiteral("rar")},
        [&](const WalkedFolder& folder) {
            for (const auto& [path, why] : folder.unread) {
                const QString relative = QDir::fromNativeSeparators(path.mid(prefix.size()));
                // A path that could not be read is kept as a disc of its own, with its relative
                // path as its target and the walk's reason beside it.
                discs.append({LibraryDisc::Unread, path, relative, relative, why});
            }
            const QStringList& sheets = folder.files[0];
            // A CHD beside a sheet of its name is that disc's, made with it.
            QStringList sheetNames;
            for (const QString& sheet : sheets)
                sheetNames.append(baseName(sheet).toCaseFolded());
            QList<std::pair<LibraryDisc::Kind, QString>> files;
            for (const QString& sheet : sheets)
                files.append({LibraryDisc::Sheet, sheet});
            // Names are compared with case folded, so "GAME.chd" beside "Game.cue" is not listed
            // as a disc of its own.
            for (const QString& chd : folder.files[3]) {
                if (!sheetNames.contains(baseName(chd).toCaseFolded()))
                    files.append({LibraryDisc::Chd, chd});
            }
            for (std::size_t k = 4; k < folder.files.size(); ++k) {
                for (const QString& archive : folder.files[k])
                    files.append({LibraryDisc::Archive, archive});
            }
            // A folder holding no sheet, CHD, archive, iso or raw is not a disc.
            if (files.isEmpty() && folder.files[1].isEmpty() && folder.files[2].isEmpty())
                return true;
            const QString relative =
                folder.path.size() <= prefix.size()
                    ? QStringLiteral(".")
                    : QDir::fromNativeSeparators(folder.path.mid(prefix.size()));
            const QString target = relative == QLatin1String(".") ? QString() : relative;
            // Images with no sheet, CHD or archive make the folder itself one disc; where a sheet
            // or other file is present, the images are not listed separately.
            if (files.isEmpty()) {
                discs.append({LibraryDisc::Folder,
                              folder.path,
                              relative,
                              target.isEmpty() ? rootName : target,
                              {}});
                return true;
            }
            QStringList stems;
            for (const auto& [kind, file] : files)
                stems.append(baseName(file).toCaseFolded());
            for (const auto& [kind, file] : files) {
                // Game.cue beside Game.zip: each its own folder, by its whole name.
                const bool shared = stems.count(baseName(file).toCaseFolded()) > 1;
                // A lone file in a subfolder takes the folder's own path; otherwise each takes
                // relative/name. For "G" holding G.cue and G.zip, the sheet's target is "G/G" and
                // the archive's "G/G.zip", so the two do not collide.
                const QString own = files.size() == 1 && !target.isEmpty() ? target
                                    : shared && kind != LibraryDisc::Sheet
                                        ? below(relative, file)
                                        : below(relative, baseName(file));
                discs.append({kind, joinPath(folder.path, file), below(relative, file), own, {}});
            }
            return true;
        });
    if (!walked)
        return Failure{walked.reason()};
    return discs;
}

std::optional<DiscNumber> discNumber(const QString& name)
{
    // Matches "(Disc 2)" or "(Disc 2 of 3)" in any case, with spaces allowed inside the
    // parentheses; only the first match counts.
    static const QRegularExpression tag(
        QStringLiteral("\\(\\s*Disc\\s+(\\d+)(?:\\s+of\\s+\\d+)?\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = tag.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    // The tag is cut out and the whitespace around it collapsed: "Game (Disc 2 of 3) (EU)" gives
    // the game "Game (EU)" and the number 2.
    const QString game =
        (name.left(match.capturedStart()) + QLatin1Char(' ') + name.mid(match.capturedEnd()))
            .simplified();
    // A name that is only the tag names no game, so no number is given.
    if (game.isEmpty())
        return std::nullopt;
    return DiscNumber{game, match.captured(1).toInt()};
}
