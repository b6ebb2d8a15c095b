#include "ui/FolderLoader.h"

#include <QMetaObject>

FolderLoader::FolderLoader(const Host& host, QObject* parent) : QObject(parent), m_host(host) {}

FolderLoader::~FolderLoader()
{
    if (m_worker.joinable())
        m_worker.join();
}

void FolderLoader::list(const QString& folder)
{
    ++m_requested;
    if (m_running) {
        m_waiting = folder;
        return;
    }
    start(folder, m_requested);
}

void FolderLoader::start(const QString& folder, quint64 ticket)
{
    if (m_worker.joinable())
        m_worker.join(); // already ended: it has delivered
    m_running = true;
    m_worker = std::thread([this, folder, ticket] {
        FolderContents contents = m_host.listFolderContents(folder);
        // Posted to this object's thread; dropped with the object if it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, folder, ticket, contents = std::move(contents)] {
                finished(folder, ticket, contents);
            },
            Qt::QueuedConnection);
    });
}

void FolderLoader::finished(const QString& folder, quint64 ticket, const FolderContents& contents)
{
    m_running = false;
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
