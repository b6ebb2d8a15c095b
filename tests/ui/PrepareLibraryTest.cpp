#include "tests/support/FolderEntries.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestLibrary.h"
#include "ui/FolderList.h"
#include "ui/Form1.h"
#include "ui/PrepareLibraryDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

template <typename Widget> Widget* child(const QWidget& parent, const char* name)
{
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The table as the user reads it: name, kind and status of each row.
QStringList rows(const QTableWidget& table)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (const int column : {PrepareLibraryDialog::NameColumn, PrepareLibraryDialog::KindColumn,
                                 PrepareLibraryDialog::StatusColumn})
            cells.append(table.item(row, column) ? table.item(row, column)->text() : QString());
        texts.append(cells.join(" | "));
    }
    return texts;
}

class PrepareLibraryWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TempFolder>();
        writeTestLibrary(*s_folder, "library");
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void open(const QString& library)
    {
        dialog = std::make_unique<PrepareLibraryDialog>(host, library);
        dialog->show();
    }
    // Starts and waits for the end, the window answering meanwhile; the
    // timer's ticks show it did.
    int run()
    {
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        QTest::mouseClick(child<QPushButton>(*dialog, "cmdStart"), Qt::LeftButton);
        EXPECT_TRUE(dialog->isRunning());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isRunning(); }, 120000));
        return ticks;
    }
    QTableWidget& table() { return *child<QTableWidget>(*dialog, "tblDiscs"); }
    // The dialog a double-click on `row` shows; no name when none shows.
    struct ShownReport
    {
        QString name;
        int problemLists = 0;
    };
    ShownReport openReport(int row)
    {
        ShownReport shown;
        ModalAnswer answer([&](QWidget& report) {
            shown.name = report.objectName();
            shown.problemLists =
                static_cast<int>(report.findChildren<QWidget*>("problemList").size());
            report.close();
        });
        const QRect cell = table().visualRect(table().model()->index(row, 0));
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table().viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_TRUE(answer.answered());
        return shown;
    }
    QString summary() { return child<QLabel>(*dialog, "lblSummary")->text(); }

    static std::unique_ptr<TempFolder> s_folder;
    TestHost host;
    std::unique_ptr<PrepareLibraryDialog> dialog;
};

std::unique_ptr<TempFolder> PrepareLibraryWindow::s_folder;

TEST_F(PrepareLibraryWindow, MenuOpensItOverTheCurrentFolder)
{
    Form1 form(host);
    form.show();
    child<FolderList>(form, "Dir1")->setPath(s_folder->path("library"));
    QString library;
    QString destination;
    ModalAnswer answer([&](QWidget& shown) {
        library = child<QLineEdit>(shown, "txtLibrary")->text();
        destination = child<QLineEdit>(shown, "txtDestination")->text();
        shown.close();
    });
    child<QAction>(form, "mnuPrepareLibrary")->trigger();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(library, s_folder->path("library"));
    EXPECT_EQ(destination, s_folder->path("library (CD)"));
}

TEST_F(PrepareLibraryWindow, EveryControlHasANameForScreenReaders)
{
    open(s_folder->path("library"));
    for (const QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus && !qobject_cast<const QLabel*>(widget) &&
            !qobject_cast<const QProgressBar*>(widget))
            continue;
        if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_"))
            continue;
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
}

