/*
 * Drives the Prepare Disc dialog against a temporary "game" folder that holds a 300-sector data
 * image and a short WAV track. The fixture builds the track list and the dialog as the menu does.
 * Each test clicks its buttons, then polls the status label and `isRunning()` until the background
 * work ends. TestHost records questions, notices and file-dialog requests, and hands out queued
 * answers in order, so every answer is pushed before the click that leads to it. ModalAnswer acts
 * inside dialogs that the main form opens modally, and results are judged by the folder entries
 * left behind.
 */
#include "tests/support/FolderEntries.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"
#include "ui/DiscReportDialog.h"
#include "ui/FolderList.h"
#include "ui/Form1.h"
#include "ui/PrepareDiscDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Records a non-fatal failure when the child is missing and still returns null; callers use the
// result directly.
template <typename Widget> Widget* child(const QWidget& parent, const char* name)
{
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

class PrepareDiscWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 300 sectors of 2048 bytes, 614400 bytes of 'd', form the data track.
        folder.write("game/game.iso", QByteArray(300 * 2048, 'd'));
        // 4 * 48000 samples at 48000 Hz, mono, is a 4-second track.
        writeAudio(folder, "game/Track02.wav", {TestAudio::WavPcm16, 48000, 1, 4 * 48000});
    }

    // The dialog as the menu opens it, over the folder "game".
    void open()
    {
        // The tracks are filled from the folder and sorted before the dialog gets them.
        TrackList tracks(host);
        ASSERT_TRUE(tracks.FillArray(folder.path("game")));
        tracks.SortTracks();
        dialog = std::make_unique<PrepareDiscDialog>(host, tracks, folder.path("game"));
        dialog->show();
    }

    void prepare() { QTest::mouseClick(child<QPushButton>(*dialog, "cmdPrepare"), Qt::LeftButton); }
    bool finished()
    {
        // Spins the event loop for up to 60 s until the worker stops; false on timeout.
        return QTest::qWaitFor([&] { return !dialog->isRunning(); }, 60000);
    }
    QString status() { return child<QLabel>(*dialog, "lblStatus")->text(); }

    // Work in progress is written under names containing ".partial-"; any such entry in the temp
    // root means its cleanup did not run.
    void expectNoLeftovers()
    {
        for (const QString& name : entries(folder.path()))
            EXPECT_FALSE(name.contains(".partial-")) << name.toStdString();
    }

    TempFolder folder;
    TestHost host;
    std::unique_ptr<PrepareDiscDialog> dialog;
};

