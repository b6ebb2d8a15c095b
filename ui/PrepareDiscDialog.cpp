/*
 * Builds the Prepare Disc window over one of three sources: scanned tracks with their folder, a
 * cue sheet, or a source file kept as it is. It then runs one PrepareJob that writes the disc into
 * a new folder. The sheet and source constructors reuse the first one's controls and only record
 * their path and a destination of their own. A click on the start button checks the destination
 * and asks before replacing a folder that exists. start() then hands the job to the base's run(),
 * whose ended callback is finish(). The destination, options and cancel flag from the last start
 * feed stopQuestion() and stoppedText().
 */
#include "ui/PrepareDiscDialog.h"

#include "core/PrepareJob.h"
#include "forms/FormGeometry.h"
#include "host/Host.h"
#include "ui/DiscReportDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

// The constructor the others delegate to: it makes the controls through the base's helpers in tab
// order, then lays them out, with `folder` shown in the intro as passed.
PrepareDiscDialog::PrepareDiscDialog(Host& host, const TrackList& tracks, const QString& folder,
                                     QWidget* parent)
    : PreparationDialog(host, parent), m_tracks(tracks), m_folder(folder)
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

    // The destination starts beside `folder`; the sheet and source constructors overwrite it once
    // this body has run.
    QHBoxLayout* where = makeDestination(defaultDestination(folder), QStringLiteral("cmdBrowse"));
    setAccessibleTexts(txtDestination, QStringLiteral("Destination folder"),
                       QStringLiteral("The new folder the prepared disc is written into"));
    setAccessibleTexts(cmdBrowseDestination, QStringLiteral("Browse for the destination folder"));

    makeForms();

    makeProgress();
    setAccessibleTexts(prgProgress, QStringLiteral("Progress"),
                       QStringLiteral("How much of the disc is written"));

    QHBoxLayout* buttons = makeButtons(QStringLiteral("cmdPrepare"));

    auto* form = new QFormLayout;
    form->addRow(makeLabel(QStringLiteral("&Destination folder:"), txtDestination), where);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(chkSingleBin);
    layout->addWidget(chkChd);
    layout->addWidget(prgProgress);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);
    // The width is fixed at 520 and the height is what the layout asks for, so the wrapped intro
    // decides how tall the dialog opens.
    resize(520, sizeHint().height());

    // Only the start button is connected here.
    connect(cmdStart, &QPushButton::clicked, this, &PrepareDiscDialog::cmdPrepare_Click);
}

// Delegates with a TrackList made from the host alone and the sheet's folder as `folder`;
// m_sheetPath then picks the sheet branch in start().
PrepareDiscDialog::PrepareDiscDialog(Host& host, const QString& sheetPath, QWidget* parent)
    : PrepareDiscDialog(host, TrackList(host),
                        QDir::toNativeSeparators(QFileInfo(sheetPath).absolutePath()), parent)
{
    m_sheetPath = sheetPath;
    // Replaces the default: named after the sheet rather than its folder, e.g. C:\Discs\Game.cue
    // gives C:\Discs\Game (CD).
    txtDestination->setText(sheetDestination(sheetPath));
}

PrepareDiscDialog::PrepareDiscDialog(Host& host, const PrepareSource& source, QWidget* parent)
    : PrepareDiscDialog(host, TrackList(host),
                        QDir::toNativeSeparators(QFileInfo(source.path).absolutePath()), parent)
{
    // A non-empty m_sourcePath wins over a sheet and over tracks in start().
    m_sourcePath = source.path;
    // One file among others in its folder: the new folder goes beside it.
    const QFileInfo file(source.path);
    // completeBaseName drops only the last suffix: /x/Game.tar.gz gives /x/Game.tar (CD).
    txtDestination->setText(QDir::toNativeSeparators(file.absolutePath() + QLatin1Char('/') +
                                                     file.completeBaseName() +
                                                     QStringLiteral(" (CD)")));
}

QString PrepareDiscDialog::sheetDestination(const QString& sheetPath)
{
    // Forward slashes and a cleaned path first, so QFileInfo splits a native path correctly; a
    // sheet with nothing before its suffix falls back to "Disc".
    const QFileInfo sheet(QDir::cleanPath(QDir::fromNativeSeparators(sheetPath)));
    const QFileInfo folder(sheet.absolutePath());
    const QString name =
        sheet.completeBaseName().isEmpty() ? QStringLiteral("Disc") : sheet.completeBaseName();
    return QDir::toNativeSeparators(folder.absolutePath() + QLatin1Char('/') + name +
                                    QStringLiteral(" (CD)"));
}

QString PrepareDiscDialog::defaultDestination(const QString& folder)
{
    return destinationBeside(folder, QStringLiteral("Disc"));
}

void PrepareDiscDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // On the screen's free area, beside any panel, however large the scale.
    placeOnFirstShow(*this, parentWidget(), [this] { shrinkToScreen(*this); });
}

void PrepareDiscDialog::cmdPrepare_Click()
{
    // A second click while a job runs is ignored; run() sets the job before starting it, so
    // isRunning() is true from then on.
    if (isRunning())
        return;
    const QString destination = txtDestination->text().trimmed();
    // Only the trimmed text counts, so a name of spaces alone counts as none.
    if (destination.isEmpty()) {
        showStatus(QStringLiteral("Name the destination folder."));
        return;
    }
    PrepareOptions options;
    readForms(options);
    // Always on here, so the job asks through confirm() before going on with a disc longer than a
    // blank.
    options.stopWhenLongerThanBlank = true;
    // QDir resolves a relative name against the process's current directory, not against the
    // source folder.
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
        // The answer is a button index. 0 (Replace) sets force. 1 opens the browse dialog and
        // returns without starting, so the user presses Prepare again. Any other value starts
        // nothing.
        switch (m_host.ask(question)) {
        case 0:
            options.force = true;
            break;
        case 1:
            cmdBrowseDestination_Click();
            return;
        default:
            return;
        }
    }
    start(absolute, options);
}

