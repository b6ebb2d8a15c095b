#include "ui/VerifyDatDialog.h"

#include "core/DatFile.h"
#include "core/DatVerify.h"
#include "core/DiscSource.h"
#include "core/Library.h"
#include "host/Host.h"
#include "host/Paths.h"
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
#include <algorithm>

namespace {

const QString DatFilter = QStringLiteral("DAT Files (*.dat *.xml *.zip)|*.dat;*.xml;*.zip");

// A disc waiting for its turn, opened only then.
struct Pending
{
    QString shown;
    LibraryDisc::Kind kind;
    QString path;
    QString reason;
};

QString verdictWord(DiscVerdict::Kind kind)
{
    switch (kind) {
    case DiscVerdict::Verified:
        return QStringLiteral("Verified");
    case DiscVerdict::Bad:
        return QStringLiteral("Bad");
    case DiscVerdict::Unknown:
        return QStringLiteral("Unknown");
    case DiscVerdict::Unreadable:
        return QStringLiteral("Unreadable");
    }
    return {};
}

// The verdict's line past its word and the disc's name: what differs, or why.
QString detailsOf(const DiscVerdict& verdict, const QString& shown)
{
    if (verdict.kind == DiscVerdict::Verified)
        return {};
    const QString head = verdictWord(verdict.kind) + QStringLiteral("  ") + shown;
    QString rest = verdict.line.startsWith(head) ? verdict.line.mid(head.size()) : verdict.line;
    if (rest.startsWith(QLatin1String(": ")))
        rest.remove(0, 2);
    return rest;
}

Result<OpenedDisc> openPending(const Pending& disc, const HostServices& host,
                               const JobControl& control)
{
    if (disc.kind == LibraryDisc::Sheet)
        return openSheetDisc(disc.path, disc.shown);
    if (disc.kind == LibraryDisc::Folder)
        return openFolderDisc(disc.path, disc.shown, host);
    if (disc.kind != LibraryDisc::Chd && disc.kind != LibraryDisc::Archive)
        return Failure{disc.reason};
    // Read into a staging folder, held until the verdict is given.
    const Result<OpenedSource> source =
        openSource(disc.path, {}, [&control](double) { return !control.cancelled(); });
    if (!source)
        return source.why();
    Result<OpenedDisc> opened = source->form == DiscForm::Sheet
                                    ? openSheetDisc(source->path, disc.shown)
                                    : openFolderDisc(source->path, disc.shown, host);
    if (opened)
        opened->keep = source->staging;
    return opened;
}

QString countText(const QList<VerdictRow>& rows)
{
    const auto count = [&rows](const char* word) {
        return std::count_if(rows.cbegin(), rows.cend(), [word](const VerdictRow& row) {
            return row.verdict == QLatin1String(word);
        });
    };
    QString text = QStringLiteral("%1 %2: %3 verified, %4 bad, %5 unknown")
                       .arg(rows.size())
                       .arg(rows.size() == 1 ? QStringLiteral("disc") : QStringLiteral("discs"))
                       .arg(count("Verified"))
                       .arg(count("Bad"))
                       .arg(count("Unknown"));
    if (const auto unreadable = count("Unreadable"); unreadable > 0)
        text += QStringLiteral(", %1 unreadable").arg(unreadable);
    return text;
}

} // namespace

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
    connect(cmdClose, &QPushButton::clicked, this, &VerifyDatDialog::reject);
}

VerifyDatDialog::~VerifyDatDialog()
{
    // The job's work reads the host: it stops before the dialog goes.
    delete m_job;
}

void VerifyDatDialog::cmdBrowseDat_Click()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.InitDir = txtDat->text().isEmpty() ? QFileInfo(txtTarget->text()).absolutePath()
                                               : QFileInfo(txtDat->text()).absolutePath();
    request.Filter = DatFilter;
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
    if (isRunning())
        return;
    // No DAT named yet: the file dialog asks for one first.
    if (txtDat->text().trimmed().isEmpty())
        cmdBrowseDat_Click();
    const QString datPath = txtDat->text().trimmed();
    const QString target = txtTarget->text().trimmed();
    if (datPath.isEmpty() || target.isEmpty())
        return;

    tblVerdicts->setRowCount(0);
    prgProgress->setValue(0);
    lblCount->setText(QStringLiteral("Verifying..."));
    cmdVerify->setEnabled(false);
    cmdBrowseDat->setEnabled(false);
    cmdBrowseTarget->setEnabled(false);

    const Host& host = m_host;
    m_job = new WorkJob<VerifyRun>(
        [datPath, target, &host](const JobControl& control) {
            return verify(datPath, target, host, control);
        },
        this);
    connect(m_job, &Job::progressed, this, [this](double fraction, const QString& doing) {
        if (fraction >= 0)
            prgProgress->setValue(static_cast<int>(fraction * 1000));
        lblCount->setText(doing);
    });
    connect(m_job, &Job::finished, this, [this] {
        const VerifyRun run = m_job->result();
        m_job->deleteLater();
        m_job = nullptr;
        finish(run);
    });
    m_job->start();
}

