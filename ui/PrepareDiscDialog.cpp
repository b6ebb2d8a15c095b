#include "ui/PrepareDiscDialog.h"

#include "core/PrepareJob.h"
#include "host/Host.h"
#include "host/process/ProgramRun.h"
#include "ui/DiscReportDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

PrepareDiscDialog::PrepareDiscDialog(Host& host, const TrackList& tracks, const QString& folder,
                                     QWidget* parent)
    : QDialog(parent), m_host(host), m_tracks(tracks), m_folder(folder)
{
    setObjectName(QStringLiteral("PrepareDiscDialog"));
    setWindowTitle(QStringLiteral("Prepare Disc"));

    auto* intro = new QLabel(
        QStringLiteral("Writes this disc into a new folder, in a form every burning program "
                       "reads: the data image as it is, every audio track as a 44.1 kHz 16-bit "
                       "stereo WAV, and a cue sheet for them. %1 is only read.")
            .arg(QDir::toNativeSeparators(folder)),
        this);
    intro->setWordWrap(true);

    txtDestination = new QLineEdit(defaultDestination(folder), this);
    txtDestination->setObjectName(QStringLiteral("txtDestination"));
    cmdBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    auto* where = new QHBoxLayout;
    where->addWidget(txtDestination, 1);
    where->addWidget(cmdBrowse);

    chkSingleBin = new QCheckBox(QStringLiteral("One .bin file for all tracks"), this);
    chkSingleBin->setObjectName(QStringLiteral("chkSingleBin"));
    chkChd = new QCheckBox(QStringLiteral("Also make a CHD image (chdman)"), this);
    chkChd->setObjectName(QStringLiteral("chkChd"));
    // Offered only where it can work.
    chkChd->setVisible(!findProgram(QStringLiteral("chdman")).isEmpty());

    prgProgress = new QProgressBar(this);
    prgProgress->setObjectName(QStringLiteral("prgProgress"));
    prgProgress->setRange(0, 1000);
    prgProgress->setValue(0);
    prgProgress->setTextVisible(false);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);

    cmdPrepare = new QPushButton(QStringLiteral("Prepare"), this);
    cmdPrepare->setObjectName(QStringLiteral("cmdPrepare"));
    cmdPrepare->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdPrepare);
    buttons->addWidget(cmdCancel);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Destination folder:"), where);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(chkSingleBin);
    layout->addWidget(chkChd);
    layout->addWidget(prgProgress);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);
    resize(520, sizeHint().height());

    connect(cmdBrowse, &QPushButton::clicked, this, &PrepareDiscDialog::cmdBrowse_Click);
    connect(cmdPrepare, &QPushButton::clicked, this, &PrepareDiscDialog::cmdPrepare_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &PrepareDiscDialog::cmdCancel_Click);
    if (parent)
        parent->installEventFilter(this);
}

PrepareDiscDialog::PrepareDiscDialog(Host& host, const QString& sheetPath, QWidget* parent)
    : PrepareDiscDialog(host, TrackList(host),
                        QDir::toNativeSeparators(QFileInfo(sheetPath).absolutePath()), parent)
{
    m_sheetPath = sheetPath;
    txtDestination->setText(sheetDestination(sheetPath));
}

PrepareDiscDialog::~PrepareDiscDialog()
{
    stopAndWait();
}

QString PrepareDiscDialog::sheetDestination(const QString& sheetPath)
{
    const QFileInfo sheet(QDir::cleanPath(QDir::fromNativeSeparators(sheetPath)));
    const QFileInfo folder(sheet.absolutePath());
    const QString name =
        sheet.completeBaseName().isEmpty() ? QStringLiteral("Disc") : sheet.completeBaseName();
    return QDir::toNativeSeparators(folder.absolutePath() + QLatin1Char('/') + name +
                                    QStringLiteral(" (CD)"));
}