void PrepareDiscDialog::start(const QString& destination, const PrepareOptions& options)
{
    // Kept for stopQuestion() and stoppedText(), which read them while the job runs and after it
    // stops.
    m_destination = destination;
    m_options = options;
    m_cancelled = false;

    // The choices stay locked while the job runs; finish() unlocks them unless the dialog is no
    // longer visible.
    enableDestinationAndForms(false);
    cmdStart->setEnabled(false);
    prgProgress->setValue(0);
    showStatus(QStringLiteral("Starting..."));

    // Only the host's services reach the job's thread.
    PrepareJob* job = nullptr;
    // Source, then sheet, then tracks: the first non-empty path decides which PrepareJob
    // constructor runs.
    if (!m_sourcePath.isEmpty())
        job = new PrepareJob(PrepareSource{m_sourcePath}, destination, options, m_host, this);
    else if (!m_sheetPath.isEmpty())
        job = new PrepareJob(m_sheetPath, destination, options, m_host, this);
    else
        job = new PrepareJob(m_tracks, m_folder, destination, options, m_host, this);
    // The job's fraction and text go straight to the base's progress bar and status line.
    connect(job, &Job::progressed, this, &PrepareDiscDialog::showFraction);
    // The dialog, as the job's JobHandler, answers its questions through confirm().
    job->setHandler(this);
    // finish() runs after the base has cleared its job, so isRunning() is already false inside it.
    run(job, [this](PrepareResult result) { finish(std::move(result)); });
}

void PrepareDiscDialog::finish(PrepareResult result)
{
    // A modal box cannot open off the window's thread: what the notices
    // say becomes the failure the window shows.
    if (result.outcome() == PrepareResult::Failed && !result.notices.isEmpty()) {
        QStringList texts;
        for (const Notice& notice : result.notices)
            texts.append(notice.text);
        // The notices' texts, joined by spaces, replace the reason, while the failure keeps its
        // kind.
        result.disc = Failure{texts.join(QLatin1Char(' ')), result.disc.why().kind};
    }
    // Closed while the work ended: nobody is there to read the outcome.
    if (!isVisible())
        return;
    enableDestinationAndForms(true);
    cmdStart->setEnabled(true);

    switch (result.outcome()) {
    case PrepareResult::Done: {
        prgProgress->setValue(1000);
        showStatus(QStringLiteral("Prepared %1").arg(result.disc->sheetPath));
        // Done is news first; the report of the result follows.
        const Question open{QStringLiteral("The disc is prepared in %1. Open that folder in "
                                           "the window?")
                                .arg(m_destination),
                            QStringLiteral("Prepare Disc"),
                            {QStringLiteral("Open"), QStringLiteral("Close")},
                            0};
        // Only Open (index 0) records the folder and the sheet, which the caller reads through
        // preparedFolder() and preparedSheet() once the dialog has closed.
        if (m_host.ask(open) == 0) {
            m_preparedFolder = m_destination;
            m_preparedSheet = result.disc->sheetPath;
        }
        // The report is modal over this dialog; accept() closes it only once the report is
        // dismissed.
        DiscReportDialog report(result.disc->report, this);
        report.exec();
        accept();
        return;
    }
    case PrepareResult::Cancelled:
        prgProgress->setValue(0);
        // m_cancelled makes stoppedText() describe the stop instead of returning empty.
        m_cancelled = true;
        showStatus(QStringLiteral("Cancelled; nothing was written."));
        return;
    case PrepareResult::Failed:
        prgProgress->setValue(0);
        // A disc over the blank's length gets its own status line and no warning box.
        if (result.longerThanBlank > 0) {
            showStatus(QStringLiteral("Not prepared: the disc is longer than an 80-minute "
                                      "blank. Nothing was written."));
            return;
        }
        showStatus(QStringLiteral("Not prepared: %1").arg(result.disc.reason()));
        // Any other failure is shown twice: in the status line and as a warning notice.
        m_host.ShowNotice(
            QStringLiteral("Error: The disc could not be prepared: %1").arg(result.disc.reason()),
            NoticeWarning, QStringLiteral("Prepare Disc Failed"));
        return;
    }
}

bool PrepareDiscDialog::confirm(const QString& question)
{
    // Called from the job's work; true only when the first button, Prepare Anyway, is chosen.
    return m_host.ask(Question{question,
                               QStringLiteral("Prepare Disc"),
                               {QStringLiteral("Prepare Anyway"), QStringLiteral("Cancel")},
                               1,
                               true}) == 0;
}

QString PrepareDiscDialog::stopQuestion() const
{
    return QStringLiteral("The disc is still being prepared in %1.\n\nStop now? Nothing of it "
                          "is kept.")
        .arg(m_destination);
}

QString PrepareDiscDialog::stoppedText() const
{
    // Empty when the last run ended without a cancel, which is what the base expects of work that
    // ended on its own.
    if (!m_cancelled)
        return {};
    // Replacing waits for the new disc to be complete: the old folder stays.
    if (m_options.force)
        return QStringLiteral("Stopped: nothing of the new disc is left, and %1 is as it was.")
            .arg(m_destination);
    return QStringLiteral("Stopped: nothing of the disc is left; %1 was not made.")
        .arg(m_destination);
}
