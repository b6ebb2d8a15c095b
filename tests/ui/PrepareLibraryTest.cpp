/*
 * Tests the library-preparation dialog through its widgets' object names, the way a user drives
 * it: clicks, keys, check boxes and the table of discs. The fixture writes one library in a
 * temporary folder for the whole suite. Before each test it deletes the saved choices file, then
 * opens a fresh dialog over a library. Its helpers run a pass and wait for it to end, read the
 * table row by row, and open a disc's report by double-clicking. `TestHost` records the questions
 * and notices the dialog raises and supplies their answers. Two parameterized suites reuse the
 * fixture to try the report's closing keys and both answers to Escape during a run.
 */
#include "tests/support/FolderEntries.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestLibrary.h"
#include "ui/FolderList.h"
#include "ui/Form1.h"
#include "ui/PrepareLibraryDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Records a non-fatal failure that names the missing widget and still returns null, so a renamed
// control shows up by its object name and not only where the pointer is used.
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
        // Length and progress are left out, so the expected strings such as "Game | sheet | done"
        // do not depend on timings or durations.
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
    // Written once and shared by every test of this fixture and of the two suites derived from it.
    // Tests that must cancel a long disc write their own library in a local TempFolder instead.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TempFolder>();
        writeTestLibrary(*s_folder, "library");
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    // The dialog remembers its choices in the program's data folder (the
    // test's own, never the user's): each test starts with none.
    void SetUp() override
    {
        // Removing a file that does not exist just returns false, so the first test needs no check
        // first.
        QFile::remove(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                          .filePath(QStringLiteral("prepare-library.json")));
    }

    void open(const QString& library)
    {
        // The new dialog is built before the assignment destroys the previous one, so a second
        // `open` in one test briefly has both dialogs alive.
        dialog = std::make_unique<PrepareLibraryDialog>(host, library);
        dialog->show();
    }
    // Starts and waits for the end, the window answering meanwhile; the
    // timer's ticks show it did.
    int run()
    {
        // A count above zero proves the event loop kept serving this 5 ms timer during the run, so
        // the window stayed responsive rather than blocking.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        QTest::mouseClick(child<QPushButton>(*dialog, "cmdStart"), Qt::LeftButton);
        // The running state must already be set when the click returns; a start deferred to a
        // later event would fail here.
        EXPECT_TRUE(dialog->isRunning());
        // EXPECT rather than ASSERT, so a run that outlasts the 120 s limit still returns its
        // ticks and the test carries on to report more.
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
    // The single click first makes the row current, then the double-click opens its report. The
    // answer callback records the window's object name and its "problemList" children, then closes
    // it so the modal call returns.
    ShownReport openReport(int row)
    {
        ShownReport shown;
        ModalAnswer answer([&](QWidget& report) {
            shown.name = report.objectName();
            shown.problemLists =
                static_cast<int>(report.findChildren<QWidget*>("problemList").size());
            report.close();
        });
        // The centre of the name cell is a point that surely lies on the row, whatever the column
        // widths are.
        const QRect cell = table().visualRect(table().model()->index(row, 0));
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table().viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_TRUE(answer.answered());
        return shown;
    }
    QString summary() { return child<QLabel>(*dialog, "lblSummary")->text(); }
    QString cell(int row, int column)
    {
        const QTableWidgetItem* item = table().item(row, column);
        return item ? item->text() : QString();
    }
    // A status, a failure's reason too, reads whole: its row is as tall as
    // its wrapped text, and its tooltip holds all of it, wrapped.
    void expectStatusesReadWhole()
    {
        for (int row = 0; row < table().rowCount(); ++row) {
            const QTableWidgetItem* status = table().item(row, PrepareLibraryDialog::StatusColumn);
            ASSERT_NE(status, nullptr);
            // The wrap width allows for the cell's padding. With a 300 px column, text is wrapped
            // at 288 px, and the row must be at least as tall as that wrapped block.
            const int width =
                table().horizontalHeader()->sectionSize(PrepareLibraryDialog::StatusColumn) -
                12; // the cell's margins, generously
            // A 100000 px tall box means the measured height is never clipped, so the whole of a
            // long failure reason counts.
            const int tall =
                table()
                    .fontMetrics()
                    .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, status->text())
                    .height();
            EXPECT_GE(table().rowHeight(row), tall) << status->text().toStdString();
            // Rich text makes the tooltip wrap instead of running off in one line. Its plain text
            // must equal the cell's text, so nothing is cut from or added to the reason.
            EXPECT_TRUE(Qt::mightBeRichText(status->toolTip())) << status->toolTip().toStdString();
            EXPECT_EQ(QTextDocumentFragment::fromHtml(status->toolTip()).toPlainText(),
                      status->text());
        }
    }

    static std::unique_ptr<TempFolder> s_folder;
    TestHost host;
    std::unique_ptr<PrepareLibraryDialog> dialog;
};

