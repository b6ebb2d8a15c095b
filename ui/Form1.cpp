#include "ui/Form1.h"

#include "core/CueSheet.h"
#include "core/DiscSource.h"
#include "core/SheetFiles.h"
#include "forms/Artwork.h"
#include "forms/FormGeometry.h"
#include "forms/PictureBox.h"
#include "forms/Twips.h"
#include "jobs/Job.h"
#include "tools/Dialog.h"
#include "tools/Dialog1.h"
#include "ui/DiscCheckRun.h"
#include "ui/DriveList.h"
#include "ui/FolderList.h"
#include "ui/FolderLoader.h"
#include "ui/MainFormFont.h"
#include "ui/PrepareDiscDialog.h"
#include "ui/PrepareLibraryDialog.h"
#include "ui/RepairSheetDialog.h"
#include "ui/SheetOpening.h"
#include "ui/VerifyDatDialog.h"
#include "ui/frmAbout.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace {

// The window's outer size, and how far its controls reach, in twips.
const QSize OuterTwips(8310, 5970);
const QSize ControlsTwips(8295, 6015);

// Changes to the shown folder come in bursts (a copy, a save through a
// temporary file): list once they settle, well within a second.
constexpr int RelistDelayMs = 200;

// The fixed layout leaves no room for captions: a control without one takes
// Alt and a letter from a shortcut, which focuses it as a caption's access key
// would (and presses the picture, which is a button).
void giveAccessKey(QWidget* control, Qt::Key key, const std::function<void()>& press = {})
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), control);
    shortcut->setObjectName(control->objectName() + QStringLiteral("Key"));
    QObject::connect(shortcut, &QShortcut::activated, control, [control, press] {
        control->setFocus(Qt::ShortcutFocusReason);
        if (press)
            press();
    });
}

void nameScrollBars(QAbstractScrollArea* view, const QString& what)
{
    view->horizontalScrollBar()->setAccessibleName(QStringLiteral("%1, across").arg(what));
    view->verticalScrollBar()->setAccessibleName(QStringLiteral("%1, up and down").arg(what));
}

} // namespace

Form1::Form1(Host& host, QWidget* parent) : QMainWindow(parent), m_host(host), CommonDialog1(host)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pellidor"));
    setFont(mainFormFont());

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuOpenCueSheet = mnuFile->addAction(QStringLiteral("&Open Cue Sheet…"));
    mnuOpenCueSheet->setObjectName(QStringLiteral("mnuOpenCueSheet"));
    mnuOpenCueSheet->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFile->addSeparator();
    mnuExit = mnuFile->addAction(QStringLiteral("E&xit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    // Not in a menu: F5 presses Generate Cue wherever the focus is in the window.
    actGenerateCue = new QAction(QStringLiteral("Generate Cue"), this);
    actGenerateCue->setObjectName(QStringLiteral("actGenerateCue"));
    addAction(actGenerateCue);
    mnuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuIso2Raw = mnuTools->addAction(QStringLiteral("&Iso2Raw"));
    mnuIso2Raw->setObjectName(QStringLiteral("mnuIso2Raw"));
    mnuIso2Raw->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    mnuSatConv = mnuTools->addAction(QStringLiteral("&SatConv"));
    mnuSatConv->setObjectName(QStringLiteral("mnuSatConv"));
    mnuSatConv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuCheckDisc = mnuTools->addAction(QStringLiteral("&Check Disc"));
    mnuCheckDisc->setObjectName(QStringLiteral("mnuCheckDisc"));
    mnuPrepareDisc = mnuTools->addAction(QStringLiteral("&Prepare Disc…"));
    mnuPrepareDisc->setObjectName(QStringLiteral("mnuPrepareDisc"));
    QAction* prepareLibrary = mnuTools->addAction(QStringLiteral("Prepare &Library…"));
    prepareLibrary->setObjectName(QStringLiteral("mnuPrepareLibrary"));
    connect(prepareLibrary, &QAction::triggered, this, [this] {
        PrepareLibraryDialog dialog(m_host, currentFolder(), this);
        dialog.exec();
    });
    mnuRepairCueSheet = mnuTools->addAction(QStringLiteral("&Repair Cue Sheet…"));
    mnuRepairCueSheet->setObjectName(QStringLiteral("mnuRepairCueSheet"));
    mnuRepairCueSheet->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuVerifyDat = mnuTools->addAction(QStringLiteral("&Verify Against DAT…"));
    mnuVerifyDat->setObjectName(QStringLiteral("mnuVerifyDat"));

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

    Command2 = new QPushButton(QStringLiteral("&Generate Cue"), client);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twipsRect(*this, 3840, 5520, 1215, 375));

    Command1 = new QPushButton(QStringLiteral("&Save Cue"), client);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(*this, 5280, 5520, 1215, 375));
    // Enter presses the button that has the focus, as in a dialog.
    Command2->setAutoDefault(true);
    Command1->setAutoDefault(true);

    Picture1 = new PictureBox(client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(*this, 7560, 5520, 735, 495));
    Picture1->setArt(QStringLiteral("picture"));

    m_loader = new FolderLoader(host, this);
    connect(m_loader, &FolderLoader::listed, this, &Form1::showContents);
    m_watcher = new QFileSystemWatcher(this);
    m_relist = new QTimer(this);
    m_relist->setSingleShot(true);
    m_relist->setInterval(RelistDelayMs);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_relist,
            qOverload<>(&QTimer::start));
    connect(m_relist, &QTimer::timeout, this, &Form1::listCurrentFolder);

    nameControls();
    assignShortcuts();

    connect(mnuExit, &QAction::triggered, this, &QWidget::close);
    connect(actGenerateCue, &QAction::triggered, Command2, &QPushButton::click);
    connect(mnuIso2Raw, &QAction::triggered, this, &Form1::mnuIso2Raw_Click);
    connect(mnuSatConv, &QAction::triggered, this, &Form1::mnuSatConv_Click);
    connect(mnuCheckDisc, &QAction::triggered, this, &Form1::mnuCheckDisc_Click);
    connect(mnuPrepareDisc, &QAction::triggered, this, &Form1::mnuPrepareDisc_Click);
    connect(mnuOpenCueSheet, &QAction::triggered, this, &Form1::mnuOpenCueSheet_Click);
    connect(mnuRepairCueSheet, &QAction::triggered, this, &Form1::mnuRepairCueSheet_Click);
    connect(mnuVerifyDat, &QAction::triggered, this, &Form1::mnuVerifyDat_Click);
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

