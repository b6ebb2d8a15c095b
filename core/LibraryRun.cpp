// The library's run: the destination root opened, each disc worked on by
// several workers, then the folders nobody used removed and the playlists
// written.
#include "core/CheckedDiscs.h"
#include "core/Library.h"
#include "core/LibraryParts.h"
#include "core/LibraryVerify.h"
#include "host/HostServices.h"
#include "host/Paths.h"
#include "host/files/FixedNameFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace library;

// The run's log, one line a disc as it ends, so that a run stopped outright
// still tells what it did.
class RunLog
{
public:
    // Appends rather than truncates, so the log keeps earlier runs' lines.
    Result<void> open(const QString& path)
    {
        if (const Result<void> opened = openFixedNameToAppend(m_file, path); !opened)
            return Failure{QStringLiteral("cannot write %1: %2").arg(path, opened.reason())};
        return {};
    }
    void write(const QString& line)
    {
        // A log that could not be opened, or was never opened as in check-only runs, makes writing
        // a no-op.
        if (!m_file.isOpen())
            return;
        // A name holding a line break or a tab must not split or shift a line.
        QString text;
        for (const QChar c : line) {
            // Control characters become \x and two upper hex digits: a tab becomes "\x09" and a
            // line feed "\x0A".
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                text +=
                    QStringLiteral("\\x") +
                    QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
            else
                text += c;
        }
        m_file.write((text + QLatin1Char('\n')).toUtf8());
        // Flushed after each line, so that what was written survives a run that is stopped
        // outright.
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
    // Tenths of a second: 1234 ms gives "1.2 s".
    return QStringLiteral("%1 s").arg(static_cast<double>(milliseconds) / 1000, 0, 'f', 1);
}

// The discs of one game on several discs, by number, and how each ended.
struct Game
{
    QString playlist;         // relative to the destination root
    // Ordered by disc number, so a playlist lists disc 1, 2, 3 in turn whatever order the discs
    // ended in.
    std::map<int, int> discs; // number → index
};

struct GameDisc
{
    bool done = false;
    // Empty when the disc did not end done or gave no such file.
    QString file; // its sheet, or CHD
};

class LibraryRun
{
public:
    LibraryRun(const QString& library, const QList<LibraryDisc>& discs,
               const LibraryOptions& options, HostServices& host, LibraryObserver& observer,
               const std::function<bool()>& stop)
        : m_library(library), m_discs(discs), m_options(options), m_host(host),
          m_observer(observer), m_stop(stop)
    {
        m_summary.discs = static_cast<int>(discs.size());
        // The root is made absolute only when preparing; in check-only runs it stays empty and no
        // destination is used.
        if (!options.checkOnly)
            m_root = absoluteNative(options.destinationRoot);
    }

    Result<LibrarySummary> run()
    {
        // The DAT is read first, so a bad DAT fails the run before the destination root is made or
        // any disc touched.
        if (!m_options.dat.isEmpty()) {
            if (const Result<void> opened = openDat(); !opened)
                return opened.why();
        }
        if (!m_options.checkOnly) {
            if (const Result<void> opened = openDestination(); !opened)
                return opened.why();
            findGames();
        }
        runWorkers();
        // A disc stopped halfway, or never started.
        m_summary.stopped =
            (m_summary.done + m_summary.doneEarlier + m_summary.failed + m_summary.sound +
             m_summary.withProblems + m_summary.unreadable) < m_summary.discs;
        // Run even after a stop, so folders made for stopped discs go too.
        removeUnusedFolders();
        writePlaylists();
        if (m_checked)
            m_checked->compact();
        if (m_cache) {
            // A cache that cannot be saved does not fail the run; it only becomes a note.
            if (const Result<void> saved = m_cache->save(); !saved)
                m_summary.notes.append(QStringLiteral("the digests are not kept for next time: %1")
                                           .arg(saved.reason()));
        }
        if (!m_options.checkOnly) {
            m_log.write(QStringLiteral("%1 end: %2 done, %3 done earlier, %4 failed%5")
                            .arg(now())
                            .arg(m_summary.done)
                            .arg(m_summary.doneEarlier)
                            .arg(m_summary.failed)
                            .arg(m_summary.stopped ? QStringLiteral(", stopped") : QString()));
        }
        return m_summary;
    }

private:
    // The DAT read and indexed, before any disc is touched.
    Result<void> openDat()
    {
        Result<DatFile> dat = readDat(m_options.dat);
        if (!dat)
            return dat.why();
        m_index.emplace(std::move(*dat));
        m_cache.emplace(HashCache::besideDat(m_options.dat));
        m_summary.verified.emplace();
        return {};
    }