// Out-of-class definition of the static that SetUpTestSuite fills and TearDownTestSuite releases.
std::unique_ptr<TempFolder> PrepareLibraryWindow::s_folder;

TEST_F(PrepareLibraryWindow, MenuOpensItOverTheCurrentFolder)
{
    Form1 form(host);
    form.show();
    // The folder list's current path is what the menu passes to the dialog. The destination is
    // that path with " (CD)" appended: "library" becomes "library (CD)".
    child<FolderList>(form, "Dir1")->setPath(s_folder->path("library"));
    QString library;
    QString destination;
    // Reads both fields and closes the window, so `trigger()` returns and the values can be
    // checked.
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
        // Widgets that take no focus are skipped, except labels and progress bars, which a screen
        // reader still reads out.
        if (widget->focusPolicy() == Qt::NoFocus && !qobject_cast<const QLabel*>(widget) &&
            !qobject_cast<const QProgressBar*>(widget))
            continue;
        // Unnamed widgets and Qt's internal "qt_" children are not the dialog's own controls, so
        // they are skipped.
        if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_"))
            continue;
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
}

TEST_F(PrepareLibraryWindow, PreparesTheLibraryThenFindsItDoneEarlier)
{
    // The output folder sits inside the shared library folder and its name contains a space.
    const QString out = s_folder->path("window out");
    open(s_folder->path("library"));
    child<QLineEdit>(*dialog, "txtDestination")->setText(out);
    EXPECT_GT(run(), 0);
    const QStringList first = rows(table());
    // The expected order lists folder discs first, then sheet discs, then the two-disc folder set.
    // On a mismatch, all rows are printed.
    ASSERT_EQ(first.size(), 8) << first.join('\n').toStdString();
    EXPECT_EQ(first[0], "Mp3 Game | folder | done");
    EXPECT_EQ(first[1], "Wide Game | folder | done");
    // Only the start is fixed, because the reason goes on after "cannot be converted".
    EXPECT_TRUE(first[2].startsWith("Broken | folder | failed: 02 broken.wav cannot be converted"))
        << first[2].toStdString();
    EXPECT_EQ(first[3], "Game | sheet | done");
    EXPECT_EQ(first[4], "Saga (Disc 1) | sheet | done");
    EXPECT_EQ(first[5], "Saga (Disc 2 of 2) | sheet | done");
    EXPECT_EQ(first[6], "Two Disc Game (Disc 1) | folder | done");
    EXPECT_EQ(first[7], "Two Disc Game (Disc 2) | folder | done");
    const QString length = table().item(0, PrepareLibraryDialog::LengthColumn)->text();
    EXPECT_FALSE(length.isEmpty());
    // The counts add up to the row count: 7 done + 0 earlier + 1 failed = 8. Only the two
    // multi-disc sets get playlists.
    EXPECT_TRUE(summary().startsWith("8 discs: 7 done, 0 done earlier, 1 failed. Playlists: "
                                     "Two Disc Game.m3u, Sets/Saga/Saga.m3u."))
        << summary().toStdString();
    // The bar's full scale is 1000, so a finished run must show exactly that.
    EXPECT_EQ(child<QProgressBar>(*dialog, "prgProgress")->value(), 1000);
    expectStatusesReadWhole();
    EXPECT_TRUE(QFileInfo::exists(out + "/Two Disc Game.m3u"));
    // A disc that failed leaves no folder of its name in the destination.
    EXPECT_FALSE(QFileInfo::exists(out + "/Broken"));

    // A second pass over the same destination finds the seven earlier results and skips them.
    // Broken fails again because nothing about it changed.
    run();
    const QStringList second = rows(table());
    ASSERT_EQ(second.size(), 8);
    EXPECT_EQ(second[0], "Mp3 Game | folder | done earlier");
    EXPECT_TRUE(second[2].startsWith("Broken | folder | failed: ")) << second[2].toStdString();
    EXPECT_EQ(second[3], "Game | sheet | done earlier");
    EXPECT_EQ(second[7], "Two Disc Game (Disc 2) | folder | done earlier");
    EXPECT_TRUE(summary().startsWith("8 discs: 0 done, 7 done earlier, 1 failed."))
        << summary().toStdString();
    // A run that redoes nothing raises no notice to the user.
    EXPECT_TRUE(host.notices.isEmpty());
    // Done earlier from the record of its check, it still tells its length and report.
    EXPECT_EQ(table().item(0, PrepareLibraryDialog::LengthColumn)->text(), length);
    EXPECT_EQ(openReport(0).name, "DiscReportDialog");
}

