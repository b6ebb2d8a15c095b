#include "core/Library.h"

#include "core/CheckedDiscs.h"
#include "core/CueSheet.h"
#include "core/DiscCheck.h"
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

QString baseName(const QString& file)
{
    return QFileInfo(file).completeBaseName();
}

// `relative` ("a/b", or "." for the root) with `name` below it.
QString below(const QString& relative, const QString& name)
{
    return relative == QLatin1String(".") ? name : relative + QLatin1Char('/') + name;
}

QString parentOf(const QString& relative)
{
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

// A notice's text without the "Error: " every notice opens with.
QString noticeReason(const QList<Notice>& notices, const QString& otherwise)
{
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
    const DiscReport::Problem& worst = report.problems.constFirst();
    return DiscReport::severityName(worst.severity) + QStringLiteral(": ") + worst.text;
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
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path()) {
        rest = QFileInfo(existing).fileName() +
               (rest.isEmpty() ? QString() : QStringLiteral("/") + rest);
        existing = QFileInfo(existing).path();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (!rest.isEmpty())
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + rest);
    if (libraryPath.isEmpty() || resolved.isEmpty())
        return {};
    const Qt::CaseSensitivity sensitivity =
#ifdef Q_OS_WIN
        Qt::CaseInsensitive;
#else
        Qt::CaseSensitive;
#endif
    const QString inside = QStringLiteral("%1 lies inside the library %2, which is only read")
                               .arg(root, QDir::toNativeSeparators(library));
    if (resolved.compare(libraryPath, sensitivity) == 0 ||
        resolved.startsWith(libraryPath + QLatin1Char('/'), sensitivity))
        return inside;
    // Another path to the library (a bind mount) shares its identity, not its name.
    const std::optional<FileIdentity> own = fileIdentity(library);
    for (QString at = existing; own; at = QFileInfo(at).path()) {
        if (fileIdentity(at) == own)
            return inside;
        if (at == QFileInfo(at).path())
            break;
    }
    return {};
}

// A destination found in place: done earlier when it holds the sheet (and
// the CHD, when asked for) and its check finds no error.
DiscOutcome doneEarlier(const QString& destination, const PrepareOptions& options,
                        const HostServices& host)
{
    DiscOutcome outcome;
    outcome.status = DiscOutcome::Failed;
    const QString again = QStringLiteral("; remove it to prepare the disc again");
    const Result<std::vector<QStringList>> listed =
        host.listFolder(destination, {QStringLiteral("cue"), QStringLiteral("chd")});
    if (!listed || (*listed)[0].isEmpty()) {
        outcome.reason =
            QStringLiteral("%1 already exists and holds no cue sheet").arg(destination) + again;
        return outcome;
    }
    const QString sheet = joinPath(destination, (*listed)[0].constFirst());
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

DiscOutcome prepareOne(const LibraryDisc& disc, const QString& destination,
                       const PrepareOptions& options, HostServices& host,
                       const PrepareProgressCallback& progress)
{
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
    once.force = false;
    const PrepareResult result = disc.kind == LibraryDisc::Folder
                                     ? prepareDisc(disc.path, destination, once, host, progress)
                                     : prepareSheet(disc.path, destination, once, host, progress);
    outcome.notes = result.notes;
    switch (result.outcome) {
    case PrepareResult::Cancelled:
        outcome.status = DiscOutcome::Stopped;
        return outcome;
    case PrepareResult::Failed:
        outcome.reason = noticeReason(result.notices, result.failure);
        return outcome;
    case PrepareResult::Done:
        break;
    }
    outcome.report = result.report;
    if (result.report.tracks.isEmpty()) {
        // A sheet's preparation leaves the check of what it wrote to its caller.
        if (Result<DiscReport> checked = checkSheet(result.sheetPath, host))
            outcome.report = std::move(*checked);
    }
    if (hasErrors(*outcome.report)) {
        // Complete, yet no disc a blank takes (longer than 80 minutes): it
        // does not stay as if it were done.
        const Result<void> removed = removeFolderTree(destination);
        outcome.reason = worstProblem(*outcome.report);
        if (!removed)
            outcome.notes.append(removed.reason());
        return outcome;
    }
    outcome.status = DiscOutcome::Done;
    outcome.sheetPath = result.sheetPath;
    outcome.chdPath = result.chdPath;
    return outcome;
}

DiscOutcome checkOne(const LibraryDisc& disc, const HostServices& host,
                     const DiscCheckProgress& progress)
{
    DiscOutcome outcome;
    outcome.status = DiscOutcome::Unreadable;
    if (disc.kind == LibraryDisc::Sheet) {
        std::optional<Result<DiscReport>> report = checkSheet(disc.path, host, progress);
        if (!report) {
            outcome.status = DiscOutcome::Stopped;
            return outcome;
        }
        if (!*report) {
            outcome.reason = report->reason();
            return outcome;
        }
        outcome.status = DiscOutcome::Checked;
        outcome.report = std::move(**report);
        return outcome;
    }
    const FolderComposition composition = composeFolder(disc.path, host);
    if (!composition.disc) {
        outcome.reason =
            noticeReason(composition.notices, QStringLiteral("no cue sheet can be made"));
        return outcome;
    }
    std::optional<DiscReport> report =
        checkDisc(composition.disc->tracks, disc.path, host, progress);
    if (!report) {
        outcome.status = DiscOutcome::Stopped;
        return outcome;
    }
    outcome.status = DiscOutcome::Checked;
    outcome.report = std::move(report);
    return outcome;
}

// The run's log, one line a disc as it ends, so that a run stopped outright
// still tells what it did.
class RunLog
{
public:
    Result<void> open(const QString& path)
    {
        if (const Result<void> opened = openFixedNameToAppend(m_file, path); !opened)
            return Failure{QStringLiteral("cannot write %1: %2").arg(path, opened.reason())};
        return {};
    }
    void write(const QString& line)
    {
        if (!m_file.isOpen())
            return;
        // A name holding a line break or a tab must not split or shift a line.
        QString text;
        for (const QChar c : line) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                text +=
                    QStringLiteral("\\x") +
                    QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
            else
                text += c;
        }
        m_file.write((text + QLatin1Char('\n')).toUtf8());
        m_file.flush();
    }

private:
    QFile m_file;
};

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QString seconds(qint64 milliseconds)
{
    return QStringLiteral("%1 s").arg(static_cast<double>(milliseconds) / 1000, 0, 'f', 1);
}

