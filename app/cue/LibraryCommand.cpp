/*
 * Runs a check or a preparation over every disc of a library. findDiscs lists the discs, and
 * runLibrary works through them `jobs` at once, reporting each disc's start, progress and end to
 * an observer. It stops when the interrupt flag, polled through a lambda, is set. ProgressObserver
 * feeds a LibraryProgress bar, which is drawn only when standard error is a terminal, and hands
 * each disc that ended to a subclass. The prepare observer writes that disc's line on standard
 * error above the bar and keeps its failures. The check observer writes the lines on standard
 * output in the discs' order. The run's summary and exit status follow.
 */
#include "app/cue/LibraryCommand.h"

#include "core/Library.h"
#include "host/console/ConsoleHost.h"
#include "host/process/Interrupt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <map>

namespace {

QString seconds(qint64 milliseconds)
{
    // Rounded to one decimal: 1234 ms gives "1.2 s".
    return QStringLiteral("%1 s").arg(static_cast<double>(milliseconds) / 1000, 0, 'f', 1);
}

// Progress on standard error: on a terminal one bar redrawn in place, with
// the discs at work; elsewhere nothing but the lines the caller writes.
class LibraryProgress
{
public:
    // Only a reference to the disc list is kept, so the list must outlive the progress; the run
    // commands keep `*discs` alive until after `observer.end()`.
    LibraryProgress(const QList<LibraryDisc>& discs, bool bar) : m_discs(discs), m_bar(bar) {}

    void started(int index)
    {
        // Keyed by disc index, so the discs at work are named in library order, not in the order
        // they started.
        m_working.insert(index, 0);
        draw();
    }
    void progressed(int index, double fraction)
    {
        m_working.insert(index, fraction);
        draw();
    }
    void ended(int index)
    {
        // No redraw here. The subclass's handling of the ended disc either writes a line, which
        // redraws, or clears the bar.
        m_working.remove(index);
        ++m_ended;
    }
    int ended() const { return m_ended; }

    // A line of its own above the bar.
    void line(const QString& text)
    {
        // The bar is erased first so the line does not land on top of it. After the line is
        // written, `m_drawn` is emptied so `draw` writes the bar in full instead of padding to a
        // stale width.
        clear();
        ConsoleHost::writeStandardError(text);
        m_drawn.clear();
        draw();
    }

    void end() { clear(); }

private:
    void clear()
    {
        if (m_bar && !m_drawn.isEmpty()) {
            // Spaces as long as the last bar overwrite it, and the second carriage return puts the
            // cursor back at the start for whatever is written next.
            ConsoleHost::writeStandardErrorText(
                QStringLiteral("\r%1\r").arg(QString(m_drawn.size(), QLatin1Char(' '))));
            m_drawn.clear();
        }
    }

    void draw()
    {
        if (!m_bar)
            return;
        constexpr int Width = 30;
        // Finished discs count whole and discs at work count by their fraction. With 10 discs, 3
        // ended and two at 0.5, part is 4.0, and filled is 4 * 30 / 10 = 12.
        double part = m_ended;
        QStringList names;
        for (auto it = m_working.cbegin(); it != m_working.cend(); ++it) {
            part += it.value();
            names.append(m_discs[it.key()].name());
        }
        // An empty library would otherwise divide by zero.
        const qsizetype total = std::max<qsizetype>(m_discs.size(), 1);
        const int filled = static_cast<int>(part * Width / static_cast<double>(total));
        QString text =
            QStringLiteral("%1%2 %3/%4 %5")
                .arg(QString(filled, QLatin1Char('#')), QString(Width - filled, QLatin1Char('-')))
                .arg(m_ended)
                .arg(m_discs.size())
                .arg(names.join(QStringLiteral(", ")));
        // One line of a common terminal.
        if (text.size() > 79)
            text = text.left(78) + QChar(0x2026);
        // Unchanged text is not written again, which avoids flooding the terminal on every
        // progress call.
        if (text == m_drawn)
            return;
        // Padding to the previous length blanks the leftover tail when the new bar is shorter than
        // the old one.
        ConsoleHost::writeStandardErrorText(QLatin1Char('\r') +
                                            text.leftJustified(static_cast<int>(m_drawn.size())));
        m_drawn = text;
    }