TEST_F(PrepareDiscWindow, MenuOpensItOverTheCurrentFolder)
{
    Form1 form(host);
    form.show();
    // Setting the folder list makes "game" the form's current folder. The menu then opens the
    // dialog with "game (CD)" beside it as the destination.
    child<FolderList>(form, "Dir1")->setPath(folder.path("game"));
    QString opened;
    QString destination;
    bool chdOffered = false;
    ModalAnswer answer([&](QWidget& shown) {
        opened = shown.objectName();
        destination = child<QLineEdit>(shown, "txtDestination")->text();
        // `isHidden()` reflects an explicit hide even while the dialog is only partly shown,
        // unlike `isVisible()`.
        chdOffered = !child<QCheckBox>(shown, "chkChd")->isHidden();
        shown.close();
    });
    child<QAction>(form, "mnuPrepareDisc")->trigger();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(opened, "PrepareDiscDialog");
    EXPECT_EQ(destination, folder.path("game (CD)"));
    // The CHD box must be shown exactly when chdman is found on PATH.
    EXPECT_EQ(chdOffered, !QStandardPaths::findExecutable("chdman").isEmpty());
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(PrepareDiscWindow, BrowseNamesTheNewFolder)
{
    open();
    // The queued path answers the next file dialog the host is asked to show.
    host.answerFileDialog(folder.path("elsewhere/Mine"));
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdBrowse"), Qt::LeftButton);
    ASSERT_EQ(host.fileDialogRequests.size(), 1);
    EXPECT_EQ(host.fileDialogRequests[0].kind, FileDialogRequest::Save);
    // Browse starts in the parent of "game", the temp root.
    EXPECT_EQ(host.fileDialogRequests[0].InitDir, folder.path());
    EXPECT_EQ(child<QLineEdit>(*dialog, "txtDestination")->text(), folder.path("elsewhere/Mine"));

    // A cancelled dialog keeps the name there was.
    host.answerFileDialog(QString());
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdBrowse"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(*dialog, "txtDestination")->text(), folder.path("elsewhere/Mine"));
}

TEST_F(PrepareDiscWindow, ChdIsOfferedOnlyWhereChdmanIsFound)
{
    const QByteArray path = qgetenv("PATH");
    // PATH points at an empty folder only while the dialog is built, so chdman is looked for at
    // construction.
    qputenv("PATH", folder.makeFolder("empty").toLocal8Bit());
    open();
    qputenv("PATH", path);
    EXPECT_TRUE(child<QCheckBox>(*dialog, "chkChd")->isHidden());
}

TEST_F(PrepareDiscWindow, PreparesAndShowsTheReportOfTheResult)
{
    open();
    // With single-bin off, the tracks stay separate files: the image, the WAV and a cue sheet.
    child<QCheckBox>(*dialog, "chkSingleBin")->setChecked(false);
    QString shown;
    int rows = 0;
    ModalAnswer answer(
        [&](QWidget& report) {
            shown = report.objectName();
            rows = child<QTableWidget>(report, "trackTable")->rowCount();
            report.close();
        },
        std::chrono::seconds(60));
    // Queued before the click because the question is asked from inside the run.
    host.questionAnswers.push_back("Open"); // the prepared folder, in the window
    prepare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered(); }, 60000));
    EXPECT_EQ(shown, "DiscReportDialog");
    // Four rows for two tracks, because the gaps between the data and the audio are listed as rows
    // of their own.
    EXPECT_EQ(rows, 4); // data, postgap, pregap, the audio track
    EXPECT_EQ(entries(folder.path("game (CD)")),
              (QStringList{"game.cue", "game.iso", "Track02.wav"}));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(PrepareDiscWindow, CancelLeavesNoDestination)
{
    // Half an hour to resample, its samples a hole in the file.
    writeAudio(folder, "game/Track03.wav", {TestAudio::WavPcm16, 48000, 1, 30 * 60 * 48000, true});
    open();
    prepare();
    // Waits until the last, long track is in progress, so the cancel lands mid-work. Until then
    // the 30-minute file is still being resampled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().startsWith("Track 3 of 3"); }, 30000))
        << status().toStdString();
    EXPECT_TRUE(dialog->isRunning());
    // Prepare stays disabled while running, so a second run cannot start over the first.
    EXPECT_FALSE(child<QPushButton>(*dialog, "cmdPrepare")->isEnabled());
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdCancel"), Qt::LeftButton);
    ASSERT_TRUE(finished());
    // Lets the events queued as the worker ends update the status line.
    QTest::qWait(50);
    EXPECT_EQ(status(), "Cancelled; nothing was written.");
    EXPECT_TRUE(dialog->isVisible());
    // Only "game" remains: neither the destination nor a partial folder was left.
    EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    EXPECT_TRUE(host.notices.isEmpty());
}

// Escape asks before it stops the work (a key pressed by mistake must not
// throw away a long run), then says that nothing of the disc is left.
TEST_F(PrepareDiscWindow, EscapeWhileWorkingStopsAndCleansUp)
{
    writeAudio(folder, "game/Track03.wav", {TestAudio::WavPcm16, 48000, 1, 30 * 60 * 48000, true});
    open();
    prepare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().startsWith("Track 3 of 3"); }, 30000));
    host.questionAnswers.push_back("Stop");
    // The question is answered from the queue within the key press. The work has already stopped
    // when keyClick returns, so no wait is needed.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    ASSERT_EQ(host.questions.size(), 1);
    // The first button is the one that stops; "Keep Working" is the other choice.
    EXPECT_EQ(host.questions[0].buttons, (QStringList{"Stop", "Keep Working"}));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].text, "Stopped: nothing of the disc is left; " +
                                        folder.path("game (CD)") + " was not made.");
}

TEST_F(PrepareDiscWindow, EscapeAnsweredKeepWorkingGoesOn)
{
    writeAudio(folder, "game/Track03.wav", {TestAudio::WavPcm16, 48000, 1, 30 * 60 * 48000, true});
    open();
    prepare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().startsWith("Track 3 of 3"); }, 30000));
    host.questionAnswers.push_back("Keep Working");
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isRunning());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.notices.isEmpty());
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdCancel"), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_EQ(entries(folder.path()), QStringList{"game"});
}

