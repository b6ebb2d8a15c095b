/*
 * Finds the discs under a library folder, then prepares or only checks them all through one
 * LibraryJob, with one table row per disc. A DiscListingJob refills the table whenever the library
 * field changes outside a run. A run clears all per-run state; the job's discsFound, discStarted,
 * discProgressed and discEnded signals then update maps keyed by row index. showProgress() and
 * timeLeftText() read those maps, refreshed at least once a second by a timer. finish() closes a
 * run with a summary and sets the text stoppedText() returns. The choices are read from a JSON
 * file at construction and written back at each start and whenever the dialog is done. A row's
 * report opens on double-click or Enter.
 */
#include "ui/PrepareLibraryDialog.h"

#include "core/LibraryJob.h"
#include "core/SheetCheck.h"
#include "forms/FormGeometry.h"
#include "host/Host.h"
#include "host/files/AtomicWrite.h"
#include "host/files/FixedNameFile.h"
#include "ui/DiscReportDialog.h"
#include "ui/VerifyDatDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Rounds up to whole seconds: 61001 ms gives 62 s, shown as "about 1 min 02 s left"; 0 ms gives
// "about 0 s left".
QString timeLeft(qint64 milliseconds)
{
    const qint64 seconds = (milliseconds + 999) / 1000;
    if (seconds >= 60)
        return QStringLiteral("about %1 min %2 s left")
            .arg(seconds / 60)
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("about %1 s left").arg(seconds);
}

QString discCount(int count)
{
    // Singular only for exactly one, so 0 gives "0 discs".
    return count == 1 ? QStringLiteral("1 disc") : QStringLiteral("%1 discs").arg(count);
}

// The choices of the last use, in the program's data folder: a file at a
// fixed name, so only ever a regular file, never read through a link or
// waited on as a FIFO, and replaced whole (a link there is replaced, not followed).
QString choicesPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("prepare-library.json"));
}

QJsonObject readChoices()
{
    // At most 64 KiB is read. A missing or unreadable file, or JSON that is not an object, gives
    // an empty object, so every choice falls back to its default.
    const Result<QByteArray> bytes = readFixedNameFile(choicesPath(), 64 * 1024);
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

// The intro is swapped for CheckIntro and back by chkCheckOnly_Toggled.
const QString PrepareIntro = QStringLiteral(
    "Prepares every disc under the library folder (each folder of an image and its audio, each "
    "cue sheet) into the destination, under its own path, as Prepare Disc does one. A disc whose "
    "folder is already there and checks clean is done earlier and left as it is. The library is "
    "only read.");
const QString CheckIntro = QStringLiteral(
    "Checks every disc under the library folder (each folder of an image and its audio, each cue "
    "sheet) as Check Disc does one, and writes nothing. Double-click a disc, or press Enter, for "
    "its full report.");

} // namespace

