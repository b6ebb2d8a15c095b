#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "tests/support/CaseName.h"
#include "tests/support/GatedHost.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"
#include "ui/DiscCheckRun.h"
#include "ui/DiscReportDialog.h"
#include "ui/FolderList.h"
#include "ui/Form1.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

// One file of a test folder: an image of zero bytes sized without writing
// them, audio written by libsndfile, or plain bytes.
struct FolderFile
{
    QString name;
    qint64 imageSectors = 0;
    std::optional<TestAudio> audio;
    QByteArray bytes;
};

FolderFile iso(qint64 sectors)
{
    return {QStringLiteral("game.iso"), sectors, {}, {}};
}

FolderFile wav(const QString& name, double seconds, int rate = 44100)
{
    return {
        name, 0, TestAudio{TestAudio::WavPcm16, rate, 2, static_cast<qint64>(seconds * rate)}, {}};
}

FolderFile cdFrames(const QString& name, qint64 frames)
{
    return {name, 0, TestAudio{TestAudio::WavPcm16, 44100, 2, frames}, {}};
}

FolderFile mp3(const QString& name, double seconds)
{
    return {name, 0, TestAudio{TestAudio::Mp3, 44100, 2, static_cast<qint64>(seconds * 44100)}, {}};
}

FolderFile garbage(const QString& name)
{
    return {name, 0, {}, QByteArray("not audio at all, only text").repeated(40)};
}

bool needsMp3(const std::vector<FolderFile>& files)
{
    for (const FolderFile& file : files) {
        if (file.audio && file.audio->kind == TestAudio::Mp3)
            return true;
    }
    return false;
}

void writeFiles(TempFolder& folder, const QString& under, const std::vector<FolderFile>& files)
{
    for (const FolderFile& file : files) {
        const QString name = under.isEmpty() ? file.name : under + QLatin1Char('/') + file.name;
        if (file.imageSectors > 0)
            folder.writeSized(name, file.imageSectors * 2048);
        else if (file.audio)
            writeAudio(folder, name, *file.audio);
        else
            folder.write(name, file.bytes);
    }
}

template <typename Widget> Widget* child(const QWidget& parent, const char* name)
{
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QString label(const QWidget& dialog, const char* name)
{
    return child<QLabel>(dialog, name)->text();
}

// The table as shown: one list of cell texts per row.
QList<QStringList> tableCells(const QWidget& dialog)
{
    const auto* table = child<QTableWidget>(dialog, "trackTable");
    QList<QStringList> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells.append(table->item(row, column)->text());
        rows.append(cells);
    }
    return rows;
}

// Rows whose first cell carries a severity icon.
QList<bool> rowIcons(const QWidget& dialog)
{
    const auto* table = child<QTableWidget>(dialog, "trackTable");
    QList<bool> icons;
    for (int row = 0; row < table->rowCount(); ++row)
        icons.append(!table->item(row, 0)->icon().isNull());
    return icons;
}

QStringList fileColumn(const QWidget& dialog)
{
    QStringList files;
    for (const QStringList& row : tableCells(dialog)) {
        if (!row.last().isEmpty())
            files.append(row.last());
    }
    return files;
}

struct ShownProblem
{
    QString severity;
    QString text;
    bool icon;
};

QList<ShownProblem> problems(const QWidget& dialog)
{
    const auto* list = child<QListWidget>(dialog, "problemList");
    QList<ShownProblem> shown;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        shown.append({item->data(Qt::AccessibleDescriptionRole).toString(), item->text(),
                      !item->icon().isNull()});
    }
    return shown;
}

class ReportDialog : public ::testing::Test
{
protected:
    // Checks the folder as "Check Disc" does and shows its report.
    void open(const std::vector<FolderFile>& files)
    {
        writeFiles(folder, QString(), files);
        const std::optional<ComposedFolder> composed = composeFolder(folder.path(), host).disc;
        ASSERT_TRUE(composed);
        report = checkDisc(composed->tracks, folder.path(), host);
        dialog = std::make_unique<DiscReportDialog>(report);
        dialog->show();
    }

