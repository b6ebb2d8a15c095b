#include "ui/FolderLoader.h"

#include "jobs/Job.h"

FolderLoader::FolderLoader(const Host& host, QObject* parent) : QObject(parent), m_host(host) {}

FolderLoader::~FolderLoader()
{
    delete m_job;
}

void FolderLoader::list(const QString& folder)
{
    ++m_requested;
    if (m_job) {
        m_waiting = folder;
        return;
    }
    start(folder, m_requested);
}

void FolderLoader::start(const QString& folder, quint64 ticket)
{
    const Host& host = m_host;
    auto* job = new WorkJob<FolderContents>(
        [&host, folder](const JobControl&) { return host.listFolderContents(folder); }, this);
    m_job = job;
    connect(job, &Job::finished, this, [this, job, folder, ticket] {
        const FolderContents contents = job->result();
        m_job = nullptr;
        job->deleteLater();
        finished(folder, ticket, contents);
    });
    job->start();
}

void FolderLoader::finished(const QString& folder, quint64 ticket, const FolderContents& contents)
{
    if (ticket != m_requested) {
        // Superseded: only the newest request counts.
        const QString next = m_waiting;
        m_waiting.clear();
        start(next, m_requested);
        return;
    }
    m_delivered = ticket;
    emit listed(folder, contents);
}
