#include "ui/DiscCheckRun.h"

#include "core/DiscCheck.h"
#include "core/TrackList.h"
#include "host/Host.h"
#include "ui/DiscReportDialog.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>

DiscCheckRun* DiscCheckRun::running(QWidget* window)
{
    const QList<DiscCheckRun*> runs =
        window->findChildren<DiscCheckRun*>(QString(), Qt::FindDirectChildrenOnly);
    for (DiscCheckRun* run : runs) {
        if (!run->m_cancelled)
            return run;
    }
    return nullptr;
}

DiscCheckRun* DiscCheckRun::start(const TrackList& tracks, const QString& folder, const Host& host,
                                  QWidget* window)
{
    if (DiscCheckRun* run = running(window))
        return run;
    // The job gets copies of all it reads but the host.
    return new DiscCheckRun(std::make_unique<CheckJob>(tracks, folder, host), tracks.DataImageName,
                            1 + tracks.AudioTotal, window);
}

DiscCheckRun* DiscCheckRun::startSheet(const QString& sheetPath, Host& host, QWidget* window)
{
    if (DiscCheckRun* run = running(window))
        return run;
    // Its progress comes as a fraction of the sheet's tracks.
    auto* run = new DiscCheckRun(std::make_unique<CheckJob>(sheetPath, host),
                                 QFileInfo(sheetPath).fileName(), 1000, window);
    run->m_noticeHost = &host;
    run->m_sheetPath = sheetPath;
    return run;
}

DiscCheckRun::DiscCheckRun(std::unique_ptr<CheckJob> job, const QString& checking, int steps,
                           QWidget* window)
    : QObject(window), m_window(window), m_job(std::move(job))
{
    window->installEventFilter(this);
    m_progress = new QProgressDialog(window);
    m_progress->setObjectName(QStringLiteral("checkProgress"));
    m_progress->setWindowTitle(QStringLiteral("Check Disc"));
    m_progress->setLabelText(QStringLiteral("Checking %1").arg(checking));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), m_progress);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_progress->setCancelButton(cancelButton);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setAutoReset(false);
    m_progress->setRange(0, steps);
    m_progress->setMinimumDuration(ShowAfterMilliseconds);
    m_progress->setValue(0);
    connect(m_progress, &QProgressDialog::canceled, this, &DiscCheckRun::cancel);

    connect(m_job.get(), &Job::progressed, this, [this](double fraction, const QString& doing) {
        if (m_progress && !m_cancelled) {
            m_progress->setValue(qRound(fraction * m_progress->maximum()));
            m_progress->setLabelText(doing);
        }
    });
    connect(m_job.get(), &Job::finished, this, &DiscCheckRun::finish);
    m_job->start();
}

// The job reads through the host and must be done before the window and its
// host go: destroyed, it ends with the file it is reading.
DiscCheckRun::~DiscCheckRun() = default;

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
    m_job->cancel();
    if (m_progress)
        m_progress->deleteLater();
}

void DiscCheckRun::finish()
{
    if (m_progress)
        m_progress->deleteLater();
    deleteLater();
    if (m_cancelled)
        return;
    const Result<DiscReport>& checked = m_job->result();
    if (!checked) {
        if (m_noticeHost && checked.why().kind != Failure::Cancelled) {
            m_noticeHost->ShowNotice(
                QStringLiteral("Error: The cue sheet %1 cannot be checked: %2")
                    .arg(QDir::toNativeSeparators(m_sheetPath), checked.reason()),
                NoticeWarning, QStringLiteral("Cue Sheet Not Read"));
        }
        return;
    }
    auto* dialog = new DiscReportDialog(*checked, m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
