// The window on a cue sheet that another program wrote: File › Open Cue
// Sheet…, Check Disc and Prepare Disc on it, Tools › Repair Cue Sheet…, and
// the offer to open a sheet where a folder has no image.

#include "core/SheetCheck.h"
#include "tests/support/CaseName.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/Widgets.h"
#include "ui/DiscReportDialog.h"
#include "ui/DriveList.h"
#include "ui/FolderList.h"
#include "ui/Form1.h"
#include "ui/RepairSheetDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A sound set of one BIN a track, the audio track's pregap in its file.
const QByteArray SoundSheet = twoTrackSheet();

// Turns a sheet's bytes into the text the view is expected to hold: decoded as UTF-8, with each
// CRLF reduced to LF.
QString asShown(const QByteArray& sheet)
{
    return QString::fromUtf8(sheet).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Collects the text of every row in order, so a whole list can be compared or filtered in one
// assertion.
QStringList listItems(const QListWidget& list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts.append(list.item(row)->text());
    return texts;
}

// Each test gets a fresh temporary folder, a TestHost that records file dialogs, questions and
// notices, and a shown main window. The working directory moves to the empty subfolder elsewhere
// for the length of the test.
class SheetWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old directory is saved so TearDown can restore it. Otherwise the change to the
        // process-wide current directory would carry over into later tests.
        m_previous = QDir::currentPath();
        folder.makeFolder("elsewhere");
        // As the current directory, elsewhere is where SheetOpen expects the first open dialog to
        // start.
        ASSERT_TRUE(QDir::setCurrent(folder.path("elsewhere")));
        form = std::make_unique<Form1>(host);
        form->show();
        settle();
    }
    void TearDown() override
    {
        form.reset();
        QDir::setCurrent(m_previous);
    }

    // The sound set in `sub`, with `sheet` as its sheet; returns the sheet's path.
    QString writeSet(const QString& sub, const QByteArray& sheet = SoundSheet,
                     const QString& sheetName = QStringLiteral("Game.cue"))
    {
        // Writes the two BIN files the sheets name. Only the sheet's bytes and name vary, so the
        // same files can sit beside a sound, faulty or altered sheet.
        folder.write(sub + QStringLiteral("/Game (Track 1).bin"), rawDataSectors(300));
        folder.write(sub + QStringLiteral("/Game (Track 2).bin"), cdAudioSectors(450, 7));
        return folder.write(sub + QLatin1Char('/') + sheetName, sheet);
    }

    void settle()
    {
        // Waits up to 10 s for the window to stop listing. Checks made while it is still listing
        // could see the previous folder.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->listing(); }, 10000));
    }
    void trigger(const char* action) { childOf<QAction>(form.get(), action)->trigger(); }
    // The answer is queued before the menu action fires, because the action asks the host for a
    // file while trigger runs.
    void openThroughMenu(const QString& path)
    {
        host.answerFileDialog(path);
        trigger("mnuOpenCueSheet");
    }
    QString shown() { return childOf<QPlainTextEdit>(form.get(), "Text1")->toPlainText(); }
    void goTo(const QString& path) { childOf<FolderList>(form.get(), "Dir1")->setPath(path); }

    // The report a check opened, once it shows; null when none does in time.
    DiscReportDialog* waitForReport(int milliseconds = 20000)
    {
        // A report that is found but hidden does not count, so a dialog closed earlier and still a
        // child of the window is not mistaken for a new one.
        const auto report = [this]() -> DiscReportDialog* {
            auto* dialog = form->findChild<DiscReportDialog*>();
            return dialog && dialog->isVisible() ? dialog : nullptr;
        };
        // report() is called again after the wait to return the dialog that ended it. A timeout
        // gives null, so callers can assert on it.
        return QTest::qWaitFor([&] { return report() != nullptr; }, milliseconds) ? report()
                                                                                  : nullptr;
    }

    TempFolder folder;
    TestHost host;
    std::unique_ptr<Form1> form;

private:
    QString m_previous;
};

// The sheet's text as its file holds it, whatever the encoding and line ends.
struct OpenCase
{
    const char* name;
    // The bytes are written to the file unchanged. shown is what the text view must then hold.
    QByteArray bytes;
    QString shown;
};