TEST_F(PrepareLibraryWindow, PreparesTheLibraryThenFindsItDoneEarlier)
{
    const QString out = s_folder->path("window out");
    open(s_folder->path("library"));
    child<QLineEdit>(*dialog, "txtDestination")->setText(out);
    EXPECT_GT(run(), 0);
    const QStringList first = rows(table());
    ASSERT_EQ(first.size(), 8) << first.join('\n').toStdString();
    EXPECT_EQ(first[0], "Mp3 Game | folder | done");
    EXPECT_EQ(first[1], "Wide Game | folder | done");
    EXPECT_TRUE(first[2].startsWith("Broken | folder | failed: 02 broken.wav cannot be converted"))
        << first[2].toStdString();
    EXPECT_EQ(first[3], "Game | sheet | done");
    EXPECT_EQ(first[4], "Saga (Disc 1) | sheet | done");
    EXPECT_EQ(first[5], "Saga (Disc 2 of 2) | sheet | done");
    EXPECT_EQ(first[6], "Two Disc Game (Disc 1) | folder | done");
    EXPECT_EQ(first[7], "Two Disc Game (Disc 2) | folder | done");
    const QString length = table().item(0, PrepareLibraryDialog::LengthColumn)->text();
    EXPECT_FALSE(length.isEmpty());
    EXPECT_TRUE(summary().startsWith("8 discs: 7 done, 0 done earlier, 1 failed. Playlists: "
                                     "Two Disc Game.m3u, Sets/Saga/Saga.m3u."))
        << summary().toStdString();
    EXPECT_EQ(child<QProgressBar>(*dialog, "prgProgress")->value(), 1000);
    EXPECT_TRUE(QFileInfo::exists(out + "/Two Disc Game.m3u"));
    EXPECT_FALSE(QFileInfo::exists(out + "/Broken"));

    run();
    const QStringList second = rows(table());
    ASSERT_EQ(second.size(), 8);
    EXPECT_EQ(second[0], "Mp3 Game | folder | done earlier");
    EXPECT_TRUE(second[2].startsWith("Broken | folder | failed: ")) << second[2].toStdString();
    EXPECT_EQ(second[3], "Game | sheet | done earlier");
    EXPECT_EQ(second[7], "Two Disc Game (Disc 2) | folder | done earlier");
    EXPECT_TRUE(summary().startsWith("8 discs: 0 done, 7 done earlier, 1 failed."))
        << summary().toStdString();
    EXPECT_TRUE(host.notices.isEmpty());
    // Done earlier from the record of its check, it still tells its length and report.
    EXPECT_EQ(table().item(0, PrepareLibraryDialog::LengthColumn)->text(), length);
    EXPECT_EQ(openReport(0).name, "DiscReportDialog");
}

TEST_F(PrepareLibraryWindow, CheckOnlyFillsTheTableWithReportsAndOpensOne)
{
    open(s_folder->path("library"));
    const auto before = s_folder->contents();
    child<QCheckBox>(*dialog, "chkCheckOnly")->setChecked(true);
    EXPECT_FALSE(child<QLineEdit>(*dialog, "txtDestination")->isEnabled());
    EXPECT_EQ(child<QPushButton>(*dialog, "cmdStart")->text(), "Check");
    run();
    const QStringList checked = rows(table());
    ASSERT_EQ(checked.size(), 8);
    EXPECT_EQ(checked[0], "Mp3 Game | folder | no problems");
    EXPECT_TRUE(checked[1].startsWith("Wide Game | folder | Error: 02 a.wav is 48 kHz"))
        << checked[1].toStdString();
    EXPECT_TRUE(checked[2].startsWith("Broken | folder | Error: 02 broken.wav does not decode"))
        << checked[2].toStdString();
    EXPECT_EQ(checked[4], "Saga (Disc 1) | sheet | no problems");
    EXPECT_EQ(summary(), "8 discs: 6 sound, 2 with problems, 0 unreadable.");
    EXPECT_EQ(s_folder->contents(), before);

    const ShownReport shown = openReport(2);
    EXPECT_EQ(shown.name, "DiscReportDialog");
    EXPECT_EQ(shown.problemLists, 1);
}

TEST_F(PrepareLibraryWindow, CancelKeepsWhatIsDoneAndLeavesNothingHalf)
{
    TempFolder folder;
    writeStoppableLibrary(folder, "library", 30);
    open(folder.path("library"));
    child<QLineEdit>(*dialog, "txtDestination")->setText(folder.path("out"));
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdStart"), Qt::LeftButton);
    // Cancelled while the long disc is written, as it shows, the first one done.
    const auto status = [&](int row) {
        return table().item(row, PrepareLibraryDialog::StatusColumn)->text();
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return table().rowCount() == 3 && status(0) == "done" && status(1) == "working" &&
                   !QDir(folder.path("out")).entryList({"B Long.partial-*"}, QDir::Dirs).isEmpty();
        },
        60000));
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdCancel"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isRunning(); }, 30000));
    EXPECT_TRUE(dialog->isVisible());
    const QStringList states = rows(table());
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states[0], "A Short | folder | done");
    EXPECT_EQ(states[1], "B Long | folder | stopped");
    // Started, or not, as the other worker found it.
    EXPECT_TRUE(states[2] == "C Short | folder | not started" ||
                states[2] == "C Short | folder | stopped" ||
                states[2] == "C Short | folder | done");
    EXPECT_TRUE(summary().contains("Cancelled")) << summary().toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder.path("out/A Short/game.cue")));
    EXPECT_FALSE(QFileInfo::exists(folder.path("out/B Long")));
    EXPECT_TRUE(partials(folder.path("out")).isEmpty())
        << partials(folder.path("out")).join(' ').toStdString();
}

} // namespace