VerifyRun VerifyDatDialog::verify(const QString& datPath, const QString& target, const Host& host,
                                  const JobControl& control)
{
    VerifyRun run;
    control.progress(-1, QStringLiteral("Reading the DAT..."));
    const Result<DatFile> dat = readDat(datPath);
    if (!dat) {
        run.failure = dat.reason();
        return run;
    }
    const DatIndex index(*dat);

    QList<Pending> pending;
    const QFileInfo info(target);
    if (info.isDir()) {
        const Result<QList<LibraryDisc>> discs = findDiscs(target);
        if (!discs) {
            run.failure = QStringLiteral("%1 cannot be read: %2").arg(target, discs.reason());
            return run;
        }
        for (const LibraryDisc& disc : *discs) {
            // The folder itself is a disc: it goes by its own name.
            const QString shown =
                disc.relative == QLatin1String(".") ? info.fileName() : disc.relative;
            pending.append({shown, disc.kind, disc.path, disc.reason});
        }
        if (pending.isEmpty()) {
            run.failure = QStringLiteral("%1 holds no disc").arg(target);
            return run;
        }
    } else if (info.isFile() && namesDiscFile(target)) {
        const DiscForm form = discFormOf(target);
        const LibraryDisc::Kind kind = form == DiscForm::Sheet ? LibraryDisc::Sheet
                                       : form == DiscForm::Chd ? LibraryDisc::Chd
                                                               : LibraryDisc::Archive;
        pending.append({info.fileName(), kind, target, {}});
    } else {
        run.failure =
            QStringLiteral("%1 is neither a cue sheet, a CHD, an archive nor a folder").arg(target);
        return run;
    }

    // The digests are kept beside the DAT, as the command line keeps them.
    HashCache cache(joinPath(QDir::toNativeSeparators(QFileInfo(datPath).absolutePath()),
                             QString::fromLatin1(HashCache::FileName)));
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (control.cancelled()) {
            run.cancelled = true;
            break;
        }
        const Pending& disc = pending[i];
        control.progress(
            static_cast<double>(i) / static_cast<double>(pending.size()),
            QStringLiteral("Disc %1 of %2: %3").arg(i + 1).arg(pending.size()).arg(disc.shown));
        const Result<OpenedDisc> opened = openPending(disc, host, control);
        if (!opened) {
            run.rows.append({disc.shown, QStringLiteral("Unreadable"), {}, opened.reason()});
            continue;
        }
        const DiscVerdict verdict = verifyDisc(index, *opened, &cache, host);
        run.rows.append(
            {disc.shown, verdictWord(verdict.kind), verdict.game, detailsOf(verdict, disc.shown)});
    }
    // A cache that cannot be kept costs only time next run.
    (void)cache.save();
    return run;
}

void VerifyDatDialog::finish(const VerifyRun& run)
{
    cmdVerify->setEnabled(true);
    cmdBrowseDat->setEnabled(true);
    cmdBrowseTarget->setEnabled(true);
    if (!run.failure.isEmpty()) {
        prgProgress->setValue(0);
        lblCount->setText(QStringLiteral("Not verified: %1").arg(run.failure));
        m_host.ShowNotice(QStringLiteral("Error: Nothing was verified: %1").arg(run.failure),
                          NoticeWarning, QStringLiteral("Verify Failed"));
        emit verified();
        return;
    }
    tblVerdicts->setRowCount(static_cast<int>(run.rows.size()));
    for (int row = 0; row < run.rows.size(); ++row) {
        const VerdictRow& verdict = run.rows[row];
        tblVerdicts->setItem(row, DiscColumn, new QTableWidgetItem(verdict.disc));
        tblVerdicts->setItem(row, VerdictColumn, new QTableWidgetItem(verdict.verdict));
        tblVerdicts->setItem(row, GameColumn, new QTableWidgetItem(verdict.game));
        auto* details = new QTableWidgetItem(verdict.details);
        details->setToolTip(verdict.details);
        tblVerdicts->setItem(row, DetailsColumn, details);
    }
    prgProgress->setValue(run.cancelled ? 0 : 1000);
    lblCount->setText(run.cancelled ? QStringLiteral("Stopped; %1").arg(countText(run.rows))
                                    : countText(run.rows));
    emit verified();
}

void VerifyDatDialog::reject()
{
    // Closing stops the run and waits for the disc being read.
    if (m_job) {
        delete m_job;
        m_job = nullptr;
    }
    QDialog::reject();
}