QString PrepareDiscDialog::defaultDestination(const QString& folder)
{
    const QFileInfo info(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
    const QString name = info.fileName().isEmpty() ? QStringLiteral("Disc") : info.fileName();
    return QDir::toNativeSeparators(info.absolutePath() + QLatin1Char('/') + name +
                                    QStringLiteral(" (CD)"));
}

void PrepareDiscDialog::cmdBrowse_Click()
{
    // A save dialog: the user names the new folder where it should be made.
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.InitDir = QFileInfo(txtDestination->text()).absolutePath();
    request.Filter = QStringLiteral("Folders|*");
    const FileDialogResult chosen = m_host.showFileDialog(request);
    if (!chosen.FileName.isEmpty())
        txtDestination->setText(chosen.FileName);
}

void PrepareDiscDialog::cmdPrepare_Click()
{
    if (m_job)
        return;
    const QString destination = txtDestination->text().trimmed();
    if (destination.isEmpty()) {
        lblStatus->setText(QStringLiteral("Name the destination folder."));
        return;
    }
    PrepareOptions options;
    options.singleBin = chkSingleBin->isChecked();
    options.chd = chkChd->isVisible() && chkChd->isChecked();

    for (QWidget* control : {static_cast<QWidget*>(txtDestination),
                             static_cast<QWidget*>(cmdBrowse), static_cast<QWidget*>(chkSingleBin),
                             static_cast<QWidget*>(chkChd), static_cast<QWidget*>(cmdPrepare)})
        control->setEnabled(false);
    prgProgress->setValue(0);
    lblStatus->setText(QStringLiteral("Starting..."));

    // Only the host's services reach the job's thread.
    const QString target = QDir::toNativeSeparators(QDir(destination).absolutePath());
    m_job = m_sheetPath.isEmpty()
                ? new PrepareJob(m_tracks, m_folder, target, options, m_host, this)
                : new PrepareJob(m_sheetPath, target, options, m_host, this);
    connect(m_job, &Job::progressed, this, &PrepareDiscDialog::showProgress);
    connect(m_job, &Job::finished, this, [this] {
        PrepareResult result = m_job->result();
        // A modal box cannot open off the window's thread: what the notices
        // say becomes the failure the window shows.
        if (result.outcome == PrepareResult::Failed && !result.notices.isEmpty()) {
            QStringList texts;
            for (const Notice& notice : result.notices)
                texts.append(notice.text);
            result.failure = texts.join(QLatin1Char(' '));
        }
        // Still sending this signal: deleted once it has been delivered.
        m_job->deleteLater();
        m_job = nullptr;
        finish(result);
    });
    m_job->start();
}

void PrepareDiscDialog::showProgress(double fraction, const QString& doing)
{
    prgProgress->setValue(static_cast<int>(fraction * 1000));
    lblStatus->setText(doing);
}

void PrepareDiscDialog::finish(const PrepareResult& result)
{
    // Closed while the work ended: nobody is there to read the outcome.
    if (!isVisible())
        return;
    for (QWidget* control : {static_cast<QWidget*>(txtDestination),
                             static_cast<QWidget*>(cmdBrowse), static_cast<QWidget*>(chkSingleBin),
                             static_cast<QWidget*>(chkChd), static_cast<QWidget*>(cmdPrepare)})
        control->setEnabled(true);

    switch (result.outcome) {
    case PrepareResult::Done: {
        prgProgress->setValue(1000);
        lblStatus->setText(QStringLiteral("Prepared %1").arg(result.sheetPath));
        DiscReportDialog report(result.report, this);
        report.exec();
        accept();
        return;
    }
    case PrepareResult::Cancelled:
        prgProgress->setValue(0);
        lblStatus->setText(QStringLiteral("Cancelled; nothing was written."));
        return;
    case PrepareResult::Failed:
        prgProgress->setValue(0);
        lblStatus->setText(QStringLiteral("Not prepared: %1").arg(result.failure));
        m_host.ShowNotice(
            QStringLiteral("Error: The disc could not be prepared: %1").arg(result.failure),
            NoticeWarning, QStringLiteral("Prepare Disc Failed"));
        return;
    }
}

void PrepareDiscDialog::cmdCancel_Click()
{
    if (m_job) {
        m_job->cancel();
        lblStatus->setText(QStringLiteral("Cancelling..."));
        return;
    }
    QDialog::reject();
}

void PrepareDiscDialog::reject()
{
    // Escape or the close box while working: stop, clean up, then close.
    if (m_job)
        stopAndWait();
    QDialog::reject();
}

bool PrepareDiscDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Closed or hidden by the program, not minimised: nothing half-written
    // may stay behind, and nobody is left to read the outcome.
    if (watched == parentWidget() && event->type() == QEvent::Hide && !event->spontaneous() &&
        isVisible()) {
        stopAndWait();
        QDialog::reject();
    }
    return QDialog::eventFilter(watched, event);
}

void PrepareDiscDialog::stopAndWait()
{
    // Destroying the job cancels it and waits for its cleanup.
    delete m_job;
    m_job = nullptr;
}