bool Form1::listing() const
{
    return m_listOnShow || m_loader->busy() || m_relist->isActive();
}

QKeySequence Form1::checkDiscShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_K);
}

QKeySequence Form1::prepareDiscShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_P);
}

QKeySequence Form1::generateCueShortcut()
{
    return QKeySequence(Qt::Key_F5);
}

QKeySequence Form1::exitShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}

void Form1::nameControls()
{
    const auto name = [](QWidget* control, const QString& text, const QString& description) {
        control->setAccessibleName(text);
        control->setAccessibleDescription(description);
    };
    name(Drive1, QStringLiteral("Drive"), QStringLiteral("The volume whose folders are listed"));
    name(Drive1->view(), QStringLiteral("Drives"), QStringLiteral("The volumes to choose from"));
    // Lists and trees cannot tell a screen reader their access key: their
    // descriptions do.
    name(Dir1, QStringLiteral("Folders"),
         QStringLiteral("The current folder, the folders above it and its subfolders; "
                        "double-click or press Enter to open one (Alt+O)"));
    name(File1, QStringLiteral("Files"), QStringLiteral("The files of the current folder (Alt+I)"));
    name(Text1, QStringLiteral("Cue sheet"), sheetDescription(QString()));
    name(Command2, QStringLiteral("Generate Cue"),
         QStringLiteral("Composes the current folder's cue sheet and shows it (F5)"));
    name(Command1, QStringLiteral("Save Cue"),
         QStringLiteral("Saves the sheet shown under a name of your choice"));
    name(Picture1, QStringLiteral("About Pellidor"),
         QStringLiteral(
             "Opens the About box with the program's version; press Enter or Space (Alt+A)"));
    Picture1->setToolTip(QStringLiteral("About Pellidor"));

    menuBar()->setAccessibleName(QStringLiteral("Menu bar"));
    mnuFile->setAccessibleName(QStringLiteral("File menu"));
    mnuTools->setAccessibleName(QStringLiteral("Tools menu"));
    nameScrollBars(Text1, QStringLiteral("Scroll the cue sheet"));
    nameScrollBars(File1, QStringLiteral("Scroll the files"));
    nameScrollBars(Dir1, QStringLiteral("Scroll the folders"));
}