    // The root made, its record of discs that checked clean and its log
    // opened; why not when it cannot be used.
    Result<void> openDestination()
    {
        // Refused before anything is made, so a root inside the library is never created.
        if (const QString refusal = rootRefusal(m_library, m_root); !refusal.isEmpty())
            return Failure{refusal, Failure::Refused};
        if (!QDir().mkpath(m_root))
            return Failure{QStringLiteral("cannot make the folder %1").arg(m_root)};
        const QString record = joinPath(m_root, QStringLiteral("pellidor-library.checked"));
        m_checked.emplace(record);
        // A record that cannot be used refuses the whole run rather than preparing without it.
        if (!m_checked->refusal().isEmpty()) {
            return Failure{QStringLiteral("cannot use %1: %2").arg(record, m_checked->refusal()),
                           Failure::Refused};
        }
        m_summary.logPath = joinPath(m_root, QStringLiteral("pellidor-library.log"));
        if (const Result<void> opened = m_log.open(m_summary.logPath); !opened)
            return opened;
        QStringList forms;
        if (m_options.prepare.singleBin)
            forms.append(QStringLiteral("one .bin"));
        if (m_options.prepare.chd)
            forms.append(QStringLiteral("CHD"));
        // For example "… run: /games -> /out (one .bin, CHD), 12 discs", with the forms in
        // parentheses only when either is asked for.
        m_log.write(
            QStringLiteral("%1 run: %2 -> %3%4, %5 discs")
                .arg(now(), absoluteNative(m_library), m_root,
                     forms.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(forms.join(", ")))
                .arg(m_discs.size()));
        return {};
    }

    // Games on several discs: only their discs' ends are kept.
    void findGames()
    {
        for (int i = 0; i < m_discs.size(); ++i) {
            const std::optional<DiscNumber> number = discNumber(m_discs[i].name());
            if (!number)
                continue;
            const QString folder = parentOf(m_discs[i].target);
            // Keyed by the target's folder as well as the game, so two games of one name in
            // different folders get their own playlists; the line break separates the two.
            const QString key = folder + QLatin1Char('\n') + number->game;
            Game& game = m_games[key];
            // For a target "Arcade/Game (Europe) (Disc 2)", where parentOf gives "Arcade", the
            // playlist is "Arcade/Game (Europe).m3u"; a target at the top gives just "Game
            // (Europe).m3u".
            game.playlist = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) +
                            number->game + QStringLiteral(".m3u");
            // emplace keeps the first disc of a number: a second disc with the same number stays
            // out of the game's map, though m_gameOf still names the game for it.
            game.discs.emplace(number->number, i);
            m_gameOf.insert(i, key);
        }
    }

    void runWorkers()
    {
        int workers = m_options.jobs > 0 ? m_options.jobs : QThread::idealThreadCount();
        // Clamped to between one and the number of discs: jobs 0 on 8 cores with 3 discs gives 3
        // workers; an empty list still gives one, which returns at once.
        workers = std::max(1, std::min<int>(workers, static_cast<int>(m_discs.size())));
        const auto work = [this] {
            // Stop is asked before each disc, so after a stop no further disc is taken, while
            // discs already taken go on until their own callbacks see it.
            while (!m_stop()) {
                // The atomic counter hands each index to exactly one worker.
                const int index = m_next++;
                if (index >= m_discs.size())
                    return;
                workOn(index);
            }
        };
        std::vector<std::thread> threads;
        for (int k = 1; k < workers; ++k)
            threads.emplace_back(work);
        // The calling thread is one of the workers, so only workers − 1 threads are started.
        work();
        // All threads are joined before run() reads the summary.
        for (std::thread& thread : threads)
            thread.join();
    }

    // One disc, on a worker: checked, found done earlier, or prepared.
    void workOn(int index)
    {
        const LibraryDisc& disc = m_discs[index];
        {
            const QMutexLocker lock(&m_mutex);
            // Under the mutex, as every observer call is, so the observer is told one thing at a
            // time.
            m_observer.discStarted(index);
        }
        QElapsedTimer timer;
        timer.start();
        DiscOutcome outcome;
        if (disc.kind == LibraryDisc::Unread) {
            // A disc the walk could not reach is not read at all: unreadable when checking, failed
            // when preparing.
            outcome.status = m_options.checkOnly ? DiscOutcome::Unreadable : DiscOutcome::Failed;
            outcome.reason = disc.reason;
        } else if (m_options.checkOnly) {
            outcome = checkOne(disc, m_host, [&](const Progress& at) {
                {
                    const QMutexLocker lock(&m_mutex);
                    m_observer.discProgressed(index, at.whole(),
                                              QStringLiteral("Checking %1").arg(at.name));
                }
                // Returning false asks the check to give up.
                return !m_stop();
            });
        } else {
            outcome = prepared(index);
        }
        // Verification follows whatever status the disc ended with, but is skipped once the run is
        // stopped, and its time is counted in the disc's.
        if (m_index && !m_stop())
            outcome.verdict = verified(index);
        outcome.milliseconds = timer.elapsed();
        ended(index, outcome);
    }