    const QList<LibraryDisc>& m_discs;
    bool m_bar;
    // Disc index mapped to the fraction done, for each disc started and not yet ended.
    QMap<int, double> m_working;
    // Discs that ended in any status except Stopped.
    int m_ended = 0;
    // The text now on screen; it is empty when nothing is drawn.
    QString m_drawn;
};

// Forwards the discs' progress to the bar; a disc stopped by an interrupt
// has not ended and is left to the summary.
class ProgressObserver : public LibraryObserver
{
public:
    ProgressObserver(const QList<LibraryDisc>& discs, bool bar)
        : m_discs(discs), m_progress(discs, bar)
    {}

    void discStarted(int index) override { m_progress.started(index); }
    void discProgressed(int index, double fraction, const QString&) override
    {
        m_progress.progressed(index, fraction);
    }
    void discEnded(int index, const DiscOutcome& outcome) final
    {
        // A stopped disc is neither counted on the bar nor passed to the subclass, so it appears
        // only through the summary's `stopped` flag.
        if (outcome.status == DiscOutcome::Stopped)
            return;
        m_progress.ended(index);
        ended(index, outcome);
    }

    void end() { m_progress.end(); }

protected:
    // Called once for each disc that ended with any status other than Stopped, after the bar has
    // counted it.
    virtual void ended(int index, const DiscOutcome& outcome) = 0;

    const QList<LibraryDisc>& m_discs;
    LibraryProgress m_progress;
};

class PrepareAllObserver : public ProgressObserver
{
public:
    using ProgressObserver::ProgressObserver;

    const std::map<int, QString>& failures() const { return m_failures; }

private:
    void ended(int index, const DiscOutcome& outcome) override
    {
        const LibraryDisc& disc = m_discs[index];
        // The count was raised just before this call, so the first disc to end shows as [1/N].
        m_progress.line(
            QStringLiteral("[%1/%2] %3: %4 (%5)")
                .arg(m_progress.ended())
                .arg(m_discs.size())
                .arg(disc.relative, outcome.statusText(), seconds(outcome.milliseconds)));
        // Stored by index in an ordered map, so the final summary lists failures in library order
        // rather than the order they ended in.
        if (outcome.status == DiscOutcome::Failed)
            m_failures.emplace(index, outcome.reason);
    }

    std::map<int, QString> m_failures;
};

// Lines in the discs' order whatever order they end in: one waits only for
// the discs before it still at work.
class CheckAllObserver : public ProgressObserver
{
public:
    using ProgressObserver::ProgressObserver;

    bool written() const { return m_written; }

private:
    void ended(int index, const DiscOutcome& outcome) override
    {
        // Example with discs 0, 1 and 2: if 2 ends first it is held; when 0 ends, 0 is written and
        // m_next becomes 1; when 1 ends, 1 and then 2 are written.
        m_ready.emplace(
            index, QStringLiteral("%1: %2").arg(m_discs[index].relative, outcome.statusText()));
        while (!m_ready.empty() && m_ready.begin()->first == m_next) {
            // The bar is cleared before each line, so a terminal that shows both streams does not
            // get the line glued to the bar.
            m_progress.end();
            // After one failed write, `m_written` stays false and the `&&` skips every later
            // write. The caller reports this as a write failure.
            m_written =
                m_written && ConsoleHost::writeStandardOutput(
                                 (m_ready.begin()->second + QLatin1Char('\n')).toLocal8Bit());
            m_ready.erase(m_ready.begin());
            ++m_next;
        }
    }

