#include "jobs/Job.h"

#include <QMetaObject>
#include <QThread>
#include <QWaitCondition>
#include <memory>

void JobControl::progress(double fraction, const QString& doing) const
{
    const QMutexLocker lock(&m_mutex);
    m_fraction = fraction;
    m_doing = doing;
    if (m_posted)
        return;
    m_posted = true;
    ThreadJob* job = &m_job;
    QMetaObject::invokeMethod(
        job, [job] { job->deliverProgress(); }, Qt::QueuedConnection);
}

bool JobControl::confirm(const QString& question) const
{
    struct Answer
    {
        QMutex mutex;
        QWaitCondition given;
        bool ready = false;
        bool yes = false;
    };
    // Shared, so that an answer given after the worker stopped waiting lands safely.
    const auto answer = std::make_shared<Answer>();
    ThreadJob* job = &m_job;
    QMetaObject::invokeMethod(
        job,
        [job, answer, question] {
            JobHandler* handler = job->handler();
            const bool yes = handler && !job->m_control.cancelled() && handler->confirm(question);
            const QMutexLocker lock(&answer->mutex);
            answer->yes = yes;
            answer->ready = true;
            answer->given.wakeAll();
        },
        Qt::QueuedConnection);
    const QMutexLocker lock(&answer->mutex);
    // The job's thread may itself be waiting for this work to stop.
    while (!answer->ready && !cancelled())
        answer->given.wait(&answer->mutex, 50);
    return answer->ready && answer->yes && !cancelled();
}

ThreadJob::ThreadJob(std::function<void(const JobControl&)> work, QObject* parent)
    : Job(parent), m_work(std::move(work)), m_control(*this)
{}

ThreadJob::~ThreadJob()
{
    stopAndWait();
}

void ThreadJob::start()
{
    if (m_thread)
        return;
    m_running = true;
    m_thread.reset(QThread::create([this] { m_work(m_control); }));
    // Queued to this job's thread, after every progress the work posted.
    connect(m_thread.get(), &QThread::finished, this, &ThreadJob::threadEnded,
            Qt::QueuedConnection);
    m_thread->start();
}

void ThreadJob::cancel()
{
    m_control.m_cancelled = true;
}

void ThreadJob::stopAndWait()
{
    cancel();
    if (m_thread)
        m_thread->wait();
}

void ThreadJob::deliverProgress()
{
    double fraction;
    QString doing;
    {
        const QMutexLocker lock(&m_control.m_mutex);
        fraction = m_control.m_fraction;
        doing = m_control.m_doing;
        m_control.m_posted = false;
    }
    if (m_running)
        emit progressed(fraction, doing);
}

void ThreadJob::threadEnded()
{
    m_thread->wait();
    m_running = false;
    emit finished();
}