    DiscOutcome prepared(int index)
    {
        const LibraryDisc& disc = m_discs[index];
        const QString destination = destinationOf(m_root, disc);
        DiscOutcome outcome;
        if (const std::optional<CheckedDiscs::Disc> earlier =
                m_checked->unchanged(disc.target, destination, m_options.prepare.chd)) {
            outcome.status = DiscOutcome::DoneEarlier;
            outcome.sheetPath = joinPath(destination, earlier->sheet);
            if (m_options.prepare.chd)
                outcome.chdPath = joinPath(destination, earlier->chd);
            outcome.recordedSectors = earlier->sectors;
            outcome.recordedLengthKnown = earlier->lengthKnown;
            return outcome;
        }
        int shownPermille = -1;
        outcome =
            prepareOne(disc, destination, m_options.prepare, m_host, [&](const Progress& progress) {
                // The row shows a share of the disc: a step that cannot
                // tell how far it is counts as just begun.
                const double whole = progress.whole();
                // Progress is told only when the thousandth changes: 0.4567 and 0.4569 both give
                // 456, so the second is not told. Starting at −1 makes the first call always told.
                const int permille = static_cast<int>(whole * 1000);
                if (permille != shownPermille) {
                    shownPermille = permille;
                    const QMutexLocker lock(&m_mutex);
                    m_observer.discProgressed(index, whole, progress.name);
                }
                // Returning false asks the preparation to stop and remove what it wrote.
                return !m_stop();
            });
        const bool clean =
            outcome.status == DiscOutcome::Done || outcome.status == DiscOutcome::DoneEarlier;
        // Only an outcome with a report is recorded clean, so that a later run can skip it while
        // its files stay unchanged.
        if (clean && outcome.report) {
            m_checked->add(disc.target, destination, outcome.sheetPath, outcome.chdPath,
                           *outcome.report);
        }
        return outcome;
    }

    // The disc as it is kept, held to the DAT.
    DiscVerdict verified(int index)
    {
        const LibraryDisc& disc = m_discs[index];
        {
            const QMutexLocker lock(&m_mutex);
            // The row shows the disc as fully done while it is verified.
            m_observer.discProgressed(index, 1, QStringLiteral("Verifying %1").arg(disc.name()));
        }
        // The DAT is asked about stop only; verification's progress is not shown.
        return verifyKeptDisc(*m_index, disc, verifyShown(disc, m_library), &*m_cache, m_host,
                              [this](const Progress&) { return !m_stop(); });
    }

    // Counted, logged and told, one disc at a time.
    void ended(int index, const DiscOutcome& outcome)
    {
        const LibraryDisc& disc = m_discs[index];
        // One lock covers the counts, the lists of folders and game discs, the log and the
        // observer, so ends from several workers never interleave.
        const QMutexLocker lock(&m_mutex);
        switch (outcome.status) {
        case DiscOutcome::Done:
            ++m_summary.done;
            break;
        case DiscOutcome::DoneEarlier:
            ++m_summary.doneEarlier;
            break;
        case DiscOutcome::Failed:
            ++m_summary.failed;
            break;
        case DiscOutcome::Checked:
            // Relies on a Checked outcome carrying its report.
            ++(outcome.report->nothingWrong() ? m_summary.sound : m_summary.withProblems);
            break;
        case DiscOutcome::Unreadable:
            ++m_summary.unreadable;
            break;
        default:
            // Waiting, Working and Stopped are counted nowhere, which is how run() learns the run
            // was stopped.
            break;
        }
        const bool done =
            outcome.status == DiscOutcome::Done || outcome.status == DiscOutcome::DoneEarlier;
        if (!m_options.checkOnly && !done)
            m_madeFor.append(disc.target);
        if (m_gameOf.contains(index)) {
            m_gameDiscs.insert(index,
                               {done, m_options.prepare.chd ? outcome.chdPath : outcome.sheetPath});
        }
        m_summary.notes += outcome.notes;
        if (outcome.verdict)
            m_summary.verified->add(outcome.verdict->kind);
        // One line a disc, such as "<time> Arcade/Game: done (12.3 s)", with the verdict's line
        // after "; " when there is one.
        m_log.write(
            QStringLiteral("%1 %2: %3 (%4)")
                .arg(now(), disc.relative, outcome.statusText(), seconds(outcome.milliseconds)) +
            (outcome.verdict ? QStringLiteral("; ") + outcome.verdict->line : QString()));
        m_observer.discEnded(index, outcome);
    }

