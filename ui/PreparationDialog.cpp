#include "ui/PreparationDialog.h"

#include "core/DiscPreparation.h"
#include "host/Host.h"
#include "host/process/ProgramRun.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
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
                                                const QString& browseName)
{
    txtDestination = new QLineEdit(destination, this);
    txtDestination->setObjectName(QStringLiteral("txtDestination"));
    cmdBrowseDestination = new QPushButton(QStringLiteral("Browse..."), this);
    cmdBrowseDestination->setObjectName(browseName);
    connect(cmdBrowseDestination, &QPushButton::clicked, this,
            &PreparationDialog::cmdBrowseDestination_Click);
    auto* row = new QHBoxLayout;
    row->addWidget(txtDestination, 1);
    row->addWidget(cmdBrowseDestination);
    return row;
}

void PreparationDialog::makeForms()
{
    chkSingleBin = new QCheckBox(QStringLiteral("One .bin file for all tracks"), this);
    chkSingleBin->setObjectName(QStringLiteral("chkSingleBin"));
    chkChd = new QCheckBox(QStringLiteral("Also make a CHD image (chdman)"), this);
    chkChd->setObjectName(QStringLiteral("chkChd"));
    // Offered only where it can work.
    chkChd->setVisible(!findProgram(QStringLiteral("chdman")).isEmpty());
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
}

QHBoxLayout* PreparationDialog::makeButtons(const QString& startName)
{
    cmdStart = new QPushButton(QStringLiteral("Prepare"), this);
    cmdStart->setObjectName(startName);
    cmdStart->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &PreparationDialog::cmdCancel_Click);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cmdStart);
    row->addWidget(cmdCancel);
    return row;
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
    lblStatus->setText(text);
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
        lblStatus->setText(QStringLiteral("Cancelling..."));
        return;
    }
    QDialog::reject();
}

void PreparationDialog::reject()
{
    // Escape or the close box while working: stop, clean up, then close.
    if (m_job)
        stopAndWait();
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