    TempFolder folder;
    TestHost host;
    DiscReport report;
    std::unique_ptr<DiscReportDialog> dialog;
};

TEST_F(ReportDialog, TableListsTracksAndGapsInSheetOrder)
{
    open({iso(307), wav("b.wav", 4), wav("a.wav", 2), garbage("c.mp3")});
    EXPECT_EQ(tableCells(*dialog),
              (QList<QStringList>{
                  {"01", "BINARY", "MODE1/2048", "00:04:07", "307", "game.iso"},
                  {"", "postgap", "", "00:02:00", "150", ""},
                  {"", "pregap", "", "00:02:00", "150", ""},
                  {"02", "WAVE", "AUDIO", "00:02:00", "150", "a.wav"},
                  {"03", "WAVE", "AUDIO", "00:04:00", "300", "b.wav"},
                  {"04", "MP3", "AUDIO", "unknown", "?", "c.mp3"},
              }));
    // The short track and the one that does not decode.
    EXPECT_EQ(rowIcons(*dialog), (QList<bool>{false, false, false, true, false, true}));
    EXPECT_TRUE(host.notices.isEmpty());
}

struct BlankCase
{
    const char* name;
    std::vector<FolderFile> files;
    QString total;
    QString blank74;
    QString blank80;
    QString unknown;
};

class ReportBlanks : public ReportDialog, public ::testing::WithParamInterface<BlankCase>
{
};

TEST_P(ReportBlanks, TotalAgainstBothBlanks)
{
    open(GetParam().files);
    EXPECT_EQ(label(*dialog, "totalLength"), GetParam().total);
    EXPECT_EQ(label(*dialog, "blank74"), GetParam().blank74);
    EXPECT_EQ(label(*dialog, "blank80"), GetParam().blank80);
    const auto* unknown = child<QLabel>(*dialog, "unknownLengths");
    EXPECT_EQ(unknown->isVisible(), !GetParam().unknown.isEmpty());
    EXPECT_EQ(unknown->text(), GetParam().unknown);
}

// 307 + 150 + 150 + 300 + 300 = 1,207 sectors; 333,000 - 1,207 = 331,793 =
// 4,423 seconds and 68 frames.
const BlankCase BlankCases[] = {
    {"Fits",
     {iso(307), wav("Track02.wav", 4), wav("Track03.wav", 4)},
     "00:16:07 (1,207 sectors)",
     "73:43:68 left (331,793 sectors)",
     "79:43:68 left (358,793 sectors)",
     ""},
    {"LengthUnknown",
     {iso(307), wav("Track02.wav", 4), garbage("Track03.mp3")},
     "at least 00:12:07 (907 sectors)",
     "at most 73:47:68 left (332,093 sectors)",
     "at most 79:47:68 left (359,093 sectors)",
     "The disc is longer still: the total leaves out track 03, whose length is unknown."},
    {"Over74",
     {iso(333000)},
     "74:02:00 (333,150 sectors)",
     "00:02:00 too long (150 sectors over)",
     "05:58:00 left (26,850 sectors)",
     ""},
    {"Over80",
     {iso(360000)},
     "80:02:00 (360,150 sectors)",
     "06:02:00 too long (27,150 sectors over)",
     "00:02:00 too long (150 sectors over)",
     ""},
    {"Over80LengthUnknown",
     {iso(360000), garbage("Track02.wav")},
     "at least 80:04:00 (360,300 sectors)",
     "at least 06:04:00 too long (27,300 sectors over)",
     "at least 00:04:00 too long (300 sectors over)",
     "The disc is longer still: the total leaves out track 02, whose length is unknown."},
};

