#pragma once

#include "host/CommonDialog.h"

#include <QHash>
#include <QMainWindow>
#include <memory>

class DriveList;
class FolderList;
class FolderLoader;
struct FolderContents;
struct OpenedSource;
class Job;
class PictureBox;
class QAction;
class QFileSystemWatcher;
class QListView;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;
class QTimer;

// The main window: pick a folder, generate its cue sheet, read it, save it.
class Form1 : public QMainWindow
{
    Q_OBJECT

public:
    // Loads the window: the track list starts empty, and the drive and folder
    // lists stand on the host's current folder.
    explicit Form1(Host& host, QWidget* parent = nullptr);

    // The folder shown by Dir1, which every scan and file dialog starts from.
    QString currentFolder() const;

    // Whether File1 and Dir1 still wait for the current folder's listing. The
    // listing runs off the window's thread; folderListed follows when it lands.
    bool listing() const;

    // Shortcuts of the Tools menu beside the fixed Ctrl+I and Ctrl+S.
    static QKeySequence checkDiscShortcut();
    static QKeySequence prepareDiscShortcut();
    // Generate Cue's key, and File › Exit's.
    static QKeySequence generateCueShortcut();
    static QKeySequence exitShortcut();

    // Shows the cue sheet at `path`, whoever wrote it, with its name in the
    // title; Check Disc and Prepare Disc then work on it, until Generate Cue
    // replaces it or the user moves to another folder. A sheet that cannot be read is said in a
    // notice, and the window stays as it was.
    // A CHD or an archive is read off the window's thread, the title saying
    // so, then shown as the sheet it holds (sourceRead() follows either way);
    // one that is refused is said in a notice with the reason.
    bool openSheet(const QString& path);
    // Whether a CHD or an archive is being read for the window.
    bool reading() const { return m_reading != nullptr; }
    // The CHD or archive shown, which Prepare Disc prepares as it is kept;
    // empty for a sheet or a folder, and once the user has moved on.
    QString openSourcePath() const { return m_sourcePath; }
    // The sheet opened so; empty while the sheet shown is a composed one, and
    // once the user has moved to another folder, whose disc the tools then take.
    QString openSheetPath() const { return m_sheetPath; }

signals:
    // File1 and Dir1 show the current folder's contents as just listed.
    void folderListed();
    // A CHD's or an archive's reading ended, shown or refused.
    void sourceRead();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Drive1_Change();
    void Dir1_Change();
    void Command2_Click();
    void Command1_Click();
    void mnuIso2Raw_Click();
    void mnuSatConv_Click();
    void Picture1_Click();
    void mnuCheckDisc_Click();
    void mnuPrepareDisc_Click();
    void mnuOpenCueSheet_Click();
    void mnuRepairCueSheet_Click();
    // After a folder's own notices: where it has no image but a sheet or
    // BIN files, offers to open the sheet; whether one was opened.
    bool offerSheet(const QString& folder);
    // The sheet shown is the one at `path`, or a composed one when empty: the
    // title and the sheet view's tooltip say which.
    void showOpenSheet(const QString& path);
    // Reads the CHD or archive at `path` into a staging folder, off the window's thread.
    void readSource(const QString& path);
    void showSource(const QString& path, OpenedSource source);
    // Shows `text` (CR LF lines) in the sheet view.
    void showSheetText(const QString& text);
    void mnuVerifyDat_Click();

    void nameControls();
    // The sheet view's description, naming the folder its sheet was made for.
    static QString sheetDescription(const QString& folder);
    // Says where Save Cue or Repair's Save As put the sheet.
    void saySaved(const QString& path);
    void assignShortcuts();
    void listCurrentFolder();
    void showContents(const QString& folder, const FolderContents& contents);
    void fitToScreen();
    // Whether each of these names, as a sheet writes them, leads from
    // `folder` to a file.
    bool holdsFiles(const QString& folder, const QStringList& names) const;

    Host& m_host;
    CommonDialog CommonDialog1;
    // The sheet exactly as composed; Text1 shows it with its own line breaks.
    QString m_sheet;
    // The files that sheet lists, by path; Save Cue never replaces one of them.
    QStringList m_sheetFiles;
    // The same files by the names the sheet writes; where it is saved they
    // must lead to them.
    QStringList m_sheetNames;
    QString m_sheetPath; // the sheet opened from its file, if any
    // The CHD or archive shown, and what was read of it: its staged files
    // live as long as it is shown.
    QString m_sourcePath;
    std::shared_ptr<OpenedSource> m_source;
    Job* m_reading = nullptr;
    QString m_titleBeforeReading;
    // The folder last shown on each volume, as a drive keeps its current folder.
    QHash<QString, QString> m_driveFolders;
    bool m_placed = false;
    FolderLoader* m_loader;
    // Follows the current folder; a burst of changes is listed once, when the
    // debounce timer runs out.
    QFileSystemWatcher* m_watcher;
    QTimer* m_relist;
    QString m_listedFolder;   // the folder whose files File1 shows
    QString m_unlistedFolder; // the folder whose failed listing has been said
    // A window not yet shown lists once it is: its first showing comes first.
    bool m_listOnShow = false;

    DriveList* Drive1;
    FolderList* Dir1;
    QListView* File1;
    QStringListModel* m_files;
    QPlainTextEdit* Text1;
    QPushButton* Command2;
    QPushButton* Command1;
    PictureBox* Picture1;
    QMenu* mnuFile;
    QAction* mnuOpenCueSheet;
    QAction* mnuExit;
    QAction* actGenerateCue;
    QMenu* mnuTools;
    QAction* mnuIso2Raw;
    QAction* mnuSatConv;
    QAction* mnuCheckDisc;
    QAction* mnuPrepareDisc;
    QAction* mnuRepairCueSheet;
    QAction* mnuVerifyDat;
};
