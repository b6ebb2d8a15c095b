#include "tests/support/ModalAnswer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"
#include "ui/FolderList.h"
#include "ui/Form1.h"
#include "ui/PrepareDiscDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

template <typename Widget> Widget* child(const QWidget& parent, const char* name)
{
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

class PrepareDiscWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.write("game/game.iso", QByteArray(300 * 2048, 'd'));
        writeAudio(folder, "game/Track02.wav", {TestAudio::WavPcm16, 48000, 1, 4 * 48000});
    }

    // The dialog as the menu opens it, over the folder "game".
    void open()
    {
        TrackList tracks(host);
        ASSERT_TRUE(tracks.FillArray(folder.path("game")));
        tracks.SortTracks();
        dialog = std::make_unique<PrepareDiscDialog>(host, tracks, folder.path("game"));
        dialog->show();
    }

    void prepare() { QTest::mouseClick(child<QPushButton>(*dialog, "cmdPrepare"), Qt::LeftButton); }
    bool finished()
    {
        return QTest::qWaitFor([&] { return !dialog->isRunning(); }, 60000);
    }
    QString status() { return child<QLabel>(*dialog, "lblStatus")->text(); }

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
    child<FolderList>(form, "Dir1")->setPath(folder.path("game"));
    QString opened;
    QString destination;
    bool chdOffered = false;
    ModalAnswer answer([&](QWidget& shown) {
        opened = shown.objectName();
        destination = child<QLineEdit>(shown, "txtDestination")->text();
        chdOffered = !child<QCheckBox>(shown, "chkChd")->isHidden();
        shown.close();
    });
    child<QAction>(form, "mnuPrepareDisc")->trigger();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(opened, "PrepareDiscDialog");
    EXPECT_EQ(destination, folder.path("game (CD)"));
    EXPECT_EQ(chdOffered, !QStandardPaths::findExecutable("chdman").isEmpty());
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(PrepareDiscWindow, BrowseNamesTheNewFolder)
{
    open();
    host.answerFileDialog(folder.path("elsewhere/Mine"));
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdBrowse"), Qt::LeftButton);
    ASSERT_EQ(host.fileDialogRequests.size(), 1);
    EXPECT_EQ(host.fileDialogRequests[0].kind, FileDialogRequest::Save);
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
    qputenv("PATH", folder.makeFolder("empty").toLocal8Bit());
    open();
    qputenv("PATH", path);
    EXPECT_TRUE(child<QCheckBox>(*dialog, "chkChd")->isHidden());
}

TEST_F(PrepareDiscWindow, PreparesAndShowsTheReportOfTheResult)
{
    open();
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
    prepare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered(); }, 60000));
    EXPECT_EQ(shown, "DiscReportDialog");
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().startsWith("Track 3 of 3"); }, 30000))
        << status().toStdString();
    EXPECT_TRUE(dialog->isRunning());
    EXPECT_FALSE(child<QPushButton>(*dialog, "cmdPrepare")->isEnabled());
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdCancel"), Qt::LeftButton);
    ASSERT_TRUE(finished());
    QTest::qWait(50);
    EXPECT_EQ(status(), "Cancelled; nothing was written.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(PrepareDiscWindow, EscapeWhileWorkingStopsAndCleansUp)
{
    writeAudio(folder, "game/Track03.wav", {TestAudio::WavPcm16, 48000, 1, 30 * 60 * 48000, true});
    open();
    prepare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().startsWith("Track 3 of 3"); }, 30000));
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(entries(folder.path()), QStringList{"game"});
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
        if (!QTest::qWaitFor([&] { return status().startsWith("Track 3 of 3"); }, 30000))
            return;
        statusAtExit = status();
        child<QAction>(form, "mnuExit")->trigger();
    });
    child<QAction>(form, "mnuPrepareDisc")->trigger();

    ASSERT_TRUE(answer.answered());
    EXPECT_FALSE(answer.timedOut());
    EXPECT_TRUE(statusAtExit.startsWith("Track 3 of 3")) << statusAtExit.toStdString();
    EXPECT_FALSE(form.isVisible());
    // The dialog is gone, and its worker with it.
    EXPECT_EQ(form.findChild<PrepareDiscDialog*>(), nullptr);
    EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(PrepareDiscWindow, FailureIsANoticeAndTheOldFolderStays)
{
    folder.write("game (CD)/mine.txt", "kept");
    open();
    prepare();
    ASSERT_TRUE(finished());
    QTest::qWait(50);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, "Prepare Disc Failed");
    EXPECT_TRUE(host.notices[0].text.contains("already exists"))
        << host.notices[0].text.toStdString();
    EXPECT_EQ(entries(folder.path("game (CD)")), QStringList{"mine.txt"});
    expectNoLeftovers();
}

} // namespace
