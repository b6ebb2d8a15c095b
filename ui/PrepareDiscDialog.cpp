#include "ui/PrepareDiscDialog.h"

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
#include <QThread>
#include <QVBoxLayout>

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

PrepareDiscDialog::~PrepareDiscDialog()
{
    stopAndWait();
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
    if (m_thread)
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
    m_cancel = false;
    m_shownPermille = -1;

    const TrackList tracks = m_tracks;
    const QString folder = m_folder;
    m_thread = QThread::create([this, tracks, folder, destination, options] {
        // Only the host's services, which are safe on this thread.
        HostServices& host = m_host;
        PrepareResult result = prepareTracks(
            tracks, folder, QDir::toNativeSeparators(QDir(destination).absolutePath()), options,
            host, [this](const PrepareProgress& progress) {
                const double whole =
                    (progress.step - 1 + progress.fraction) / std::max(progress.steps, 1);
                const int permille = static_cast<int>(whole * 1000);
                if (m_shownPermille.exchange(permille) != permille) {
                    QMetaObject::invokeMethod(
                        this, [this, progress] { showProgress(progress); }, Qt::QueuedConnection);
                }
                return !m_cancel;
            });
        // A modal box cannot open off the window's thread: what the notices
        // say becomes the failure the window shows.
        if (result.outcome == PrepareResult::Failed && !result.notices.isEmpty()) {
            QStringList texts;
            for (const Notice& notice : result.notices)
                texts.append(notice.text);
            result.failure = texts.join(QLatin1Char(' '));
        }
        QMetaObject::invokeMethod(
            this, [this, result] { finish(result); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

void PrepareDiscDialog::showProgress(const PrepareProgress& progress)
{
    if (!m_thread)
        return;
    const double whole = (progress.step - 1 + progress.fraction) / std::max(progress.steps, 1);
    prgProgress->setValue(static_cast<int>(whole * 1000));
    // The last step, after the tracks, is the CHD.
    const int trackCount = m_tracks.AudioTotal + 1;
    lblStatus->setText(progress.step > trackCount ? QStringLiteral("Making %1").arg(progress.name)
                                                  : QStringLiteral("Track %1 of %2: %3")
                                                        .arg(progress.step)
                                                        .arg(trackCount)
                                                        .arg(progress.name));
}

void PrepareDiscDialog::finish(const PrepareResult& result)
{
    stopAndWait();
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
    if (m_thread) {
        m_cancel = true;
        lblStatus->setText(QStringLiteral("Cancelling..."));
        return;
    }
    QDialog::reject();
}

void PrepareDiscDialog::reject()
{
    // Escape or the close box while working: stop, clean up, then close.
    if (m_thread)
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
    if (!m_thread)
        return;
    m_cancel = true;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}
