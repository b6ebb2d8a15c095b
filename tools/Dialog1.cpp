/*
 * Collects an ISO input, a RAW output and three switches, and hands them as one ConversionRequest
 * to a fresh ConversionRunner on each Convert click. plan() must succeed before start() is called,
 * and a refusal from either is shown before the runner is dropped. Otherwise a window-modal busy
 * box waits for the runner's finished signal, unless the runner has already ended. conversionEnded
 * then reports any restore problem or nonzero exit code and closes the dialog. While the runner is
 * running, Convert and reject do nothing.
 */
#include "tools/Dialog1.h"

#include "forms/Fonts.h"
#include "forms/FormGeometry.h"
#include "forms/Twips.h"
#include "host/Host.h"
#include "tools/PickedIso.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <optional>

namespace {

const QSize OuterTwips(5175, 2175);
const QSize ControlsTwips(5055, 2055);

// The box shows `path` (none: empty), to the eye and to screen readers, who
// hear the name: it carries the path.
void showPath(QLabel* box, const QString& what, const QString& path)
{
    box->setText(path);
    box->setToolTip(path);
    box->setAccessibleName(path.isEmpty() ? QStringLiteral("%1: none chosen").arg(what)
                                          : QStringLiteral("%1: %2").arg(what, path));
}

} // namespace