TEST_F(PrepareLibraryWindow, CheckOnlyFillsTheTableWithReportsAndOpensOne)
{
    open(s_folder->path("library"));
    // A snapshot of the whole shared folder, compared after the check: a check-only pass must
    // write nothing anywhere in it.
    const auto before = s_folder->contents();
    child<QCheckBox>(*dialog, "chkCheckOnly")->setChecked(true);
    EXPECT_FALSE(child<QLineEdit>(*dialog, "txtDestination")->isEnabled());
    // "&Check": C is its access key.
    EXPECT_EQ(child<QPushButton>(*dialog, "cmdStart")->text(), "&Check");
    // Nothing is prepared: the window says what it does.
    EXPECT_EQ(dialog->windowTitle(), "Check Library");
    const QString intro = child<QLabel>(*dialog, "lblIntro")->text();
    EXPECT_TRUE(intro.startsWith("Checks every disc")) << intro.toStdString();
    EXPECT_FALSE(intro.contains("Prepare")) << intro.toStdString();
    run();
    const QStringList checked = rows(table());
    ASSERT_EQ(checked.size(), 8);
    EXPECT_EQ(checked[0], "Mp3 Game | folder | no problems");
    EXPECT_TRUE(checked[1].startsWith("Wide Game | folder | Error: 02 a.wav is 48 kHz"))
        << checked[1].toStdString();
    EXPECT_TRUE(checked[2].startsWith("Broken | folder | Error: 02 broken.wav does not decode"))
        << checked[2].toStdString();
    EXPECT_EQ(checked[4], "Saga (Disc 1) | sheet | no problems");
    // In the table's words ("no problems", "cannot be read"), no longer "6 sound".
    EXPECT_EQ(summary(), "8 discs: 6 with no problems, 2 with problems, 0 cannot be read.");
    EXPECT_EQ(s_folder->contents(), before);

    // Row 2 is Broken, whose report holds exactly one problem list.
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
    // Cancels only once the long disc is visibly being written: its status is "working" and a "B
    // Long.partial-*" folder exists in the output. A cancel before that would prove nothing about
    // cleanup.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return table().rowCount() == 3 && status(0) == "done" && status(1) == "working" &&
                   !QDir(folder.path("out")).entryList({"B Long.partial-*"}, QDir::Dirs).isEmpty();
        },
        60000));
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdCancel"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isRunning(); }, 30000));
    // Cancel stops the run but keeps the window open, unlike Escape answered with Stop.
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
    // The cancelled disc leaves neither a finished folder nor any partial one behind.
    EXPECT_FALSE(QFileInfo::exists(folder.path("out/B Long")));
    EXPECT_TRUE(partials(folder.path("out")).isEmpty())
        << partials(folder.path("out")).join(' ').toStdString();
}

