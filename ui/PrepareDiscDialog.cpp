#include "ui/PrepareDiscDialog.h"

#include "core/PrepareJob.h"
#include "forms/FormGeometry.h"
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
    txtDestination->setAccessibleName(QStringLiteral("Destination folder"));
    txtDestination->setAccessibleDescription(
        QStringLiteral("The new folder the prepared disc is written into"));
    cmdBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    cmdBrowse->setAccessibleName(QStringLiteral("Browse for the destination folder"));
    auto* where = new QHBoxLayout;
    where->addWidget(txtDestination, 1);
    where->addWidget(cmdBrowse);

    chkSingleBin = new QCheckBox(QStringLiteral("One .bin file for all tracks"), this);
    chkSingleBin->setObjectName(QStringLiteral("chkSingleBin"));
    chkSingleBin->setAccessibleDescription(
        QStringLiteral("Writes the data and every audio track into one .bin with one cue sheet, "
                       "instead of the image and a WAV a track"));
    chkChd = new QCheckBox(QStringLiteral("Also make a CHD image (chdman)"), this);
    chkChd->setObjectName(QStringLiteral("chkChd"));
    chkChd->setAccessibleDescription(
        QStringLiteral("Also makes a CHD image of the result with chdman, and checks it"));
    // Offered only where it can work.
    chkChd->setVisible(!findProgram(QStringLiteral("chdman")).isEmpty());

    prgProgress = new QProgressBar(this);
    prgProgress->setObjectName(QStringLiteral("prgProgress"));
    prgProgress->setRange(0, 1000);
    prgProgress->setValue(0);
    prgProgress->setTextVisible(false);
    prgProgress->setAccessibleName(QStringLiteral("Progress"));
    prgProgress->setAccessibleDescription(QStringLiteral("How much of the disc is written"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setAccessibleName(QStringLiteral("Status"));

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

void PrepareDiscDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // On the screen's free area, beside any panel, however large the scale.
    placeOnFirstShow(*this, parentWidget(), [this] { shrinkToScreen(*this); });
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
    options.stopWhenLongerThanBlank = true;
    const QString absolute = QDir::toNativeSeparators(QDir(destination).absolutePath());
    if (m_host.exists(absolute)) {
        const Question question{
            QStringLiteral("%1 already exists.\n\nReplace it: everything in it is removed, "
                           "once the new disc is complete. Or choose another name for the "
                           "new folder.")
                .arg(absolute),
            QStringLiteral("Prepare Disc"),
            {QStringLiteral("Replace"), QStringLiteral("Choose Another Name"),
             QStringLiteral("Cancel")},
            1};
        switch (m_host.ask(question)) {
        case 0:
            options.force = true;
            break;
        case 1:
            cmdBrowse_Click();
            return;
        default:
            return;
        }
    }
    start(absolute, options);
}

void PrepareDiscDialog::start(const QString& destination, const PrepareOptions& options)
{
    m_destination = destination;
    m_options = options;

    for (QWidget* control : {static_cast<QWidget*>(txtDestination),
                             static_cast<QWidget*>(cmdBrowse), static_cast<QWidget*>(chkSingleBin),
                             static_cast<QWidget*>(chkChd), static_cast<QWidget*>(cmdPrepare)})
        control->setEnabled(false);
    prgProgress->setValue(0);
    lblStatus->setText(QStringLiteral("Starting..."));

    // Only the host's services reach the job's thread.
    m_job = m_sheetPath.isEmpty()
                ? new PrepareJob(m_tracks, m_folder, destination, options, m_host, this)
                : new PrepareJob(m_sheetPath, destination, options, m_host, this);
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
        const Question open{QStringLiteral("The disc is prepared in %1. Open that folder in "
                                           "the window?")
                                .arg(m_destination),
                            QStringLiteral("Prepare Disc"),
                            {QStringLiteral("Open"), QStringLiteral("Close")},
                            0};
        if (m_host.ask(open) == 0) {
            m_preparedFolder = m_destination;
            m_preparedSheet = result.sheetPath;
        }
        accept();
        return;
    }
    case PrepareResult::Cancelled:
        prgProgress->setValue(0);
        lblStatus->setText(QStringLiteral("Cancelled; nothing was written."));
        return;
    case PrepareResult::Failed:
        prgProgress->setValue(0);
        if (result.longerThanBlank > 0) {
            askAboutLength(result.longerThanBlank);
            return;
        }
        lblStatus->setText(QStringLiteral("Not prepared: %1").arg(result.failure));
        m_host.ShowNotice(
            QStringLiteral("Error: The disc could not be prepared: %1").arg(result.failure),
            NoticeWarning, QStringLiteral("Prepare Disc Failed"));
        return;
    }
}

void PrepareDiscDialog::askAboutLength(qint64 sectors)
{
    // Nothing is written yet: the lengths were measured from the files.
    const Question question{
        QStringLiteral("The disc would last %1, longer than an 80-minute blank holds (%2 too "
                       "long): it will not fit on a CD-R.\n\nPrepare it anyway?")
            .arg(DiscReport::minutesAndSeconds(sectors),
                 DiscReport::minutesAndSeconds(sectors - DiscReport::Blank80Sectors)),
        QStringLiteral("Prepare Disc"),
        {QStringLiteral("Prepare Anyway"), QStringLiteral("Cancel")},
        1};
    if (m_host.ask(question) != 0) {
        lblStatus->setText(QStringLiteral("Not prepared: the disc is longer than an 80-minute "
                                          "blank. Nothing was written."));
        return;
    }
    PrepareOptions options = m_options;
    options.stopWhenLongerThanBlank = false;
    start(m_destination, options);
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