    std::map<int, QString> m_ready;
    int m_next = 0;
    bool m_written = true;
};

QString absolute(const QString& path)
{
    // Relative to the working folder, with "." and ".." segments removed and native separators.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

} // namespace

int runCheckAllCommand(const QString& library, int jobs)
{
    // Set up before the run so the lambda passed to runLibrary can see an interrupt.
    catchInterrupts();
    ConsoleHost host;
    const QString root = absolute(library);
    const Result<QList<LibraryDisc>> discs = findDiscs(root);
    if (!discs) {
        ConsoleHost::writeStandardError(
            QStringLiteral("pellidor-cue: cannot check %1: %2").arg(root, discs.reason()));
        return 1;
    }
    LibraryOptions options;
    options.checkOnly = true;
    options.jobs = jobs;
    // The bar is drawn only on a terminal; when standard error goes elsewhere, only the lines are
    // written.
    CheckAllObserver observer(*discs, standardErrorIsTerminal());
    const Result<LibrarySummary> ran =
        runLibrary(root, *discs, options, host, observer, [] { return interrupted(); });
    // Clears the bar before any summary or error text is written.
    observer.end();
    if (!ran) {
        ConsoleHost::writeStandardError(
            QStringLiteral("pellidor-cue: cannot check %1: %2").arg(root, ran.reason()));
        return 1;
    }
    const LibrarySummary& summary = *ran;
    // An interrupted check prints no count, because the lines and the count would be incomplete.
    if (summary.stopped) {
        ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: interrupted"));
        return 1;
    }
    const QString counted = QStringLiteral("%1 discs: %2 sound, %3 with problems, %4 unreadable\n")
                                .arg(summary.discs)
                                .arg(summary.sound)
                                .arg(summary.withProblems)
                                .arg(summary.unreadable);
    // A per-disc line that failed to write counts the same as a failed count line, so a script
    // never trusts a cut-off listing.
    if (!observer.written() || !ConsoleHost::writeStandardOutput(counted.toLocal8Bit())) {
        ConsoleHost::writeStandardError(
            QStringLiteral("pellidor-cue: cannot write to standard output"));
        return 1;
    }
    // Unreadable discs count toward status 3 alongside discs with problems.
    return summary.withProblems + summary.unreadable > 0 ? 3 : 0;
}

int runPrepareAllCommand(const QString& destinationRoot, const QString& library,
                         const PrepareOptions& options, int jobs)
{
    catchInterrupts();
    ConsoleHost host;
    const QString root = absolute(library);
    const QString destination = absolute(destinationRoot);
    const Result<QList<LibraryDisc>> discs = findDiscs(root);
    if (!discs) {
        ConsoleHost::writeStandardError(
            QStringLiteral("pellidor-cue: cannot prepare %1: %2").arg(root, discs.reason()));
        return 1;
    }
    LibraryOptions run;
    run.destinationRoot = destination;
    run.prepare = options;
    run.jobs = jobs;
    PrepareAllObserver observer(*discs, standardErrorIsTerminal());
    const Result<LibrarySummary> ran =
        runLibrary(root, *discs, run, host, observer, [] { return interrupted(); });
    // Clears the bar before the summary, which is written on the same stream.
    observer.end();
    if (!ran) {
        ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: cannot prepare into %1: %2")
                                            .arg(destination, ran.reason()));
        return 1;
    }
    const LibrarySummary& summary = *ran;
    // The playlists, the counts, the failures and the notes are all written before the interrupt
    // test, so an interrupted run still reports what it did.
    for (const QString& playlist : summary.playlists)
        ConsoleHost::writeStandardError(QStringLiteral("Playlist %1").arg(playlist));
    ConsoleHost::writeStandardError(QStringLiteral("%1 discs: %2 done, %3 done earlier, %4 failed")
                                        .arg(summary.discs)
                                        .arg(summary.done)
                                        .arg(summary.doneEarlier)
                                        .arg(summary.failed));
    for (const auto& [index, reason] : observer.failures()) {
        ConsoleHost::writeStandardError(
            QStringLiteral("Failed %1: %2").arg((*discs)[index].relative, reason));
    }
    for (const QString& note : summary.notes)
        ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + note);
    // Interruption takes precedence over failures: status 1 even when some discs failed.
    if (summary.stopped) {
        ConsoleHost::writeStandardError(
            QStringLiteral("pellidor-cue: interrupted; the discs done stay, and running the same "
                           "command again goes on from there"));
        return 1;
    }
    return summary.failed > 0 ? 3 : 0;
}