PrepareLibraryDialog::PrepareLibraryDialog(Host& host, const QString& library, QWidget* parent)
    : PreparationDialog(host, parent)
{
    setObjectName(QStringLiteral("PrepareLibraryDialog"));
    setWindowTitle(QStringLiteral("Prepare Library"));

    // The library and destination chosen last, while that library is there.
    const QJsonObject choices = readChoices();
    const QString chosen = choices.value(QLatin1String("library")).toString();
    // The remembered library replaces `library` only while it is still a folder; its destination
    // and DAT are used only in that case too.
    const bool remembered = !chosen.isEmpty() && QFileInfo(chosen).isDir();
    // Forward slashes and no redundant separators; the same path fills the field and is the base
    // of the default destination.
    const QString cleaned =
        QDir::cleanPath(QDir::fromNativeSeparators(remembered ? chosen : library));
    const QString destination =
        remembered ? choices.value(QLatin1String("destination")).toString() : QString();
    // A DAT moved or deleted since is not named again.
    const QString rememberedDat = choices.value(QLatin1String("dat")).toString();
    // A remembered DAT is used only with the remembered library, and only while it is still a
    // file.
    const QString datChosen =
        remembered && QFileInfo(rememberedDat).isFile() ? rememberedDat : QString();

    lblIntro = new QLabel(PrepareIntro, this);
    lblIntro->setObjectName(QStringLiteral("lblIntro"));
    lblIntro->setWordWrap(true);

    txtLibrary = new QLineEdit(QDir::toNativeSeparators(cleaned), this);
    txtLibrary->setObjectName(QStringLiteral("txtLibrary"));
    cmdBrowseLibrary = new QPushButton(QStringLiteral("&Browse..."), this);
    cmdBrowseLibrary->setObjectName(QStringLiteral("cmdBrowseLibrary"));
    auto* from = new QHBoxLayout;
    from->addWidget(txtLibrary, 1);
    from->addWidget(cmdBrowseLibrary);

    // Without a remembered destination the folder offered is beside the library, or after
    // "Library" when it has no name; "B&rowse" keeps its access key apart from the other two
    // Browse buttons.
    QHBoxLayout* to = makeDestination(
        destination.isEmpty() ? destinationBeside(cleaned, QStringLiteral("Library")) : destination,
        QStringLiteral("cmdBrowseDestination"), QStringLiteral("B&rowse..."));

    txtDat = new QLineEdit(datChosen, this);
    txtDat->setObjectName(QStringLiteral("txtDat"));
    txtDat->setPlaceholderText(QStringLiteral("none: the discs are not verified"));
    cmdBrowseDat = new QPushButton(QStringLiteral("Bro&wse..."), this);
    cmdBrowseDat->setObjectName(QStringLiteral("cmdBrowseDat"));
    auto* dat = new QHBoxLayout;
    dat->addWidget(txtDat, 1);
    dat->addWidget(cmdBrowseDat);

    chkCheckOnly = new QCheckBox(QStringLiteral("Only chec&k the discs (write nothing)"), this);
    chkCheckOnly->setObjectName(QStringLiteral("chkCheckOnly"));
    makeForms();
    // The forms are restored even when the remembered library is gone, unlike the destination and
    // the DAT.
    chkSingleBin->setChecked(choices.value(QLatin1String("singleBin")).toBool());
    chkChd->setChecked(choices.value(QLatin1String("chd")).toBool());

    // Six columns whose indices are the *Column constants; the header labels must stay in the same
    // order.
    tblDiscs = new QTableWidget(0, 6, this);
    tblDiscs->setObjectName(QStringLiteral("tblDiscs"));
    tblDiscs->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Kind"),
                                         QStringLiteral("Length"), QStringLiteral("Done"),
                                         QStringLiteral("Verdict"), QStringLiteral("Status")});
    tblDiscs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblDiscs->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblDiscs->setSelectionMode(QAbstractItemView::SingleSelection);
    tblDiscs->verticalHeader()->hide();
    tblDiscs->horizontalHeader()->setStretchLastSection(true);
    // No width is set for the status column, which stretches to fill what is left.
    tblDiscs->setColumnWidth(NameColumn, 200);
    tblDiscs->setColumnWidth(KindColumn, 60);
    tblDiscs->setColumnWidth(LengthColumn, 90);
    tblDiscs->setColumnWidth(ProgressColumn, 50);
    tblDiscs->setColumnWidth(VerdictColumn, 80);
    // A failure's reason wraps in its row, the last one too, rather than being cut.
    tblDiscs->setWordWrap(true);
    tblDiscs->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Wrapped rows are measured again whenever a column changes width, since their height depends
    // on it.
    connect(tblDiscs->horizontalHeader(), &QHeaderView::sectionResized, tblDiscs,
            &QTableWidget::resizeRowsToContents);
    // A small screen shrinks the table first; it scrolls.
    tblDiscs->setMinimumHeight(fontMetrics().height() * 4);
    // Enter on the table is caught by eventFilter before it reaches the dialog.
    tblDiscs->installEventFilter(this);

    makeProgress();
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A long summary (playlists, the log) scrolls instead of pushing the
    // buttons off a small screen.
    scrSummary = new QScrollArea(this);
    scrSummary->setObjectName(QStringLiteral("scrSummary"));
    scrSummary->setWidget(lblSummary);
    scrSummary->setWidgetResizable(true);
    scrSummary->setFrameShape(QFrame::NoFrame);
    // Read, not worked in: Tab passes it by (its text is selected with the mouse).
    scrSummary->setFocusPolicy(Qt::NoFocus);
    scrSummary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The summary is between two and four lines tall; anything longer scrolls.
    scrSummary->setMaximumHeight(fontMetrics().lineSpacing() * 4);
    // Two lines at least, however small the screen: less than its scroll bar's own.
    scrSummary->setMinimumHeight(fontMetrics().lineSpacing() * 2);

    QHBoxLayout* buttons = makeButtons(QStringLiteral("cmdStart"));

    auto* form = new QFormLayout;
    form->addRow(makeLabel(QStringLiteral("&Library folder:"), txtLibrary), from);
    form->addRow(makeLabel(QStringLiteral("&Destination folder:"), txtDestination), to);
    form->addRow(makeLabel(QStringLiteral("&Verify against DAT:"), txtDat), dat);
    auto* forms = new QHBoxLayout;
    forms->addWidget(chkSingleBin);
    forms->addWidget(chkChd);
    forms->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblIntro);
    layout->addLayout(form);
    layout->addWidget(chkCheckOnly);
    layout->addLayout(forms);
    layout->addWidget(makeLabel(QStringLiteral("Di&scs:"), tblDiscs));
    layout->addWidget(tblDiscs, 1);
    layout->addWidget(prgProgress);
    layout->addWidget(lblStatus);
    layout->addWidget(scrSummary);
    layout->addLayout(buttons);
    resize(680, 520);

    setAccessibleTexts(lblIntro, QStringLiteral("What this dialog does"));
    setAccessibleTexts(
        txtLibrary, QStringLiteral("Library folder"),
        QStringLiteral("The folder whose discs are prepared, subfolders included; only read"));
    setAccessibleTexts(cmdBrowseLibrary, QStringLiteral("Choose the library folder"));
    setAccessibleTexts(txtDestination, QStringLiteral("Destination folder"),
                       QStringLiteral("Where each disc is written, under its path in the library"));
    setAccessibleTexts(cmdBrowseDestination, QStringLiteral("Choose the destination folder"));
    setAccessibleTexts(txtDat, QStringLiteral("Verify against DAT"),
                       QStringLiteral("A preservation group's DAT each disc is verified "
                                      "against; empty for none"));
    setAccessibleTexts(cmdBrowseDat, QStringLiteral("Choose the DAT file"));
    setAccessibleTexts(
        chkCheckOnly, QStringLiteral("Only check the discs"),
        QStringLiteral("Checks every disc and writes nothing; double-click a disc for its report"));
    setAccessibleTexts(
        tblDiscs, QStringLiteral("Discs"),
        QStringLiteral("Every disc found, with its kind, length, how much of it is done, its "
                       "verdict against the DAT and its status; double-click or press Enter for "
                       "its report"));
    setAccessibleTexts(prgProgress, QStringLiteral("Progress of the whole library"));
    setAccessibleTexts(scrSummary, QStringLiteral("Summary"));
    setAccessibleTexts(lblSummary, QStringLiteral("Summary"));
    setAccessibleTexts(cmdStart, QStringLiteral("Prepare"));
    setAccessibleTexts(cmdCancel, QStringLiteral("Cancel"));

    // Ticks each second while a run goes, so the estimate moves even when no disc reports; started
    // in cmdStart_Click and stopped in finish().
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        if (isRunning())
            showProgress();
    });
    connect(cmdBrowseLibrary, &QPushButton::clicked, this,
            &PrepareLibraryDialog::cmdBrowseLibrary_Click);
    // editingFinished fires on Enter or when the field loses focus, and lists the library anew.
    connect(txtLibrary, &QLineEdit::editingFinished, this, &PrepareLibraryDialog::listDiscs);
    connect(cmdBrowseDat, &QPushButton::clicked, this, &PrepareLibraryDialog::cmdBrowseDat_Click);
    // The verdict column shows only while a DAT is named; the direct call sets it for the starting
    // text.
    connect(txtDat, &QLineEdit::textChanged, this, &PrepareLibraryDialog::showVerdictColumn);
    showVerdictColumn();
    connect(cmdStart, &QPushButton::clicked, this, &PrepareLibraryDialog::cmdStart_Click);
    connect(chkCheckOnly, &QCheckBox::toggled, this, &PrepareLibraryDialog::chkCheckOnly_Toggled);
    // A double-click on a disc; Enter goes through eventFilter.
    connect(tblDiscs, &QTableWidget::cellActivated, this,
            [this](int row, int) { showReport(row); });
    // The first listing, for the library offered at first.
    listDiscs();
}

