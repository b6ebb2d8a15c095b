/*
 * Tests the main window against a TestHost that records notices, questions and file-dialog
 * requests, and that gives back answers queued in it beforehand. SetUp builds a small tree and
 * moves the working directory into its game folder: game holds an image, two audio files, a hidden
 * wav and an extras subfolder; other holds a raw image and a wav; noimage holds only a wav. load()
 * builds and shows the window, then waits for its background listing to finish. Each test reaches
 * widgets by object name through childOf, queues host answers before pressing a button or
 * triggering an action, then checks the sheet view, the files written and the host's records.
 * TearDown restores the working directory.
 */
#include "ui/Form1.h"

#include "tests/support/CaseName.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/NoRootOverride.h"
#include "tests/support/Sheets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/Widgets.h"
#include "ui/DriveList.h"
#include "ui/FolderList.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A caption as the control shows it: the access key's ampersand is not drawn.
QString displayed(QString caption)
{
    // Removes each "&" not followed by another "&". "&Save Cue" gives "Save Cue"; in "A&&B" the
    // first "&" is kept and the second removed, giving "A&B".
    return caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

QString asShown(const QByteArray& sheet)
{
    // Composed sheets use CRLF, and the plain text the view returns has "\n" where the sheet had
    // CRLF. Converting makes the two compare equal.
    return QString::fromLatin1(sheet).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

class Form1Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        // game/ is where Generate succeeds. The hidden wav must not be listed, and extras/ serves
        // the subfolder, navigation and ".." cases.
        folder.write("game/game.iso", QByteArray(4096, '\0'));
        folder.touch({"game/Track02.wav", "game/Track03.mp3", "game/.hidden.wav"});
        folder.makeFolder("game/extras");
        // other/ holds a 2352-byte raw image and one wav; noimage/ has no image at all, so
        // Generate fails there.
        folder.write("other/other.raw", QByteArray(2352, '\0'));
        folder.touch({"other/only.wav"});
        folder.touch({"noimage/a.wav"});
        // The window starts on the working directory, so it opens on game/.
        ASSERT_TRUE(QDir::setCurrent(folder.path("game")));
    }

    void TearDown() override { QDir::setCurrent(m_previous); }

    // Loads and shows the window, as starting the program does.
    void load()
    {
        form = std::make_unique<Form1>(host);
        form->show();
        settle();
    }

    // The lists are filled off the window's thread: wait until they stand.
    void settle()
    {
        // Used after each folder move, because the lists are refilled in the background.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->listing(); }, 10000));
    }

    template <typename Widget> Widget* child(const char* name)
    {
        return childOf<Widget>(form.get(), name);
    }

    void click(const char* button) { clickOn(child<QPushButton>(button)); }
    void goTo(const QString& path) { child<FolderList>("Dir1")->setPath(path); }
    QString shown() { return child<QPlainTextEdit>("Text1")->toPlainText(); }
    // filesListed() waits for the listing first. filesShown() reads the list as it stands, for use
    // inside qWaitFor polls.
    QStringList filesListed()
    {
        settle();
        return filesShown();
    }
    QStringList filesShown()
    {
        QStringList names;
        const QAbstractItemModel* model = child<QListView>("File1")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, 0).data().toString());
        return names;
    }

    TempFolder folder;
    TestHost host;
    std::unique_ptr<Form1> form;

private:
    QString m_previous;
};