// The discs show as soon as a library is chosen, and the choices come back
// at the next opening.
TEST_F(PrepareLibraryWindow, ShowsTheDiscsBeforeAnyRunAndRemembersTheChoices)
{
    TempFolder other;
    writeStoppableLibrary(other, "shelf", 1);
    open(s_folder->path("library"));
    // The table fills without any run, within 10 s, as soon as a library is chosen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().rowCount() == 8; }, 10000));
    EXPECT_EQ(rows(table())[3], "Game | sheet | ");
    EXPECT_FALSE(dialog->isRunning());

    // The host answers the next folder chooser with the shelf, so Browse switches the library and
    // the table reloads to its three discs.
    host.answerFileDialog(other.path("shelf"));
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdBrowseLibrary"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().rowCount() == 3; }, 10000));
    EXPECT_EQ(rows(table()),
              (QStringList{"A Short | folder | ", "B Long | folder | ", "C Short | folder | "}));
    child<QLineEdit>(*dialog, "txtDestination")->setText(other.path("burn"));
    child<QCheckBox>(*dialog, "chkSingleBin")->setChecked(true);
    child<QCheckBox>(*dialog, "chkChd")->setChecked(true);
    // Escape with nothing running closes the dialog without a question; the next opening must see
    // every choice made before this.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    ASSERT_FALSE(dialog->isVisible());

    // Opened again over another folder, as the menu opens it.
    open(s_folder->path("library"));
    EXPECT_EQ(child<QLineEdit>(*dialog, "txtLibrary")->text(), other.path("shelf"));
    EXPECT_EQ(child<QLineEdit>(*dialog, "txtDestination")->text(), other.path("burn"));
    EXPECT_TRUE(child<QCheckBox>(*dialog, "chkSingleBin")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*dialog, "chkChd")->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return table().rowCount() == 3; }, 10000));
}

#ifndef Q_OS_WIN
// The remembered choices sit at a fixed name: a link there is neither read
// through nor written through, and a FIFO never holds the dialog up.
TEST_F(PrepareLibraryWindow, ChoicesFileIsOnlyARegularFile)
{
    // The same file SetUp deletes before each test.
    const QString at = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                           .filePath(QStringLiteral("prepare-library.json"));
    QDir().mkpath(QFileInfo(at).absolutePath());
    // Each pass places a different non-regular file at the choices path: a symlink to a victim
    // file, or a FIFO with mode 0644. A FIFO that was opened for reading would hang `open()` here.
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        TempFolder other;
        const QString victim = other.write("victim.json", "{\"library\": \"/\"}");
        QFile::remove(at);
        ASSERT_EQ(fifo ? ::mkfifo(QFile::encodeName(at).constData(), 0644)
                       : ::symlink(QFile::encodeName(victim).constData(),
                                   QFile::encodeName(at).constData()),
                  0);
        open(s_folder->path("library"));
        // The victim's "/" must not be taken as the library: the link is not read through.
        EXPECT_EQ(child<QLineEdit>(*dialog, "txtLibrary")->text(), s_folder->path("library"));
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        // The victim is unchanged after the close, and the choices path now holds a regular file
        // instead of the link or FIFO.
        EXPECT_EQ(readWhole(victim), "{\"library\": \"/\"}");
        EXPECT_TRUE(QFileInfo(at).isFile() && !QFileInfo(at).isSymLink());
    }
}
#endif

// A key that opens or closes a disc's report never starts a run: Enter on
// the table opens the report, Escape or Enter closes it, and after a run
// Enter is no longer the run's.
struct ReportKeyCase
{
    const char* name;
    Qt::Key closesReport;
};

// Each case names the key that closes the report; the dialog side is the same for both.
class ReportKeys : public PrepareLibraryWindow, public ::testing::WithParamInterface<ReportKeyCase>
{
};