void PrepareLibraryDialog::showEvent(QShowEvent* event)
{
    PreparationDialog::showEvent(event);
    // On the screen's free area, beside any panel, however large the scale.
    placeOnFirstShow(*this, parentWidget(), [this] { shrinkToScreen(*this); });
}

bool PrepareLibraryDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on a disc opens its report, and nothing more: left to go on, the
    // key would reach the dialog and press its default button once the
    // report is closed.
    if (watched == tblDiscs && event->type() == QEvent::KeyPress) {
        // Other keys, and events of other objects, go on to the base's filter.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (tblDiscs->currentIndex().isValid())
                showReport(tblDiscs->currentIndex().row());
            // Consumed even when no row is current, so Enter never reaches the dialog from the
            // table.
            return true;
        }
    }
    return PreparationDialog::eventFilter(watched, event);
}

void PrepareLibraryDialog::done(int result)
{
    // done() underlies accept() and reject(), so the choices are saved however the dialog ends.
    remember();
    PreparationDialog::done(result);
}

void PrepareLibraryDialog::remember() const
{
    // Saved as typed (trimmed), not made absolute; a library that is no longer a folder is ignored
    // on the next read.
    const QJsonObject choices{
        {QStringLiteral("library"), txtLibrary->text().trimmed()},
        {QStringLiteral("destination"), txtDestination->text().trimmed()},
        {QStringLiteral("singleBin"), chkSingleBin->isChecked()},
        {QStringLiteral("chd"), chkChd->isChecked()},
        {QStringLiteral("dat"), txtDat->text().trimmed()},
    };
    // Remembering is a convenience: a folder or file that cannot be written costs nothing else.
    if (QDir().mkpath(QFileInfo(choicesPath()).absolutePath()))
        (void)writeFileAtomically(choicesPath(), QJsonDocument(choices).toJson(),
                                  LinkAtPath::Replace);
}