// The window and pellidor-cue --check lay out the same texts.
TEST_P(ReportBlanks, TextReportHoldsTheWindowsTexts)
{
    open(GetParam().files);
    const QStringList lines = report.toText().split(QLatin1Char('\n'));
    const auto holds = [&lines](const QString& line) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " is not a line of\n"
                                          << lines.join(QLatin1Char('\n')).toStdString();
    };
    holds(QStringLiteral("Total: ") + label(*dialog, "totalLength"));
    holds(label(*dialog, "timeUnit"));
    holds(QStringLiteral("74-minute blank (333,000 sectors): ") + label(*dialog, "blank74"));
    holds(QStringLiteral("80-minute blank (360,000 sectors): ") + label(*dialog, "blank80"));
    if (!GetParam().unknown.isEmpty())
        holds(label(*dialog, "unknownLengths"));

    // Each row of the table is a line of the text's table, cell by cell.
    const qsizetype header = lines.indexOf(QRegularExpression(QStringLiteral("Track +Type .*")));
    ASSERT_GE(header, 0);
    const QList<QStringList> cells = tableCells(*dialog);
    for (qsizetype row = 0; row < cells.size(); ++row) {
        QStringList shown = cells[row];
        shown.removeAll(QString());
        EXPECT_EQ(lines.value(header + 1 + row).split(QLatin1Char(' '), Qt::SkipEmptyParts), shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ReportBlanks, ::testing::ValuesIn(BlankCases), CaseName());

struct ExpectedProblem
{
    const char* severity;
    QStringList mentions;
};

struct ProblemCase
{
    const char* name;
    std::vector<FolderFile> files;
    std::vector<ExpectedProblem> problems;
};

class ReportProblems : public ReportDialog, public ::testing::WithParamInterface<ProblemCase>
{
};

TEST_P(ReportProblems, ListedWorstFirstWithTheirIcons)
{
    if (needsMp3(GetParam().files) && !canWriteMp3())
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    open(GetParam().files);
    const QList<ShownProblem> shown = problems(*dialog);
    if (GetParam().problems.empty()) {
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, QStringLiteral("No problems found."));
        EXPECT_FALSE(shown[0].icon);
        return;
    }
    ASSERT_EQ(shown.size(), static_cast<qsizetype>(GetParam().problems.size()));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const ExpectedProblem& expected = GetParam().problems[static_cast<std::size_t>(i)];
        const std::string text = shown[i].text.toStdString();
        EXPECT_EQ(shown[i].severity, QString::fromLatin1(expected.severity)) << text;
        EXPECT_TRUE(shown[i].icon) << text;
        for (const QString& mention : expected.mentions)
            EXPECT_TRUE(shown[i].text.contains(mention))
                << text << " names no " << mention.toStdString();
    }
}

const ProblemCase ProblemCases[] = {
    {"Wav48kHzNamedWithItsRate",
     {iso(307), wav("Track02.wav", 4, 48000)},
     {{"Error", {"Track02.wav", "48 kHz"}}}},
    // Found in track order, listed by severity.
    {"WorstFirst",
     {iso(307), mp3("Track02.mp3", 5), cdFrames("Track02.wav", 4 * 44100 + 10),
      wav("Track03.wav", 4, 48000)},
     {{"Error", {"Track03.wav", "48 kHz"}},
      {"Warning", {"Track02.wav"}},
      {"Information", {"Track02.mp3"}}}},
    {"Clean", {iso(307), wav("Track02.wav", 4)}, {}},
};

INSTANTIATE_TEST_SUITE_P(Folders, ReportProblems, ::testing::ValuesIn(ProblemCases), CaseName());