// Done is said first; the report of the result follows.
TEST_F(PrepareDiscWindow, SaysItIsDoneBeforeTheReport)
{
    open();
    // Stays -1 if the report never appears.
    qsizetype askedBeforeReport = -1;
    ModalAnswer answer(
        [&](QWidget& report) {
            // The number of questions asked when the report appears; 1 means "done" was asked
            // first.
            askedBeforeReport = host.questions.size();
            report.close();
        },
        std::chrono::seconds(60));
    // "Close" declines to open the prepared folder.
    host.questionAnswers.push_back("Close");
    prepare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered(); }, 60000));
    EXPECT_EQ(askedBeforeReport, 1);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].text.startsWith("The disc is prepared in"))
        << host.questions[0].text.toStdString();
}

// File > Exit while the work runs (a session's end closes every window so):
// the work stops, its cleanup ends before the dialog closes, and nothing is
// left behind.
TEST_F(PrepareDiscWindow, ClosingTheWindowStopsTheWorkAndCleansUp)
{
    writeAudio(folder, "game/Track03.wav", {TestAudio::WavPcm16, 48000, 1, 30 * 60 * 48000, true});
    Form1 form(host);
    form.show();
    child<FolderList>(form, "Dir1")->setPath(folder.path("game"));
    QString statusAtExit;
    ModalAnswer answer([&](QWidget& shown) {
        QTest::mouseClick(child<QPushButton>(shown, "cmdPrepare"), Qt::LeftButton);
        const auto status = [&] { return child<QLabel>(shown, "lblStatus")->text(); };
        // On timeout `statusAtExit` stays empty, so the check below fails and shows why.
        if (!QTest::qWaitFor([&] { return status().startsWith("Track 3 of 3"); }, 30000))
            return;
        statusAtExit = status();
        // Exit is triggered from inside the dialog's own modal loop while the worker is busy.
        child<QAction>(form, "mnuExit")->trigger();
    });
    child<QAction>(form, "mnuPrepareDisc")->trigger();

    ASSERT_TRUE(answer.answered());
    // The dialog closed because of Exit, not because ModalAnswer gave up waiting.
    EXPECT_FALSE(answer.timedOut());
    EXPECT_TRUE(statusAtExit.startsWith("Track 3 of 3")) << statusAtExit.toStdString();
    EXPECT_FALSE(form.isVisible());
    // The dialog is gone, and its worker with it.
    EXPECT_EQ(form.findChild<PrepareDiscDialog*>(), nullptr);
    EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    EXPECT_TRUE(host.notices.isEmpty());
}

// Replacing goes only once the new disc is complete: a track that fails
// leaves the old folder as it was.
TEST_F(PrepareDiscWindow, FailureIsANoticeAndTheOldFolderStays)
{
    folder.write("game (CD)/mine.txt", "kept");
    // Text in a .wav file makes that track fail partway through the run.
    folder.write("game/Track03.wav", "not audio");
    open();
    // Replace is accepted, yet "mine.txt" survives alone. The old folder is only swapped out after
    // every track succeeds.
    host.questionAnswers.push_back("Replace");
    prepare();
    ASSERT_TRUE(finished());
    QTest::qWait(50);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, "Prepare Disc Failed");
    EXPECT_TRUE(host.notices[0].text.contains("Track03.wav")) << host.notices[0].text.toStdString();
    EXPECT_EQ(entries(folder.path("game (CD)")), QStringList{"mine.txt"});
    expectNoLeftovers();
}

// A destination that is there is no dead end: replace it, or choose another name.
struct ExistingCase
{
    const char* name;
    const char* answer;
    // `answer` is the button chosen when "game (CD)" exists. `browsed` says whether that choice
    // leads to a file dialog.
    QStringList destination; // what "game (CD)" holds at the end
    bool browsed;
};

class PrepareOverExisting : public PrepareDiscWindow,
                            public ::testing::WithParamInterface<ExistingCase>
{
};