TEST_P(ReportKeys, NeverStartARun)
{
    open(s_folder->path("library"));
    child<QCheckBox>(*dialog, "chkCheckOnly")->setChecked(true);
    run();
    ASSERT_EQ(table().rowCount(), 8);
    // Row 2 is Broken, so Return on the table opens its report.
    table().setCurrentCell(2, PrepareLibraryDialog::NameColumn);
    // Two rounds, so a key that leaks from a report's close into the dialog is caught on either
    // opening.
    for (int time = 0; time < 2; ++time) {
        QString shown;
        ModalAnswer answer([&](QWidget& report) {
            shown = report.objectName();
            // The parameter's key is pressed inside the report; with Enter, this is exactly the
            // key that must not reach the dialog's Start.
            QTest::keyClick(&report, GetParam().closesReport);
        });
        QTest::keyClick(&table(), Qt::Key_Return);
        EXPECT_TRUE(answer.answered());
        EXPECT_FALSE(answer.timedOut());
        EXPECT_EQ(shown, "DiscReportDialog");
        EXPECT_FALSE(dialog->isRunning()) << "run started at the report's " << time + 1;
        // If a run did start, wait for it to finish so the next round and teardown do not meet a
        // running dialog.
        if (dialog->isRunning()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isRunning(); }, 60000));
        }
    }
    // Enter on the dialog after the run closes it, and starts nothing.
    EXPECT_FALSE(child<QPushButton>(*dialog, "cmdStart")->isDefault());
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_FALSE(dialog->isVisible());
}

const ReportKeyCase ReportKeyCases[] = {
    {"Escape", Qt::Key_Escape},
    {"Enter", Qt::Key_Return},
};

// Test names come from the case names, giving ClosedBy/ReportKeys.NeverStartARun/Escape and
// /Enter.
INSTANTIATE_TEST_SUITE_P(ClosedBy, ReportKeys, ::testing::ValuesIn(ReportKeyCases),
                         [](const ::testing::TestParamInfo<ReportKeyCase>& row) {
                             return std::string(row.param.name);
                         });

// Escape during a run asks first; a stop says what is kept and what is gone.
struct EscapeCase
{
    const char* name;
    const char* answer;
    bool stops;
};

class EscapeDuringARun : public PrepareLibraryWindow,
                         public ::testing::WithParamInterface<EscapeCase>
{
};

TEST_P(EscapeDuringARun, AsksBeforeStopping)
{
    TempFolder folder;
    writeStoppableLibrary(folder, "library", 30);
    open(folder.path("library"));
    child<QLineEdit>(*dialog, "txtDestination")->setText(folder.path("out"));
    QTest::mouseClick(child<QPushButton>(*dialog, "cmdStart"), Qt::LeftButton);
    // Each disc shows how far it is.
    const QRegularExpression percent("^([0-9]+)%$");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto done = percent.match(cell(1, PrepareLibraryDialog::ProgressColumn));
            // Waits until the first disc shows 100% and the long disc shows above 0%, so progress
            // is proven to update per disc during a run.
            return table().rowCount() == 3 &&
                   cell(0, PrepareLibraryDialog::StatusColumn) == "done" &&
                   cell(0, PrepareLibraryDialog::ProgressColumn) == "100%" &&
                   cell(1, PrepareLibraryDialog::StatusColumn) == "working" && done.hasMatch() &&
                   done.captured(1).toInt() > 0;
        },
        60000))
        << rows(table()).join('\n').toStdString();

    // The queued answer is used by the question Escape raises, which must offer "Stop" and "Keep
    // Working".
    host.questionAnswers.push_back(GetParam().answer);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].buttons, (QStringList{"Stop", "Keep Working"}));
    EXPECT_TRUE(host.questions[0].text.contains("Stop now?"))
        << host.questions[0].text.toStdString();
    // Stop ends the run and hides the window; Keep Working leaves both running and visible.
    EXPECT_EQ(dialog->isRunning(), !GetParam().stops);
    EXPECT_EQ(dialog->isVisible(), !GetParam().stops);
    if (!GetParam().stops) {
        EXPECT_TRUE(host.notices.isEmpty());
        // Cancels through the button so this case ends with no run still going.
        QTest::mouseClick(child<QPushButton>(*dialog, "cmdCancel"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isRunning(); }, 30000));
        return;
    }
    ASSERT_EQ(host.notices.size(), 1);
    const QString said = host.notices[0].text;
    // One or two discs can be kept, because C Short may already have finished when the stop comes.
    EXPECT_TRUE(said.contains(QRegularExpression("^[12] discs? done and kept; nothing of B Long")))
        << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder.path("out/A Short/game.cue")));
    EXPECT_FALSE(QFileInfo::exists(folder.path("out/B Long")));
    EXPECT_TRUE(partials(folder.path("out")).isEmpty());
}

