#include "ui/PrepareLibraryDialog.h"

#include "core/LibraryJob.h"
#include "core/SheetCheck.h"
#include "host/Host.h"
#include "ui/DiscReportDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString timeLeft(qint64 milliseconds)
{
    const qint64 seconds = (milliseconds + 999) / 1000;
    if (seconds >= 60)
        return QStringLiteral("about %1 min %2 s left")
            .arg(seconds / 60)
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("about %1 s left").arg(seconds);
}

} // namespace

PrepareLibraryDialog::PrepareLibraryDialog(Host& host, const QString& library, QWidget* parent)
    : PreparationDialog(host, parent)
{
    setObjectName(QStringLiteral("PrepareLibraryDialog"));
    setWindowTitle(QStringLiteral("Prepare Library"));

    auto* intro = new QLabel(
        QStringLiteral("Prepares every disc under the library folder (each folder of an image and "
                       "its audio, each cue sheet) into the destination, under its own path, as "
                       "Prepare Disc does one. A disc whose folder is already there and checks "
                       "clean is done earlier and left as it is. The library is only read."),
        this);
    intro->setWordWrap(true);

    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(library));
    txtLibrary = new QLineEdit(QDir::toNativeSeparators(cleaned), this);
    txtLibrary->setObjectName(QStringLiteral("txtLibrary"));
    cmdBrowseLibrary = new QPushButton(QStringLiteral("Browse..."), this);
    cmdBrowseLibrary->setObjectName(QStringLiteral("cmdBrowseLibrary"));
    auto* from = new QHBoxLayout;
    from->addWidget(txtLibrary, 1);
    from->addWidget(cmdBrowseLibrary);

    QHBoxLayout* to = makeDestination(destinationBeside(cleaned, QStringLiteral("Library")),
                                      QStringLiteral("cmdBrowseDestination"));

    chkCheckOnly = new QCheckBox(QStringLiteral("Only check the discs (write nothing)"), this);
    chkCheckOnly->setObjectName(QStringLiteral("chkCheckOnly"));
    makeForms();

    tblDiscs = new QTableWidget(0, 4, this);
    tblDiscs->setObjectName(QStringLiteral("tblDiscs"));
    tblDiscs->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Kind"),
                                         QStringLiteral("Length"), QStringLiteral("Status")});
    tblDiscs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblDiscs->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblDiscs->setSelectionMode(QAbstractItemView::SingleSelection);
    tblDiscs->verticalHeader()->hide();
    tblDiscs->horizontalHeader()->setStretchLastSection(true);
    tblDiscs->setColumnWidth(NameColumn, 220);
    tblDiscs->setColumnWidth(KindColumn, 60);
    tblDiscs->setColumnWidth(LengthColumn, 90);

    makeProgress();
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QHBoxLayout* buttons = makeButtons(QStringLiteral("cmdStart"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Library folder:"), from);
    form->addRow(QStringLiteral("Destination folder:"), to);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(chkCheckOnly);
    layout->addWidget(chkSingleBin);
    layout->addWidget(chkChd);
    layout->addWidget(tblDiscs, 1);
    layout->addWidget(prgProgress);
    layout->addWidget(lblStatus);
    layout->addWidget(lblSummary);
    layout->addLayout(buttons);
    resize(680, 520);

    setAccessibleTexts(
        txtLibrary, QStringLiteral("Library folder"),
        QStringLiteral("The folder whose discs are prepared, subfolders included; only read"));
    setAccessibleTexts(cmdBrowseLibrary, QStringLiteral("Choose the library folder"));
    setAccessibleTexts(txtDestination, QStringLiteral("Destination folder"),
                       QStringLiteral("Where each disc is written, under its path in the library"));
    setAccessibleTexts(cmdBrowseDestination, QStringLiteral("Choose the destination folder"));
    setAccessibleTexts(
        chkCheckOnly, QStringLiteral("Only check the discs"),
        QStringLiteral("Checks every disc and writes nothing; double-click a disc for its report"));
    setAccessibleTexts(chkSingleBin, QStringLiteral("One .bin file for all tracks"));
    setAccessibleTexts(chkChd, QStringLiteral("Also make a CHD image"));
    setAccessibleTexts(
        tblDiscs, QStringLiteral("Discs"),
        QStringLiteral("Every disc found, with its kind, length and status; double-click or "
                       "press Enter for its report"));
    setAccessibleTexts(prgProgress, QStringLiteral("Progress of the whole library"));
    setAccessibleTexts(lblStatus, QStringLiteral("What is being done"));
    setAccessibleTexts(lblSummary, QStringLiteral("Summary"));
    setAccessibleTexts(cmdStart, QStringLiteral("Prepare"));
    setAccessibleTexts(cmdCancel, QStringLiteral("Cancel"));

    connect(cmdBrowseLibrary, &QPushButton::clicked, this,
            &PrepareLibraryDialog::cmdBrowseLibrary_Click);
    connect(cmdStart, &QPushButton::clicked, this, &PrepareLibraryDialog::cmdStart_Click);
    connect(chkCheckOnly, &QCheckBox::toggled, this, &PrepareLibraryDialog::chkCheckOnly_Toggled);
    // A double-click, or Enter, on a disc.
    connect(tblDiscs, &QTableWidget::cellActivated, this,
            [this](int row, int) { showReport(row); });
}

void PrepareLibraryDialog::cmdBrowseLibrary_Click()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.InitDir = txtLibrary->text();
    request.Filter = QStringLiteral("Folders|*");
    const FileDialogResult chosen = m_host.showFileDialog(request);
    if (chosen.FileName.isEmpty())
        return;
    // A file stands for the folder holding it.
    const QFileInfo info(chosen.FileName);
    txtLibrary->setText(
        QDir::toNativeSeparators(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
}

void PrepareLibraryDialog::chkCheckOnly_Toggled()
{
    const bool writing = !chkCheckOnly->isChecked();
    enableDestinationAndForms(writing);
    cmdStart->setText(writing ? QStringLiteral("Prepare") : QStringLiteral("Check"));
    cmdStart->setAccessibleName(cmdStart->text());
}

void PrepareLibraryDialog::enableChoices(bool enabled)
{
    for (QWidget* control :
         {static_cast<QWidget*>(txtLibrary), static_cast<QWidget*>(cmdBrowseLibrary),
          static_cast<QWidget*>(chkCheckOnly), static_cast<QWidget*>(cmdStart)})
        control->setEnabled(enabled);
    if (enabled)
        chkCheckOnly_Toggled();
    else
        enableDestinationAndForms(false);
}

void PrepareLibraryDialog::cmdStart_Click()
{
    if (isRunning())
        return;
    const QString library = txtLibrary->text().trimmed();
    const QString destination = txtDestination->text().trimmed();
    m_checkOnly = chkCheckOnly->isChecked();
    if (library.isEmpty()) {
        lblStatus->setText(QStringLiteral("Name the library folder."));
        return;
    }
    if (!m_checkOnly && destination.isEmpty()) {
        lblStatus->setText(QStringLiteral("Name the destination folder."));
        return;
    }
    LibraryOptions options;
    options.checkOnly = m_checkOnly;
    options.destinationRoot = QDir::toNativeSeparators(QDir(destination).absolutePath());
    readForms(options.prepare);

    enableChoices(false);
    tblDiscs->setRowCount(0);
    m_reports.clear();
    m_unchecked.clear();
    prgProgress->setValue(0);
    lblSummary->clear();
    lblStatus->setText(QStringLiteral("Looking for discs..."));
    m_elapsed.start();

    // Only the host's services reach the job's threads.
    auto* job = new LibraryJob(QDir::toNativeSeparators(QDir(library).absolutePath()), options,
                               m_host, this);
    connect(job, &LibraryJob::discsFound, this, &PrepareLibraryDialog::showDiscs);
    connect(job, &LibraryJob::discStarted, this, &PrepareLibraryDialog::showStarted);
    connect(job, &LibraryJob::discEnded, this, &PrepareLibraryDialog::showEnded);
    connect(job, &Job::progressed, this, &PrepareLibraryDialog::showProgress);
    run(job, [this](const LibrarySummary& summary) { finish(summary); });
}

void PrepareLibraryDialog::showDiscs(const QList<LibraryDisc>& discs)
{
    tblDiscs->setRowCount(static_cast<int>(discs.size()));
    for (int row = 0; row < discs.size(); ++row) {
        const LibraryDisc& disc = discs[row];
        auto* name = new QTableWidgetItem(disc.name());
        name->setToolTip(QDir::toNativeSeparators(disc.path));
        tblDiscs->setItem(row, NameColumn, name);
        tblDiscs->setItem(row, KindColumn, new QTableWidgetItem(disc.kindName()));
        tblDiscs->setItem(row, LengthColumn, new QTableWidgetItem);
        tblDiscs->setItem(row, StatusColumn, new QTableWidgetItem);
        setStatus(row, QStringLiteral("waiting"));
    }
}

void PrepareLibraryDialog::setStatus(int row, const QString& text)
{
    QTableWidgetItem* item = tblDiscs->item(row, StatusColumn);
    if (!item)
        return;
    item->setText(text);
    item->setToolTip(text);
}

void PrepareLibraryDialog::showStarted(int index)
{
    setStatus(index, QStringLiteral("working"));
}

void PrepareLibraryDialog::showEnded(int index, const DiscOutcome& outcome)
{
    setStatus(index, outcome.statusText());
    if (QTableWidgetItem* length = tblDiscs->item(index, LengthColumn))
        length->setText(outcome.lengthText());
    if (outcome.report)
        m_reports.insert(index, *outcome.report);
    else if (!outcome.sheetPath.isEmpty())
        m_unchecked.insert(index, outcome.sheetPath);
}

void PrepareLibraryDialog::showProgress(double fraction, const QString& doing)
{
    QString text = doing;
    // Once enough is done for the pace to mean something.
    if (fraction > 0.02 && fraction < 1) {
        const auto elapsed = static_cast<double>(m_elapsed.elapsed());
        text += QStringLiteral("; ") +
                timeLeft(static_cast<qint64>(elapsed * (1 - fraction) / fraction));
    }
    showFraction(fraction, text);
}

void PrepareLibraryDialog::showReport(int row)
{
    auto report = m_reports.constFind(row);
    if (report == m_reports.cend() && m_unchecked.contains(row)) {
        // Its files were as recorded clean; their own sheet, read now, tells the rest.
        if (Result<DiscReport> checked = checkSheet(m_unchecked.take(row), m_host))
            report = m_reports.insert(row, std::move(*checked));
    }
    if (report == m_reports.cend())
        return;
    DiscReportDialog dialog(*report, this);
    dialog.exec();
}

void PrepareLibraryDialog::finish(const LibrarySummary& summary)
{
    enableChoices(true);
    if (!summary.failure.isEmpty()) {
        prgProgress->setValue(0);
        lblStatus->clear();
        lblSummary->setText(QStringLiteral("Nothing could be done: %1").arg(summary.failure));
        return;
    }
    for (int row = 0; row < tblDiscs->rowCount(); ++row) {
        const QTableWidgetItem* item = tblDiscs->item(row, StatusColumn);
        if (item &&
            (item->text() == QLatin1String("waiting") || item->text() == QLatin1String("working")))
            setStatus(row, QStringLiteral("not started"));
    }
    QString text = m_checkOnly
                       ? QStringLiteral("%1 discs: %2 sound, %3 with problems, %4 unreadable.")
                             .arg(summary.discs)
                             .arg(summary.sound)
                             .arg(summary.withProblems)
                             .arg(summary.unreadable)
                       : QStringLiteral("%1 discs: %2 done, %3 done earlier, %4 failed.")
                             .arg(summary.discs)
                             .arg(summary.done)
                             .arg(summary.doneEarlier)
                             .arg(summary.failed);
    if (summary.stopped)
        text += QStringLiteral(" Cancelled: the discs done stay; the rest were not started.");
    if (!summary.playlists.isEmpty())
        text += QStringLiteral(" Playlists: %1.").arg(summary.playlists.join(QStringLiteral(", ")));
    for (const QString& note : summary.notes)
        text += QLatin1Char(' ') + note;
    if (!summary.logPath.isEmpty())
        text += QStringLiteral(" Log: %1").arg(summary.logPath);
    lblSummary->setText(text);
    lblStatus->setText(summary.stopped ? QStringLiteral("Cancelled.")
                                       : QStringLiteral("Finished."));
    if (!summary.stopped)
        prgProgress->setValue(1000);
    cmdCancel->setText(QStringLiteral("Close"));
    cmdCancel->setAccessibleName(cmdCancel->text());
}