QString Form1::sheetDescription(const QString& folder)
{
    return folder.isEmpty()
               ? QStringLiteral("The sheet Generate Cue makes, as Save Cue saves it (Alt+C)")
               : QStringLiteral("The sheet Generate Cue made for %1, as Save Cue saves it (Alt+C)")
                     .arg(folder);
}

void Form1::assignShortcuts()
{
    mnuCheckDisc->setShortcut(checkDiscShortcut());
    mnuPrepareDisc->setShortcut(prepareDiscShortcut());
    actGenerateCue->setShortcut(generateCueShortcut());
    mnuExit->setShortcut(exitShortcut());
    // Beside Alt+F and Alt+T of the menus, and Alt+G and Alt+S of the buttons.
    giveAccessKey(Drive1, Qt::Key_D);
    giveAccessKey(Dir1, Qt::Key_O);
    giveAccessKey(File1, Qt::Key_I);
    giveAccessKey(Text1, Qt::Key_C);
    giveAccessKey(Picture1, Qt::Key_A, [this] { Picture1->click(); });
}

void Form1::listCurrentFolder()
{
    if (!m_placed) {
        m_listOnShow = true;
        return;
    }
    m_listOnShow = false;
    m_relist->stop();
    const QString folder = Dir1->path();
    // Watched before it is listed, so no change falls between the two. Watching
    // a folder of a million files costs the kernel a moment, hence not before
    // the window shows.
    if (m_watcher->directories() != QStringList{folder}) {
        if (!m_watcher->directories().isEmpty())
            m_watcher->removePaths(m_watcher->directories());
        m_watcher->addPath(folder);
    }
    m_loader->list(folder);
}

void Form1::showContents(const QString& folder, const FolderContents& contents)
{
    if (folder != Dir1->path())
        return; // the user moved on meanwhile; that folder's listing follows
    Dir1->showSubfolders(contents.folders);
    // Said once a visit, not again each time a change lists it anew.
    if (!contents.failure.isEmpty() && m_unlistedFolder != folder) {
        m_unlistedFolder = folder;
        m_host.ShowNotice(
            QStringLiteral("%1.\nIts files and folders cannot be shown.").arg(contents.failure),
            NoticeWarning, QStringLiteral("Folder Not Listed"));
    }

    // Listed again after a change: the chosen file and the scrolling stay.
    const bool again = folder == m_listedFolder;
    const QString chosen = again ? File1->currentIndex().data().toString() : QString();
    const int scrolled = File1->verticalScrollBar()->value();
    m_files->setStringList(contents.files);
    m_listedFolder = folder;
    if (again) {
        const qsizetype row = chosen.isEmpty() ? -1 : contents.files.indexOf(chosen);
        if (row >= 0)
            File1->setCurrentIndex(m_files->index(static_cast<int>(row)));
        File1->verticalScrollBar()->setValue(scrolled);
    }
    emit folderListed();
}

void Form1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    const bool placed = placeOnFirstShow(*this, nullptr, [this] {
        fitToOuterSize(*this, OuterTwips, ControlsTwips, menuBar()->sizeHint().height());
        fitToScreen();
    });
    if (!placed)
        return;
    m_placed = true;
    // The window shows first; its icon, drawn at the sizes the window system
    // asks for, follows on the next turn of the event loop.
    QTimer::singleShot(0, this, [this] { setWindowIcon(programIcon()); });
    if (m_listOnShow)
        QTimer::singleShot(0, this, &Form1::listCurrentFolder);
}

void Form1::fitToScreen()
{
    // At a large scale the form can outgrow a small screen: the sheet view and
    // the file list give up what is missing, the controls below them move up
    // and those at the right move left, so that nothing is cut off.
    const QScreen* shown = screen();
    if (!shown)
        return;
    const QSize room = shown->availableGeometry().size();
    const QSize over = (frameGeometry().size() - room).expandedTo(QSize(0, 0));
    if (over.width() <= 0 && over.height() <= 0)
        return;
    const int dx = std::min(over.width(), Text1->width() / 2);
    const int dy = std::min(over.height(), Text1->height() / 2);
    Text1->resize(Text1->width() - dx, Text1->height() - dy);
    File1->resize(File1->width(), std::max(File1->height() - dy, File1->height() / 2));
    for (QWidget* below : {static_cast<QWidget*>(Command2), static_cast<QWidget*>(Command1),
                           static_cast<QWidget*>(Picture1)})
        below->move(below->x() - dx, below->y() - dy);
    resize(width() - dx, height() - dy);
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
    // Check Disc and Prepare Disc follow the folder shown, as after Generate
    // Cue; the sheet stays in view, its tooltip naming it.
    if (!m_sheetPath.isEmpty() || m_source) {
        m_sheetPath.clear();
        // Its staged files go with it.
        m_source.reset();
        m_sourcePath.clear();
        setWindowTitle(QStringLiteral("Pellidor"));
    }
    // The way up shows at once; one pass off the window's thread then serves both lists.
    Dir1->showSubfolders({});
    m_files->setStringList({});
    m_listedFolder.clear();
    m_unlistedFolder.clear();
    listCurrentFolder();

    const QString drive = Drive1->driveOf(folder);
    m_driveFolders.insert(drive, folder);
    const QSignalBlocker blocker(Drive1);
    Drive1->setDrive(drive);
}

