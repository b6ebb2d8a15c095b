#pragma once

#include "host/Host.h"

#include <QObject>
#include <QString>

class Job;

// Lists folders through the host's one-pass listing as a job of its own, so a
// folder of a million files never holds up the window. One listing runs at a
// time; a request made meanwhile replaces any other waiting one, and only the
// newest request's contents are delivered, on the loader's thread.
class FolderLoader : public QObject
{
    Q_OBJECT

public:
    explicit FolderLoader(const Host& host, QObject* parent = nullptr);
    // Waits for a listing under way: it reads through the host.
    ~FolderLoader() override;

    void list(const QString& folder);

    // Whether a requested listing has not been delivered yet.
    bool busy() const { return m_delivered != m_requested; }

signals:
    void listed(const QString& folder, const FolderContents& contents);

private:
    void start(const QString& folder, quint64 ticket);
    void finished(const QString& folder, quint64 ticket, const FolderContents& contents);

    const Host& m_host;
    Job* m_job = nullptr;    // the listing under way
    QString m_waiting;       // the folder to list once the running listing ends
    quint64 m_requested = 0; // ticket of the newest request
    quint64 m_delivered = 0;
};
