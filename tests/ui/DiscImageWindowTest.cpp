// The window on a CHD or an archive, opened as a sheet is, and Tools › Verify
// Against DAT… on the disc shown or a library folder.

#include "core/SheetCheck.h"
#include "tests/support/DatMaker.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/Widgets.h"
#include "ui/DiscReportDialog.h"
#include "ui/Form1.h"
#include "ui/PrepareLibraryDialog.h"
#include "ui/VerifyDatDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Built once and shared by every set written here and by the DAT, so a set written with these
// bytes matches that DAT exactly. Prepare Disc's output is also compared with Track1 and Track2
// byte for byte.
const QByteArray Sheet = twoTrackSheet();
const QByteArray Track1 = rawDataSectors(300);
const QByteArray Track2 = cdAudioSectors(450, 7);

// A program counts as installed when QStandardPaths::findExecutable finds it on the search path.
// The tests skip on an empty result rather than fail.
bool installed(const char* program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// The window starts on the current folder, so each test first moves into the empty "elsewhere"
// folder. Any later move to discs/ can then only come from opening the image.
class DiscImageWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        folder.makeFolder("elsewhere");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs from the wrong
        // folder.
        ASSERT_TRUE(QDir::setCurrent(folder.path("elsewhere")));
        form = std::make_unique<Form1>(host);
        form->show();
        // The first listing runs off the window's thread. Acting before it finishes could race it,
        // so this waits up to 10 s for listing() to turn false.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->listing(); }, 10000));
    }
    void TearDown() override
    {
        // The window is destroyed while the working directory is still the one it started in. Only
        // then is the old directory restored.
        form.reset();
        QDir::setCurrent(m_previous);
    }

    // The set in `sub`, its second track as given; returns the sheet's path.
    QString writeSet(const QString& sub, const QByteArray& track2 = Track2)
    {
        folder.write(sub + "/Game (Track 1).bin", Track1);
        folder.write(sub + "/Game (Track 2).bin", track2);
        // The sheet is written last, and its path is what callers open or pass on.
        return folder.write(sub + "/Game.cue", Sheet);
    }

    // library/Good, the set as dumped, and library/Bad, its second track damaged.
    void writeGoodAndBad()
    {
        writeSet("library/Good");
        // XOR with 0x55 changes byte 1000 of track 2 only. Track 1 and the sheet still match the
        // DAT, so the Bad verdict's details can name track 2 and not track 1.
        QByteArray damaged = Track2;
        damaged[1000] = static_cast<char>(damaged[1000] ^ 0x55);
        writeSet("library/Bad", damaged);
    }

    // The set made into a CHD at `chd`; empty, with `why`, where chdman is missing.
    QString makeChd(const QString& chd, QString* why)
    {
        // On a missing tool the helper returns an empty path and fills `why`; callers test
        // isEmpty() and skip with that text.
        if (!installed("chdman")) {
            *why = "chdman is not installed (package mame-tools)";
            return {};
        }
        const QString sheet = writeSet("chdsrc");
        const ToolRun made = runProcess("chdman", {"createcd", "-i", sheet, "-o", chd}, {});
        // EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions returning void.
        // On failure the path is still returned, and the caller fails later when opening it.
        EXPECT_TRUE(made.ran && made.exitCode == 0) << made.output.toStdString();
        return chd;
    }

    // The set zipped into `zip` by Python's own zip writer.
    QString makeZip(const QString& zip, QString* why)
    {
        // Skips unless both programs are found, even though only python3 runs here.
        if (!installed("python3") || !installed("7zz")) {
            *why = "python3 or 7zz is not installed";
            return {};
        }
        writeSet("zipsrc");
        // Run inside zipsrc with bare file names, so the three files sit at the archive's root
        // with no folder part.
        const ToolRun made = runProcess(
            "python3",
            {"-m", "zipfile", "-c", zip, "Game.cue", "Game (Track 1).bin", "Game (Track 2).bin"},
            folder.path("zipsrc"));
        EXPECT_TRUE(made.ran && made.exitCode == 0) << made.output.toStdString();
        return zip;
    }

    QString make(const char* kind, QString* why)
    {
        folder.makeFolder("discs");
        // "chd" picks a CHD; any other kind picks a zip. Both land in discs/, which the open test
        // expects to become the current folder.
        return QByteArray(kind) == "chd" ? makeChd(folder.path("discs/game.chd"), why)
                                         : makeZip(folder.path("discs/game.zip"), why);
    }

    void openThroughMenu(const QString& path)
    {
        // The answer must be queued before the trigger, because the action asks the host for the
        // file as soon as it fires.
        host.answerFileDialog(path);
        childOf<QAction>(form.get(), "mnuOpenCueSheet")->trigger();
    }
    bool waitForReading()
    {
        // reading() stays true while the image is read off the window's thread. The 60 s limit
        // leaves room for slow reads.
        return QTest::qWaitFor([&] { return !form->reading(); }, 60000);
    }
    QString shown() { return childOf<QPlainTextEdit>(form.get(), "Text1")->toPlainText(); }

    TempFolder folder;
    TestHost host;
    std::unique_ptr<Form1> form;