void Form1::Command2_Click()
{
    const FolderComposition composition = composeFolder(currentFolder(), m_host);
    m_host.showNotices(composition.notices);
    const std::optional<ComposedFolder>& composed = composition.disc;
    if (!composed) {
        offerSheet(currentFolder());
        return;
    }
    m_sheet = composed->sheet;
    m_source.reset();
    m_sourcePath.clear();
    const QString folder = currentFolder();
    m_sheetFiles = listedFiles(composed->tracks, folder);
    m_sheetNames = listedNames(composed->tracks);
    showOpenSheet({});
    QString shown = m_sheet;
    Text1->setPlainText(shown.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // The sheet stays when the user moves on: say whose it is.
    Text1->setToolTip(QStringLiteral("The cue sheet of %1").arg(folder));
    Text1->setAccessibleDescription(sheetDescription(folder));
}

void Form1::Command1_Click()
{
    CommonDialog1.Flags = FileDialogRequest::OverwritePrompt;
    CommonDialog1.InitDir = currentFolder();
    CommonDialog1.Filter = QStringLiteral("Cue Sheets (*.cue)|*.cue");
    // An opened sheet offers its own name; a composed one its image's.
    CommonDialog1.ProposedName = !m_sheetPath.isEmpty()
                                     ? QFileInfo(m_sheetPath).fileName()
                                     : QFileInfo(m_sheetNames.value(0)).completeBaseName();
    CommonDialog1.ShowSave();
    if (CommonDialog1.FileName.isEmpty())
        return;
    // Saving replaces the file whole: a file the sheet lists, however its
    // name was reached, would be lost.
    if (const QString listed = listedFileAt(CommonDialog1.FileName, m_sheetFiles, m_host);
        !listed.isEmpty()) {
        m_host.ShowNotice(QStringLiteral("Error: %1 is %2, which the sheet lists; it stays "
                                         "as it is. Save the sheet under another name.")
                              .arg(CommonDialog1.FileName, QFileInfo(listed).fileName()),
                          NoticeWarning, QStringLiteral("Same File"));
        return;
    }
    // The sheet names its files from its own folder: saved where those names
    // lead nowhere, it names nothing.
    const QString target = QFileInfo(CommonDialog1.FileName).absolutePath();
    if (!holdsFiles(QDir::toNativeSeparators(target), m_sheetNames)) {
        const Question question{
            QStringLiteral("The sheet names files that are not in %1. Save it there anyway?")
                .arg(QDir::toNativeSeparators(target)),
            QStringLiteral("Save Cue"),
            {QStringLiteral("Yes"), QStringLiteral("No")},
            1};
        if (m_host.ask(question) != 0)
            return;
    }
    if (const Noticed<void> saved = writeCueFile(m_host, CommonDialog1.FileName, m_sheet); !saved) {
        m_host.showNotices({saved.notice()});
        return;
    }
    saySaved(CommonDialog1.FileName);
    // A sheet saved beside the shown files shows among them at once.
    if (normalFolderPath(QFileInfo(CommonDialog1.FileName).absolutePath()) == currentFolder())
        listCurrentFolder();
}

void Form1::saySaved(const QString& path)
{
    // No status bar fits the fixed layout: the button that saved and the
    // sheet view say it, to the eye and to screen readers.
    const QFileInfo saved(path);
    const QString said = QStringLiteral("Saved the sheet as %1 in %2")
                             .arg(saved.fileName(), QDir::toNativeSeparators(saved.absolutePath()));
    Command1->setToolTip(said);
    Command1->setAccessibleDescription(
        QStringLiteral("Saves the sheet shown under a name of your choice. %1").arg(said));
    const QString shownTip = Text1->toolTip().section(QLatin1Char('\n'), 0, 0);
    Text1->setToolTip(shownTip.isEmpty() ? said : shownTip + QLatin1Char('\n') + said);
}

bool Form1::holdsFiles(const QString& folder, const QStringList& names) const
{
    return std::all_of(names.begin(), names.end(), [&](const QString& name) {
        return m_host.exists(sheetFilePath(folder, name, m_host));
    });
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

void Form1::showOpenSheet(const QString& path)
{
    m_sheetPath = path;
    // A new sheet is not saved yet.
    Command1->setToolTip(QString());
    Command1->setAccessibleDescription(
        QStringLiteral("Saves the sheet shown under a name of your choice"));
    setWindowTitle(path.isEmpty()
                       ? QStringLiteral("Pellidor")
                       : QStringLiteral("%1 - Pellidor").arg(QFileInfo(path).fileName()));
    Text1->setToolTip(path.isEmpty() ? QString() : QStringLiteral("The cue sheet %1").arg(path));
}

void Form1::showSheetText(const QString& text)
{
    m_sheet = text;
    QString shown = m_sheet;
    Text1->setPlainText(shown.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

bool Form1::openSheet(const QString& path)
{
    const DiscForm form = discFormOf(path);
    if (form == DiscForm::Chd || form == DiscForm::Archive) {
        readSource(path);
        return true;
    }
    const Noticed<OpenedSheet> opened = openSheetFile(path, m_host);
    if (!opened) {
        m_host.showNotices({opened.notice()});
        return false;
    }
    m_source.reset();
    m_sourcePath.clear();
    showSheetText(opened->text);
    m_sheetFiles = opened->listedFiles;
    m_sheetNames = opened->listedNames;
    // The lists show the sheet's own folder, where its files are; moving there
    // first, so that the move does not take the sheet from the tools.
    const QString folder = QDir::toNativeSeparators(QFileInfo(opened->path).absolutePath());
    if (normalFolderPath(folder) != currentFolder())
        Dir1->setPath(folder);
    showOpenSheet(opened->path);
    return true;
}

void Form1::readSource(const QString& path)
{
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const QString name = QFileInfo(native).fileName();
    // A newer choice replaces one still being read, which stops and leaves nothing.
    if (m_reading)
        delete m_reading;
    else
        m_titleBeforeReading = windowTitle();
    auto* job = new WorkJob<Result<OpenedSource>>(
        [native](const JobControl& control) {
            return openSource(native, {}, [&control](const Progress& at) {
                control.progress(at.fraction, {});
                return !control.cancelled();
            });
        },
        this);
    m_reading = job;
    // No status bar fits the fixed layout: the title says how far it is.
    setWindowTitle(QStringLiteral("Reading %1… - Pellidor").arg(name));
    setCursor(Qt::BusyCursor);
    connect(job, &Job::progressed, this, [this, name](double fraction, const QString&) {
        if (fraction >= 0)
            setWindowTitle(QStringLiteral("Reading %1 (%2%)… - Pellidor")
                               .arg(name)
                               .arg(static_cast<int>(fraction * 100)));
    });
    connect(job, &Job::finished, this, [this, job, native] {
        Result<OpenedSource> read = job->result();
        // Still sending this signal: deleted once it has been delivered.
        job->deleteLater();
        m_reading = nullptr;
        unsetCursor();
        if (!read) {
            setWindowTitle(m_titleBeforeReading);
            m_host.ShowNotice(QStringLiteral("Error: The disc image %1 cannot be opened: %2")
                                  .arg(native, read.reason()),
                              NoticeWarning, QStringLiteral("Disc Image Not Read"));
        } else {
            showSource(native, std::move(*read));
        }
        emit sourceRead();
    });
    job->start();
}

void Form1::showSource(const QString& path, OpenedSource source)
{
    const auto kept = std::make_shared<OpenedSource>(std::move(source));
    QString sheetPath;
    if (kept->form == DiscForm::Sheet) {
        const Noticed<OpenedSheet> opened = openSheetFile(kept->path, m_host);
        if (!opened) {
            setWindowTitle(m_titleBeforeReading);
            m_host.showNotices({opened.notice()});
            return;
        }
        showSheetText(opened->text);
        m_sheetFiles = opened->listedFiles;
        m_sheetNames = opened->listedNames;
        sheetPath = opened->path;
    } else {
        // An archive of a folder's image and audio: its sheet as Generate Cue composes it.
        const FolderComposition composition = composeFolder(kept->path, m_host);
        m_host.showNotices(composition.notices);
        if (!composition.disc) {
            setWindowTitle(m_titleBeforeReading);
            return;
        }
        showSheetText(composition.disc->sheet);
        m_sheetFiles = listedFiles(composition.disc->tracks, kept->path);
        m_sheetNames = listedNames(composition.disc->tracks);
    }
    // The lists show the folder the CHD or archive is in, not its staging.
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    if (normalFolderPath(folder) != currentFolder())
        Dir1->setPath(folder);
    showOpenSheet(path);
    m_sheetPath = sheetPath;
    m_source = kept;
    m_sourcePath = path;
    QString tip = QStringLiteral("The cue sheet of %1").arg(path);
    for (const QString& note : kept->notes)
        tip += QLatin1Char('\n') + note;
    Text1->setToolTip(tip);
}

bool Form1::offerSheet(const QString& folder)
{
    const QString sheet = offerFolderSheet(folder, m_host);
    return !sheet.isEmpty() && openSheet(sheet);
}

void Form1::mnuOpenCueSheet_Click()
{
    const QString sheet = chooseDisc(
        m_sheetPath.isEmpty() || m_source ? currentFolder() : QFileInfo(m_sheetPath).absolutePath(),
        m_host);
    if (!sheet.isEmpty())
        openSheet(sheet);
}

void Form1::mnuRepairCueSheet_Click()
{
    // A staged sheet is no file of the user's to mend.
    const QString sheet =
        m_sheetPath.isEmpty() || m_source ? chooseSheet(currentFolder(), m_host) : m_sheetPath;
    if (sheet.isEmpty())
        return;
    const QString saved = RepairSheetDialog::repair(m_host, sheet, this);
    // The mended sheet is the one to check and prepare from now on.
    if (!saved.isEmpty() && openSheet(saved))
        saySaved(saved);
}

void Form1::mnuCheckDisc_Click()
{
    if (m_source && m_source->form == DiscForm::Folder) {
        const FolderComposition composition = composeFolder(m_source->path, m_host);
        m_host.showNotices(composition.notices);
        if (composition.disc)
            DiscCheckRun::start(composition.disc->tracks, m_source->path, m_host, this);
        return;
    }
    if (!m_sheetPath.isEmpty()) {
        DiscCheckRun::startSheet(m_sheetPath, m_host, this);
        return;
    }
    // Composed apart, so the sheet shown and the one Save Cue writes stay as they are.
    const QString folder = currentFolder();
    // Where no sheet can be made there is no disc to check; the notices have said why.
    const FolderComposition composition = composeFolder(folder, m_host);
    m_host.showNotices(composition.notices);
    if (!composition.disc) {
        if (offerSheet(folder))
            mnuCheckDisc_Click();
        return;
    }
    DiscCheckRun::start(composition.disc->tracks, folder, m_host, this);
}

void Form1::mnuPrepareDisc_Click()
{
    // A CHD or an archive is prepared from itself, in the shape its dump has.
    if (m_source) {
        PrepareDiscDialog dialog(m_host, PrepareSource{m_sourcePath}, this);
        dialog.exec();
        if (!dialog.preparedSheet().isEmpty())
            openSheet(dialog.preparedSheet());
        return;
    }
    if (!m_sheetPath.isEmpty()) {
        PrepareDiscDialog dialog(m_host, m_sheetPath, this);
        dialog.exec();
        // The prepared disc's own sheet, so that Check Disc and Prepare Disc
        // work on what the window now shows.
        if (!dialog.preparedSheet().isEmpty())
            openSheet(dialog.preparedSheet());
        return;
    }
    // Scanned here, so that the notices of a folder without a disc are the window's own.
    const QString folder = currentFolder();
    const FolderComposition composition = composeFolder(folder, m_host);
    m_host.showNotices(composition.notices);
    if (!composition.disc) {
        if (offerSheet(folder))
            mnuPrepareDisc_Click();
        return;
    }
    PrepareDiscDialog dialog(m_host, composition.disc->tracks, folder, this);
    dialog.exec();
    if (!dialog.preparedFolder().isEmpty())
        Dir1->setPath(dialog.preparedFolder());
}

void Form1::mnuVerifyDat_Click()
{
    // The disc shown as the user keeps it; else the folder shown, a disc or a library.
    QString target = m_sourcePath;
    if (target.isEmpty())
        target = m_sheetPath;
    if (target.isEmpty())
        target = currentFolder();
    VerifyDatDialog dialog(m_host, target, this);
    dialog.exec();
}