// Encodes as little-endian UTF-16 with a leading byte-order mark, so the reader has to recognise
// the encoding from the mark.
QByteArray utf16WithMark(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// LF-ended text with non-ASCII letters. The Utf16 and Latin1 cases encode it in different ways and
// both expect this same text back.
const QString Accented = QString::fromUtf8("FILE \"Jeu \xc3\xa9t\xc3\xa9.bin\" BINARY\n"
                                           "  TRACK 01 MODE1/2352\n"
                                           "    INDEX 01 00:00:00\n");

// CrLf keeps the sound sheet as it is. The second case starts with a UTF-8 byte-order mark and
// lacks a final line end: the view drops the mark and gains the end. CrOnly turns each lone CR
// into LF. Utf16 first makes the LFs into CRLFs, then encodes.
const OpenCase OpenCases[] = {
    {"CrLf", SoundSheet, asShown(SoundSheet)},
    {"LfAndMarkAndNoFinalEnd",
     "\xEF\xBB\xBF"
     "file game.bin binary\n  track 01 audio",
     "file game.bin binary\n  track 01 audio\n"},
    {"CrOnly", "FILE \"a.bin\" BINARY\r  TRACK 01 AUDIO\r",
     "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n"},
    {"Utf16", utf16WithMark(QString(Accented).replace("\n", "\r\n")), Accented},
    {"Latin1", Accented.toLatin1(), Accented},
};

class SheetOpen : public SheetWindow, public ::testing::WithParamInterface<OpenCase>
{
};

TEST_P(SheetOpen, ShowsTheTextWithTheNameInTheTitle)
{
    const QString sheet = folder.write("set/Disc.cue", GetParam().bytes);
    openThroughMenu(sheet);

    // Exactly one file dialog is asked for, and it is an Open dialog.
    ASSERT_EQ(host.fileDialogRequests.size(), 1);
    EXPECT_EQ(host.fileDialogRequests[0].kind, FileDialogRequest::Open);
    // The filter is a list of pipe-separated description and pattern pairs, and cue sheets must be
    // its last pair.
    EXPECT_TRUE(
        host.fileDialogRequests[0].Filter.endsWith(QStringLiteral("|Cue Sheets (*.cue)|*.cue")));
    EXPECT_EQ(host.fileDialogRequests[0].InitDir, folder.path("elsewhere"));
    EXPECT_TRUE(host.notices.isEmpty());
    EXPECT_EQ(shown(), GetParam().shown);
    // The title has the form "<sheet file name> - Pellidor".
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Disc.cue - Pellidor"));
    EXPECT_EQ(form->openSheetPath(), sheet);
    // The lists show the set beside it.
    EXPECT_EQ(form->currentFolder(), folder.path("set"));
}

INSTANTIATE_TEST_SUITE_P(Texts, SheetOpen, ::testing::ValuesIn(OpenCases), CaseName());

struct UnreadableCase
{
    const char* name;
    const char* path; // made by the test where it is there
    const char* reason;
};

class SheetUnreadable : public SheetWindow, public ::testing::WithParamInterface<UnreadableCase>
{
};

TEST_P(SheetUnreadable, IsANoticeNamingItAndTheWindowStays)
{
    // A 300-sector ISO (300 x 2048 bytes) is composed into a sheet with Command2 first, so the
    // view holds text that a failed open must leave untouched.
    const QString composed = folder.write("game/game.iso", QByteArray(300 * 2048, '\0'));
    goTo(folder.path("game"));
    clickOn(childOf<QPushButton>(form.get(), "Command2"));
    const QString before = shown();
    folder.makeFolder("bad");
    // Only FarTooLarge needs a file on disk, a 64 MiB one. Missing names a file that is never
    // written, and AFolder names the folder bad itself.
    if (QByteArray(GetParam().name) == "FarTooLarge")
        folder.writeSized("bad/huge.cue", 64 * 1024 * 1024);

    const QString path = folder.path(QString::fromLatin1(GetParam().path));
    openThroughMenu(path);
    // One notice names both the path and the reason. The view, the plain title and the empty sheet
    // path all stay as they were before the open.
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Cue Sheet Not Read"));
    EXPECT_EQ(host.notices[0].style, NoticeWarning);
    EXPECT_TRUE(host.notices[0].text.contains(path)) << host.notices[0].text.toStdString();
    EXPECT_TRUE(host.notices[0].text.contains(QString::fromLatin1(GetParam().reason)))
        << host.notices[0].text.toStdString();
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pellidor"));
    EXPECT_TRUE(form->openSheetPath().isEmpty());
}

const UnreadableCase UnreadableCases[] = {
    {"Missing", "bad/gone.cue", "No such file"},
    {"AFolder", "bad", "not a regular file"},
    {"FarTooLarge", "bad/huge.cue", "larger than any cue sheet"},
};

INSTANTIATE_TEST_SUITE_P(Sheets, SheetUnreadable, ::testing::ValuesIn(UnreadableCases), CaseName());

TEST_F(SheetWindow, GenerateCueReplacesTheOpenSheetWithTheFolders)
{
    openThroughMenu(writeSet("set"));
    folder.write("game/game.iso", QByteArray(300 * 2048, '\0'));
    goTo(folder.path("game"));
    // Moving on keeps the sheet, as a composed one is kept.
    EXPECT_EQ(shown(), asShown(SoundSheet));

    // Composing a sheet for the folder shown replaces the opened one: the title loses the sheet's
    // name and no sheet path is kept.
    clickOn(childOf<QPushButton>(form.get(), "Command2"));
    EXPECT_TRUE(shown().startsWith(QStringLiteral("FILE \"game.iso\" BINARY\n")))
        << shown().toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pellidor"));
    EXPECT_TRUE(form->openSheetPath().isEmpty());
}

TEST_F(SheetWindow, SaveCueCopiesTheOpenSheetButNeverOverItsFiles)
{
    const QString sheet = writeSet("set");
    openThroughMenu(sheet);
    const QString bin = folder.path("set/Game (Track 2).bin");
    const QByteArray binBytes = readWhole(bin);
    // Aiming Save Cue at a BIN that the open sheet names must be refused with a Same File notice,
    // and the BIN's bytes must stay unchanged.
    host.answerFileDialog(bin);
    clickOn(childOf<QPushButton>(form.get(), "Command1"));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Same File"));
    EXPECT_EQ(readWhole(bin), binBytes);

    host.answerFileDialog(folder.path("set/copy.cue"));
    clickOn(childOf<QPushButton>(form.get(), "Command1"));
    // A fresh name is written: the copy is the sheet's bytes plus one final CRLF.
    EXPECT_EQ(readWhole(folder.path("set/copy.cue")), SoundSheet + "\r\n");
}

// Save Cue asks first only where the names the sheet writes, taken from the
// folder it is saved in, lead to no file: a name may have its own subfolder,
// climb out with "..", or be absolute.
struct SaveWhereCase
{
    const char* name;
    const char* sheet;  // the sheet opened, in the test folder
    const char* target; // where Save Cue saves it
    // True where the question is expected. It is answered No, and then nothing may be written.
    bool asked;
};

class SheetSaveWhere : public SheetWindow, public ::testing::WithParamInterface<SaveWhereCase>
{
};

TEST_P(SheetSaveWhere, AsksOnlyWhereItsNamesLeadNowhere)
{
    const SaveWhereCase& c = GetParam();
    // The set keeps its first track in a subfolder; "flat" holds files of
    // the same bare names, "copy" the same layout as the set.
    for (const char* name :
         {"set/tracks/Game (Track 1).bin", "set/Game (Track 2).bin", "flat/Game (Track 1).bin",
          "flat/Game (Track 2).bin", "copy/tracks/Game (Track 1).bin", "copy/Game (Track 2).bin"})
        folder.write(QString::fromLatin1(name), "bytes");
    // set/beside exists so that Up.cue saved there resolves its ../ names to set, where the files
    // are.
    folder.makeFolder("set/beside");
    // Builds a two-file sheet with CRLF line ends from the two names given, the first as a data
    // track and the second as an audio track.
    const auto sheetOf = [](const QString& first, const QString& second) {
        return QStringLiteral("FILE \"%1\" BINARY\r\n  TRACK 01 MODE1/2352\r\n"
                              "    INDEX 01 00:00:00\r\n"
                              "FILE \"%2\" BINARY\r\n  TRACK 02 AUDIO\r\n"
                              "    INDEX 01 00:00:00\r\n")
            .arg(first, second)
            .toUtf8();
    };
    // Game.cue names a path inside a subfolder. Saved in set it reaches set/tracks/Game (Track
    // 1).bin. Saved in flat it would need flat/tracks, which does not exist.
    folder.write("set/Game.cue", sheetOf(QStringLiteral("tracks/Game (Track 1).bin"),
                                         QStringLiteral("Game (Track 2).bin")));
    // Up.cue lives in set/cue and climbs out of it: ../tracks/Game (Track 1).bin seen from set/cue
    // is set/tracks/Game (Track 1).bin.
    folder.write("set/cue/Up.cue", sheetOf(QStringLiteral("../tracks/Game (Track 1).bin"),
                                           QStringLiteral("../Game (Track 2).bin")));
    folder.write("set/Absolute.cue", sheetOf(folder.path("set/tracks/Game (Track 1).bin"),
                                             folder.path("set/Game (Track 2).bin")));
    const QString sheet = folder.path(QString::fromLatin1(c.sheet));
    // The original bytes are read before opening, so the saved copy can be compared with them.
    const QByteArray bytes = readWhole(sheet);
    openThroughMenu(sheet);
    ASSERT_EQ(form->openSheetPath(), sheet);

    const QString target = folder.path(QString::fromLatin1(c.target));
    host.answerFileDialog(target);
    if (c.asked)
        host.questionAnswers.push_back(QStringLiteral("No"));
    clickOn(childOf<QPushButton>(form.get(), "Command1"));

    if (c.asked) {
        ASSERT_EQ(host.questions.size(), 1);
        // The question names the target's folder with native separators.
        EXPECT_EQ(host.questions[0].text,
                  QStringLiteral("The sheet names files that are not in %1. Save it there anyway?")
                      .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
        EXPECT_FALSE(QFile::exists(target));
    } else {
        EXPECT_TRUE(host.questions.isEmpty());
        EXPECT_EQ(readWhole(target), bytes + "\r\n");
    }
    EXPECT_TRUE(host.notices.isEmpty());
}

// For example, flat/Game.cue is asked about because flat/tracks/Game (Track 1).bin is absent,
// while copy/Game.cue is not because copy holds the same layout as set.
const SaveWhereCase SaveWhereCases[] = {
    {"SubfolderNameIntoItsOwnFolder", "set/Game.cue", "set/copy.cue", false},
    {"SubfolderNameWhereOnlyTheBareNamesAre", "set/Game.cue", "flat/Game.cue", true},
    {"SubfolderNameIntoTheSameLayout", "set/Game.cue", "copy/Game.cue", false},
    {"UpNameIntoItsOwnFolder", "set/cue/Up.cue", "set/cue/copy.cue", false},
    {"UpNameIntoAFolderBesideIt", "set/cue/Up.cue", "set/beside/Up.cue", false},
    {"UpNameWhereOnlyTheBareNamesAre", "set/cue/Up.cue", "flat/Up.cue", true},
    {"AbsoluteNameAnywhere", "set/Absolute.cue", "elsewhere/Game.cue", false},
};

INSTANTIATE_TEST_SUITE_P(Targets, SheetSaveWhere, ::testing::ValuesIn(SaveWhereCases), CaseName());

TEST_F(SheetWindow, CheckDiscChecksTheOpenSheet)
{
    // The second track's file is not there: named with the sheet's line.
    openThroughMenu(writeSet("set", QByteArray(SoundSheet).replace("Track 2", "Track 9")));
    // The second FILE line now names a BIN that does not exist.
    trigger("mnuCheckDisc");
    DiscReportDialog* report = waitForReport();
    ASSERT_NE(report, nullptr);
    const QStringList problems = listItems(*childOf<QListWidget>(report, "problemList"));
    EXPECT_EQ(problems.filter(QStringLiteral("line 4"))
                  .filter(QStringLiteral("Game (Track 9).bin"))
                  .size(),
              1)
        << problems.join('\n').toStdString();
    // The report is closed before the next check, so waitForReport waits for a newly visible one.
    report->close();

    // The sound set: no problems.
    openThroughMenu(writeSet("sound"));
    trigger("mnuCheckDisc");
    report = waitForReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(listItems(*childOf<QListWidget>(report, "problemList")),
              QStringList{DiscReport::noProblemsText()});
    report->close();
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(SheetWindow, CheckDiscOfASheetGoneSinceItOpenedIsANotice)
{
    const QString sheet = writeSet("set");
    openThroughMenu(sheet);
    // The sheet is removed after it is open, so the check must read it again from disk and fail.
    ASSERT_TRUE(QFile::remove(sheet));
    trigger("mnuCheckDisc");
    // Waits up to 20 s, because the notice may arrive only after the check has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.notices.isEmpty(); }, 20000));
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Cue Sheet Not Read"));
    EXPECT_TRUE(host.notices[0].text.contains(sheet)) << host.notices[0].text.toStdString();
    // A short 300 ms wait is enough to confirm that no report opens alongside the notice.
    EXPECT_EQ(waitForReport(300), nullptr);
}

TEST_F(SheetWindow, PrepareDiscPreparesTheOpenSheet)
{
    openThroughMenu(writeSet("set"));
    QString destination;
    // The callback reads the proposed destination and starts preparing. The 90 s limit covers the
    // work done while the dialog is open.
    ModalAnswer answer(
        [&](QWidget& dialog) {
            destination = childOf<QLineEdit>(&dialog, "txtDestination")->text();
            clickOn(childOf<QPushButton>(&dialog, "cmdPrepare"));
        },
        std::chrono::seconds(90));
    // The report of the result opens over the dialog, modal in turn.
    bool reportShown = false;
    QTimer closeReport;
    // Polls every 5 ms for a modal report and closes it. The report is modal over the dialog, so
    // left open it would keep trigger from returning.
    QObject::connect(&closeReport, &QTimer::timeout, [&] {
        if (auto* report = qobject_cast<DiscReportDialog*>(QApplication::activeModalWidget())) {
            reportShown = true;
            report->close();
        }
    });
    closeReport.start(5);
    // Answers the question offered once the disc is prepared.
    host.questionAnswers.push_back(QStringLiteral("Open")); // the prepared folder
    trigger("mnuPrepareDisc");
    EXPECT_FALSE(answer.timedOut());
    ASSERT_TRUE(answer.answered());
    // The destination is the sheet's base name plus " (CD)", placed in the parent of the set's
    // folder: Game.cue gives Game (CD).
    EXPECT_EQ(destination, folder.path("Game (CD)"));
    EXPECT_TRUE(reportShown);
    const QString prepared = folder.path("Game (CD)/Game.cue");
    ASSERT_TRUE(QFile::exists(prepared));
    // The prepared sheet is checked on its own, apart from the window, to confirm the result is
    // sound.
    const Result<DiscReport> check = checkSheet(prepared, host);
    ASSERT_TRUE(check) << check.reason().toStdString();
    EXPECT_TRUE(check->nothingWrong());
    EXPECT_TRUE(host.notices.isEmpty());
}

// Once the user moves on from the sheet's folder, Check Disc and Prepare Disc
// take the disc of the folder shown, as after Generate Cue; the sheet stays
// in view.
struct MoveOnCase
{
    const char* name;
    bool byDriveList; // else by the folder list
    const char* tool;
};

class SheetMoveOn : public SheetWindow, public ::testing::WithParamInterface<MoveOnCase>
{
};

TEST_P(SheetMoveOn, ToolsTakeTheFolderShown)
{
    const MoveOnCase& c = GetParam();
    folder.write("other/other.iso", QByteArray(300 * 2048, '\0'));
    auto* drives = childOf<DriveList>(form.get(), "Drive1");
    // Both folders are offered as volumes, so the drive list can switch to other once refresh has
    // reread them.
    host.volumeList =
        QList<Volume>{{folder.path("set"), QString()}, {folder.path("other"), QString()}};
    drives->refresh();
    const QString sheet = writeSet("set");
    openThroughMenu(sheet);
    ASSERT_EQ(form->currentFolder(), folder.path("set"));
    // The report says what it is of.
    const auto caption = [](DiscReportDialog* report) {
        for (QLabel* label : report->findChildren<QLabel*>()) {
            if (label->buddy() && label->buddy()->objectName() == QLatin1String("folderPath"))
                return label->text();
        }
        return QString();
    };
    // Before moving on, the check reports the open sheet, captioned Sheet.
    if (QByteArray(c.tool) == "mnuCheckDisc") {
        trigger(c.tool);
        DiscReportDialog* report = waitForReport();
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(caption(report), QStringLiteral("&Sheet:"));
        EXPECT_EQ(childOf<QLineEdit>(report, "folderPath")->text(), sheet);
        report->close();
    }
    // Moves to other either through the drive list or through the folder list, as the case
    // chooses.
    if (c.byDriveList)
        drives->setDrive(folder.path("other"));
    else
        goTo(folder.path("other"));
    settle();
    ASSERT_EQ(form->currentFolder(), folder.path("other"));
    // The sheet's text stays in view, but it is no longer the open sheet.
    EXPECT_EQ(shown(), asShown(SoundSheet));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pellidor"));
    EXPECT_TRUE(form->openSheetPath().isEmpty());

    if (QByteArray(c.tool) == "mnuCheckDisc") {
        trigger(c.tool);
        DiscReportDialog* report = waitForReport();
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(childOf<QLineEdit>(report, "folderPath")->text(), folder.path("other"));
        EXPECT_EQ(caption(report), QStringLiteral("&Folder:"));
        report->close();
    } else {
        QString destination;
        ModalAnswer answer([&](QWidget& dialog) {
            destination = childOf<QLineEdit>(&dialog, "txtDestination")->text();
            // Cancelling right after reading the destination leaves nothing prepared. The proposed
            // name follows the folder: other gives other (CD).
            clickOn(childOf<QPushButton>(&dialog, "cmdCancel"));
        });
        trigger(c.tool);
        ASSERT_TRUE(answer.answered());
        EXPECT_FALSE(answer.timedOut());
        EXPECT_EQ(destination, folder.path("other (CD)"));
    }
    EXPECT_TRUE(host.notices.isEmpty());
}

const MoveOnCase MoveOnCases[] = {
    {"CheckDiscAfterTheFolderList", false, "mnuCheckDisc"},
    {"CheckDiscAfterTheDriveList", true, "mnuCheckDisc"},
    {"PrepareDiscAfterTheFolderList", false, "mnuPrepareDisc"},
    {"PrepareDiscAfterTheDriveList", true, "mnuPrepareDisc"},
};

INSTANTIATE_TEST_SUITE_P(Moves, SheetMoveOn, ::testing::ValuesIn(MoveOnCases), CaseName());

// After a save the window says what it saved and where: on the button that
// saved, to the eye and to screen readers, and on the sheet view.
struct SavedCase
{
    const char* name;
    bool repair; // Repair's Save As, else Save Cue
};

class SheetSaved : public SheetWindow, public ::testing::WithParamInterface<SavedCase>
{
};

TEST_P(SheetSaved, TheWindowSaysWhatAndWhere)
{
    openThroughMenu(writeSet("set"));
    auto* save = childOf<QPushButton>(form.get(), "Command1");
    // No tooltip is shown before anything has been saved.
    EXPECT_TRUE(save->toolTip().isEmpty());
    // The ampersand checks that the file name comes through unchanged in every place that reports
    // the save.
    const QString target = folder.path("set/Game & Co.cue");
    host.answerFileDialog(target);
    if (GetParam().repair) {
        ModalAnswer answer(
            [&](QWidget& dialog) { clickOn(childOf<QPushButton>(&dialog, "cmdSave")); });
        trigger("mnuRepairCueSheet");
        ASSERT_TRUE(answer.answered());
    } else {
        clickOn(save);
    }
    ASSERT_TRUE(QFile::exists(target));
    const QString said =
        QStringLiteral("Saved the sheet as Game & Co.cue in %1").arg(folder.path("set"));
    EXPECT_EQ(save->toolTip(), said);
    // Screen readers get the same words through the accessible description.
    EXPECT_TRUE(save->accessibleDescription().contains(said))
        << save->accessibleDescription().toStdString();
    EXPECT_TRUE(childOf<QPlainTextEdit>(form.get(), "Text1")->toolTip().contains(said))
        << childOf<QPlainTextEdit>(form.get(), "Text1")->toolTip().toStdString();
    EXPECT_TRUE(host.notices.isEmpty());

    // A sheet shown anew is not saved yet.
    folder.write("game/game.iso", QByteArray(300 * 2048, '\0'));
    goTo(folder.path("game"));
    clickOn(childOf<QPushButton>(form.get(), "Command2"));
    // A newly composed sheet clears the saved message.
    EXPECT_TRUE(save->toolTip().isEmpty());
}

const SavedCase SavedCases[] = {{"SaveCue", false}, {"RepairSaveAs", true}};

INSTANTIATE_TEST_SUITE_P(Saves, SheetSaved, ::testing::ValuesIn(SavedCases), CaseName());

// At the end the prepared disc can be opened in the window: its folder, and
// its own sheet as the one Check Disc and Prepare Disc work on.
TEST_F(SheetWindow, PrepareDiscOffersToOpenThePreparedDisc)
{
    openThroughMenu(writeSet("set"));
    host.questionAnswers.push_back("Open");
    QTimer closeReport;
    QObject::connect(&closeReport, &QTimer::timeout, [] {
        if (auto* report = qobject_cast<DiscReportDialog*>(QApplication::activeModalWidget()))
            report->close();
    });
    closeReport.start(5);
    // The dialog closes itself once the disc is prepared.
    ModalAnswer answer(
        [&](QWidget& dialog) { clickOn(childOf<QPushButton>(&dialog, "cmdPrepare")); },
        std::chrono::seconds(90));
    trigger("mnuPrepareDisc");
    EXPECT_FALSE(answer.timedOut());
    ASSERT_TRUE(answer.answered());

    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].buttons, (QStringList{"Open", "Close"}));
    EXPECT_TRUE(host.questions[0].text.contains(folder.path("Game (CD)")))
        << host.questions[0].text.toStdString();
    EXPECT_EQ(form->currentFolder(), folder.path("Game (CD)"));
    const QString prepared = folder.path("Game (CD)/Game.cue");
    EXPECT_EQ(form->openSheetPath(), prepared);
    QFile written(prepared);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(shown(), asShown(written.readAll()));
    EXPECT_TRUE(host.notices.isEmpty());
}

// Repair: a sheet whose names differ from its files in letter case, in
// lower case, with a byte-order mark and LF line ends.
const QByteArray FaultySheet = "\xEF\xBB\xBF"
                               "file \"game (track 1).bin\" binary\n"
                               "  track 01 mode1/2352\n"
                               "    index 01 00:00:00\n"
                               "file \"Game (Track 2).bin\" binary\n"
                               "  track 02 audio\n"
                               "    index 00 00:00:00\n"
                               "    index 01 00:02:00\n";

struct RepairShown
{
    // Each entry holds two cells from the mends table, column 0 then column 1.
    QList<QStringList> mends; // line, text
    QStringList problems;
    QString mended;
};

// Reads the repair dialog's mends table, problem list and mended text. It is called inside a
// ModalAnswer callback, while the dialog still exists.
RepairShown readRepair(QWidget& dialog)
{
    RepairShown shown;
    const auto* table = childOf<QTableWidget>(&dialog, "tblMends");
    for (int row = 0; row < table->rowCount(); ++row)
        shown.mends.append({table->item(row, 0)->text(), table->item(row, 1)->text()});
    shown.problems = listItems(*childOf<QListWidget>(&dialog, "lstProblems"));
    shown.mended = childOf<QPlainTextEdit>(&dialog, "txtMended")->toPlainText();
    return shown;
}

TEST_F(SheetWindow, RepairShowsTheMendsAndSavesWhereTheUserChooses)
{
    const QString sheet = writeSet("set", FaultySheet);
    openThroughMenu(sheet);
    const QString bin = folder.path("set/Game (Track 1).bin");
    const QByteArray binBytes = readWhole(bin);
    const QString target = folder.path("set/Game (mended).cue");
    RepairShown shown;
    // The first save aims at a BIN the sheet lists and must be refused with the dialog left open.
    // The second save goes to the chosen name.
    ModalAnswer answer([&](QWidget& dialog) {
        shown = readRepair(dialog);
        // Never over a file the sheet lists: refused, and the dialog stays.
        host.answerFileDialog(bin);
        clickOn(childOf<QPushButton>(&dialog, "cmdSave"));
        EXPECT_TRUE(dialog.isVisible());
        host.answerFileDialog(target);
        clickOn(childOf<QPushButton>(&dialog, "cmdSave"));
    });
    trigger("mnuRepairCueSheet");
    ASSERT_TRUE(answer.answered());
    EXPECT_FALSE(answer.timedOut());

    // Each mend with its line: the name in other letter case on line 1.
    QStringList lines;
    for (const QStringList& mend : shown.mends)
        lines.append(mend[0]);
    EXPECT_TRUE(lines.contains(QStringLiteral("1"))) << lines.join(' ').toStdString();
    bool caseMend = false;
    for (const QStringList& mend : shown.mends)
        caseMend = caseMend || (mend[0] == "1" && mend[1].contains("Game (Track 1).bin"));
    // On failure, prints every mend as "line: text".
    EXPECT_TRUE(caseMend) << [&] {
        std::string all;
        for (const QStringList& mend : shown.mends)
            all += mend.join(": ").toStdString() + "\n";
        return all;
    }();
    EXPECT_EQ(shown.problems, QStringList{DiscReport::noProblemsText()});
    // Mending gives exactly the sound sheet: the byte-order mark is dropped, the keywords are in
    // capitals, and the file names match the case of the files.
    EXPECT_EQ(shown.mended, asShown(SoundSheet));

    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Same File"));
    EXPECT_EQ(readWhole(bin), binBytes);
    // Three file dialogs are expected: the open, the refused save and the accepted save. The first
    // save is the one checked here.
    ASSERT_EQ(host.fileDialogRequests.size(), 3);
    EXPECT_EQ(host.fileDialogRequests[1].kind, FileDialogRequest::Save);
    // The flags must be exactly OverwritePrompt, with no other flag set.
    EXPECT_EQ(host.fileDialogRequests[1].Flags, FileDialogRequest::OverwritePrompt);
    EXPECT_EQ(host.fileDialogRequests[1].InitDir, folder.path("set"));
    // The save proposes the opened sheet's own file name, here Game.cue.
    EXPECT_EQ(host.fileDialogRequests[1].ProposedName, QFileInfo(sheet).fileName());

    // Saved in the writer's form, and open in the window from now on; the
    // sheet itself stays as it was.
    EXPECT_EQ(readWhole(target), SoundSheet);
    EXPECT_EQ(readWhole(sheet), FaultySheet);
    EXPECT_EQ(form->openSheetPath(), target);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Game (mended).cue - Pellidor"));
}

TEST_F(SheetWindow, RepairMayReplaceTheSheetItself)
{
    const QString sheet = writeSet("set", FaultySheet);
    openThroughMenu(sheet);
    ModalAnswer answer([&](QWidget& dialog) {
        // Saving over the open sheet itself is allowed here, with no Same File notice.
        host.answerFileDialog(sheet);
        clickOn(childOf<QPushButton>(&dialog, "cmdSave"));
    });
    trigger("mnuRepairCueSheet");
    EXPECT_TRUE(host.notices.isEmpty());
    EXPECT_EQ(readWhole(sheet), SoundSheet);
    EXPECT_EQ(shown(), asShown(SoundSheet));
}

TEST_F(SheetWindow, RepairWithNoSheetOpenAsksForOne)
{
    const QString sheet = writeSet("set", FaultySheet);
    // Cancelled: nothing happens.
    host.answerFileDialog(QString());
    trigger("mnuRepairCueSheet");
    ASSERT_EQ(host.fileDialogRequests.size(), 1);
    EXPECT_EQ(host.fileDialogRequests[0].kind, FileDialogRequest::Open);
    // No modal dialog is left open after the cancel.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Closed without saving: the sheet stays, and the window does not open it.
    host.answerFileDialog(sheet);
    QStringList names;
    ModalAnswer answer([&](QWidget& dialog) {
        // Collects the accessible name of every visible control that can take focus.
        for (QWidget* control : dialog.findChildren<QWidget*>()) {
            if (control->focusPolicy() != Qt::NoFocus && control->isVisibleTo(&dialog))
                names.append(control->accessibleName());
        }
        clickOn(childOf<QPushButton>(&dialog, "cmdClose"));
    });
    trigger("mnuRepairCueSheet");
    ASSERT_TRUE(answer.answered());
    EXPECT_FALSE(names.isEmpty());
    // Every control a user can reach carries a name for screen readers.
    EXPECT_FALSE(names.contains(QString())) << names.join(", ").toStdString();
    EXPECT_EQ(readWhole(sheet), FaultySheet);
    EXPECT_TRUE(form->openSheetPath().isEmpty());
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(SheetWindow, RepairOfAnUnreadableSheetIsANotice)
{
    host.answerFileDialog(folder.path("gone.cue"));
    trigger("mnuRepairCueSheet");
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Cue Sheet Not Read"));
    EXPECT_TRUE(host.notices[0].text.contains(folder.path("gone.cue")));
}

// A folder with no image: after its notice, the offer to open its sheet.
struct OfferCase
{
    const char* name;
    QStringList files;            // beside the BIN set's files
    QStringList answers;          // to the question; empty: no question expected
    QString chosen;               // answered to a file dialog, when one shows
    bool dialogShows = false;     // whether a file dialog opens in the folder
    const char* opened = nullptr; // the sheet open at the end, in the folder
};

class SheetOffer : public SheetWindow, public ::testing::WithParamInterface<OfferCase>
{
};

TEST_P(SheetOffer, FollowsTheNoImageNotice)
{
    // Files ending in .cue, whatever their letter case (b.CUE too), get the sound sheet. Every
    // other file gets the single byte x.
    const OfferCase& offer = GetParam();
    for (const QString& name : offer.files)
        folder.write(QStringLiteral("set/") + name,
                     name.endsWith(".cue", Qt::CaseInsensitive) ? SoundSheet : "x");
    goTo(folder.path("set"));
    settle();
    for (const QString& answer : offer.answers)
        host.questionAnswers.push_back(answer);
    // A file answer is queued only where a dialog is expected. An empty chosen name stands for a
    // cancel.
    if (offer.dialogShows)
        host.answerFileDialog(offer.chosen.isEmpty() ? QString() : folder.path(offer.chosen));
    clickOn(childOf<QPushButton>(form.get(), "Command2"));

    ASSERT_FALSE(host.notices.isEmpty());
    EXPECT_EQ(host.notices[0].title, QStringLiteral("No Iso Found"));
    EXPECT_EQ(host.notices[0].text,
              QStringLiteral("Error: There are no iso's or raw's in this directory"));
    // The number of questions must equal the number of answers, so NeitherSheetNorBin expects no
    // question at all.
    EXPECT_EQ(host.questions.size(), offer.answers.size());
    for (const Question& question : host.questions)
        EXPECT_EQ(question.title, QStringLiteral("Open Cue Sheet"));
    ASSERT_EQ(host.fileDialogRequests.size(), offer.dialogShows ? 1 : 0);
    if (offer.dialogShows) {
        EXPECT_EQ(host.fileDialogRequests[0].kind, FileDialogRequest::Open);
        EXPECT_EQ(host.fileDialogRequests[0].InitDir, folder.path("set"));
    }
    if (offer.opened) {
        EXPECT_EQ(form->openSheetPath(), folder.path(QString::fromLatin1(offer.opened)));
        EXPECT_EQ(shown(), asShown(SoundSheet));
    } else {
        EXPECT_TRUE(form->openSheetPath().isEmpty());
        EXPECT_TRUE(shown().isEmpty());
    }
    // Only the no-image notice appears. Declining or cancelling the offer adds no second notice.
    EXPECT_EQ(host.notices.size(), 1);
}

// A single sheet gets an Open offer directly. Several sheets, or BINs alone, get Choose..., which
// opens a file dialog in the folder. A folder with only a WAV gets no offer.
const OfferCase OfferCases[] = {
    {"OneSheetOpened", {"Game.cue", "Game.bin"}, {"Open"}, {}, false, "set/Game.cue"},
    {"OneSheetDeclined", {"Game.cue", "Game.bin"}, {"Cancel"}, {}, false, nullptr},
    {"SeveralSheetsChosenFrom",
     {"a.cue", "b.CUE", "Game.bin"},
     {"Choose..."},
     "set/b.CUE",
     true,
     "set/b.CUE"},
    {"BinsAloneDialogCancelled", {"Game.bin", "Track02.bin"}, {"Choose..."}, {}, true, nullptr},
    {"BinsAloneDeclined", {"Game.bin"}, {"Cancel"}, {}, false, nullptr},
    {"NeitherSheetNorBin", {"Track02.wav"}, {}, {}, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Folders, SheetOffer, ::testing::ValuesIn(OfferCases), CaseName());

// With only a sheet in the folder, Check Disc first shows the no-image notice, opens the sheet
// when the question is answered Open, and then checks it with no problems found.
TEST_F(SheetWindow, CheckDiscOnAFolderWithOnlyASheetChecksItOnceOpened)
{
    writeSet("set");
    goTo(folder.path("set"));
    settle();
    host.questionAnswers.push_back(QStringLiteral("Open"));
    trigger("mnuCheckDisc");
    DiscReportDialog* report = waitForReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(listItems(*childOf<QListWidget>(report, "problemList")),
              QStringList{DiscReport::noProblemsText()});
    report->close();
    EXPECT_EQ(host.notices.size(), 1);
    EXPECT_EQ(form->openSheetPath(), folder.path("set/Game.cue"));
}

} // namespace