    // Folders made on the way to a disc that did not come to be.
    void removeUnusedFolders()
    {
        for (const QString& target : std::as_const(m_madeFor)) {
            QString folder = parentOf(target);
            // Climbs from the disc's parent toward the root, stopping at the first folder rmdir
            // will not remove, such as one still holding another disc, or at the root itself.
            while (!folder.isEmpty() && QDir(m_root).rmdir(folder))
                folder = parentOf(folder);
        }
    }

    // One playlist a game whose discs are all done.
    void writePlaylists()
    {
        for (const Game& game : std::as_const(m_games)) {
            // A game seen with a single disc gets no playlist.
            if (game.discs.size() < 2)
                continue;
            QStringList lines;
            const QString playlist = joinPath(m_root, QDir::toNativeSeparators(game.playlist));
            const QDir folder(QFileInfo(playlist).absolutePath());
            QString unwritable;
            for (const auto& [number, index] : game.discs) {
                const GameDisc disc = m_gameDiscs.value(index);
                // Any disc of the game not done or without a file means no playlist for the game
                // at all.
                if (!disc.done || disc.file.isEmpty()) {
                    lines.clear();
                    break;
                }
                // Lines are relative to the playlist's own folder, so the playlist still works if
                // the whole tree moves.
                QString line = folder.relativeFilePath(QDir::fromNativeSeparators(disc.file));
                // A playlist line is a name to its end, or a comment where it opens with '#'.
                if (unwritable.isEmpty() &&
                    (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))))
                    unwritable = line;
                // "#1 Game.cue" would read as a comment; it becomes "./#1 Game.cue".
                if (line.startsWith(QLatin1Char('#')))
                    line.prepend(QStringLiteral("./"));
                lines.append(line);
            }
            if (lines.isEmpty())
                continue;
            if (!unwritable.isEmpty()) {
                // Only the first such line is named, with its breaks shown as \n and \r.
                unwritable.replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                    .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
                m_summary.notes.append(
                    QStringLiteral("the playlist %1 is not written: %2 holds a line "
                                   "break, which a playlist cannot hold")
                        .arg(playlist, unwritable));
                continue;
            }
            const Result<void> saved = m_host.saveFile(
                playlist, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            if (saved) {
                // Listed relative to the destination root, as the summary's playlists are.
                m_summary.playlists.append(game.playlist);
                m_log.write(QStringLiteral("%1 playlist %2").arg(now(), game.playlist));
            } else {
                m_summary.notes.append(QStringLiteral("cannot write the playlist %1: %2")
                                           .arg(playlist, saved.reason()));
            }
        }
    }

    const QString m_library;
    const QList<LibraryDisc>& m_discs;
    const LibraryOptions& m_options;
    HostServices& m_host;
    LibraryObserver& m_observer;
    const std::function<bool()>& m_stop;
    QString m_root;
    LibrarySummary m_summary;
    RunLog m_log;
    std::optional<CheckedDiscs> m_checked;
    std::optional<DatIndex> m_index;
    std::optional<HashCache> m_cache;
    // Ordered by key, so playlists are written folder by folder; empty in check-only runs, so no
    // playlist is written then.
    QMap<QString, Game> m_games;
    QHash<int, QString> m_gameOf;

    // Shared by the workers.
    QMutex m_mutex;
    // The next disc index to hand out; it may pass the disc count, which ends the worker that
    // draws it.
    std::atomic<int> m_next{0};
    QHash<int, GameDisc> m_gameDiscs;
    QStringList m_madeFor; // targets of discs that did not end done: their folders go if empty
};

} // namespace

Result<LibrarySummary> runLibrary(const QString& library, const QList<LibraryDisc>& discs,
                                  const LibraryOptions& options, HostServices& host,
                                  LibraryObserver& observer, const std::function<bool()>& stop)
{
    // The run lives only for this call, so the references it keeps to the arguments stay valid
    // throughout.
    return LibraryRun(library, discs, options, host, observer, stop).run();
}
