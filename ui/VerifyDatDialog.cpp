/*
 * Checks discs against a DAT in a dialog whose work runs on a worker thread. The constructor lays
 * out the DAT and target rows, a verdict table, a progress bar and a count label. cmdVerify_Click
 * disables the inputs and starts a WorkJob that runs the static verify; verify reports progress
 * and gathers one row per disc through VerifyRunCalls. The job's finished signal passes the result
 * to finish, which fills the table, enables the inputs again and emits verified. m_job is set only
 * while a run is under way, which isRunning reports, and closing or destroying the dialog deletes
 * it to stop that run.
 */
#include "ui/VerifyDatDialog.h"

#include "core/DiscSource.h"
#include "core/LibraryVerify.h"
#include "host/Host.h"
#include "ui/PreparationDialog.h"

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

QString VerifyDatDialog::datFilter()
{
    return QStringLiteral("DAT Files (*.dat *.xml *.zip)|*.dat;*.xml;*.zip");
}

VerifyDatDialog::VerifyDatDialog(Host& host, const QString& target, QWidget* parent)
    : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("VerifyDatDialog"));
    setWindowTitle(QStringLiteral("Verify Against DAT"));

    auto* intro = new QLabel(
        QStringLiteral("Tells a good dump from a bad one: every track of the disc, or of each "
                       "disc in a library folder, is compared with the games of a "
                       "preservation group's DAT. Nothing is written."),
        this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setWordWrap(true);

    txtDat = new QLineEdit(this);
    txtDat->setObjectName(QStringLiteral("txtDat"));
    cmdBrowseDat = new QPushButton(QStringLiteral("&Browse..."), this);
    cmdBrowseDat->setObjectName(QStringLiteral("cmdBrowseDat"));
    auto* dat = new QHBoxLayout;
    dat->addWidget(txtDat, 1);
    dat->addWidget(cmdBrowseDat);

    txtTarget = new QLineEdit(QDir::toNativeSeparators(target), this);
    txtTarget->setObjectName(QStringLiteral("txtTarget"));
    cmdBrowseTarget = new QPushButton(QStringLiteral("B&rowse..."), this);
    cmdBrowseTarget->setObjectName(QStringLiteral("cmdBrowseTarget"));
    auto* what = new QHBoxLayout;
    what->addWidget(txtTarget, 1);
    what->addWidget(cmdBrowseTarget);

    // Four columns, in the order of the Column enum that the setItem calls index by.
    tblVerdicts = new QTableWidget(0, 4, this);
    tblVerdicts->setObjectName(QStringLiteral("tblVerdicts"));
    tblVerdicts->setHorizontalHeaderLabels({QStringLiteral("Disc"), QStringLiteral("Verdict"),
                                            QStringLiteral("Game"), QStringLiteral("Details")});
    tblVerdicts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblVerdicts->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblVerdicts->verticalHeader()->hide();
    tblVerdicts->horizontalHeader()->setStretchLastSection(true);
    tblVerdicts->setColumnWidth(DiscColumn, 180);
    tblVerdicts->setColumnWidth(VerdictColumn, 80);
    tblVerdicts->setColumnWidth(GameColumn, 180);

    prgProgress = new QProgressBar(this);
    prgProgress->setObjectName(QStringLiteral("prgProgress"));
    // A range of 0 to 1000 gives the bar tenths of a percent; a fraction of 0.25 becomes 250.
    prgProgress->setRange(0, 1000);
    prgProgress->setValue(0);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setWordWrap(true);

    cmdVerify = new QPushButton(QStringLiteral("&Verify"), this);
    cmdVerify->setObjectName(QStringLiteral("cmdVerify"));
    cmdVerify->setDefault(true);
    cmdClose = new QPushButton(QStringLiteral("Cl&ose"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdVerify);
    buttons->addWidget(cmdClose);

    // Each caption is the buddy of its field, so the caption's & shortcut moves focus to that
    // field.
    const auto caption = [this](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    auto* form = new QFormLayout;
    form->addRow(caption(QStringLiteral("&DAT file:"), txtDat), dat);
    form->addRow(caption(QStringLiteral("Disc or &library:"), txtTarget), what);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(caption(QStringLiteral("Verdi&cts:"), tblVerdicts));
    layout->addWidget(tblVerdicts, 1);
    layout->addWidget(prgProgress);
    layout->addWidget(lblCount);
    layout->addLayout(buttons);
    resize(720, 420);

    setAccessibleTexts(txtDat, QStringLiteral("DAT file"),
                       QStringLiteral("The preservation group's DAT the discs are held to"));
    setAccessibleTexts(cmdBrowseDat, QStringLiteral("Choose the DAT file"));
    setAccessibleTexts(txtTarget, QStringLiteral("Disc or library"),
                       QStringLiteral("A cue sheet, a CHD, an archive, or a folder of discs"));
    setAccessibleTexts(cmdBrowseTarget, QStringLiteral("Choose the disc or the library folder"));
    setAccessibleTexts(tblVerdicts, QStringLiteral("Verdicts"),
                       QStringLiteral("Each disc, its verdict, the game and what differs"));
    setAccessibleTexts(prgProgress, QStringLiteral("Progress"),
                       QStringLiteral("How many of the discs are verified"));
    setAccessibleTexts(lblCount, QStringLiteral("Count"));
    setAccessibleTexts(cmdVerify, QStringLiteral("Verify"));
    setAccessibleTexts(cmdClose, QStringLiteral("Close"));

    connect(cmdBrowseDat, &QPushButton::clicked, this, &VerifyDatDialog::cmdBrowseDat_Click);
    connect(cmdBrowseTarget, &QPushButton::clicked, this, &VerifyDatDialog::cmdBrowseTarget_Click);
    connect(cmdVerify, &QPushButton::clicked, this, &VerifyDatDialog::cmdVerify_Click);
    // Close goes through reject, which stops a running job before the dialog closes.
    connect(cmdClose, &QPushButton::clicked, this, &VerifyDatDialog::reject);
}

// m_job is null when no run is going, and deleting null does nothing.
VerifyDatDialog::~VerifyDatDialog()
{
    // The job's work reads the host: it stops before the dialog goes.
    delete m_job;
}

void VerifyDatDialog::cmdBrowseDat_Click()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    // Starts in the folder of the DAT already named, or else in the target's folder.
    request.InitDir = txtDat->text().isEmpty() ? QFileInfo(txtTarget->text()).absolutePath()
                                               : QFileInfo(txtDat->text()).absolutePath();
    request.Filter = datFilter();
    const FileDialogResult chosen = m_host.showFileDialog(request);
    if (!chosen.FileName.isEmpty())
        txtDat->setText(QDir::toNativeSeparators(chosen.FileName));
}

void VerifyDatDialog::cmdBrowseTarget_Click()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.InitDir = txtTarget->text();
    request.Filter =
        QStringLiteral("Discs (*.cue *.chd *.zip *.7z *.rar)|*.cue;*.chd;*.zip;*.7z;*.rar|"
                       "Folders|*");
    const FileDialogResult chosen = m_host.showFileDialog(request);
    if (chosen.FileName.isEmpty())
        return;
    // A disc file stands for itself; any other file for the folder holding it.
    const QFileInfo info(chosen.FileName);
    txtTarget->setText(QDir::toNativeSeparators(info.isDir() || namesDiscFile(chosen.FileName)
                                                    ? info.absoluteFilePath()
                                                    : info.absolutePath()));
}

