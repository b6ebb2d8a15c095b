/*
 * Shows the outcome of repairing a cue sheet (the mends made, the problems the check still finds,
 * and the mended text) and lets the user save that text under a chosen name. The static repair
 * entry point computes the repair and reports a failure as a notice. Otherwise it runs the dialog
 * modally and returns the path saved to, or an empty string. The constructor gathers the files
 * named by both the mended and the original sheet, so that Save As can refuse to write over any of
 * them. The dialog writes nothing until Save As succeeds.
 */
#include "ui/RepairSheetDialog.h"

#include "core/CueSheet.h"
#include "core/SheetFiles.h"
#include "core/SheetReader.h"
#include "core/SheetWriter.h"
#include "forms/FormGeometry.h"
#include "forms/Twips.h"
#include "host/Host.h"
#include "ui/MainFormFont.h"
#include "ui/SheetOpening.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

void describe(QWidget* control, const QString& name, const QString& description)
{
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

// Gives each scroll bar of the view its own accessible name built from `what`. For example,
// "Scroll the mends" yields "Scroll the mends, across" and "Scroll the mends, up and down".
void nameScrollBars(QAbstractScrollArea* view, const QString& what)
{
    view->horizontalScrollBar()->setAccessibleName(QStringLiteral("%1, across").arg(what));
    view->verticalScrollBar()->setAccessibleName(QStringLiteral("%1, up and down").arg(what));
}

// A path shown in a caption with an access key keeps its ampersands.
QString literal(QString text)
{
    // Doubling stops Qt from reading an ampersand in the path as an access key marker. For
    // example, a path containing "A&B" becomes "A&&B", which displays as "A&B".
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

// Returns the path the mended sheet was saved to. It returns an empty string when the repair
// failed or the dialog was closed without saving.
QString RepairSheetDialog::repair(Host& host, const QString& sheetPath, QWidget* parent)
{
    // A sheet's files are only looked at, not decoded: a moment at most.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Result<SheetRepair> repaired = repairSheet(sheetPath, host);
    // The cursor is restored before any notice appears, so the notice is never shown under the
    // wait cursor.
    QApplication::restoreOverrideCursor();
    if (!repaired) {
        host.ShowNotice(QStringLiteral("Error: The cue sheet %1 cannot be repaired: %2")
                            .arg(QDir::toNativeSeparators(sheetPath), repaired.reason()),
                        NoticeWarning, QStringLiteral("Cue Sheet Not Read"));
        return {};
    }
    RepairSheetDialog dialog(host, sheetPath, *repaired, parent);
    // Blocks until Save As accepts the dialog or Close rejects it. Only an accepted dialog has a
    // saved path.
    dialog.exec();
    return dialog.savedPath();
}

RepairSheetDialog::RepairSheetDialog(Host& host, const QString& sheetPath,
                                     const SheetRepair& repair, QWidget* parent)
    : QDialog(parent), m_host(host), m_sheetPath(QDir::toNativeSeparators(sheetPath)),
      m_text(repair.text)
{
    setObjectName(QStringLiteral("RepairSheetDialog"));
    setWindowTitle(QStringLiteral("Repair Cue Sheet"));

    const QString folder = QFileInfo(m_sheetPath).absolutePath();
    // The mended text is turned back into bytes and read again, so the listed files are those of
    // the sheet as it would be saved. Files that only the original sheet names are then added
    // without duplicates. If the original cannot be opened, only the mended sheet's files are
    // guarded.
    m_listed = sheetListedFiles(readSheet(sheetFileBytes(m_text)).sheet, folder, host);
    if (const Noticed<OpenedSheet> original = openSheetFile(m_sheetPath, host); original) {
        for (const QString& file : original->listedFiles) {
            if (!m_listed.contains(file))
                m_listed.append(file);
        }
    }

    // Each caption is its list's access key.
    auto* intro = new QLabel(
        repair.mends.isEmpty()
            ? QStringLiteral("%1 needs no mends.").arg(m_sheetPath)
            : QStringLiteral("&Mends made to %1 (the sheet itself stays as it is until you save):")
                  .arg(literal(m_sheetPath)),
        this);
    intro->setObjectName(QStringLiteral("lblMends"));
    intro->setWordWrap(true);

    // One row per mend. A mend whose line is zero or less concerns the whole sheet and shows
    // "all".
    tblMends = new QTableWidget(static_cast<int>(repair.mends.size()), 2, this);
    tblMends->setObjectName(QStringLiteral("tblMends"));
    tblMends->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Mend")});
    tblMends->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblMends->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblMends->verticalHeader()->hide();
    tblMends->horizontalHeader()->setStretchLastSection(true);
    tblMends->setWordWrap(true);
    for (int row = 0; row < repair.mends.size(); ++row) {
        const SheetMend& mend = repair.mends[row];
        auto* line = new QTableWidgetItem(mend.line > 0 ? QString::number(mend.line)
                                                        : QStringLiteral("all"));
        line->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tblMends->setItem(row, 0, line);
        tblMends->setItem(row, 1, new QTableWidgetItem(mend.text));
    }
    tblMends->resizeColumnToContents(0);
    // With no mends, the table is hidden and the caption gets no buddy. The caption text used then
    // carries no access key.
    tblMends->setVisible(!repair.mends.isEmpty());
    if (!repair.mends.isEmpty())
        intro->setBuddy(tblMends);
    nameScrollBars(tblMends, QStringLiteral("Scroll the mends"));
    describe(tblMends, QStringLiteral("Mends"),
             QStringLiteral("Each change the repair made, with the line of the sheet it changed"));

    auto* left =
        new QLabel(QStringLiteral("&Problems the mended sheet still has, worst first:"), this);
    left->setWordWrap(true);
    lstProblems = new QListWidget(this);
    lstProblems->setObjectName(QStringLiteral("lstProblems"));
    lstProblems->setWordWrap(true);
    // An empty problem list still shows one line, the no-problems text, so the list is never
    // blank.
    if (repair.after.problems.isEmpty())
        lstProblems->addItem(DiscReport::noProblemsText());
    for (const DiscReport::Problem& problem : repair.after.problems) {
        lstProblems->addItem(
            QStringLiteral("%1: %2").arg(DiscReport::severityName(problem.severity), problem.text));
    }
    left->setBuddy(lstProblems);
    nameScrollBars(lstProblems, QStringLiteral("Scroll the problems"));
    describe(lstProblems, QStringLiteral("Problems left"),
             QStringLiteral("What the check still finds in the mended sheet, worst first"));

    auto* mended = new QLabel(QStringLiteral("The mended &sheet:"), this);
    txtMended = new QPlainTextEdit(this);
    txtMended->setObjectName(QStringLiteral("txtMended"));
    txtMended->setReadOnly(true);
    txtMended->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtMended->setFont(sheetFont());
    QString shown = m_text;
    // `shown` is a copy. m_text keeps its CRLF line ends for saving, while the view shows plain
    // newlines.
    txtMended->setPlainText(shown.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    mended->setBuddy(txtMended);
    nameScrollBars(txtMended, QStringLiteral("Scroll the mended sheet"));
    describe(txtMended, QStringLiteral("Mended sheet"),
             QStringLiteral("The sheet as Save As writes it"));

    cmdSave = new QPushButton(QStringLiteral("Save &As..."), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setDefault(true);
    describe(cmdSave, QStringLiteral("Save As"),
             QStringLiteral("Saves the mended sheet under a name you choose, and opens it"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    describe(cmdClose, QStringLiteral("Close"), QStringLiteral("Closes without saving"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(tblMends, 2);
    layout->addWidget(left);
    layout->addWidget(lstProblems, 1);
    layout->addWidget(mended);
    layout->addWidget(txtMended, 2);
    layout->addLayout(buttons);
    resize(twipsSize(*this, 9600, 6600));

    connect(cmdSave, &QPushButton::clicked, this, &RepairSheetDialog::cmdSave_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

void RepairSheetDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placeOnFirstShow(*this, parentWidget(), [this] { shrinkToScreen(*this); });
}

void RepairSheetDialog::cmdSave_Click()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.Flags = FileDialogRequest::OverwritePrompt;
    // The file dialog opens in the sheet's own folder. It prompts before overwriting an existing
    // file.
    request.InitDir = QFileInfo(m_sheetPath).absolutePath();
    request.Filter = QStringLiteral("Cue Sheets (*.cue)|*.cue");
    // Saving the mended sheet over the sheet itself is the common case.
    request.ProposedName = QFileInfo(m_sheetPath).fileName();
    const QString target = m_host.showFileDialog(request).FileName;
    if (target.isEmpty())
        return;
    // The sheet itself may be replaced; a file it lists never.
    if (const QString listed = listedFileAt(target, m_listed, m_host); !listed.isEmpty()) {
        m_host.ShowNotice(QStringLiteral("Error: %1 is %2, which the sheet lists; it stays "
                                         "as it is. Save the sheet under another name.")
                              .arg(target, QFileInfo(listed).fileName()),
                          NoticeWarning, QStringLiteral("Same File"));
        return;
    }
    // Checked before anything is written, so a sheet whose file names the system encoding cannot
    // hold leaves the target untouched.
    if (!fitsSheetFile(m_text)) {
        m_host.ShowNotice(QStringLiteral("Error: Cannot save %1: the sheet names a file this "
                                         "system's encoding cannot write.")
                              .arg(target),
                          NoticeWarning, QStringLiteral("Save Error"));
        return;
    }
    // Writes the same bytes that sheetFileBytes builds from m_text, with its CRLF line ends
    // intact, not the newline-only text shown in the view.
    if (const Result<void> saved = m_host.saveFile(target, sheetFileBytes(m_text)); !saved) {
        m_host.ShowNotice(QStringLiteral("Error: Cannot save %1: %2").arg(target, saved.reason()),
                          NoticeWarning, QStringLiteral("Save Error"));
        return;
    }
    // Only a successful save records the path and accepts. Every failure above returns with the
    // dialog still open, so another name can be tried.
    m_savedPath = target;
    accept();
}
