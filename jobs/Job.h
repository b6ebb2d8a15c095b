#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class ThreadJob;

// What only the user can answer, asked by a job's work while it runs: the
// window answers with a question box, the console from its options.
class JobHandler
{
public:
    virtual ~JobHandler() = default;
    // Whether to go on; `question` as the user reads it. Called on the job's thread.
    virtual bool confirm(const QString& question) = 0;
};

// One long piece of work, with no window: started once, telling how far it
// is, stoppable, and announcing its end on the thread the job belongs to.
// What it produced is read from the concrete job once finished() is emitted.
class Job : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Does nothing once started: a job runs once.
    virtual void start() = 0;
    // Asks the work to stop soon; finished() still follows.
    virtual void cancel() = 0;
    // From start() until finished() is emitted.
    virtual bool isRunning() const = 0;

    // Who answers the job's questions; without one, each is answered no.
    // Set before start(); it must outlive the job's run.
    void setHandler(JobHandler* handler) { m_handler = handler; }
    JobHandler* handler() const { return m_handler; }

signals:
    // `fraction` from 0 to 1, or below 0 when the work cannot tell;
    // `doing` says what it is at, for the user.
    void progressed(double fraction, const QString& doing);
    void finished();

private:
    JobHandler* m_handler = nullptr;
};

// What the work sees of its job, on the worker thread.
class JobControl
{
public:
    bool cancelled() const { return m_cancelled; }
    // Safe from any thread; a burst reaches the job's thread as its latest
    // report, so that a fast worker does not flood the event loop.
    void progress(double fraction, const QString& doing) const;
    // Asks the job's handler on the job's thread and waits for the answer;
    // no when there is no handler, or once the job is cancelled.
    bool confirm(const QString& question) const;

private:
    friend class ThreadJob;
    explicit JobControl(ThreadJob& job) : m_job(job) {}

    ThreadJob& m_job;
    std::atomic<bool> m_cancelled{false};
    mutable QMutex m_mutex;
    mutable double m_fraction = 0;
    mutable QString m_doing;
    mutable bool m_posted = false;
};

// A job whose work runs on a thread it owns. Destroying it while it runs
// cancels the work and waits for it to stop.
class ThreadJob : public Job
{
    Q_OBJECT

public:
    ~ThreadJob() override;

    void start() override;
    void cancel() override;
    bool isRunning() const override { return m_running; }

protected:
    explicit ThreadJob(std::function<void(const JobControl&)> work, QObject* parent = nullptr);
    // Cancels the work and waits for it: a job whose work writes into it
    // calls this first thing in its destructor.
    void stopAndWait();

private:
    friend class JobControl;
    void deliverProgress();
    void threadEnded();

    std::function<void(const JobControl&)> m_work;
    JobControl m_control;
    std::unique_ptr<QThread> m_thread;
    bool m_running = false;
};

// A job made of one function, `Value(const JobControl&)`, whose result is
// kept typed: a value, or a Result that says why there is none.
template <typename Value> class WorkJob : public ThreadJob
{
public:
    using Work = std::function<Value(const JobControl&)>;

    explicit WorkJob(Work work, QObject* parent = nullptr)
        : ThreadJob([this, work = std::move(work)](
                        const JobControl& control) { m_result = work(control); },
                    parent)
    {}
    ~WorkJob() override { stopAndWait(); }

    // What the work returned; read only once finished() is emitted.
    const Value& result() const { return *m_result; }

private:
    std::optional<Value> m_result;
};
