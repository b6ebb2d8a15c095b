#include "ui/DiscCheckRun.h"

#include "core/DiscCheck.h"
#include "core/TrackList.h"
#include "host/Host.h"
#include "ui/DiscReportDialog.h"

#include <QEvent>
#include <QProgressDialog>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QWidget>
#include <QtConcurrent>

namespace {

// One check at a time: a cancelled check finishing its last file and the next
// one never read audio side by side.
QThreadPool& checkPool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

} // namespace

DiscCheckRun* DiscCheckRun::start(const TrackList& tracks, const QString& folder, const Host& host,
                                  QWidget* window)
{
    const QList<DiscCheckRun*> runs =
        window->findChildren<DiscCheckRun*>(QString(), Qt::FindDirectChildrenOnly);
    for (DiscCheckRun* run : runs) {
        if (!run->m_cancelled)
            return run;
    }
    return new DiscCheckRun(tracks, folder, host, window);
}

DiscCheckRun::DiscCheckRun(const TrackList& tracks, const QString& folder, const Host& host,
                           QWidget* window)
    : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    m_progress = new QProgressDialog(window);
    m_progress->setObjectName(QStringLiteral("checkProgress"));
    m_progress->setWindowTitle(QStringLiteral("Check Disc"));
    m_progress->setLabelText(QStringLiteral("Checking %1").arg(tracks.DataImageName));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), m_progress);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_progress->setCancelButton(cancelButton);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setAutoReset(false);
    m_progress->setRange(0, 1 + tracks.AudioTotal);
    m_progress->setMinimumDuration(ShowAfterMilliseconds);
    m_progress->setValue(0);
    connect(m_progress, &QProgressDialog::canceled, this, &DiscCheckRun::cancel);

    connect(&m_watcher, &QFutureWatcher<DiscReport>::progressValueChanged, this, [this](int value) {
        if (m_progress && !m_cancelled)
            m_progress->setValue(value);
    });
    connect(&m_watcher, &QFutureWatcher<DiscReport>::progressTextChanged, this,
            [this](const QString& file) {
                if (m_progress && !m_cancelled)
                    m_progress->setLabelText(QStringLiteral("Checking %1").arg(file));
            });
    connect(&m_watcher, &QFutureWatcher<DiscReport>::finished, this, &DiscCheckRun::finish);

    // The worker gets copies of all it reads but the host.
    m_watcher.setFuture(
        QtConcurrent::run(&checkPool(), [tracks, folder, &host](QPromise<DiscReport>& promise) {
            const std::optional<DiscReport> report =
                checkDisc(tracks, folder, host, [&promise](int track, int, const QString& file) {
                    promise.setProgressValueAndText(track - 1, file);
                    return !promise.isCanceled();
                });
            if (report)
                promise.addResult(*report);
        }));
}

DiscCheckRun::~DiscCheckRun()
{
    // The worker reads through the host and must be done before the window
    // and its host go; stopped, it ends with the file it is reading.
    m_watcher.cancel();
    m_watcher.waitForFinished();
}

bool DiscCheckRun::eventFilter(QObject* watched, QEvent* event)
{
    // Closed or hidden by the program, not minimised: nobody waits for the
    // report any more.
    if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous() &&
        !m_cancelled)
        cancel();
    return QObject::eventFilter(watched, event);
}

void DiscCheckRun::cancel()
{
    m_cancelled = true;
    m_watcher.cancel();
    if (m_progress)
        m_progress->deleteLater();
}

void DiscCheckRun::finish()
{
    if (m_progress)
        m_progress->deleteLater();
    deleteLater();
    if (m_cancelled || m_watcher.isCanceled() || m_watcher.future().resultCount() == 0)
        return;
    auto* dialog = new DiscReportDialog(m_watcher.result(), m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