Dialog1::Dialog1(Host& host, const QString& currentFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_host(host),
      m_currentFolder(currentFolder), CommonDialog1(host)
{
    setObjectName(QStringLiteral("Dialog1"));
    setWindowTitle(QStringLiteral("Iso2Raw - image converter, by the Pellidor developers"));
    // The font is chosen with the Command2 caption and 1455 twips, the width both file buttons
    // get.
    setFont(formFont(QStringLiteral("Output File (RAW)"), 1455));

    Label1 = borderedLabel(this, "Label1", twipsRect(*this, 120, 120, 3375, 375));
    Label2 = borderedLabel(this, "Label2", twipsRect(*this, 120, 600, 3375, 375));
    showPath(Label1, QStringLiteral("Input image"), QString());
    Label1->setAccessibleDescription(QStringLiteral("The ISO image to convert"));
    showPath(Label2, QStringLiteral("Output image"), QString());
    Label2->setAccessibleDescription(QStringLiteral("The RAW image the conversion writes"));

    Command1 = new QPushButton(QStringLiteral("&Input File (ISO)"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(*this, 3600, 120, 1455, 375));

    Command2 = new QPushButton(QStringLiteral("&Output File (RAW)"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twipsRect(*this, 3600, 600, 1455, 375));

    Check1 = new QCheckBox(QStringLiteral("Generate &MODE2 sectors (default is MODE1)"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(twipsRect(*this, 120, 1080, 3615, 255));

    Check2 = new QCheckBox(QStringLiteral("Write 150 sector &postgap to output file"), this);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(twipsRect(*this, 120, 1440, 3015, 255));

    Check3 = new QCheckBox(QStringLiteral(" &Scramble sectors"), this);
    Check3->setObjectName(QStringLiteral("Check3"));
    // The caption's leading space is the form's; a screen reader needs none.
    Check3->setAccessibleName(QStringLiteral("Scramble sectors"));
    Check3->setGeometry(twipsRect(*this, 120, 1800, 1815, 255));

    OKButton = new QPushButton(QStringLiteral("Con&vert"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(twipsRect(*this, 3840, 1200, 1215, 375));

    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(twipsRect(*this, 3840, 1680, 1215, 375));

    // The face at hand may run wider than the one the form was drawn with.
    for (QCheckBox* box : {Check1, Check2, Check3})
        widenToCaption(*box);

    connect(Command1, &QPushButton::clicked, this, &Dialog1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Dialog1::Command2_Click);
    connect(OKButton, &QPushButton::clicked, this, &Dialog1::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    fitFixedDialog(*this, OuterTwips, ControlsTwips);
}

void Dialog1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a shown window knows its frame.
    placeOnFirstShow(*this, parentWidget(), [this] {
        fitFixedDialog(*this, OuterTwips, ControlsTwips);
        shrinkFixedToScreen(*this);
    });
}

void Dialog1::Command1_Click()
{
    const PickedIso picked = pickIso(CommonDialog1, m_currentFolder);
    InputPath = picked.path;
    showPath(Label1, QStringLiteral("Input image"), InputPath);
    InputFolder = picked.folder;
}

void Dialog1::Command2_Click()
{
    // The filter is a description and a pattern joined by |. OverwritePrompt makes the save dialog
    // ask before an existing file is chosen.
    CommonDialog1.Flags = FileDialogRequest::OverwritePrompt;
    CommonDialog1.InitDir = m_currentFolder;
    CommonDialog1.Filter = QStringLiteral("Raw Files (*.raw)|*.raw");
    CommonDialog1.ShowSave();
    OutputPath = CommonDialog1.FileName;
    showPath(Label2, QStringLiteral("Output image"), OutputPath);
    OutputFolder = folderPart(CommonDialog1.FileName, CommonDialog1.FileTitle);
    // The save dialog has asked before an existing file is chosen.
    m_replaceOutput = !OutputPath.isEmpty() && m_host.exists(OutputPath);
}

void Dialog1::OKButton_Click()
{
    // One conversion at a time: the one started waits for its end.
    if (m_runner && m_runner->isRunning())
        return;
    // Each click makes a new runner and destroys the last one, which the guard above proves is not
    // running.
    m_runner = std::make_unique<ConversionRunner>(m_host);
    ConversionRunner& runner = *m_runner;
    const ConversionRequest request{InputPath,
                                    InputFolder,
                                    OutputPath,
                                    OutputFolder,
                                    {Check1->isChecked(), Check2->isChecked(), Check3->isChecked()},
                                    m_replaceOutput};
    std::optional<Notice> refusal = runner.plan(request);
    // TempIsoPath is copied before anyone knows whether plan succeeded, so on a refusal it holds
    // whatever paths() holds then.
    TempIsoPath = runner.paths().tempIsoPath;
    if (!refusal) {
        runner.start();
        // start() returns nothing; its failure, with everything put back, is read from refusal().
        refusal = runner.refusal();
    }
    if (refusal) {
        showNotice(*refusal);
        // A rolled-back start may also have failed to give the image its name back; that warning
        // follows the refusal.
        if (runner.restoreProblem())
            showNotice(*runner.restoreProblem());
        // The runner is dropped because nothing runs, so a later click starts over.
        m_runner.reset();
        return;
    }

    m_host.ShowNotice(QStringLiteral("Click OK when the DOS box closes (bad things will happen "
                                     "if you click OK before it finishes)"),
                      NoticePlain, QStringLiteral("ISO2RAW"));
    // The converter may still be reading the image under its temporary name:
    // the rest follows its end.
    if (runner.hasEnded()) {
        // The batch ended before the connect below, so finished was already emitted and would be
        // missed; the end is handled here at once.
        conversionEnded();
        return;
    }
    // A range of 0 to 0 makes the box a busy indicator, and an empty cancel text leaves it without
    // a cancel button.
    m_waiting = new QProgressDialog(QStringLiteral("Waiting for the conversion to finish..."),
                                    QString(), 0, 0, this);
    m_waiting->setObjectName(QStringLiteral("Waiting"));
    m_waiting->setWindowTitle(QStringLiteral("ISO2RAW"));
    m_waiting->setWindowModality(Qt::WindowModal);
    // Zero shows the box at once instead of after Qt's usual delay.
    m_waiting->setMinimumDuration(0);
    m_waiting->show();
    connect(&runner, &ConversionRunner::finished, this, &Dialog1::conversionEnded);
}

void Dialog1::conversionEnded()
{
    // m_waiting is a QPointer: it is null when the end came straight from OKButton_Click, and
    // deleting null does nothing.
    delete m_waiting;
    const ConversionRunner& runner = *m_runner;
    if (runner.restoreProblem())
        showNotice(*runner.restoreProblem());
    // A nonzero code is reported. For example, code 1 with no reason reads: ended with code 1, and
    // the output may not have been made. Its console showed why.
    if (runner.exitCode() != 0) {
        QString text = QStringLiteral("Error: The conversion did not finish: fileren.bat ended "
                                      "with code %1, and %2 may not have been made.")
                           .arg(runner.exitCode())
                           .arg(OutputPath);
        if (runner.reason().isEmpty())
            text += QStringLiteral(" Its console showed why.");
        else
            text += QStringLiteral("\n\n") + runner.reason();
        warn(text, QStringLiteral("Conversion Failed"));
    }
    // The dialog closes whether the conversion succeeded or not.
    accept();
}

void Dialog1::reject()
{
    // Closing while the converter runs would end it halfway.
    if (m_runner && m_runner->isRunning())
        return;
    // The Cancel button and the Escape key both reach this override, so neither closes the dialog
    // mid-run.
    QDialog::reject();
}

void Dialog1::showNotice(const Notice& notice)
{
    // Shows a Notice from the runner through the host, keeping its own style and title.
    m_host.ShowNotice(notice.text, notice.style, notice.title);
}

void Dialog1::warn(const QString& text, const QString& title)
{
    m_host.ShowNotice(text, NoticeWarning, title);
}