TEST_P(PrepareOverExisting, AsksWhatToDo)
{
    folder.write("game (CD)/mine.txt", "old");
    open();
    host.questionAnswers.push_back(QString::fromLatin1(GetParam().answer));
    // Answers the "done" question so the prepared folder is not opened.
    host.questionAnswers.push_back("Close"); // not opened in the window
    if (GetParam().browsed)
        host.answerFileDialog(folder.path("game (CD) second"));
    // Closes the report as soon as it shows. After "Cancel" no report is shown at all.
    ModalAnswer report([](QWidget& shown) { shown.close(); }, std::chrono::seconds(60));
    prepare();
    ASSERT_TRUE(finished());
    QTest::qWait(50);

    ASSERT_GE(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].text.startsWith(folder.path("game (CD)") + " already exists"))
        << host.questions[0].text.toStdString();
    EXPECT_EQ(host.questions[0].buttons, (QStringList{"Replace", "Choose Another Name", "Cancel"}));
    EXPECT_EQ(entries(folder.path("game (CD)")), GetParam().destination);
    EXPECT_EQ(host.fileDialogRequests.size(), GetParam().browsed ? 1 : 0);
    if (GetParam().browsed) {
        EXPECT_EQ(child<QLineEdit>(*dialog, "txtDestination")->text(),
                  folder.path("game (CD) second"));
    }
    EXPECT_TRUE(host.notices.isEmpty());
    expectNoLeftovers();
}

// Replace puts the full disc in place of "mine.txt". Another Name writes to "game (CD) second" and
// leaves the old folder as it was. Cancel writes nothing.
const ExistingCase ExistingCases[] = {
    {"Replace", "Replace", {"game.cue", "game.iso", "Track02.wav"}, false},
    {"AnotherName", "Choose Another Name", {"mine.txt"}, true},
    {"Cancel", "Cancel", {"mine.txt"}, false},
};

INSTANTIATE_TEST_SUITE_P(Answers, PrepareOverExisting, ::testing::ValuesIn(ExistingCases),
                         [](const ::testing::TestParamInfo<ExistingCase>& row) {
                             return std::string(row.param.name);
                         });

// Measured from the files before anything is written, and asked about.
TEST_F(PrepareDiscWindow, DiscLongerThanABlankIsAskedAboutBeforeWriting)
{
    // 81 minutes of data, a hole in the file.
    QFile image(folder.write("game/game.iso"));
    // 81 min x 60 s x 75 sectors/s x 2048 bytes is 364500 sectors, 746496000 bytes. `resize()`
    // sets the length without writing the data.
    ASSERT_TRUE(image.resize(qint64{81} * 60 * 75 * 2048));
    open();
    host.questionAnswers.push_back("Cancel");
    prepare();
    ASSERT_TRUE(finished());
    QTest::qWait(50);

    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].text.contains("longer than an 80-minute blank"))
        << host.questions[0].text.toStdString();
    // 81 min 08 s is the 81 minutes of data, plus the 4-second track and 4 seconds of gaps.
    EXPECT_TRUE(host.questions[0].text.contains("81 min 08 s")) // with the gaps and the track
        << host.questions[0].text.toStdString();
    EXPECT_EQ(host.questions[0].buttons, (QStringList{"Prepare Anyway", "Cancel"}));
    // Going on makes a disc no blank holds: a warning, not a plain question.
    EXPECT_TRUE(host.questions[0].warning);
    EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    // The status line says the same thing as the folder check above: nothing was written.
    EXPECT_TRUE(status().contains("Nothing was written")) << status().toStdString();
    EXPECT_TRUE(host.notices.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
}

// At the end the prepared folder can be opened in the window.
TEST_F(PrepareDiscWindow, OffersToOpenThePreparedFolder)
{
    Form1 form(host);
    form.show();
    child<FolderList>(form, "Dir1")->setPath(folder.path("game"));
    host.questionAnswers.push_back("Open");
    // The report shows over the dialog once the disc is ready, from inside
    // the dialog's own wait: closed by a poll of its own.
    QTimer closeReport;
    // ModalAnswer is taken up by the Prepare dialog, so a 20 ms poll closes the report when it
    // becomes the active modal widget.
    QObject::connect(&closeReport, &QTimer::timeout, [] {
        if (auto* report = qobject_cast<DiscReportDialog*>(QApplication::activeModalWidget()))
            report->close();
    });
    closeReport.start(20);
    // The dialog closes itself once the disc is prepared.
    ModalAnswer answer(
        [&](QWidget& shown) {
            // Only Prepare is clicked here; the dialog closes itself when the disc is ready.
            QTest::mouseClick(child<QPushButton>(shown, "cmdPrepare"), Qt::LeftButton);
        },
        std::chrono::seconds(60));
    child<QAction>(form, "mnuPrepareDisc")->trigger();

    ASSERT_TRUE(answer.answered());
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].buttons, (QStringList{"Open", "Close"}));
    // Answering "Open" makes the prepared folder the form's current folder.
    EXPECT_EQ(form.currentFolder(), folder.path("game (CD)"));
    EXPECT_TRUE(host.notices.isEmpty());
}

} // namespace
