#include "ui/Form1.h"

#include "forms/Artwork.h"
#include "tools/Dialog.h"
#include "tools/Dialog1.h"
#include "core/CueSheet.h"
#include "ui/DiscCheckRun.h"
#include "ui/DriveList.h"
#include "ui/FolderList.h"
#include "ui/MainFormFont.h"
#include "ui/PrepareDiscDialog.h"
#include "forms/FormGeometry.h"
#include "forms/PictureBox.h"
#include "forms/Twips.h"
#include "ui/frmAbout.h"

#include <QAction>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringListModel>

namespace {

// The window's outer size, and how far its controls reach, in twips.
const QSize OuterTwips(8310, 5970);
const QSize ControlsTwips(8295, 6015);

} // namespace

Form1::Form1(Host& host, QWidget* parent)
    : QMainWindow(parent), m_host(host), CommonDialog1(host)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pellidor"));
    setWindowIcon(programIcon());
    setFont(mainFormFont());

    mnuFile = menuBar()->addMenu(QStringLiteral("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuExit = mnuFile->addAction(QStringLiteral("Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    mnuTools = menuBar()->addMenu(QStringLiteral("Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuIso2Raw = mnuTools->addAction(QStringLiteral("Iso2Raw"));
    mnuIso2Raw->setObjectName(QStringLiteral("mnuIso2Raw"));
    mnuIso2Raw->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    mnuSatConv = mnuTools->addAction(QStringLiteral("SatConv"));
    mnuSatConv->setObjectName(QStringLiteral("mnuSatConv"));
    mnuSatConv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuCheckDisc = mnuTools->addAction(QStringLiteral("Check Disc"));
    mnuCheckDisc->setObjectName(QStringLiteral("mnuCheckDisc"));
    mnuPrepareDisc = mnuTools->addAction(QStringLiteral("Prepare Disc…"));
    mnuPrepareDisc->setObjectName(QStringLiteral("mnuPrepareDisc"));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    Drive1 = new DriveList(host, client);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(twipsRect(*this, 0, 0, 2295, 315));

    Dir1 = new FolderList(client);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(twipsRect(*this, 0, 360, 2295, 2340));

    m_files = new QStringListModel(this);
    File1 = new QListView(client);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(twipsRect(*this, 0, 2760, 2295, 3210));
    File1->setModel(m_files);
    File1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Constant row heights keep a folder of 100,000 files from stalling the layout.
    File1->setUniformItemSizes(true);

    Text1 = new QPlainTextEdit(client);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(*this, 2400, 0, 5895, 5415));
    Text1->setReadOnly(true);
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFont(sheetFont());

    Command2 = new QPushButton(QStringLiteral("Generate Cue"), client);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twipsRect(*this, 3840, 5520, 1215, 375));

    Command1 = new QPushButton(QStringLiteral("Save Cue"), client);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(*this, 5280, 5520, 1215, 375));

    Picture1 = new PictureBox(client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(*this, 7560, 5520, 735, 495));
    Picture1->setPixmap(artwork(QStringLiteral("picture"), Picture1->size(), devicePixelRatioF()));

    connect(mnuExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuIso2Raw, &QAction::triggered, this, &Form1::mnuIso2Raw_Click);
    connect(mnuSatConv, &QAction::triggered, this, &Form1::mnuSatConv_Click);
    connect(mnuCheckDisc, &QAction::triggered, this, &Form1::mnuCheckDisc_Click);
    connect(mnuPrepareDisc, &QAction::triggered, this, &Form1::mnuPrepareDisc_Click);
    connect(Picture1, &PictureBox::clicked, this, &Form1::Picture1_Click);
    connect(Drive1, &DriveList::driveChanged, this, &Form1::Drive1_Change);
    connect(Dir1, &FolderList::pathChanged, this, &Form1::Dir1_Change);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);

    Dir1->setPath(host.currentFolder());
    fitToOuterSize(*this, OuterTwips, ControlsTwips, menuBar()->sizeHint().height());
}

QString Form1::currentFolder() const
{
    return Dir1->path();
}

void Form1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    fitToOuterSize(*this, OuterTwips, ControlsTwips, menuBar()->sizeHint().height());
    centreWindow(*this);
}

void Form1::Drive1_Change()
{
    const QString root = Drive1->drive();
    if (root.isEmpty())
        return;
    QString target = m_driveFolders.value(root, root);
    if (m_host.folderAccess(target) != FolderAccess::Ready)
        target = root;

    FolderAccess access = m_host.folderAccess(target);
    if (access == FolderAccess::Failed)
        access = m_host.folderAccess(target); // once more, as for any passing failure
    if (access == FolderAccess::Ready) {
        Dir1->setPath(target);
        return;
    }
    m_host.ShowNotice(QStringLiteral("Device Not Ready."), NoticePlain,
                      QStringLiteral("Device Error"));
    // Raises this change once more, which lands on the folder still shown.
    Drive1->setDrive(Drive1->driveOf(Dir1->path()));
}

void Form1::Dir1_Change()
{
    const QString folder = Dir1->path();
    // One pass serves both lists.
    const FolderContents contents = m_host.listFolderContents(folder);
    Dir1->showSubfolders(contents.folders);
    m_files->setStringList(contents.files);

    const QString drive = Drive1->driveOf(folder);
    m_driveFolders.insert(drive, folder);
    const QSignalBlocker blocker(Drive1);
    Drive1->setDrive(drive);
}

void Form1::Command2_Click()
{
    const std::optional<ComposedFolder> composed = composeFolder(currentFolder(), m_host);
    if (!composed)
        return;
    m_sheet = composed->sheet;
    QString shown = m_sheet;
    Text1->setPlainText(shown.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void Form1::Command1_Click()
{
    CommonDialog1.Flags = FileDialogRequest::OverwritePrompt;
    CommonDialog1.InitDir = currentFolder();
    CommonDialog1.Filter = QStringLiteral("Cue Sheets (*.cue)|*.cue");
    CommonDialog1.ShowSave();
    if (CommonDialog1.FileName.isEmpty())
        return;
    writeCueFile(m_host, CommonDialog1.FileName, m_sheet);
}

void Form1::mnuIso2Raw_Click()
{
    Dialog1 dialog(m_host, currentFolder(), this);
    dialog.exec();
}

void Form1::mnuSatConv_Click()
{
    Dialog dialog(m_host, currentFolder(), this);
    dialog.exec();
}

void Form1::Picture1_Click()
{
    frmAbout box(m_host, this);
    box.exec();
}

void Form1::mnuCheckDisc_Click()
{
    // Composed apart, so the sheet shown and the one Save Cue writes stay as they are.
    const QString folder = currentFolder();
    // Where no sheet can be made there is no disc to check; the notices have said why.
    const std::optional<ComposedFolder> composed = composeFolder(folder, m_host);
    if (!composed)
        return;
    DiscCheckRun::start(composed->tracks, folder, m_host, this);
}

void Form1::mnuPrepareDisc_Click()
{
    // Scanned here, so that the notices of a folder without a disc are the window's own.
    const QString folder = currentFolder();
    TrackList tracks(m_host);
    if (!tracks.FillArray(folder))
        return;
    tracks.SortTracks();
    if (!GenerateCue(tracks, folder, m_host))
        return;
    PrepareDiscDialog dialog(m_host, tracks, folder, this);
    dialog.exec();
}