private:
    QString m_previous;
};

class DiscImageOpen : public DiscImageWindow, public ::testing::WithParamInterface<const char*>
{
};

// Read off the window's thread, the title saying so; then shown as its sheet,
// the lists on its folder, and Check Disc checks it.
TEST_P(DiscImageOpen, ShowsItsSheetAndChecksIt)
{
    QString why;
    const QString image = make(GetParam(), &why);
    if (image.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString name = QFileInfo(image).fileName();
    openThroughMenu(image);
    ASSERT_EQ(host.fileDialogRequests.size(), 1);
    // The "|" separates a filter's description from its patterns, as in Save's "Cue Sheets
    // (*.cue)|*.cue". Only the first entry is fixed here.
    EXPECT_TRUE(host.fileDialogRequests[0].Filter.startsWith(
        QStringLiteral("Disc Images (*.cue *.chd *.zip *.7z *.rar)|")));
    // Checked at once, with no wait, because the read runs in the background and the title changes
    // only while it lasts.
    EXPECT_TRUE(form->reading());
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Reading %1").arg(name)))
        << form->windowTitle().toStdString();

    ASSERT_TRUE(waitForReading());
    EXPECT_TRUE(host.notices.isEmpty()) << host.notices.value(0).text.toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("%1 - Pellidor").arg(name));
    EXPECT_EQ(form->openSourcePath(), image);
    // Opening an image moves the lists to the folder that holds it, not to the working directory.
    EXPECT_EQ(form->currentFolder(), folder.path("discs"));
    EXPECT_TRUE(shown().contains(QStringLiteral("TRACK 02 AUDIO"))) << shown().toStdString();

    childOf<QAction>(form.get(), "mnuCheckDisc")->trigger();
    DiscReportDialog* report = nullptr;
    // The report is found as a child of the window and polled until it exists and is shown, for up
    // to 30 s.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            report = form->findChild<DiscReportDialog*>();
            return report && report->isVisible();
        },
        30000));
    QStringList problems;
    const auto* list = childOf<QListWidget>(report, "problemList");
    for (int row = 0; row < list->count(); ++row)
        problems.append(list->item(row)->text());
    // A clean disc lists exactly one row, the report's own no-problems text.
    EXPECT_EQ(problems, QStringList{DiscReport::noProblemsText()});
    report->close();

    // Another sheet takes its place, and lets it go.
    form->openSheet(writeSet("plain"));
    // Opening a plain sheet drops the image as the source, so the path goes empty.
    EXPECT_TRUE(form->openSourcePath().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DiscImageOpen, ::testing::Values("chd", "zip"),
                         [](const auto& row) { return std::string(row.param); });