const EscapeCase EscapeCases[] = {
    {"Stop", "Stop", true},
    {"KeepWorking", "Keep Working", false},
};

INSTANTIATE_TEST_SUITE_P(Answers, EscapeDuringARun, ::testing::ValuesIn(EscapeCases),
                         [](const ::testing::TestParamInfo<EscapeCase>& row) {
                             return std::string(row.param.name);
                         });

// chdman tells nothing of its progress: while it works the time left is
// not made up from the tracks' pace.
TEST_F(PrepareLibraryWindow, TimeLeftCountsTheChd)
{
    TempFolder folder;
    // An ISO of 300 sectors of 2048 bytes, 614400 bytes in all.
    folder.write("library/Game/game.iso", QByteArray(300 * 2048, 'd'));
    writeAudio(folder, "library/Game/Track02.wav", {TestAudio::WavPcm16, 44100, 2, 4 * 44100});
    // A chdman that takes its time, then writes its image.
    folder.writeExecutable("bin/chdman", "#!/bin/sh\n"
                                         "if [ \"$1\" = createcd ]; then sleep 5; "
                                         "printf chd > \"$5\"; fi\n"
                                         "exit 0\n");
    const QByteArray path = qgetenv("PATH");
    // Prepending puts this chdman ahead of any installed one. PATH is restored after the run,
    // before the checks.
    qputenv("PATH", QFile::encodeName(folder.path("bin")) + ":" + path);
    open(folder.path("library"));
    child<QLineEdit>(*dialog, "txtDestination")->setText(folder.path("out"));
    child<QCheckBox>(*dialog, "chkChd")->setChecked(true);

    // Every status shown, and when.
    QElapsedTimer clock;
    QList<QPair<qint64, QString>> shown;
    QTimer watch;
    // Polls every 10 ms and records the status label only when it changes, with the elapsed
    // milliseconds.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString status = child<QLabel>(*dialog, "lblStatus")->text();
        if (shown.isEmpty() || shown.constLast().second != status)
            shown.append({clock.elapsed(), status});
    });
    clock.start();
    watch.start(10);
    run();
    const qint64 end = clock.elapsed();
    qputenv("PATH", path);

    EXPECT_TRUE(QFileInfo::exists(folder.path("out/Game/game.chd")));
    EXPECT_TRUE(summary().startsWith("1 disc: 1 done")) << summary().toStdString();
    bool unknown = false;
    // Minutes are optional: "about 1 min 5 s left" gives 65 s and "about 7 s left" gives 7 s.
    const QRegularExpression left("about (?:([0-9]+) min )?([0-9]+) s left");
    for (const auto& [at, status] : shown) {
        unknown = unknown || status.contains("time left unknown while the CHD is made");
        const QRegularExpressionMatch said = left.match(status);
        if (!said.hasMatch())
            continue;
        const qint64 claimed = said.captured(1).toLongLong() * 60 + said.captured(2).toLongLong();
        // Never less than half of what was truly left, give or take a second.
        EXPECT_GE(claimed * 2 + 1, (end - at) / 1000) << status.toStdString();
    }
    // The status must, at some point while chdman worked, say the time left is unknown.
    EXPECT_TRUE(unknown);
}

} // namespace
