#include "ui/PreparationDialog.h"

#include "core/DiscPreparation.h"
#include "host/Host.h"
#include "host/process/ProgramRun.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

PreparationDialog::PreparationDialog(Host& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    if (parent)
        parent->installEventFilter(this);
}

PreparationDialog::~PreparationDialog()
{
    stopAndWait();
}

QHBoxLayout* PreparationDialog::makeDestination(const QString& destination,
                                                const QString& browseName,
                                                const QString& browseCaption)
{
    txtDestination = new QLineEdit(destination, this);
    txtDestination->setObjectName(QStringLiteral("txtDestination"));
    cmdBrowseDestination = new QPushButton(browseCaption, this);
    cmdBrowseDestination->setObjectName(browseName);
    connect(cmdBrowseDestination, &QPushButton::clicked, this,
            &PreparationDialog::cmdBrowseDestination_Click);
    auto* row = new QHBoxLayout;
    row->addWidget(txtDestination, 1);
    row->addWidget(cmdBrowseDestination);
    return row;
}

QLabel* PreparationDialog::makeLabel(const QString& caption, QWidget* buddy)
{
    auto* label = new QLabel(caption, this);
    label->setBuddy(buddy);
    return label;
}

void PreparationDialog::makeForms()
{
    chkSingleBin = new QCheckBox(QStringLiteral("&One .bin file for all tracks"), this);
    chkSingleBin->setObjectName(QStringLiteral("chkSingleBin"));
    chkChd = new QCheckBox(QStringLiteral("&Also make a CHD image (chdman)"), this);
    chkChd->setObjectName(QStringLiteral("chkChd"));
    // Offered only where it can work.
    chkChd->setVisible(!findProgram(QStringLiteral("chdman")).isEmpty());
    // Both dialogs write the same forms: a screen reader says them alike.
    setAccessibleTexts(
        chkSingleBin, QStringLiteral("One .bin file for all tracks"),
        QStringLiteral("Writes the data and every audio track into one .bin with one cue sheet, "
                       "instead of the image and a WAV a track"));
    setAccessibleTexts(
        chkChd, QStringLiteral("Also make a CHD image"),
        QStringLiteral("Also makes a CHD image of the result with chdman, and checks it"));
}

void PreparationDialog::makeProgress()
{
    prgProgress = new QProgressBar(this);
    prgProgress->setObjectName(QStringLiteral("prgProgress"));
    prgProgress->setRange(0, 1000);
    prgProgress->setValue(0);
    prgProgress->setTextVisible(false);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    showStatus({});
}

QHBoxLayout* PreparationDialog::makeButtons(const QString& startName)
{
    cmdStart = new QPushButton(QStringLiteral("&Prepare"), this);
    cmdStart->setObjectName(startName);
    cmdCancel = new QPushButton(QStringLiteral("Ca&ncel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &PreparationDialog::cmdCancel_Click);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cmdStart);
    row->addWidget(cmdCancel);
    makeStartDefault(true);
    return row;
}

void PreparationDialog::makeStartDefault(bool start)
{
    // Nor may the focus a click left on it make it the default again.
    cmdStart->setAutoDefault(start);
    QPushButton* main = start ? cmdStart : cmdCancel;
    (start ? cmdCancel : cmdStart)->setDefault(false);
    // The focus may have made it the default for the while: made so for good,
    // so that the dialog comes back to it once the focus moves on.
    main->setDefault(false);
    main->setDefault(true);
}

void PreparationDialog::enableDestinationAndForms(bool enabled)
{
    for (QWidget* control :
         {static_cast<QWidget*>(txtDestination), static_cast<QWidget*>(cmdBrowseDestination),
          static_cast<QWidget*>(chkSingleBin), static_cast<QWidget*>(chkChd)})
        control->setEnabled(enabled);
}

void PreparationDialog::readForms(PrepareOptions& options) const
{
    options.singleBin = chkSingleBin->isChecked();
    options.chd = chkChd->isVisible() && chkChd->isChecked();
}

void PreparationDialog::showFraction(double fraction, const QString& text)
{
    prgProgress->setValue(static_cast<int>(fraction * 1000));
    showStatus(text);
}

void PreparationDialog::showStatus(const QString& text)
{
    lblStatus->setText(text);
    lblStatus->setAccessibleName(QStringLiteral("Status: ") +
                                 (text.isEmpty() ? QStringLiteral("ready") : text));
}

void PreparationDialog::cmdBrowseDestination_Click()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.InitDir = QFileInfo(txtDestination->text()).absolutePath();
    request.Filter = QStringLiteral("Folders|*");
    const FileDialogResult chosen = m_host.showFileDialog(request);
    if (!chosen.FileName.isEmpty())
        txtDestination->setText(chosen.FileName);
}

void PreparationDialog::cmdCancel_Click()
{
    if (m_job) {
        m_job->cancel();
        showStatus(QStringLiteral("Cancelling..."));
        return;
    }
    QDialog::reject();
}

void PreparationDialog::reject()
{
    if (m_job) {
        // Answering, or waiting for the cleanup: one stop at a time.
        if (m_stopping)
            return;
        // Hours of work may hang on a key pressed by mistake.
        m_stopping = true;
        const Question question{stopQuestion(),
                                windowTitle(),
                                {QStringLiteral("Stop"), QStringLiteral("Keep Working")},
                                1};
        const bool stop = m_host.ask(question) == 0;
        if (!stop || !m_job) {
            m_stopping = false;
            // Ended on its own while asked: its outcome stays for the user to read.
            return;
        }
        Job* job = m_job;
        job->cancel();
        showStatus(QStringLiteral("Stopping..."));
        // The job's own end (finished()) tells the dialog first, then this
        // wait ends; destroyed covers a window closing meanwhile.
        QEventLoop wait;
        connect(job, &Job::finished, &wait, &QEventLoop::quit, Qt::QueuedConnection);
        connect(job, &QObject::destroyed, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        m_stopping = false;
        // Closed meanwhile (the window it was opened over went), or done after all.
        if (!isVisible())
            return;
        const QString kept = stoppedText();
        if (!kept.isEmpty())
            m_host.ShowNotice(kept, NoticePlain, windowTitle());
    }
    QDialog::reject();
}

bool PreparationDialog::eventFilter(QObject* watched, QEvent* event)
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

void PreparationDialog::stopAndWait()
{
    // Destroying the job cancels it and waits for its cleanup.
    delete m_job;
    m_job = nullptr;
}

void setAccessibleTexts(QWidget* widget, const QString& name, const QString& description)
{
    widget->setAccessibleName(name);
    if (!description.isEmpty())
        widget->setAccessibleDescription(description);
}

QString destinationBeside(const QString& folder, const QString& fallback)
{
    const QFileInfo info(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
    const QString name = info.fileName().isEmpty() ? fallback : info.fileName();
    return QDir::toNativeSeparators(info.absolutePath() + QLatin1Char('/') + name +
                                    QStringLiteral(" (CD)"));
}
