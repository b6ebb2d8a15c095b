/*
 * Runs the library's listing and its whole run as background work jobs. JobObserver sits between
 * runLibrary() and LibraryJob: it re-emits each disc's start, progress and end as the job's
 * signals, and after each one sets the job's overall progress. That progress counts the discs
 * ended plus the fractions of those still at work. The run calls the observer one call at a time,
 * so its map and counter need no lock of their own.
 */
#include "core/LibraryJob.h"

#include <QMap>

namespace {

// Turns the run's reports into the job's signals and its overall progress.
class JobObserver : public LibraryObserver
{
public:
    JobObserver(LibraryJob& job, const QList<LibraryDisc>& discs, const JobControl& control)
        : m_job(job), m_discs(discs), m_control(control)
    {}

    void discStarted(int index) override
    {
        // A disc just started counts as no part done until its first progress arrives.
        m_working.insert(index, 0);
        emit m_job.discStarted(index);
        tell();
    }
    // Told only when a thousandth more of the disc is done.
    void discProgressed(int index, double fraction, const QString& doing) override
    {
        m_working.insert(index, fraction);
        emit m_job.discProgressed(index, fraction, doing);
        tell();
    }
    void discEnded(int index, const DiscOutcome& outcome) override
    {
        // Its share now moves from the working fractions into the whole count held by m_ended.
        m_working.remove(index);
        ++m_ended;
        emit m_job.discEnded(index, outcome);
        tell();
    }

private:
    void tell()
    {
        double part = m_ended;
        QStringList names;
        for (auto it = m_working.cbegin(); it != m_working.cend(); ++it) {
            part += it.value();
            names.append(m_discs[it.key()].name());
        }
        // Floored at one so that an empty list gives 0 rather than a division by zero. With 10
        // discs, 3 ended and two at 0.5 and 0.25, the part is 3.75 / 10 = 0.375, shown as "3 of 10
        // discs done; A, B".
        const auto total = static_cast<double>(std::max<qsizetype>(m_discs.size(), 1));
        m_control.progress(
            part / total,
            QStringLiteral("%1 of %2 discs done%3")
                .arg(m_ended)
                .arg(m_discs.size())
                .arg(names.isEmpty() ? QString() : QStringLiteral("; ") + names.join(", ")));
    }

    LibraryJob& m_job;
    // A reference: the list must outlive the observer, as the list found inside the job's work
    // does.
    const QList<LibraryDisc>& m_discs;
    const JobControl& m_control;
    QMap<int, double> m_working;
    int m_ended = 0;
};

} // namespace

DiscListingJob::DiscListingJob(const QString& library, QObject* parent)
    : WorkJob<Result<QList<LibraryDisc>>>(
          [library](const JobControl&) { return findDiscs(library); }, parent)
{}

LibraryJob::LibraryJob(const QString& library, const LibraryOptions& options, HostServices& host,
                       QObject* parent)
    : WorkJob<Result<LibrarySummary>>(
          [this, library, options, &host](const JobControl& control) -> Result<LibrarySummary> {
              // The discs are found again on the job's thread, and a failure to read the library
              // ends the job with its reason.
              const Result<QList<LibraryDisc>> found = findDiscs(library);
              if (!found)
                  return found.why();
              emit discsFound(*found);
              JobObserver observer(*this, *found, control);
              return runLibrary(library, *found, options, host, observer,
                                [&control] { return control.cancelled(); });
          },
          parent)
{
    // Lets these types be carried by signals queued across threads.
    qRegisterMetaType<LibraryDisc>();
    qRegisterMetaType<DiscOutcome>();
    qRegisterMetaType<QList<LibraryDisc>>();
}