// The discs of one game on several discs, by number, and how each ended.
struct Game
{
    QString playlist;         // relative to the destination root
    std::map<int, int> discs; // number → index
};

struct GameDisc
{
    bool done = false;
    QString file; // its sheet, or CHD
};

} // namespace

QString LibraryDisc::name() const
{
    const QString file = QFileInfo(QDir::fromNativeSeparators(path)).fileName();
    return kind == Sheet ? baseName(file) : file;
}

QString LibraryDisc::kindName() const
{
    return kind == Sheet    ? QStringLiteral("sheet")
           : kind == Unread ? QStringLiteral("not read")
                            : QStringLiteral("folder");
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
    if (!report || report->nothingWrong())
        return QStringLiteral("no problems");
    const qsizetype rest = report->problems.size() - 1;
    QString text = worstProblem(*report);
    if (rest > 0)
        text += QStringLiteral(" (and %1 more problem%2)").arg(rest).arg(rest == 1 ? "" : "s");
    return text;
}

QString DiscOutcome::lengthText() const
{
    const bool reported = report && !report->tracks.isEmpty();
    const qint64 sectors = reported ? report->totalSectors : recordedSectors;
    if (sectors < 0)
        return {};
    const QString length = DiscReport::minutesAndSeconds(sectors);
    const bool known = reported ? report->totalKnown() : recordedLengthKnown;
    return known ? length : QStringLiteral("at least ") + length;
}

Result<QList<LibraryDisc>> findDiscs(const QString& library)
{
    const QString root = absoluteNative(library);
    const QString prefix = root.endsWith(QDir::separator()) ? root : root + QDir::separator();
    QString rootName = QFileInfo(QDir::fromNativeSeparators(root)).fileName();
    if (rootName.isEmpty())
        rootName = QStringLiteral("Disc");
    QList<LibraryDisc> discs;
    const Result<void> walked = walkFolders(
        root, {QStringLiteral("cue"), QStringLiteral("iso"), QStringLiteral("raw")},
        [&](const WalkedFolder& folder) {
            for (const auto& [path, why] : folder.unread) {
                const QString relative = QDir::fromNativeSeparators(path.mid(prefix.size()));
                discs.append({LibraryDisc::Unread, path, relative, relative, why});
            }
            const QStringList& sheets = folder.files[0];
            if (sheets.isEmpty() && folder.files[1].isEmpty() && folder.files[2].isEmpty())
                return true;
            const QString relative =
                folder.path.size() <= prefix.size()
                    ? QStringLiteral(".")
                    : QDir::fromNativeSeparators(folder.path.mid(prefix.size()));
            const QString target = relative == QLatin1String(".") ? QString() : relative;
            if (sheets.isEmpty()) {
                discs.append({LibraryDisc::Folder,
                              folder.path,
                              relative,
                              target.isEmpty() ? rootName : target,
                              {}});
                return true;
            }
            for (const QString& sheet : sheets) {
                const QString own = sheets.size() == 1 && !target.isEmpty()
                                        ? target
                                        : below(relative, baseName(sheet));
                discs.append({LibraryDisc::Sheet,
                              joinPath(folder.path, sheet),
                              below(relative, sheet),
                              own,
                              {}});
            }
            return true;
        });
    if (!walked)
        return Failure{walked.reason()};
    return discs;
}