// Prepare Disc takes the CHD itself: the dump comes back in its own shape,
// the audio as its BIN, not the WAV a sheet's preparation writes.
TEST_F(DiscImageWindow, PrepareDiscPreparesTheChdItself)
{
    QString why;
    const QString chd = make("chd", &why);
    if (chd.isEmpty())
        GTEST_SKIP() << why.toStdString();
    openThroughMenu(chd);
    ASSERT_TRUE(waitForReading());
    ASSERT_EQ(form->openSourcePath(), chd);

    QString destination;
    // Answers the Prepare dialog when it opens: it records the proposed destination, then presses
    // Prepare, allowing 90 s.
    ModalAnswer answer(
        [&](QWidget& dialog) {
            destination = childOf<QLineEdit>(&dialog, "txtDestination")->text();
            clickOn(childOf<QPushButton>(&dialog, "cmdPrepare"));
        },
        std::chrono::seconds(90));
    // Polls every 5 ms and closes any disc report that becomes the active modal widget, so that
    // trigger() can return after preparing.
    QTimer closeReport;
    QObject::connect(&closeReport, &QTimer::timeout, [&] {
        if (auto* report = qobject_cast<DiscReportDialog*>(QApplication::activeModalWidget()))
            report->close();
    });
    closeReport.start(5);
    // Queued for a question the host may be asked during preparation.
    host.questionAnswers.push_back(QStringLiteral("Close"));
    childOf<QAction>(form.get(), "mnuPrepareDisc")->trigger();
    ASSERT_TRUE(answer.answered());
    // The destination is the CHD's folder plus its base name and " (CD)": discs/game.chd gives
    // discs/game (CD).
    EXPECT_EQ(destination, folder.path("discs/game (CD)"));
    const QDir prepared(destination);
    // Named after the CHD, as the groups name a dump after its game.
    EXPECT_EQ(prepared.entryList(QDir::Files),
              (QStringList{"game (Track 1).bin", "game (Track 2).bin", "game.cue"}));
    EXPECT_EQ(readWhole(prepared.filePath("game (Track 1).bin")), Track1);
    EXPECT_EQ(readWhole(prepared.filePath("game (Track 2).bin")), Track2);
    EXPECT_TRUE(prepared.entryList({"*.wav"}, QDir::Files).isEmpty());
}

// One file the window must refuse, with its gtest name, its path under the temp folder and its
// bytes.
struct RefusedCase
{
    const char* name;
    const char* file;
    QByteArray bytes;
};

class DiscImageRefused : public DiscImageWindow, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(DiscImageRefused, IsANoticeWithTheReasonAndTheWindowStays)
{
    const RefusedCase& c = GetParam();
    // The refusal is only tested where both programs exist.
    if (!installed("chdman") || !installed("7zz"))
        GTEST_SKIP() << "chdman or 7zz is not installed";
    const QString path = folder.write(QString::fromLatin1(c.file), c.bytes);
    openThroughMenu(path);
    ASSERT_TRUE(waitForReading());
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Disc Image Not Read"));
    EXPECT_TRUE(host.notices[0].text.contains(path)) << host.notices[0].text.toStdString();
    // The reason follows the path.
    EXPECT_GT(host.notices[0].text.size(), host.notices[0].text.indexOf(path) + path.size() + 3);
    // A refused file leaves the window as it started: the bare title, no source and an empty sheet
    // view.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pellidor"));
    EXPECT_TRUE(form->openSourcePath().isEmpty());
    EXPECT_TRUE(shown().isEmpty());
}

// The first file is 4096 'x' bytes. The second begins with the four bytes that open a zip entry
// header, then plain text, so no entry follows.
const RefusedCase RefusedCases[] = {
    {"NotAChd", "bad/game.chd", QByteArray(4096, 'x')},
    {"NotAZip", "bad/game.zip", "PK\x03\x04 but nothing more"},
};