// Nothing in the dialog keeps Enter or Escape to itself.
TEST(ReportDialogKeys, CloseButtonEnterAndEscapeClose)
{
    const auto key = [](const char* target, Qt::Key pressed) {
        return [target, pressed](QWidget& dialog) {
            QTest::keyClick(child<QWidget>(dialog, target), pressed);
        };
    };
    const struct
    {
        const char* name;
        std::function<void(QWidget&)> close;
    } ways[] = {
        {"CloseButton",
         [](QWidget& dialog) {
             QTest::mouseClick(child<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
         }},
        {"ReturnInTable", key("trackTable", Qt::Key_Return)},
        {"EnterInFolder", key("folderPath", Qt::Key_Enter)},
        {"ReturnInProblems", key("problemList", Qt::Key_Return)},
        {"EscapeInTable", key("trackTable", Qt::Key_Escape)},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        DiscReportDialog dialog{DiscReport{}};
        dialog.show();
        way.close(dialog);
        EXPECT_FALSE(dialog.isVisible());
    }
}

class CheckDiscMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFiles(folder, QStringLiteral("game"), {iso(307), wav("Track02.wav", 4)});
        writeFiles(folder, QStringLiteral("other"),
                   {iso(400), wav("Track02.wav", 4, 48000), wav("Track03.wav", 5)});
        form = std::make_unique<Form1>(host);
        form->show();
    }

    void goTo(const char* name)
    {
        child<FolderList>(*form, "Dir1")->setPath(folder.path(QString::fromLatin1(name)));
    }
    void click(const char* button)
    {
        QTest::mouseClick(child<QPushButton>(*form, button), Qt::LeftButton);
    }
    QString shownSheet() { return child<QPlainTextEdit>(*form, "Text1")->toPlainText(); }
    // Saves the sheet shown into the test folder, away from its files: the
    // user goes ahead when asked.
    QByteArray save(const char* name)
    {
        const QString target = folder.path(QString::fromLatin1(name));
        host.answerFileDialog(target);
        host.questionAnswers.push_back(QStringLiteral("Yes"));
        click("Command1");
        return readWhole(target);
    }

    // The report the check opened, once it shows; null when none does in time.
    DiscReportDialog* waitForReport(int milliseconds = 10000)
    {
        const auto shown = [this] {
            auto* report = form->findChild<DiscReportDialog*>();
            return report && report->isVisible() ? report : nullptr;
        };
        return QTest::qWaitFor([&] { return shown() != nullptr; }, milliseconds) ? shown()
                                                                                 : nullptr;
    }
    QProgressDialog* progress() { return form->findChild<QProgressDialog*>("checkProgress"); }
    void TearDown() override { host.openGate(); }

    TempFolder folder;
    GatedHost host;
    std::unique_ptr<Form1> form;
};

TEST_F(CheckDiscMenu, OpensTheReportModallyOverTheWindowAndLeavesTheSheet)
{
    goTo("game");
    click("Command2");
    const QString sheet = shownSheet();
    const QByteArray saved = save("saved.cue");
    goTo("other");
    const QMap<QString, QByteArray> before = folder.contents();

    host.openGate();
    child<QAction>(*form, "mnuCheckDisc")->trigger();
    DiscReportDialog* report = waitForReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->parentWidget(), form.get());
    EXPECT_TRUE(report->isModal());
    // The folder shown now, not the one the sheet was made from.
    EXPECT_EQ(fileColumn(*report), (QStringList{"game.iso", "Track02.wav", "Track03.wav"}));
    const QString firstProblem = problems(*report).value(0).text;
    EXPECT_TRUE(firstProblem.contains(QStringLiteral("48 kHz"))) << firstProblem.toStdString();
    report->close();

    EXPECT_EQ(shownSheet(), sheet);
    EXPECT_EQ(folder.contents(), before);
    EXPECT_EQ(save("again.cue"), saved);
    EXPECT_TRUE(host.notices.isEmpty());
}

struct NoSheetCase
{
    const char* name;
    QStringList files;
    QString title;
};

class CheckDiscWithoutSheet : public CheckDiscMenu,
                              public ::testing::WithParamInterface<NoSheetCase>
{
};