std::optional<DiscNumber> discNumber(const QString& name)
{
    static const QRegularExpression tag(
        QStringLiteral("\\(\\s*Disc\\s+(\\d+)(?:\\s+of\\s+\\d+)?\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = tag.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const QString game =
        (name.left(match.capturedStart()) + QLatin1Char(' ') + name.mid(match.capturedEnd()))
            .simplified();
    if (game.isEmpty())
        return std::nullopt;
    return DiscNumber{game, match.captured(1).toInt()};
}

LibrarySummary runLibrary(const QString& library, const QList<LibraryDisc>& discs,
                          const LibraryOptions& options, HostServices& host,
                          LibraryObserver& observer, const std::function<bool()>& stop)
{
    LibrarySummary summary;
    summary.discs = static_cast<int>(discs.size());
    const QString root = options.checkOnly ? QString() : absoluteNative(options.destinationRoot);
    RunLog log;
    std::optional<CheckedDiscs> checked;
    if (!options.checkOnly) {
        summary.failure = rootRefusal(library, root);
        if (!summary.failure.isEmpty())
            return summary;
        if (!QDir().mkpath(root)) {
            summary.failure = QStringLiteral("cannot make the folder %1").arg(root);
            return summary;
        }
        const QString record = joinPath(root, QStringLiteral("pellidor-library.checked"));
        checked.emplace(record);
        if (!checked->refusal().isEmpty()) {
            summary.failure = QStringLiteral("cannot use %1: %2").arg(record, checked->refusal());
            return summary;
        }
        summary.logPath = joinPath(root, QStringLiteral("pellidor-library.log"));
        if (const Result<void> opened = log.open(summary.logPath); !opened) {
            summary.failure = opened.reason();
            return summary;
        }
        QStringList forms;
        if (options.prepare.singleBin)
            forms.append(QStringLiteral("one .bin"));
        if (options.prepare.chd)
            forms.append(QStringLiteral("CHD"));
        log.write(
            QStringLiteral("%1 run: %2 -> %3%4, %5 discs")
                .arg(now(), absoluteNative(library), root,
                     forms.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(forms.join(", ")))
                .arg(discs.size()));
    }

    // Games on several discs: only their discs' ends are kept.
    QMap<QString, Game> games;
    QHash<int, QString> gameOf;
    if (!options.checkOnly) {
        for (int i = 0; i < discs.size(); ++i) {
            const std::optional<DiscNumber> number = discNumber(discs[i].name());
            if (!number)
                continue;
            const QString folder = parentOf(discs[i].target);
            const QString key = folder + QLatin1Char('\n') + number->game;
            Game& game = games[key];
            game.playlist = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) +
                            number->game + QStringLiteral(".m3u");
            game.discs.emplace(number->number, i);
            gameOf.insert(i, key);
        }
    }
    QHash<int, GameDisc> gameDiscs;
    QStringList madeFor; // targets of discs that did not end done: their folders go if empty

    QMutex mutex;
    std::atomic<int> next{0};
    const auto work = [&] {
        for (;;) {
            if (stop())
                return;
            const int index = next++;
            if (index >= discs.size())
                return;
            const LibraryDisc& disc = discs[index];
            {
                const QMutexLocker lock(&mutex);
                observer.discStarted(index);
            }
            QElapsedTimer timer;
            timer.start();
            int shownPermille = -1;
            DiscOutcome outcome;
            const QString destination = options.checkOnly ? QString() : destinationOf(root, disc);
            std::optional<CheckedDiscs::Disc> earlier;
            if (disc.kind == LibraryDisc::Unread) {
                outcome.status = options.checkOnly ? DiscOutcome::Unreadable : DiscOutcome::Failed;
                outcome.reason = disc.reason;
            } else if (options.checkOnly) {
                outcome = checkOne(disc, host, [&](int track, int tracks, const QString& file) {
                    {
                        const QMutexLocker lock(&mutex);
                        observer.discProgressed(index, static_cast<double>(track - 1) / tracks,
                                                QStringLiteral("Checking %1").arg(file));
                    }
                    return !stop();
                });
            } else if ((earlier =
                            checked->unchanged(disc.target, destination, options.prepare.chd))) {
                outcome.status = DiscOutcome::DoneEarlier;
                outcome.sheetPath = joinPath(destination, earlier->sheet);
                if (options.prepare.chd)
                    outcome.chdPath = joinPath(destination, earlier->chd);
                outcome.recordedSectors = earlier->sectors;
                outcome.recordedLengthKnown = earlier->lengthKnown;
            } else {
                outcome = prepareOne(
                    disc, destination, options.prepare, host, [&](const PrepareProgress& progress) {
                        const double whole =
                            (progress.step - 1 + progress.fraction) / std::max(progress.steps, 1);
                        const int permille = static_cast<int>(whole * 1000);
                        if (permille != shownPermille) {
                            shownPermille = permille;
                            const QMutexLocker lock(&mutex);
                            observer.discProgressed(index, whole, progress.name);
                        }
                        return !stop();
                    });
                const bool clean = outcome.status == DiscOutcome::Done ||
                                   outcome.status == DiscOutcome::DoneEarlier;
                if (clean && outcome.report) {
                    checked->add(disc.target, destination, outcome.sheetPath, outcome.chdPath,
                                 *outcome.report);
                }
            }
            outcome.milliseconds = timer.elapsed();

            const QMutexLocker lock(&mutex);
            switch (outcome.status) {
            case DiscOutcome::Done:
                ++summary.done;
                break;
            case DiscOutcome::DoneEarlier:
                ++summary.doneEarlier;
                break;
            case DiscOutcome::Failed:
                ++summary.failed;
                break;
            case DiscOutcome::Checked:
                ++(outcome.report->nothingWrong() ? summary.sound : summary.withProblems);
                break;
            case DiscOutcome::Unreadable:
                ++summary.unreadable;
                break;
            default:
                break;
            }
            const bool done =
                outcome.status == DiscOutcome::Done || outcome.status == DiscOutcome::DoneEarlier;
            if (!options.checkOnly && !done)
                madeFor.append(disc.target);
            if (gameOf.contains(index)) {
                gameDiscs.insert(index,
                                 {done, options.prepare.chd ? outcome.chdPath : outcome.sheetPath});
            }
            summary.notes += outcome.notes;
            log.write(QStringLiteral("%1 %2: %3 (%4)")
                          .arg(now(), disc.relative, outcome.statusText(),
                               seconds(outcome.milliseconds)));
            observer.discEnded(index, outcome);
        }
    };

    int workers = options.jobs > 0 ? options.jobs : QThread::idealThreadCount();
    workers = std::max(1, std::min<int>(workers, static_cast<int>(discs.size())));
    std::vector<std::thread> threads;
    for (int k = 1; k < workers; ++k)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    // A disc stopped halfway, or never started.
    summary.stopped = (summary.done + summary.doneEarlier + summary.failed + summary.sound +
                       summary.withProblems + summary.unreadable) < summary.discs;

    // Folders made on the way to a disc that did not come to be.
    for (const QString& target : madeFor) {
        QString folder = parentOf(target);
        while (!folder.isEmpty() && QDir(root).rmdir(folder))
            folder = parentOf(folder);
    }

    for (const Game& game : games) {
        if (game.discs.size() < 2)
            continue;
        QStringList lines;
        const QString playlist = joinPath(root, QDir::toNativeSeparators(game.playlist));
        const QDir folder(QFileInfo(playlist).absolutePath());
        QString unwritable;
        for (const auto& [number, index] : game.discs) {
            const GameDisc disc = gameDiscs.value(index);
            if (!disc.done || disc.file.isEmpty()) {
                lines.clear();
                break;
            }
            QString line = folder.relativeFilePath(QDir::fromNativeSeparators(disc.file));
            // A playlist line is a name to its end, or a comment where it opens with '#'.
            if (unwritable.isEmpty() &&
                (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))))
                unwritable = line;
            if (line.startsWith(QLatin1Char('#')))
                line.prepend(QStringLiteral("./"));
            lines.append(line);
        }
        if (lines.isEmpty())
            continue;
        if (!unwritable.isEmpty()) {
            unwritable.replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
            summary.notes.append(QStringLiteral("the playlist %1 is not written: %2 holds a line "
                                                "break, which a playlist cannot hold")
                                     .arg(playlist, unwritable));
            continue;
        }
        const Result<void> saved =
            host.saveFile(playlist, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        if (saved) {
            summary.playlists.append(game.playlist);
            log.write(QStringLiteral("%1 playlist %2").arg(now(), game.playlist));
        } else {
            summary.notes.append(
                QStringLiteral("cannot write the playlist %1: %2").arg(playlist, saved.reason()));
        }
    }
    if (checked)
        checked->compact();
    if (!options.checkOnly) {
        log.write(QStringLiteral("%1 end: %2 done, %3 done earlier, %4 failed%5")
                      .arg(now())
                      .arg(summary.done)
                      .arg(summary.doneEarlier)
                      .arg(summary.failed)
                      .arg(summary.stopped ? QStringLiteral(", stopped") : QString()));
    }
    return summary;
}