INSTANTIATE_TEST_SUITE_P(Files, DiscImageRefused, ::testing::ValuesIn(RefusedCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The DAT of the good set, made here.
QString writeDat(TempFolder& folder)
{
    // A DAT holding one game made of the sheet and both tracks, the same bytes writeSet uses.
    return folder.write("dat/test.dat", makeDat({{QStringLiteral("Good Game (Europe)"),
                                                  {{"Game.cue", Sheet},
                                                   {"Game (Track 1).bin", Track1},
                                                   {"Game (Track 2).bin", Track2}}}}));
}

QStringList rowOf(const QTableWidget& table, int row)
{
    QStringList cells;
    // A cell with no item counts as an empty string, so a Details cell that was never set compares
    // equal to "".
    for (int column = 0; column < table.columnCount(); ++column)
        cells.append(table.item(row, column) ? table.item(row, column)->text() : QString());
    return cells;
}

// Runs the dialog on `target`, the DAT asked for through the file dialog.
void verifyIn(VerifyDatDialog& dialog, TestHost& host, const QString& dat)
{
    // Queued before the click, because Verify asks for the DAT through the host's file dialog.
    host.answerFileDialog(dat);
    // The spy exists before the click, so a verified signal emitted during the click is still
    // caught.
    QSignalSpy ended(&dialog, &VerifyDatDialog::verified);
    clickOn(childOf<QPushButton>(&dialog, "cmdVerify"));
    ASSERT_TRUE(ended.wait(60000));
}

TEST_F(DiscImageWindow, VerifyTellsAGoodDiscFromABadOneInALibrary)
{
    const QString dat = writeDat(folder);
    writeGoodAndBad();

    // The dialog's target is the library folder, so it finds the sheets in both Good and Bad.
    VerifyDatDialog dialog(host, folder.path("library"), form.get());
    dialog.show();
    verifyIn(dialog, host, dat);
    ASSERT_EQ(host.fileDialogRequests.size(), 1);
    EXPECT_TRUE(host.notices.isEmpty()) << host.notices.value(0).text.toStdString();
    // The DAT chosen through the file dialog is shown in the dialog's field.
    EXPECT_EQ(childOf<QLineEdit>(&dialog, "txtDat")->text(), dat);

    const auto* table = childOf<QTableWidget>(&dialog, "tblVerdicts");
    QStringList headings;
    for (int column = 0; column < table->columnCount(); ++column)
        headings.append(table->horizontalHeaderItem(column)->text());
    EXPECT_EQ(headings, (QStringList{"Disc", "Verdict", "Game", "Details"}));
    ASSERT_EQ(table->rowCount(), 2);
    // Rows are keyed by the Disc column, which gives each disc's path relative to the library. Row
    // order then does not matter.
    QMap<QString, QStringList> rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows.insert(table->item(row, VerifyDatDialog::DiscColumn)->text(), rowOf(*table, row));
    ASSERT_TRUE(rows.contains("Good/Game.cue")) << rows.keys().join(", ").toStdString();
    ASSERT_TRUE(rows.contains("Bad/Game.cue"));
    EXPECT_EQ(rows["Good/Game.cue"],
              (QStringList{"Good/Game.cue", "Verified", "Good Game (Europe)", ""}));
    const QStringList bad = rows["Bad/Game.cue"];
    EXPECT_EQ(bad[1], QStringLiteral("Bad"));
    EXPECT_EQ(bad[2], QStringLiteral("Good Game (Europe)"));
    // Either capitalisation is accepted in the details.
    EXPECT_TRUE(bad[3].contains(QStringLiteral("Track 2")) ||
                bad[3].contains(QStringLiteral("track 2")))
        << bad[3].toStdString();
    EXPECT_FALSE(bad[3].contains(QStringLiteral("Track 1"))) << bad[3].toStdString();
    EXPECT_EQ(childOf<QLabel>(&dialog, "lblCount")->text(),
              QStringLiteral("2 discs: 1 verified, 1 bad, 0 unknown"));
}

// From the window: the disc shown is verified as the user keeps it, a CHD
// or an archive read for the purpose.
TEST_F(DiscImageWindow, VerifyTakesTheDiscShown)
{
    QString why;
    const QString chd = make("chd", &why);
    if (chd.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString dat = writeDat(folder);
    openThroughMenu(chd);
    ASSERT_TRUE(waitForReading());
    // The DAT is queued before the trigger because the dialog asks for it from inside the modal
    // handler below.
    host.answerFileDialog(dat);
    QString target;
    QStringList row;
    QString count;
    ModalAnswer answer(
        [&](QWidget& window) {
            auto* dialog = qobject_cast<VerifyDatDialog*>(&window);
            // A failed ASSERT here leaves only the lambda, so the checks after trigger() still run
            // and fail on the empty values.
            ASSERT_NE(dialog, nullptr);
            target = childOf<QLineEdit>(dialog, "txtTarget")->text();
            QSignalSpy ended(dialog, &VerifyDatDialog::verified);
            clickOn(childOf<QPushButton>(dialog, "cmdVerify"));
            // The row and the count are recorded only if verification ended in time. The dialog is
            // closed either way so the modal loop ends.
            if (ended.wait(60000)) {
                row = rowOf(*childOf<QTableWidget>(dialog, "tblVerdicts"), 0);
                count = childOf<QLabel>(dialog, "lblCount")->text();
            }
            dialog->close();
        },
        std::chrono::seconds(90));
    childOf<QAction>(form.get(), "mnuVerifyDat")->trigger();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(target, chd);
    // For an image, the Disc column shows the CHD's file name rather than a sheet inside it.
    EXPECT_EQ(row, (QStringList{"game.chd", "Verified", "Good Game (Europe)", ""}));
    EXPECT_EQ(count, QStringLiteral("1 disc: 1 verified, 0 bad, 0 unknown"));
    EXPECT_TRUE(host.notices.isEmpty()) << host.notices.value(0).text.toStdString();
}

// Prepare Library lists a library's CHDs and archives beside its sheets.
TEST_F(DiscImageWindow, PrepareLibraryListsChdsAndArchives)
{
    QString why;
    // The || stops at the first missing tool, so `why` names that one.
    if (make("chd", &why).isEmpty() || make("zip", &why).isEmpty())
        GTEST_SKIP() << why.toStdString();
    // A plain set in a subfolder, beside the CHD and the zip, gives the third row.
    writeSet("discs/set");
    PrepareLibraryDialog dialog(host, folder.path("discs"));
    const auto* table = childOf<QTableWidget>(&dialog, "tblDiscs");
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 3; }, 20000))
        << table->rowCount();
    QStringList kinds;
    for (int row = 0; row < table->rowCount(); ++row)
        kinds.append(table->item(row, PrepareLibraryDialog::KindColumn)->text());
    // Sorted because listing order is not fixed. QStringList::sort is case-sensitive by default,
    // so "CHD" sorts before "archive".
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"CHD", "archive", "sheet"}));
}