TEST_P(CheckDiscWithoutSheet, GivesTheSheetsNoticeAndNoReport)
{
    for (const QString& name : GetParam().files)
        folder.write(QStringLiteral("bad/") + name, QByteArray(2048 * 300, '\0'));
    goTo("bad");
    child<QAction>(*form, "mnuCheckDisc")->trigger();

    EXPECT_EQ(progress(), nullptr);
    EXPECT_EQ(waitForReport(300), nullptr);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, GetParam().title);
    EXPECT_EQ(host.notices[0].style, 48);
    EXPECT_TRUE(shownSheet().isEmpty());
}

const NoSheetCase NoSheetCases[] = {
    {"NoImage", {"Track02.wav"}, "No Iso Found"},
    {"NameACueSheetCannotCarry", {"game.iso", "say \"hi\".wav"}, "Bad File Name"},
};

INSTANTIATE_TEST_SUITE_P(Folders, CheckDiscWithoutSheet, ::testing::ValuesIn(NoSheetCases),
                         CaseName());

// A check that takes a while: the progress dialog shows over the window, which
// goes on handling events, and names the file being read.
TEST_F(CheckDiscMenu, SlowCheckShowsProgressThenTheReport)
{
    goTo("other");
    child<QAction>(*form, "mnuCheckDisc")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return progress() && progress()->isVisible(); }, 5000));
    QProgressDialog* shown = progress();
    EXPECT_EQ(shown->parentWidget(), form.get());
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    EXPECT_EQ(child<QPushButton>(*shown, "cancelButton")->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(QTest::qWaitFor(
        [shown] { return shown->labelText() == QStringLiteral("Checking Track02.wav"); }, 5000))
        << shown->labelText().toStdString();
    EXPECT_EQ(host.started, 1);

    host.openGate();
    DiscReportDialog* report = waitForReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(fileColumn(*report), (QStringList{"game.iso", "Track02.wav", "Track03.wav"}));
    EXPECT_TRUE(QTest::qWaitFor([this] { return progress() == nullptr; }, 5000));
    EXPECT_EQ(host.finished, 2);
    report->close();
}

TEST_F(CheckDiscMenu, CancelStopsTheCheckAndOpensNoReport)
{
    goTo("other");
    const QMap<QString, QByteArray> before = folder.contents();
    child<QAction>(*form, "mnuCheckDisc")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return progress() && progress()->isVisible(); }, 5000));

    QTest::mouseClick(child<QPushButton>(*progress(), "cancelButton"), Qt::LeftButton);
    // Gone at once, while the worker still waits on its file.
    EXPECT_TRUE(progress() == nullptr || !progress()->isVisible());
    EXPECT_EQ(host.finished, 0);

    host.openGate();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return host.finished == 1 && progress() == nullptr; }, 5000));
    EXPECT_EQ(waitForReport(500), nullptr);
    // Stopped after the file it was reading: the last track was never read.
    EXPECT_EQ(host.started, 1);
    EXPECT_EQ(folder.contents(), before);
    EXPECT_TRUE(host.notices.isEmpty());

    // The window checks again as before.
    child<QAction>(*form, "mnuCheckDisc")->trigger();
    DiscReportDialog* report = waitForReport();
    ASSERT_NE(report, nullptr);
    report->close();
}

// File > Exit while a check reads: the check stops after the file it is
// reading, as Cancel does, and opens nothing over the closed window.
TEST_F(CheckDiscMenu, ClosingTheWindowStopsTheCheck)
{
    goTo("other");
    child<QAction>(*form, "mnuCheckDisc")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return host.started == 1; }, 5000));

    child<QAction>(*form, "mnuExit")->trigger();
    ASSERT_FALSE(form->isVisible());
    host.openGate();
    // The run deletes itself once its worker has ended.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return form->findChildren<DiscCheckRun*>().isEmpty(); }, 5000));
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(host.started, 1);
    EXPECT_EQ(form->findChild<DiscReportDialog*>(), nullptr);
    EXPECT_TRUE(host.notices.isEmpty());
}

} // namespace