TEST_F(Form1Test, StartsOnTheCurrentFolder)
{
    load();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pellidor"));
    EXPECT_EQ(QDir(form->currentFolder()).canonicalPath(),
              QDir(folder.path("game")).canonicalPath());
    // The hidden wav and the extras folder are left out of the file list.
    EXPECT_EQ(filesListed(), (QStringList{"game.iso", "Track02.wav", "Track03.mp3"}));
    EXPECT_FALSE(child<DriveList>("Drive1")->drive().isEmpty());
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(Form1Test, ControlsSitWhereTheFormPutsThem)
{
    load();
    // 96 DPI here: one pixel is 15 twips.
    struct Place
    {
        const char* name;
        QRect rect;
    };
    // Each rect is x, y, width and height in pixels.
    const Place places[] = {
        {"Drive1", {0, 0, 153, 21}},      {"Dir1", {0, 24, 153, 156}},
        {"File1", {0, 184, 153, 214}},    {"Text1", {160, 0, 393, 361}},
        {"Command2", {256, 368, 81, 25}}, {"Command1", {352, 368, 81, 25}},
        {"Picture1", {504, 368, 49, 33}},
    };
    for (const Place& place : places)
        EXPECT_EQ(child<QWidget>(place.name)->geometry(), place.rect) << place.name;

    // 401 is Picture1's top, 368, plus its height, 33. 553 is its left, 504, plus its width, 49,
    // the rightmost edge of any control.
    const QWidget* client = form->centralWidget();
    EXPECT_GE(client->height(), 401); // every control whole, down to Picture1's bottom
    EXPECT_GE(client->width(), 553);
}

// The captions read as ever; each now carries an access key, so the checks
// compare the caption as shown and the key apart.
TEST_F(Form1Test, CaptionsMenusAndShortcuts)
{
    load();
    EXPECT_EQ(displayed(child<QPushButton>("Command2")->text()), QStringLiteral("Generate Cue"));
    EXPECT_EQ(displayed(child<QPushButton>("Command1")->text()), QStringLiteral("Save Cue"));
    // QKeySequence::mnemonic turns the letter after "&" into its Alt shortcut: "&Generate Cue"
    // gives Alt+G.
    EXPECT_EQ(QKeySequence::mnemonic(child<QPushButton>("Command2")->text()),
              QKeySequence(QStringLiteral("Alt+G")));
    EXPECT_EQ(QKeySequence::mnemonic(child<QPushButton>("Command1")->text()),
              QKeySequence(QStringLiteral("Alt+S")));

    const QList<QAction*> menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    // Alt+F and Alt+T open them; the captions read as ever.
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Tools"));
    // QAction's iconText drops the access key's ampersand from the text.
    EXPECT_EQ(menus[0]->iconText(), QStringLiteral("File"));
    EXPECT_EQ(menus[1]->iconText(), QStringLiteral("Tools"));
    const QList<QAction*> file = child<QMenu>("mnuFile")->actions();
    ASSERT_EQ(file.size(), 3);
    EXPECT_EQ(file[0], child<QAction>("mnuOpenCueSheet"));
    EXPECT_EQ(displayed(file[0]->text()), QStringLiteral("Open Cue Sheet…"));
    EXPECT_EQ(file[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_EQ(file[2], child<QAction>("mnuExit"));
    EXPECT_EQ(displayed(file[2]->text()), QStringLiteral("Exit"));
    const QList<QAction*> tools = child<QMenu>("mnuTools")->actions();
    ASSERT_EQ(tools.size(), 7);
    EXPECT_EQ(tools[0]->objectName(), QStringLiteral("mnuIso2Raw"));
    EXPECT_EQ(displayed(tools[0]->text()), QStringLiteral("Iso2Raw"));
    EXPECT_EQ(tools[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    EXPECT_EQ(tools[1]->objectName(), QStringLiteral("mnuSatConv"));
    EXPECT_EQ(displayed(tools[1]->text()), QStringLiteral("SatConv"));
    EXPECT_EQ(tools[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(tools[2]->objectName(), QStringLiteral("mnuCheckDisc"));
    EXPECT_EQ(displayed(tools[2]->text()), QStringLiteral("Check Disc"));
    EXPECT_EQ(tools[2]->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(tools[3]->objectName(), QStringLiteral("mnuPrepareDisc"));
    EXPECT_EQ(displayed(tools[3]->text()), QStringLiteral("Prepare Disc…"));
    // Prepare Disc's shortcut comes from Form1 itself, not from a fixed string.
    EXPECT_EQ(tools[3]->shortcut(), Form1::prepareDiscShortcut());
    EXPECT_EQ(tools[4]->objectName(), QStringLiteral("mnuPrepareLibrary"));
    EXPECT_EQ(displayed(tools[4]->text()), QStringLiteral("Prepare Library…"));
    EXPECT_EQ(tools[5]->objectName(), QStringLiteral("mnuRepairCueSheet"));
    EXPECT_EQ(displayed(tools[5]->text()), QStringLiteral("Repair Cue Sheet…"));
    EXPECT_EQ(tools[5]->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(tools[6]->objectName(), QStringLiteral("mnuVerifyDat"));
    EXPECT_EQ(displayed(tools[6]->text()), QStringLiteral("Verify Against DAT…"));

    // No two entries share a shortcut.
    QList<QKeySequence> taken;
    // Every QAction child is checked, including any outside the menus.
    for (const QAction* action : form->findChildren<QAction*>()) {
        if (action->shortcut().isEmpty())
            continue;
        EXPECT_FALSE(taken.contains(action->shortcut())) << action->objectName().toStdString();
        taken.append(action->shortcut());
    }
}

TEST_F(Form1Test, SheetBoxIsReadOnlyFixedPitchAndUnwrapped)
{
    load();
    click("Command2");
    QPlainTextEdit* text = child<QPlainTextEdit>("Text1");
    text->setFocus();
    // The view is read-only, so typing, Delete and Backspace leave the sheet unchanged.
    QTest::keyClicks(text, "typed");
    QTest::keyClick(text, Qt::Key_Delete);
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(shown(), asShown(WorkedExampleSheet));

    text->selectAll();
    // Select-all covers the whole sheet, one character per character shown.
    EXPECT_EQ(text->textCursor().selectedText().size(), asShown(WorkedExampleSheet).size());
    EXPECT_TRUE(QFontInfo(text->font()).fixedPitch());
    EXPECT_EQ(text->font().pointSize(), 9);
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(Form1Test, GenerateShowsTheSheetAndAnotherFolderReplacesIt)
{
    load();
    click("Command2");
    EXPECT_EQ(shown(), asShown(WorkedExampleSheet));

    goTo(folder.path("other"));
    click("Command2");
    // In other/, the raw image becomes a MODE1/2352 data track and only.wav an audio track, with
    // the gaps shown.
    EXPECT_EQ(shown(), QStringLiteral("FILE \"other.raw\" BINARY\n  TRACK 01 MODE1/2352\n"
                                      "      INDEX 01 00:00:00\n      POSTGAP 00:02:00\n"
                                      "FILE \"only.wav\" WAVE\n  TRACK 02 AUDIO\n"
                                      "    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"));
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(Form1Test, FailedGenerateKeepsTheOldSheet)
{
    load();
    click("Command2");
    goTo(folder.path("noimage"));
    click("Command2");
    // A failed Generate leaves the previous sheet in the view and raises one "No Iso Found"
    // notice.
    EXPECT_EQ(shown(), asShown(WorkedExampleSheet));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("No Iso Found"));
}

TEST_F(Form1Test, SaveWritesTheComposedBytesPlusLineEnd)
{
    load();
    click("Command2");
    const QString target = folder.path("out/disc");
    folder.makeFolder("out");
    host.answerFileDialog(target);
    host.questionAnswers.push_back(QStringLiteral("Yes")); // away from its files
    click("Command1");

    EXPECT_EQ(readWhole(target), WorkedExampleSheet + "\r\n"); // no extension added
    ASSERT_EQ(host.fileDialogRequests.size(), 1);
    const FileDialogRequest& request = host.fileDialogRequests[0];
    EXPECT_EQ(request.kind, FileDialogRequest::Save);
    EXPECT_EQ(request.Flags, FileDialogRequest::OverwritePrompt);
    EXPECT_EQ(request.InitDir, form->currentFolder());
    EXPECT_EQ(request.Filter, QStringLiteral("Cue Sheets (*.cue)|*.cue"));
    // The proposed name is the image's base name, game.iso giving "game".
    EXPECT_EQ(request.ProposedName, QStringLiteral("game")); // the image's name
}

TEST_F(Form1Test, SaveBeforeAnyGenerateWritesOnlyTheLineEnd)
{
    load();
    const QString target = folder.path("empty.cue");
    host.answerFileDialog(target);
    click("Command1");
    // Nothing generated, so the file holds only the line end that Save adds.
    EXPECT_EQ(readWhole(target), QByteArray("\r\n"));
}

TEST_F(Form1Test, SaveAfterFailedGenerateSavesTheSheetStillShown)
{
    load();
    click("Command2");
    goTo(folder.path("noimage"));
    click("Command2");
    const QString target = folder.path("kept.cue");
    host.answerFileDialog(target);
    host.questionAnswers.push_back(QStringLiteral("Yes")); // away from its files
    click("Command1");
    EXPECT_EQ(readWhole(target), WorkedExampleSheet + "\r\n");
}

TEST_F(Form1Test, CancelledSaveWritesNothing)
{
    load();
    click("Command2");
    // An empty answer stands for a cancelled dialog: no file is written and no notice is raised.
    host.answerFileDialog(QString());
    click("Command1");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{});
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(Form1Test, UnwritableTargetWarnsAndKeepsTheSheet)
{
    load();
    click("Command2");
    // The folder "vanished" is never made, so writing there fails.
    const QString target = folder.path("vanished/disc.cue");
    host.answerFileDialog(target);
    host.questionAnswers.push_back(QStringLiteral("Yes")); // away from its files
    click("Command1");

    ASSERT_EQ(host.notices.size(), 1);
    // The warning's style must match the other warnings in these tests.
    EXPECT_EQ(host.notices[0].style, 48);
    EXPECT_TRUE(host.notices[0].text.contains(target)) << host.notices[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(shown(), asShown(WorkedExampleSheet));

    // The sheet is still there to save elsewhere.
    const QString second = folder.path("disc.cue");
    host.answerFileDialog(second);
    host.questionAnswers.push_back(QStringLiteral("Yes"));
    click("Command1");
    EXPECT_EQ(readWhole(second), WorkedExampleSheet + "\r\n");
}

// A file the sheet lists is never replaced by it, whatever name reaches it;
// the sheet can still be saved under another name.
struct ListedFileCase
{
    const char* name;
    const char* chosen;     // what the save dialog answers, in the test folder
    const char* symlinkTo;  // made a symbolic link to this first, if set
    const char* hardLinkTo; // made a hard link to this first, if set
};

class Form1SaveOverListed : public Form1Test, public ::testing::WithParamInterface<ListedFileCase>
{
};

TEST_P(Form1SaveOverListed, IsRefusedAndLeavesTheFile)
{
    const ListedFileCase& c = GetParam();
    if (c.symlinkTo || c.hardLinkTo) {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "links need privileges, or a file system that has them, on Windows";
#else
        namespace fs = std::filesystem;
        const auto native = [&](const char* name) {
            return fs::path(
                QFile::encodeName(folder.path(QString::fromLatin1(name))).toStdString());
        };
        if (c.symlinkTo)
            fs::create_symlink(native(c.symlinkTo), native(c.chosen));
        else
            fs::create_hard_link(native(c.hardLinkTo), native(c.chosen));
#endif
    }
    load();
    click("Command2");
    // A snapshot of the whole tree, to show the refused save changed nothing.
    const QMap<QString, QByteArray> before = folder.contents();
    const QString chosen = folder.path(QString::fromLatin1(c.chosen));
    host.answerFileDialog(chosen);
    click("Command1");

    EXPECT_EQ(folder.contents(), before);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Same File"));
    EXPECT_EQ(host.notices[0].style, 48);
    EXPECT_TRUE(host.notices[0].text.contains(chosen)) << host.notices[0].text.toStdString();
    EXPECT_EQ(shown(), asShown(WorkedExampleSheet));

    const QString elsewhere = folder.path("disc.cue");
    host.answerFileDialog(elsewhere);
    host.questionAnswers.push_back(QStringLiteral("Yes")); // away from its files
    click("Command1");
    EXPECT_EQ(readWhole(elsewhere), WorkedExampleSheet + "\r\n");
}

// The image and a track by their plain paths; the image through "..", through a symbolic link, and
// through a hard link in another folder.
const ListedFileCase ListedFileCases[] = {
    {"TheImage", "game/game.iso", nullptr, nullptr},
    {"ATrack", "game/Track02.wav", nullptr, nullptr},
    {"TheImageByAnotherPath", "game/extras/../game.iso", nullptr, nullptr},
    {"SymbolicLinkToTheImage", "image link.iso", "game/game.iso", nullptr},
    {"HardLinkToTheImage", "other/hard.iso", nullptr, "game/game.iso"},
};

INSTANTIATE_TEST_SUITE_P(Targets, Form1SaveOverListed, ::testing::ValuesIn(ListedFileCases),
                         CaseName());

// A sheet saved where its files are not names nothing there: the user is
// asked first, and the sheet view says whose sheet it is.
TEST_F(Form1Test, SavingAwayFromTheSheetsFilesAsksFirst)
{
    load();
    click("Command2");
    auto* text = child<QPlainTextEdit>("Text1");
    // Both the tooltip and the accessible description name the folder whose files the sheet lists.
    EXPECT_TRUE(text->toolTip().contains(folder.path("game"))) << text->toolTip().toStdString();
    EXPECT_TRUE(text->accessibleDescription().contains(folder.path("game")));
    goTo(folder.path("other"));

    const QString target = folder.path("other/game.cue");
    host.answerFileDialog(target);
    // Answering No writes nothing. The question names the target's folder and offers exactly Yes
    // and No.
    host.questionAnswers.push_back(QStringLiteral("No"));
    click("Command1");
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].text,
              QStringLiteral("The sheet names files that are not in %1. Save it there anyway?")
                  .arg(folder.path("other")));
    EXPECT_EQ(host.questions[0].buttons, (QStringList{"Yes", "No"}));
    EXPECT_FALSE(QFile::exists(target));

    host.answerFileDialog(target);
    host.questionAnswers.push_back(QStringLiteral("Yes"));
    click("Command1");
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_EQ(readWhole(target), WorkedExampleSheet + "\r\n");

    // Beside its files, or in a folder holding the same names, it just saves.
    folder.touch({"copy/game.iso", "copy/Track02.wav", "copy/Track03.mp3"});
    for (const char* beside : {"game/mine.cue", "copy/game.cue"}) {
        host.answerFileDialog(folder.path(QString::fromLatin1(beside)));
        click("Command1");
        EXPECT_EQ(readWhole(folder.path(QString::fromLatin1(beside))), WorkedExampleSheet + "\r\n");
    }
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(Form1Test, KeysPressButtonsGenerateAndExit)
{
    load();
    // The window must be active for key presses and shortcuts to reach it.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // Enter presses the button that has the focus.
    auto* generate = child<QPushButton>("Command2");
    generate->setFocus();
    QTest::keyClick(generate, Qt::Key_Return);
    EXPECT_EQ(shown(), asShown(WorkedExampleSheet));

    goTo(folder.path("other"));
    settle();
    // F5 generates, here giving the sheet for other/.
    QTest::keyClick(form.get(), Qt::Key_F5);
    EXPECT_TRUE(shown().startsWith(QStringLiteral("FILE \"other.raw\""))) << shown().toStdString();
    EXPECT_EQ(child<QAction>("mnuExit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    // Ctrl+Q exits, leaving the window hidden.
    QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible());
}

// Alt and a letter reaches each control, captioned or not (the fixed layout
// has no room for captions beside the lists and the sheet view).
TEST_F(Form1Test, AccessKeysReachEveryControl)
{
    load();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The uncaptioned ones take the focus.
    const struct
    {
        Qt::Key key;
        const char* control;
    } keys[] = {
        {Qt::Key_D, "Drive1"}, {Qt::Key_O, "Dir1"}, {Qt::Key_I, "File1"}, {Qt::Key_C, "Text1"}};
    for (const auto& key : keys) {
        // Focus goes back to Picture1 each time, so any move to the control comes from the key.
        child<QWidget>("Picture1")->setFocus();
        QTest::keyClick(form.get(), key.key, Qt::AltModifier);
        EXPECT_TRUE(child<QWidget>(key.control)->hasFocus()) << key.control;
    }

    // The buttons are pressed, a moment later as a click shows.
    QTest::keyClick(form.get(), Qt::Key_G, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == asShown(WorkedExampleSheet); }));
    // The save dialog's answer is an empty path, so the save is cancelled after the request is
    // recorded.
    host.answerFileDialog(QString()); // cancelled
    QTest::keyClick(form.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.fileDialogRequests.size() == 1; }));

    // Alt+A presses the picture, which opens the About box.
    bool opened = false;
    // opened turns true only if the box handled is the About box. It is closed either way so the
    // key press returns.
    ModalAnswer answer([&](QWidget& box) {
        opened = box.objectName() == QStringLiteral("frmAbout");
        box.close();
    });
    QTest::keyClick(form.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(opened);
}

// The picture shows where the focus is, in the highlight colour, on any style.
TEST_F(Form1Test, PictureShowsAFocusRing)
{
    load();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* picture = child<QWidget>("Picture1");
    // The top-left pixel of the picture's rendered image is where the ring is checked.
    const auto corner = [&] { return picture->grab().toImage().pixelColor(0, 0); };
    const QColor highlight = picture->palette().color(QPalette::Highlight);

    // Focus is moved as Tab would move it. The corner differs from the highlight without focus and
    // equals it with focus.
    child<QWidget>("Command1")->setFocus(Qt::TabFocusReason);
    EXPECT_NE(corner(), highlight);
    picture->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(picture->hasFocus());
    EXPECT_EQ(corner(), highlight);
}

// A folder that is there but closed to the user is said as such, naming it and
// the reason; the lists stay empty.
struct ClosedFolderCase
{
    const char* name;
    QFile::Permissions permissions;
    const char* reason;
};

class Form1ClosedFolder : public Form1Test, public ::testing::WithParamInterface<ClosedFolderCase>
{
};

TEST_P(Form1ClosedFolder, SaysWhatHappened)
{
    NoRootOverride plainUser;
    // The test skips when NoRootOverride gives a reason it cannot run.
    if (!plainUser.unavailable().isEmpty())
        GTEST_SKIP() << plainUser.unavailable().toStdString();
    const QString closed = folder.makeFolder("closed");
    folder.touch({"closed/inside.iso"});
    ASSERT_TRUE(QFile::setPermissions(closed, GetParam().permissions));
    load();
    goTo(closed);
    settle();
    // Permissions are restored after the listing, so the folder can be removed afterwards.
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Folder Not Listed"));
    EXPECT_EQ(host.notices[0].style, 48);
    EXPECT_TRUE(host.notices[0].text.contains(closed)) << host.notices[0].text.toStdString();
    EXPECT_TRUE(host.notices[0].text.contains(QString::fromLatin1(GetParam().reason)))
        << host.notices[0].text.toStdString();
    // A folder that cannot be listed leaves the file list empty.
    EXPECT_TRUE(filesShown().isEmpty());
}

// Without read permission the folder cannot be listed; without execute permission it cannot be
// entered.
const ClosedFolderCase ClosedFolderCases[] = {
    {"CannotBeListed", QFile::WriteOwner | QFile::ExeOwner, "cannot be read: Permission denied"},
    {"CannotBeEntered", QFile::ReadOwner | QFile::WriteOwner,
     "cannot be entered: Permission denied"},
};

INSTANTIATE_TEST_SUITE_P(Folders, Form1ClosedFolder, ::testing::ValuesIn(ClosedFolderCases),
                         CaseName());

TEST_F(Form1Test, DoubleClickOpensASubfolder)
{
    folder.touch({"game/extras/bonus.wav"});
    load();
    auto* dir = child<FolderList>("Dir1");
    const QList<QTreeWidgetItem*> found =
        dir->findItems(QStringLiteral("extras"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    const QRect place = dir->visualItemRect(found[0]);
    // A real double click: QTest's double click alone starts with no press.
    QTest::mouseClick(dir->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(dir->viewport(), Qt::LeftButton, {}, place.center());

    // The double click moves into extras/, which lists only its own file.
    EXPECT_EQ(form->currentFolder(), folder.path("game/extras"));
    EXPECT_EQ(filesListed(), QStringList{"bonus.wav"});
    // The way back up is shown above it.
    EXPECT_EQ(dir->findItems(QStringLiteral("game"), Qt::MatchExactly | Qt::MatchRecursive).size(),
              1);
}

TEST_F(Form1Test, ExitClosesTheWindow)
{
    load();
    child<QAction>("mnuExit")->trigger();
    EXPECT_FALSE(form->isVisible());
}

// The lists follow the shown folder while it changes, without leaving it.
TEST_F(Form1Test, ChangesFromOutsideShowWithinASecond)
{
    load();
    auto* dir = child<FolderList>("Dir1");
    const auto subfolderShown = [&](const char* name) {
        // The folder list is searched at every depth for an entry with exactly this name.
        return !dir->findItems(QString::fromLatin1(name), Qt::MatchExactly | Qt::MatchRecursive)
                    .isEmpty();
    };

    folder.write("game/copied in.wav", "RIFF");
    folder.makeFolder("game/new folder");
    // Each change must show within 1000 ms, with no action by the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return filesShown().contains("copied in.wav"); }, 1000))
        << filesShown().join(", ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return subfolderShown("new folder"); }, 1000));

    ASSERT_TRUE(QFile::remove(folder.path("game/Track03.mp3")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !filesShown().contains("Track03.mp3"); }, 1000));
    // The removed file drops out of the list, and the window stays on game/ throughout.
    EXPECT_EQ(form->currentFolder(), folder.path("game"));
}

TEST_F(Form1Test, RelistingKeepsTheChosenFileAndTheScrolling)
{
    // 300 names padded to three digits, song000 to song299. Row 200 then sits far enough down that
    // the list scrolls.
    for (int i = 0; i < 300; ++i)
        folder.touch({QStringLiteral("game/song%1.wav").arg(i, 3, 10, QLatin1Char('0'))});
    load();
    auto* files = child<QListView>("File1");
    files->setCurrentIndex(files->model()->index(200, 0));
    files->scrollTo(files->currentIndex(), QAbstractItemView::PositionAtTop);
    const int scrolled = files->verticalScrollBar()->value();
    const QString chosen = files->currentIndex().data().toString();
    ASSERT_GT(scrolled, 0);

    // The spy exists before the new file is made, so the relisting signal is not missed.
    QSignalSpy listed(form.get(), &Form1::folderListed);
    folder.touch({"game/zz late.wav"});
    ASSERT_TRUE(listed.wait(2000));
    EXPECT_TRUE(filesShown().contains("zz late.wav"));
    EXPECT_EQ(files->currentIndex().data().toString(), chosen);
    EXPECT_EQ(files->verticalScrollBar()->value(), scrolled);
}

TEST_F(Form1Test, SavedSheetShowsInTheFileListAtOnce)
{
    load();
    click("Command2");
    host.answerFileDialog(folder.path("game/game.cue"));
    click("Command1");
    // Listed straight after the save, not when the folder's change is noticed.
    EXPECT_TRUE(form->listing());
    EXPECT_TRUE(filesListed().contains("game.cue")) << filesShown().join(", ").toStdString();
}

// A folder the user has left does not come back when its listing lands late.
TEST_F(Form1Test, QuickMovesEndOnTheLastFolder)
{
    load();
    // Four moves are made without waiting for any listing. Only the last folder's files and path
    // may remain.
    goTo(folder.path("other"));
    goTo(folder.path("noimage"));
    goTo(folder.path("game/extras"));
    goTo(folder.path("other"));
    EXPECT_EQ(filesListed(), (QStringList{"only.wav", "other.raw"}));
    EXPECT_EQ(form->currentFolder(), folder.path("other"));
}

class Form1Drives : public Form1Test
{
protected:
    void useVolumes(const QStringList& roots)
    {
        QList<Volume> volumes;
        // Each volume gets only its root; the second field is left empty.
        for (const QString& root : roots)
            volumes.append({root, QString()});
        host.volumeList = volumes;
    }
};

TEST_F(Form1Drives, ChoosingAVolumeMovesThereAndBackToItsFolder)
{
    useVolumes({folder.path("game"), folder.path("other")});
    load();
    auto* drives = child<DriveList>("Drive1");
    // The drive shown first is the volume that holds the working directory.
    EXPECT_EQ(drives->drive(), folder.path("game"));

    drives->setDrive(folder.path("other"));
    EXPECT_EQ(form->currentFolder(), folder.path("other"));
    EXPECT_EQ(filesListed(), (QStringList{"only.wav", "other.raw"}));

    // Each volume remembers the folder last shown on it. Coming back to game/ returns to
    // game/extras, not to the root.
    goTo(folder.path("game/extras"));
    drives->setDrive(folder.path("other"));
    drives->setDrive(folder.path("game"));
    EXPECT_EQ(form->currentFolder(), folder.path("game/extras"));
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(Form1Drives, UnreachableVolumeSnapsBack)
{
    useVolumes({folder.path("game"), folder.path("ejected")});
    load();
    auto* drives = child<DriveList>("Drive1");
    drives->setDrive(folder.path("ejected"));

    // The ejected folder is never made. Choosing it raises one "Device Not Ready." notice with
    // style 0, and the drive list returns to game/.
    EXPECT_EQ(host.notices, (QList<TestHost::Notice>{{"Device Not Ready.", 0, "Device Error"}}));
    EXPECT_EQ(drives->drive(), folder.path("game"));
    EXPECT_EQ(form->currentFolder(), folder.path("game"));
    EXPECT_EQ(filesListed(), (QStringList{"game.iso", "Track02.wav", "Track03.mp3"}));
}

struct RetryCase
{
    const char* name;
    std::deque<FolderAccess> answers;
    bool moves;
};

class Form1DriveRetry : public Form1Drives, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(Form1DriveRetry, OtherFailuresAreTriedOnce)
{
    useVolumes({folder.path("game"), folder.path("other")});
    load();
    auto* drives = child<DriveList>("Drive1");
    // The first answer is about the folder last shown on that volume.
    host.folderAccessAnswers = GetParam().answers;
    drives->setDrive(folder.path("other"));

    if (GetParam().moves) {
        EXPECT_EQ(form->currentFolder(), folder.path("other"));
        EXPECT_TRUE(host.notices.isEmpty());
    } else {
        EXPECT_EQ(form->currentFolder(), folder.path("game"));
        EXPECT_EQ(host.notices.size(), 1);
    }
}

// PassingFailure fails once and then succeeds, so the window moves. LastingFailure fails twice and
// stays on game/ with one notice. NotReady is not retried, so that case stays put too.
const RetryCase RetryCases[] = {
    {"PassingFailure", {FolderAccess::Ready, FolderAccess::Failed, FolderAccess::Ready}, true},
    {"LastingFailure", {FolderAccess::Ready, FolderAccess::Failed, FolderAccess::Failed}, false},
    {"NotReadyIsNotRetried",
     {FolderAccess::Ready, FolderAccess::NotReady, FolderAccess::Ready},
     false},
};

INSTANTIATE_TEST_SUITE_P(Failures, Form1DriveRetry, ::testing::ValuesIn(RetryCases), CaseName());

} // namespace