// With a DAT named, Prepare Library gives each disc its verdict in a column
// of its own; a DAT that cannot be read stops the run before any disc.
TEST_F(DiscImageWindow, PrepareLibraryGivesEachDiscItsVerdict)
{
    const QString dat = writeDat(folder);
    writeGoodAndBad();
    // A single cue line that parses as no DAT, used for the failing run.
    const QString notDat = folder.write("dat/notes.dat", "FILE \"x.bin\" BINARY\r\n");

    PrepareLibraryDialog dialog(host, folder.path("library"));
    dialog.show();
    auto* table = childOf<QTableWidget>(&dialog, "tblDiscs");
    auto* datField = childOf<QLineEdit>(&dialog, "txtDat");
    // The verdict column stays hidden until a DAT is named, and setting the field's text shows it.
    EXPECT_TRUE(table->isColumnHidden(PrepareLibraryDialog::VerdictColumn));
    // Check only, so the run gives verdicts without preparing anything.
    childOf<QCheckBox>(&dialog, "chkCheckOnly")->setChecked(true);
    // Presses Start, then waits up to 60 s for the run to end.
    const auto check = [&] {
        clickOn(childOf<QPushButton>(&dialog, "cmdStart"));
        return QTest::qWaitFor([&] { return !dialog.isRunning(); }, 60000);
    };

    datField->setText(dat);
    EXPECT_FALSE(table->isColumnHidden(PrepareLibraryDialog::VerdictColumn));
    ASSERT_TRUE(check());
    // Both sheets are "Game": their folders tell them apart.
    QMap<QString, const QTableWidgetItem*> verdicts;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The name cell's tooltip holds the full path; its parent folder's name (Good or Bad) keys
        // the map.
        const QString path = table->item(row, PrepareLibraryDialog::NameColumn)->toolTip();
        verdicts.insert(QFileInfo(path).dir().dirName(),
                        table->item(row, PrepareLibraryDialog::VerdictColumn));
    }
    ASSERT_EQ(verdicts.size(), 2);
    EXPECT_EQ(verdicts["Good"]->text(), QStringLiteral("Verified"));
    EXPECT_EQ(verdicts["Bad"]->text(), QStringLiteral("Bad"));
    // The Bad verdict's tooltip carries the detail, here in lowercase.
    EXPECT_TRUE(verdicts["Bad"]->toolTip().contains(QStringLiteral("track 2")))
        << verdicts["Bad"]->toolTip().toStdString();
    const QString summary = childOf<QLabel>(&dialog, "lblSummary")->text();
    EXPECT_TRUE(
        summary.contains(QStringLiteral("Against the DAT: 2 discs: 1 verified, 1 bad, 0 unknown.")))
        << summary.toStdString();

    // The same dialog is run again with the unreadable DAT. The summary starts with the refusal
    // and names the file.
    datField->setText(notDat);
    ASSERT_TRUE(check());
    const QString refused = childOf<QLabel>(&dialog, "lblSummary")->text();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Nothing could be done: ")))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("notes.dat"))) << refused.toStdString();
}

} // namespace