void PrepareLibraryDialog::cmdBrowseLibrary_Click()
{
    // InitDir is the library field as it stands, untrimmed and possibly empty.
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.InitDir = txtLibrary->text();
    request.Filter = QStringLiteral("Folders|*");
    const FileDialogResult chosen = m_host.showFileDialog(request);
    if (chosen.FileName.isEmpty())
        return;
    // A file stands for the folder holding it.
    const QFileInfo info(chosen.FileName);
    // e.g. choosing /lib/a/disc.cue gives /lib/a; the listing follows at once rather than waiting
    // for editingFinished.
    txtLibrary->setText(
        QDir::toNativeSeparators(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
    listDiscs();
}

void PrepareLibraryDialog::cmdBrowseDat_Click()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    // Opens in the named DAT's folder, or in the library when no DAT is named.
    request.InitDir = txtDat->text().trimmed().isEmpty()
                          ? txtLibrary->text()
                          : QFileInfo(txtDat->text().trimmed()).absolutePath();
    request.Filter = VerifyDatDialog::datFilter();
    const FileDialogResult chosen = m_host.showFileDialog(request);
    if (!chosen.FileName.isEmpty())
        txtDat->setText(QDir::toNativeSeparators(chosen.FileName));
}

void PrepareLibraryDialog::showVerdictColumn()
{
    tblDiscs->setColumnHidden(VerdictColumn, txtDat->text().trimmed().isEmpty());
}

void PrepareLibraryDialog::listDiscs()
{
    // No listing during a run: the run fills the table itself through discsFound.
    if (isRunning())
        return;
    const QString library = txtLibrary->text().trimmed();
    // Cleared first, so a listing still under way drops its result when it finishes, even when the
    // new library is empty.
    m_listing = nullptr;
    if (library.isEmpty()) {
        tblDiscs->setRowCount(0);
        return;
    }
    auto* listing = new DiscListingJob(QDir(library).absolutePath(), this);
    m_listing = listing;
    // Every listing is deleted once it finishes, but only the latest one, with no run started
    // since, fills the table.
    connect(listing, &Job::finished, this, [this, listing] {
        listing->deleteLater();
        // Another library was chosen meanwhile, or a run lists its own.
        if (listing != m_listing || isRunning())
            return;
        m_listing = nullptr;
        // Still valid here: deleteLater only takes effect once control returns to the event loop.
        const Result<QList<LibraryDisc>>& found = listing->result();
        if (!found) {
            tblDiscs->setRowCount(0);
            showStatus(QStringLiteral("The library cannot be read: %1").arg(found.reason()));
            return;
        }
        // false: a mere listing marks no row "waiting" and shows no progress.
        showDiscs(*found, false);
        showStatus(
            found->isEmpty()
                ? QStringLiteral("No disc was found in the library.")
                : QStringLiteral("%1 found.").arg(discCount(static_cast<int>(found->size()))));
    });
    listing->start();
}

void PrepareLibraryDialog::chkCheckOnly_Toggled()
{
    // Check-only disables the destination and forms, and switches the title, intro, start caption
    // and its accessible name.
    const bool writing = !chkCheckOnly->isChecked();
    enableDestinationAndForms(writing);
    setWindowTitle(writing ? QStringLiteral("Prepare Library") : QStringLiteral("Check Library"));
    lblIntro->setText(writing ? PrepareIntro : CheckIntro);
    cmdStart->setText(writing ? QStringLiteral("&Prepare") : QStringLiteral("&Check"));
    cmdStart->setAccessibleName(writing ? QStringLiteral("Prepare") : QStringLiteral("Check"));
}

void PrepareLibraryDialog::enableChoices(bool enabled)
{
    // On enable, chkCheckOnly_Toggled decides the destination and forms, so they stay disabled in
    // check-only mode.
    for (QWidget* control :
         {static_cast<QWidget*>(txtLibrary), static_cast<QWidget*>(cmdBrowseLibrary),
          static_cast<QWidget*>(txtDat), static_cast<QWidget*>(cmdBrowseDat),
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
    // Kept for the run, so stopQuestion() and finish() describe the run that started even if the
    // box changes later.
    m_checkOnly = chkCheckOnly->isChecked();
    if (library.isEmpty()) {
        showStatus(QStringLiteral("Name the library folder."));
        return;
    }
    // In check-only an empty destination is allowed and still goes into the options, as the
    // current directory's absolute path.
    if (!m_checkOnly && destination.isEmpty()) {
        showStatus(QStringLiteral("Name the destination folder."));
        return;
    }
    // Saved before the run, so the choices are kept however the run ends.
    remember();
    LibraryOptions options;
    options.checkOnly = m_checkOnly;
    options.destinationRoot = QDir::toNativeSeparators(QDir(destination).absolutePath());
    readForms(options.prepare);
    if (const QString dat = txtDat->text().trimmed(); !dat.isEmpty())
        options.dat = QDir::toNativeSeparators(QFileInfo(dat).absoluteFilePath());
    // Picks the estimate in timeLeftText(): the CHD pace only when writing with CHD.
    m_chd = !m_checkOnly && options.prepare.chd;

    enableChoices(false);
    m_listing = nullptr;
    // Every per-run field is reset, since later signals index rows of the new table; m_mostAtOnce
    // starts at 1 so the division in timeLeftText() never divides by zero.
    tblDiscs->setRowCount(0);
    m_reports.clear();
    m_unchecked.clear();
    m_discs.clear();
    m_working.clear();
    m_startedAt.clear();
    m_doing.clear();
    m_started.clear();
    m_ended = 0;
    m_mostAtOnce = 1;
    m_preparedMilliseconds = 0;
    m_prepared = 0;
    m_stopped.clear();
    prgProgress->setValue(0);
    lblSummary->clear();
    showStatus(QStringLiteral("Looking for discs..."));
    // All times in m_startedAt and all estimates count from this clock.
    m_elapsed.start();
    m_clock.start();

    // Only the host's services reach the job's threads.
    auto* job = new LibraryJob(QDir::toNativeSeparators(QDir(library).absolutePath()), options,
                               m_host, this);
    // discsFound replaces the table with rows marked "waiting"; the index in each later signal is
    // a row of it.
    connect(job, &LibraryJob::discsFound, this,
            [this](const QList<LibraryDisc>& discs) { showDiscs(discs, true); });
    connect(job, &LibraryJob::discStarted, this, &PrepareLibraryDialog::showStarted);
    connect(job, &LibraryJob::discProgressed, this, &PrepareLibraryDialog::showDiscProgress);
    connect(job, &LibraryJob::discEnded, this, &PrepareLibraryDialog::showEnded);
    run(job, [this](const Result<LibrarySummary>& summary) { finish(summary); });
}

void PrepareLibraryDialog::showDiscs(const QList<LibraryDisc>& discs, bool waiting)
{
    // Row r shows discs[r]; showProgress() and timeLeftText() take the names and the count from
    // m_discs.
    m_discs = discs;
    tblDiscs->setRowCount(static_cast<int>(discs.size()));
    for (int row = 0; row < discs.size(); ++row) {
        const LibraryDisc& disc = discs[row];
        auto* name = new QTableWidgetItem(disc.name());
        name->setToolTip(QDir::toNativeSeparators(disc.path));
        tblDiscs->setItem(row, NameColumn, name);
        tblDiscs->setItem(row, KindColumn, new QTableWidgetItem(disc.kindName()));
        tblDiscs->setItem(row, LengthColumn, new QTableWidgetItem);
        tblDiscs->setItem(row, ProgressColumn, new QTableWidgetItem);
        tblDiscs->setItem(row, VerdictColumn, new QTableWidgetItem);
        tblDiscs->setItem(row, StatusColumn, new QTableWidgetItem);
        if (waiting)
            setStatus(row, QStringLiteral("waiting"));
    }
    tblDiscs->resizeRowsToContents();
    // Only during a run, where the rows are waiting.
    if (waiting)
        showProgress();
}

void PrepareLibraryDialog::setStatus(int row, const QString& text)
{
    QTableWidgetItem* item = tblDiscs->item(row, StatusColumn);
    // A row the table does not have is ignored.
    if (!item)
        return;
    item->setText(text);
    // Rich text, so that a long reason wraps in its tooltip instead of
    // running off the screen.
    item->setToolTip(QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()));
    tblDiscs->resizeRowToContents(row);
}

void PrepareLibraryDialog::showStarted(int index)
{
    // A started disc counts 0 until it reports; m_started keeps it after its end, so finish() can
    // tell stopped discs that began from those that never did.
    m_working.insert(index, 0);
    m_startedAt.insert(index, m_elapsed.elapsed());
    m_started.insert(index);
    // The most discs seen working at once during the run; e.g. three together sets 3, and it never
    // falls until the next start.
    m_mostAtOnce = std::max(m_mostAtOnce, static_cast<int>(m_working.size()));
    setStatus(index, QStringLiteral("working"));
    if (QTableWidgetItem* done = tblDiscs->item(index, ProgressColumn))
        done->setText(QStringLiteral("0%"));
    showProgress();
}

void PrepareLibraryDialog::showDiscProgress(int index, double fraction, const QString& doing)
{
    // Told after its end, from a queue: its end stands.
    if (!m_working.contains(index))
        return;
    m_working.insert(index, fraction);
    m_doing.insert(index, doing);
    if (QTableWidgetItem* done = tblDiscs->item(index, ProgressColumn))
        done->setText(QStringLiteral("%1%").arg(static_cast<int>(fraction * 100)));
    showProgress();
}

void PrepareLibraryDialog::showEnded(int index, const DiscOutcome& outcome)
{
    m_working.remove(index);
    m_doing.remove(index);
    // Every end counts toward m_ended, failures too; only Done adds its time to the CHD pace.
    ++m_ended;
    if (outcome.status == DiscOutcome::Done) {
        m_preparedMilliseconds += outcome.milliseconds;
        ++m_prepared;
    }
    setStatus(index, outcome.statusText());
    if (QTableWidgetItem* length = tblDiscs->item(index, LengthColumn))
        length->setText(outcome.lengthText());
    // Done, done earlier and checked show 100%; any other end clears the cell.
    const bool whole = outcome.status == DiscOutcome::Done ||
                       outcome.status == DiscOutcome::DoneEarlier ||
                       outcome.status == DiscOutcome::Checked;
    if (QTableWidgetItem* done = tblDiscs->item(index, ProgressColumn))
        done->setText(whole ? QStringLiteral("100%") : QString());
    // Set only when the outcome carries a verdict, which needs a DAT.
    if (QTableWidgetItem* verdict = tblDiscs->item(index, VerdictColumn);
        verdict && outcome.verdict) {
        verdict->setText(DiscVerdict::word(outcome.verdict->kind));
        verdict->setToolTip(QStringLiteral("<p>%1</p>").arg(outcome.verdict->line.toHtmlEscaped()));
    }
    // A report given with the outcome is kept; otherwise the sheet path is kept so showReport()
    // can check it on demand.
    if (outcome.report)
        m_reports.insert(index, *outcome.report);
    else if (!outcome.sheetPath.isEmpty())
        m_unchecked.insert(index, outcome.sheetPath);
    showProgress();
}

void PrepareLibraryDialog::showProgress()
{
    // Nothing before the discs are known, e.g. when the timer ticks before discsFound.
    if (m_discs.isEmpty())
        return;
    // Ended discs count whole, working ones by their fraction: 10 discs, 3 ended and two at 0.5
    // and 0.25 give 3.75 / 10 = 0.375.
    double part = m_ended;
    QStringList names;
    for (auto it = m_working.cbegin(); it != m_working.cend(); ++it) {
        part += it.value();
        names.append(m_discs[it.key()].name());
    }
    const double fraction = part / static_cast<double>(m_discs.size());
    QString text = QStringLiteral("%1 of %2 discs done").arg(m_ended).arg(m_discs.size());
    if (!names.isEmpty())
        text += QStringLiteral("; ") + names.join(QStringLiteral(", "));
    // No estimate once everything is done.
    const QString left = fraction < 1 ? timeLeftText() : QString();
    if (!left.isEmpty())
        text += QStringLiteral("; ") + left;
    showFraction(fraction, text);
}

QString PrepareLibraryDialog::timeLeftText() const
{
    const qint64 elapsed = m_elapsed.elapsed();
    const int waiting =
        static_cast<int>(m_discs.size()) - m_ended - static_cast<int>(m_working.size());
    // Without CHD the pace is linear: 60000 ms elapsed at fraction 0.25 gives 60000 × 0.75 / 0.25
    // = 180000 ms, "about 3 min 00 s left"; up to 2% gives nothing, and showProgress() adds
    // nothing.
    if (!m_chd) {
        double part = m_ended;
        for (const double fraction : m_working)
            part += fraction;
        const double fraction = part / static_cast<double>(m_discs.size());
        // Once enough is done for the pace to mean something.
        if (fraction <= 0.02)
            return {};
        return timeLeft(
            static_cast<qint64>(static_cast<double>(elapsed) * (1 - fraction) / fraction));
    }
    // chdman tells nothing of its progress, and its part of a disc is large:
    // only a disc made with its CHD tells how long one takes.
    if (m_prepared == 0) {
        // Until a disc is Done, the text says only whether a working disc is now making a file
        // ending in .chd.
        for (const QString& doing : m_doing) {
            if (doing.endsWith(QLatin1String(".chd"), Qt::CaseInsensitive))
                return QStringLiteral("time left unknown while the CHD is made");
        }
        return QStringLiteral("time left unknown until a disc and its CHD are made");
    }
    // Waiting discs take the average Done time each, working ones what is left of it since they
    // started. E.g. 120000 ms each, 2 waiting and one started 30000 ms ago: 330000, divided by 2
    // at once gives 165000, "about 2 min 45 s left". The result is never below one second.
    const double each = static_cast<double>(m_preparedMilliseconds) / m_prepared;
    double left = each * waiting;
    for (auto it = m_startedAt.cbegin(); it != m_startedAt.cend(); ++it) {
        if (m_working.contains(it.key()))
            left += std::max(0.0, each - static_cast<double>(elapsed - it.value()));
    }
    // The discs are made side by side.
    left /= m_mostAtOnce;
    return timeLeft(std::max<qint64>(static_cast<qint64>(left), 1000));
}

void PrepareLibraryDialog::showReport(int row)
{
    // A stored report first; otherwise the recorded sheet is checked once and its report kept.
    // take() removes the path even when the check fails, so it is not tried again.
    auto report = m_reports.constFind(row);
    if (report == m_reports.cend() && m_unchecked.contains(row)) {
        // Its files were as recorded clean; their own sheet, read now, tells the rest.
        if (Result<DiscReport> checked = checkSheet(m_unchecked.take(row), m_host))
            report = m_reports.insert(row, std::move(*checked));
    }
    // No report: nothing opens.
    if (report == m_reports.cend())
        return;
    DiscReportDialog dialog(*report, this);
    dialog.exec();
}

QString PrepareLibraryDialog::stopQuestion() const
{
    if (m_checkOnly)
        return QStringLiteral("The library is still being checked.\n\nStop now? Nothing is "
                              "written either way.");
    return QStringLiteral("The library is still being prepared.\n\nStop now? The discs done "
                          "stay; nothing is left of those being written.");
}

QString PrepareLibraryDialog::stoppedText() const
{
    // Set by finish() only when the run was stopped, and cleared at each start.
    return m_stopped;
}

void PrepareLibraryDialog::finish(const Result<LibrarySummary>& ran)
{
    m_clock.stop();
    // The choices come back, and with them the start button.
    enableChoices(true);
    // Enter after a run closes the dialog: another run is asked for by its button.
    makeStartDefault(false);
    // A run that failed as a whole: its reason goes in the summary and the status line is cleared.
    if (!ran) {
        prgProgress->setValue(0);
        showStatus({});
        lblSummary->setText(QStringLiteral("Nothing could be done: %1").arg(ran.reason()));
        return;
    }
    const LibrarySummary& summary = *ran;
    int kept = 0;
    int notStarted = 0;
    QStringList removed;
    // Rows are sorted by their status text, so these words must match what statusText() and
    // setStatus() write. Done and done earlier count as kept. A waiting, working or stopped row
    // that began and is no longer waiting is named as removed; the others are counted as not
    // started. Rows not already stopped are relabelled "not started".
    for (int row = 0; row < tblDiscs->rowCount(); ++row) {
        const QTableWidgetItem* item = tblDiscs->item(row, StatusColumn);
        if (!item)
            continue;
        const QString status = item->text();
        if (status == QLatin1String("done") || status == QLatin1String("done earlier")) {
            ++kept;
        } else if (status == QLatin1String("waiting") || status == QLatin1String("working") ||
                   status == QLatin1String("stopped")) {
            if (m_started.contains(row) && status != QLatin1String("waiting"))
                removed.append(m_discs.value(row).name());
            else
                ++notStarted;
            if (status != QLatin1String("stopped"))
                setStatus(row, QStringLiteral("not started"));
        }
    }
    // In the table's own words.
    QString text = m_checkOnly
                       ? QStringLiteral("%1: %2 with no problems, %3 with problems, %4 cannot be "
                                        "read.")
                             .arg(discCount(summary.discs))
                             .arg(summary.sound)
                             .arg(summary.withProblems)
                             .arg(summary.unreadable)
                       : QStringLiteral("%1: %2 done, %3 done earlier, %4 failed.")
                             .arg(discCount(summary.discs))
                             .arg(summary.done)
                             .arg(summary.doneEarlier)
                             .arg(summary.failed);
    if (summary.stopped) {
        if (m_checkOnly) {
            // The number checked is the sum of the three check counts.
            m_stopped = QStringLiteral("Checking stopped: %1 of %2 checked; nothing was written.")
                            .arg(summary.sound + summary.withProblems + summary.unreadable)
                            .arg(discCount(summary.discs));
        } else {
            // e.g. 2 kept, A removed and 3 not started give "2 discs done and kept; nothing of A
            // is left; 3 discs not started."
            m_stopped = kept == 0 ? QStringLiteral("No disc was done")
                                  : QStringLiteral("%1 done and kept").arg(discCount(kept));
            if (!removed.isEmpty())
                m_stopped += QStringLiteral("; nothing of %1 is left")
                                 .arg(removed.join(QStringLiteral(", ")));
            if (notStarted > 0)
                m_stopped += QStringLiteral("; %1 not started").arg(discCount(notStarted));
            m_stopped += QLatin1Char('.');
        }
        text += QStringLiteral(" Cancelled: ") + m_stopped;
    }
    // The DAT verdict, playlists, notes and log follow in that order, each only when present.
    if (summary.verified)
        text += QStringLiteral(" Against the DAT: %1.").arg(summary.verified->text());
    if (!summary.playlists.isEmpty())
        text += QStringLiteral(" Playlists: %1.").arg(summary.playlists.join(QStringLiteral(", ")));
    for (const QString& note : summary.notes)
        text += QLatin1Char(' ') + note;
    if (!summary.logPath.isEmpty())
        text += QStringLiteral(" Log: %1").arg(summary.logPath);
    lblSummary->setText(text);
    showStatus(summary.stopped ? QStringLiteral("Cancelled.") : QStringLiteral("Finished."));
    // Only a run that was not stopped fills the bar; a stopped one leaves it where it was.
    if (!summary.stopped)
        prgProgress->setValue(1000);
    // After a run the Cancel button reads Close, matching Enter's new default.
    cmdCancel->setText(QStringLiteral("Clos&e"));
    cmdCancel->setAccessibleName(QStringLiteral("Close"));
}