void VerifyDatDialog::cmdVerify_Click()
{
    // A click that arrives while a run is going is ignored; the button is also disabled then.
    if (isRunning())
        return;
    // No DAT named yet: the file dialog asks for one first.
    if (txtDat->text().trimmed().isEmpty())
        cmdBrowseDat_Click();
    // Read again after the possible browse: a cancelled file dialog leaves the path empty, and no
    // run starts.
    const QString datPath = txtDat->text().trimmed();
    const QString target = txtTarget->text().trimmed();
    if (datPath.isEmpty() || target.isEmpty())
        return;

    tblVerdicts->setRowCount(0);
    prgProgress->setValue(0);
    lblCount->setText(QStringLiteral("Verifying..."));
    // The inputs stay disabled so the paths cannot change during a run; finish enables them again.
    cmdVerify->setEnabled(false);
    cmdBrowseDat->setEnabled(false);
    cmdBrowseTarget->setEnabled(false);

    // The work captures the host and copies of both paths, not the dialog, so it reaches no widget
    // from the worker thread.
    Host& host = m_host;
    m_job = new WorkJob<Result<VerifyRun>>(
        [datPath, target, &host](const JobControl& control) {
            return verify(datPath, target, host, control);
        },
        this);
    // A negative fraction, as verify sends while it reads the DAT, leaves the bar where it is and
    // changes only the text.
    connect(m_job, &Job::progressed, this, [this](double fraction, const QString& doing) {
        if (fraction >= 0)
            prgProgress->setValue(static_cast<int>(fraction * 1000));
        lblCount->setText(doing);
    });
    connect(m_job, &Job::finished, this, [this] {
        // The result is copied out before the job is handed to deleteLater; clearing m_job makes
        // isRunning false and keeps reject and the destructor from deleting it again.
        const Result<VerifyRun> run = m_job->result();
        m_job->deleteLater();
        m_job = nullptr;
        finish(run);
    });
    m_job->start();
}

Result<VerifyRun> VerifyDatDialog::verify(const QString& datPath, const QString& target, Host& host,
                                          const JobControl& control)
{
    VerifyRun run;
    control.progress(-1, QStringLiteral("Reading the DAT..."));
    // A disc file goes by its file name; a library's discs by their place in it.
    const bool library = QFileInfo(target).isDir();
    VerifyRunCalls calls;
    // Shows "Disc step of steps: name", uses whole() as the bar's fraction, and returns false once
    // the job has been cancelled.
    calls.progress = [&control](const Progress& at) {
        control.progress(
            at.whole(),
            QStringLiteral("Disc %1 of %2: %3").arg(at.step).arg(at.steps).arg(at.name));
        return !control.cancelled();
    };
    // Rows are gathered in the order verdicts arrive; a single disc shows only its file name,
    // while a library shows each disc's place in it.
    calls.verdict = [&run, library](const VerifiedDisc& disc) {
        run.rows.append({library ? disc.shown : QFileInfo(disc.shown).fileName(),
                         DiscVerdict::word(disc.verdict.kind), disc.verdict.game,
                         disc.verdict.details});
    };
    const Result<VerifyTally> tally = verifyAgainstDat({datPath, target, false}, host, calls);
    // A DAT or target that cannot be read turns the whole run into a failure carrying the reason.
    if (!tally)
        return tally.why();
    run.count = tally->text();
    // A stopped run still returns the rows and the count gathered before it stopped.
    run.cancelled = tally->stopped;
    return run;
}

void VerifyDatDialog::finish(const Result<VerifyRun>& result)
{
    cmdVerify->setEnabled(true);
    cmdBrowseDat->setEnabled(true);
    cmdBrowseTarget->setEnabled(true);
    // On failure the bar is reset, the reason appears both in the count label and in a warning
    // notice, and verified is still emitted.
    if (!result) {
        prgProgress->setValue(0);
        lblCount->setText(QStringLiteral("Not verified: %1").arg(result.reason()));
        m_host.ShowNotice(QStringLiteral("Error: Nothing was verified: %1").arg(result.reason()),
                          NoticeWarning, QStringLiteral("Verify Failed"));
        emit verified();
        return;
    }
    const VerifyRun& run = *result;
    // The table is sized once, then each cell is filled, which replaces the rows a previous run
    // left.
    tblVerdicts->setRowCount(static_cast<int>(run.rows.size()));
    for (int row = 0; row < run.rows.size(); ++row) {
        const VerdictRow& verdict = run.rows[row];
        tblVerdicts->setItem(row, DiscColumn, new QTableWidgetItem(verdict.disc));
        tblVerdicts->setItem(row, VerdictColumn, new QTableWidgetItem(verdict.verdict));
        tblVerdicts->setItem(row, GameColumn, new QTableWidgetItem(verdict.game));
        auto* details = new QTableWidgetItem(verdict.details);
        // The tooltip shows the full details, which the stretched last column may cut short.
        details->setToolTip(verdict.details);
        tblVerdicts->setItem(row, DetailsColumn, details);
    }
    // A stopped run leaves the bar empty, and a complete one fills it to 1000.
    prgProgress->setValue(run.cancelled ? 0 : 1000);
    lblCount->setText(run.cancelled ? QStringLiteral("Stopped; %1").arg(run.count) : run.count);
    emit verified();
}

void VerifyDatDialog::reject()
{
    // Closing stops the run and waits for the disc being read.
    if (m_job) {
        // Deleting the job stops the run; clearing the pointer keeps the destructor from deleting
        // it a second time.
        delete m_job;
        m_job = nullptr;
    }
    QDialog::reject();
}
