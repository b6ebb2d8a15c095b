/*
 * Tests Check Disc from folder to dialog. It writes test folders of images, audio and junk bytes,
 * turns them into a DiscReport with composeFolder and checkDisc, and asserts on what
 * DiscReportDialog shows: table rows, capacity labels, problem list, keys, accessible names and
 * font. The ReportDialog fixture builds one folder and opens its report, and parameterized suites
 * feed it cases of files with their expected texts. The CheckDiscMenu fixture instead drives
 * Form1's Check Disc action over a GatedHost. While its gate is shut, a file being read waits, so
 * progress, Cancel and Exit can be watched mid-run; the tests count files on its started and
 * finished fields.
 */
#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "core/SheetRepair.h"
#include "core/TrackList.h"
#include "tests/support/CaseName.h"
#include "tests/support/GatedHost.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"
#include "ui/DiscCheckRun.h"
#include "ui/DiscReportDialog.h"
#include "ui/FolderList.h"
#include "ui/Form1.h"
#include "ui/PrepareDiscDialog.h"
#include "ui/RepairSheetDialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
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
    // Path inside the test folder, or inside the subfolder that writeFiles is given.
    QString name;
    // Above zero, the entry becomes an image of this many 2048-byte sectors, whatever the other
    // fields hold.
    qint64 imageSectors = 0;
    // Used only when imageSectors is zero; written through writeAudio.
    std::optional<TestAudio> audio;
    // Written as is when the entry is neither an image nor audio.
    QByteArray bytes;
};

// Always named game.iso, so each folder level holds at most one; iso(307) is 628,736 bytes, which
// the report shows as 00:04:07, since 307 = 4 × 75 + 7.
FolderFile iso(qint64 sectors)
{
    return {QStringLiteral("game.iso"), sectors, {}, {}};
}

// The frame count is seconds times rate, truncated: wav("a.wav", 2) is 88,200 stereo frames, which
// the table shows as 00:02:00 and 150 sectors.
FolderFile wav(const QString& name, double seconds, int rate = 44100)
{
    return {
        name, 0, TestAudio{TestAudio::WavPcm16, rate, 2, static_cast<qint64>(seconds * rate)}, {}};
}

// Takes an exact frame count at 44.1 kHz, for lengths that need not be whole seconds; WorstFirst
// passes 4 × 44100 + 10, ten frames past four seconds, and expects a Warning naming that file.
FolderFile cdFrames(const QString& name, qint64 frames)
{
    return {name, 0, TestAudio{TestAudio::WavPcm16, 44100, 2, frames}, {}};
}

// Cases using this are skipped when canWriteMp3() says libsndfile cannot write MP3.
FolderFile mp3(const QString& name, double seconds)
{
    return {name, 0, TestAudio{TestAudio::Mp3, 44100, 2, static_cast<qint64>(seconds * 44100)}, {}};
}

// 27 bytes of text repeated 40 times, 1,080 bytes whatever the extension, so the file does not
// decode and the report shows its length as "unknown" and its sectors as "?".
FolderFile garbage(const QString& name)
{
    return {name, 0, {}, QByteArray("not audio at all, only text").repeated(40)};
}

// False for an empty list.
bool needsMp3(const std::vector<FolderFile>& files)
{
    for (const FolderFile& file : files) {
        if (file.audio && file.audio->kind == TestAudio::Mp3)
            return true;
    }
    return false;
}

// An empty `under` writes at the folder's root; otherwise each name is put under that subfolder.
void writeFiles(TempFolder& folder, const QString& under, const std::vector<FolderFile>& files)
{
    for (const FolderFile& file : files) {
        const QString name = under.isEmpty() ? file.name : under + QLatin1Char('/') + file.name;
        // Checked in this order, so sectors win over audio, and audio over bytes.
        if (file.imageSectors > 0)
            folder.writeSized(name, file.imageSectors * 2048);
        else if (file.audio)
            writeAudio(folder, name, *file.audio);
        else
            folder.write(name, file.bytes);
    }
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only return from void functions; a
// missing widget records a failure naming it, and null is returned.
template <typename Widget> Widget* child(const QWidget& parent, const char* name)
{
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QString label(const QWidget& dialog, const char* name)
{
    // The text of the QLabel with that object name.
    return child<QLabel>(dialog, name)->text();
}

// The table as shown: one list of cell texts per row.
QList<QStringList> tableCells(const QWidget& dialog)
{
    // Reads every cell through item(), so the tests rely on the dialog giving every cell an item;
    // empty cells carry empty text.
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
    // Only the first column is looked at for the severity icon.
    const auto* table = child<QTableWidget>(dialog, "trackTable");
    QList<bool> icons;
    for (int row = 0; row < table->rowCount(); ++row)
        icons.append(!table->item(row, 0)->icon().isNull());
    return icons;
}

// Takes the last cell of each row and drops empty ones, so gap rows fall out; the first test's
// table gives game.iso, a.wav, b.wav, c.mp3.
QStringList fileColumn(const QWidget& dialog)
{
    QStringList files;
    for (const QStringList& row : tableCells(dialog)) {
        if (!row.last().isEmpty())
            files.append(row.last());
    }
    return files;
}

// One entry of the problem list as a user meets it.
struct ShownProblem
{
    // Read from the item's accessible description, so the severity is checked as a screen reader
    // gets it, not from the icon.
    QString severity;
    QString text;
    bool icon;
};

// One entry per list item in list order, including the lone "No problems found." item when nothing
// is wrong.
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

// Builds a folder, checks it as the menu does and keeps both the report and its dialog for the
// test.
class ReportDialog : public ::testing::Test
{
protected:
    // Checks the folder as "Check Disc" does and shows its report.
    void open(const std::vector<FolderFile>& files)
    {
        // Files go to the folder's root; the check reads the folder itself.
        writeFiles(folder, QString(), files);
        // ASSERT in a void member ends only open, but the fatal failure still fails the test.
        const std::optional<ComposedFolder> composed = composeFolder(folder.path(), host).disc;
        ASSERT_TRUE(composed);
        // Kept so the text test can compare report.toText() with the dialog.
        report = checkDisc(composed->tracks, folder.path(), host);
        dialog = std::make_unique<DiscReportDialog>(report);
        // Shown so the visibility and geometry checks mean something.
        dialog->show();
    }

    // Declared first, so it is destroyed last, after the dialog and report.
    TempFolder folder;
    TestHost host;
    DiscReport report;
    std::unique_ptr<DiscReportDialog> dialog;
};

TEST_F(ReportDialog, TableListsTracksAndGapsInSheetOrder)
{
    // b.wav is written before a.wav, yet a.wav comes first as track 02: audio tracks follow the
    // image sorted by name.
    open({iso(307), wav("b.wav", 4), wav("a.wav", 2), garbage("c.mp3")});
    // The gap rows name their track (they once left the Track cell empty):
    // the postgap follows track 01, the pregap leads into track 02.
    EXPECT_EQ(tableCells(*dialog),
              (QList<QStringList>{
                  {"01", "BINARY", "MODE1/2048", "00:04:07", "307", "game.iso"},
                  {"01", "postgap", "", "00:02:00", "150", ""},
                  {"02", "pregap", "", "00:02:00", "150", ""},
                  {"02", "WAVE", "AUDIO", "00:02:00", "150", "a.wav"},
                  {"03", "WAVE", "AUDIO", "00:04:00", "300", "b.wav"},
                  {"04", "MP3", "AUDIO", "unknown", "?", "c.mp3"},
              }));
    // The short track and the one that does not decode.
    EXPECT_EQ(rowIcons(*dialog), (QList<bool>{false, false, false, true, false, true}));
    // Composing and checking this mixed folder raised no notice through the host.
    EXPECT_TRUE(host.notices.isEmpty());

    // The lengths' heading says their unit, the one the report's unit line names.
    const auto* table = child<QTableWidget>(*dialog, "trackTable");
    // Header texts in column order.
    QStringList headings;
    for (int column = 0; column < table->columnCount(); ++column)
        headings.append(table->horizontalHeaderItem(column)->text());
    EXPECT_EQ(headings,
              (QStringList{"Track", "Type", "Mode", "Length (min:sec:frames)", "Sectors", "File"}));
    // The heading's unit must also appear in the report's own unit line.
    EXPECT_TRUE(DiscReport::timeUnitText().contains(QStringLiteral("min:sec:frames")));
}

// Carries a report built by hand, so the gap rows are tested apart from composeFolder and
// checkDisc.
struct GapCase
{
    const char* name;
    DiscReport report;
    // One pair of cells per row, pregap rows before their track and postgap rows after it.
    QList<QStringList> firstTwoCells; // Track and Type of every row
};

class ReportGaps : public ::testing::TestWithParam<GapCase>
{
};

// Only the first two cells of each row are compared.
TEST_P(ReportGaps, GapRowsNameTheirTrack)
{
    DiscReportDialog dialog(GetParam().report);
    dialog.show();
    QList<QStringList> shown;
    for (const QStringList& row : tableCells(dialog))
        shown.append(row.mid(0, 2));
    EXPECT_EQ(shown, GetParam().firstTwoCells);
}

// By the expected rows, the sixth field gives a track a pregap row and the seventh a postgap row,
// and zero gives none: track 02 has a pregap only, track 03 both.
DiscReport sheetGaps()
{
    DiscReport report;
    report.tracks.append({1, "game.bin", "BINARY", "MODE1/2352", qint64(3000), 0, 0});
    report.tracks.append({2, "Track02.bin", "BINARY", "AUDIO", qint64(900), 150, 0});
    report.tracks.append({3, "Track03.bin", "BINARY", "AUDIO", qint64(900), 75, 150});
    return report;
}

// One case; more gap layouts can be added here as entries.
const GapCase GapCases[] = {
    // Gaps a sheet gives its tracks: pregap and postgap around track 03.
    {"SheetGaps",
     sheetGaps(),
     {{"01", "BINARY"},
      {"02", "pregap"},
      {"02", "BINARY"},
      {"03", "pregap"},
      {"03", "BINARY"},
      {"03", "postgap"}}},
};

INSTANTIATE_TEST_SUITE_P(Reports, ReportGaps, ::testing::ValuesIn(GapCases), CaseName());

// All texts are compared exactly, digit grouping and rounding included.
struct BlankCase
{
    const char* name;
    std::vector<FolderFile> files;
    QString total;
    QString blank74;
    QString blank80;
    // Empty means the unknown-lengths label must be hidden as well as blank.
    QString unknown;
    QString sentence; // the capacity sentence shown under the meter
};

class ReportBlanks : public ReportDialog, public ::testing::WithParamInterface<BlankCase>
{
};

TEST_P(ReportBlanks, TotalAgainstBothBlanks)
{
    open(GetParam().files);
    // In Over80LengthUnknown, 360,300 sectors is the image plus two 150-sector gaps; track 02
    // itself is left out because its length is unknown.
    EXPECT_EQ(label(*dialog, "totalLength"), GetParam().total);
    EXPECT_EQ(label(*dialog, "blank74"), GetParam().blank74);
    EXPECT_EQ(label(*dialog, "blank80"), GetParam().blank80);
    const auto* unknown = child<QLabel>(*dialog, "unknownLengths");
    // Visibility is tied to whether the case expects any text.
    EXPECT_EQ(unknown->isVisible(), !GetParam().unknown.isEmpty());
    EXPECT_EQ(unknown->text(), GetParam().unknown);
}

// The sentence in words, on screen under the meter, where "73:43:68 left"
// alone reads as hours.
TEST_P(ReportBlanks, CapacitySentenceUnderTheMeter)
{
    open(GetParam().files);
    // Waits for exposure so the layout has placed the widgets before their geometry is compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const auto* sentence = child<QLabel>(*dialog, "capacitySentence");
    // In Fits, 1,207 sectors is 16 s and 7 frames, shown as 17 s used, while 79:43:68 left shows
    // as 79 min 43 s: the expected texts round time used up and time left down.
    EXPECT_EQ(sentence->text(), GetParam().sentence);
    EXPECT_TRUE(sentence->isVisible());
    const QWidget* meter = child<QWidget>(*dialog, "capacityMeter");
    // The sentence must sit between the meter above it and the total label below it.
    EXPECT_GE(sentence->y(), meter->geometry().bottom());
    EXPECT_LE(sentence->geometry().bottom(), child<QLabel>(*dialog, "totalLength")->y());
    // Whole, not cut off by the dialog's width.
    EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width()));
}

// 307 + 150 + 150 + 300 + 300 = 1,207 sectors; 333,000 - 1,207 = 331,793 =
// 4,423 seconds and 68 frames.
const BlankCase BlankCases[] = {
    {"Fits",
     {iso(307), wav("Track02.wav", 4), wav("Track03.wav", 4)},
     "00:16:07 (1,207 sectors)",
     "73:43:68 left (331,793 sectors)",
     "79:43:68 left (358,793 sectors)",
     "",
     "Disc 0% of an 80-minute blank: 17 s used, 79 min 43 s left."},
    {"LengthUnknown",
     {iso(307), wav("Track02.wav", 4), garbage("Track03.mp3")},
     "at least 00:12:07 (907 sectors)",
     "at most 73:47:68 left (332,093 sectors)",
     "at most 79:47:68 left (359,093 sectors)",
     "The disc is longer still: the total leaves out track 03, whose length is unknown.",
     "Disc at least 0% of an 80-minute blank: at least 13 s used, at most 79 min 47 s left."},
    {"Over74",
     {iso(333000)},
     "74:02:00 (333,150 sectors)",
     "00:02:00 too long (150 sectors over)",
     "05:58:00 left (26,850 sectors)",
     "",
     "Disc 93% of an 80-minute blank: 74 min 02 s used, 5 min 58 s left."},
    {"Over80",
     {iso(360000)},
     "80:02:00 (360,150 sectors)",
     "06:02:00 too long (27,150 sectors over)",
     "00:02:00 too long (150 sectors over)",
     "",
     "Disc 101% of an 80-minute blank: 80 min 02 s used, 2 s too long."},
    {"Over80LengthUnknown",
     {iso(360000), garbage("Track02.wav")},
     "at least 80:04:00 (360,300 sectors)",
     "at least 06:04:00 too long (27,300 sectors over)",
     "at least 00:04:00 too long (300 sectors over)",
     "The disc is longer still: the total leaves out track 02, whose length is unknown.",
     "Disc at least 101% of an 80-minute blank: at least 80 min 04 s used, at least 4 s too "
     "long."},
};

// The window and pellidor-cue --check lay out the same texts.
TEST_P(ReportBlanks, TextReportHoldsTheWindowsTexts)
{
    // The window's labels must each be a whole line of report.toText().
    open(GetParam().files);
    const QStringList lines = report.toText().split(QLatin1Char('\n'));
    // Fails with the whole text in the message, so a mismatch shows every line.
    const auto holds = [&lines](const QString& line) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " is not a line of\n"
                                          << lines.join(QLatin1Char('\n')).toStdString();
    };
    holds(QStringLiteral("Total: ") + label(*dialog, "totalLength"));
    holds(label(*dialog, "timeUnit"));
    holds(QStringLiteral("74-minute blank (333,000 sectors): ") + label(*dialog, "blank74"));
    holds(QStringLiteral("80-minute blank (360,000 sectors): ") + label(*dialog, "blank80"));
    // Only cases with an unknown length show that label.
    if (!GetParam().unknown.isEmpty())
        holds(label(*dialog, "unknownLengths"));
    holds(label(*dialog, "capacitySentence"));

    // Each row of the table is a line of the text's table, cell by cell; the
    // window's gap rows also name their track, where the text's lines sit
    // under or over it.
    const qsizetype header = lines.indexOf(QRegularExpression(QStringLiteral("Track +Type .*")));
    ASSERT_GE(header, 0);
    const QList<QStringList> cells = tableCells(*dialog);
    for (qsizetype row = 0; row < cells.size(); ++row) {
        QStringList shown = cells[row];
        // In the text, gap lines carry no track number, so that cell is blanked before comparing.
        if (shown[1] == QLatin1String("pregap") || shown[1] == QLatin1String("postgap"))
            shown[0].clear();
        // Empty cells are dropped because splitting on spaces with SkipEmptyParts drops them from
        // the line; the postgap row {"01","postgap","","00:02:00","150",""} becomes
        // {"postgap","00:02:00","150"}.
        shown.removeAll(QString());
        // value() gives an empty string past the last line, so a missing row fails the comparison
        // instead of reading out of range.
        EXPECT_EQ(lines.value(header + 1 + row).split(QLatin1Char(' '), Qt::SkipEmptyParts), shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ReportBlanks, ::testing::ValuesIn(BlankCases), CaseName());

// The severity as its accessible description, and substrings the problem's text must hold.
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
    // Skipped, not failed, where the library cannot make the MP3 the case needs.
    if (needsMp3(GetParam().files) && !canWriteMp3())
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    open(GetParam().files);
    const QList<ShownProblem> shown = problems(*dialog);
    // A case with no expected problems must show only the "No problems found." item, with no icon.
    if (GetParam().problems.empty()) {
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, QStringLiteral("No problems found."));
        EXPECT_FALSE(shown[0].icon);
        return;
    }
    // Problems are compared by position, so the list's order is part of what is tested.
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

// Each case names the files of one folder and its problems, worst first.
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
    // Builds a way to close that clicks one key on the named child, so each control's handling of
    // the key is tested.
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
    // A fresh dialog per way, so one that closed cannot hide another that did not; SCOPED_TRACE
    // tags failures with the way's name.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        DiscReportDialog dialog{DiscReport{}};
        dialog.show();
        way.close(dialog);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Every label and button has a name for screen readers, hidden ones and the
// table's corner button too.
TEST(ReportDialogNames, EveryLabelAndButtonIsNamed)
{
    // A track with no length, so the label of unknown lengths is shown and named too.
    DiscReport unknown; // shows the label of unknown lengths
    unknown.tracks.append({1, "game.iso", "BINARY", "MODE1/2048", std::nullopt, 0, 0});
    // Both reports, so labels hidden in one state are checked in the other.
    for (const DiscReport& report : {DiscReport{}, unknown}) {
        DiscReportDialog dialog(report);
        dialog.show();
        const QList<QWidget*> controls = dialog.findChildren<QWidget*>();
        int buttons = 0;
        for (QWidget* control : controls) {
            if (!qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractButton*>(control))
                continue;
            // Counts buttons only; labels are checked for names but not counted.
            buttons += qobject_cast<QAbstractButton*>(control) != nullptr;
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
            // Stops the test at the first label or button that has no accessible interface.
            ASSERT_NE(node, nullptr);
            EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
                << control->metaObject()->className() << " " << control->objectName().toStdString()
                << (control->isVisible() ? "" : " (hidden)");
        }
        // The Close button and the table's corner button.
        EXPECT_EQ(buttons, 2);
    }
}

// Each control the keyboard reaches has its own access key, and the key
// reaches it.
TEST(ReportDialogKeys, EveryControlHasItsOwnAccessKey)
{
    DiscReportDialog dialog{DiscReport{}};
    dialog.show();
    // Waits until the dialog is active, so the Alt clicks below reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QHash<QKeySequence, QWidget*> keys;
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
        // Skips hidden and non-tabbable widgets, and widgets whose parent is a scroll area, such
        // as a view's viewport, so each view counts once.
        if (!control->isVisible() || !(control->focusPolicy() & Qt::TabFocus) ||
            qobject_cast<QAbstractScrollArea*>(control->parentWidget()))
            continue;
        QKeySequence key;
        // A button's key comes from its own text; a label that names the control as its buddy
        // overrides it.
        if (const auto* button = qobject_cast<QAbstractButton*>(control))
            key = QKeySequence::mnemonic(button->text());
        for (const QLabel* caption : dialog.findChildren<QLabel*>()) {
            if (caption->buddy() == control)
                key = QKeySequence::mnemonic(caption->text());
        }
        EXPECT_FALSE(key.isEmpty()) << control->objectName().toStdString() << " has no key";
        // Checked before inserting, so a second control with the same key is caught.
        EXPECT_FALSE(keys.contains(key)) << key.toString().toStdString();
        keys.insert(key, control);
    }
    // Four keys for four controls; a new focusable control must bring its own key.
    EXPECT_EQ(keys.size(), 4); // the folder, the table, the problems, Close
    // Buttons are skipped here, since Alt plus Close's key would close the dialog before the other
    // keys are tried.
    for (auto at = keys.begin(); at != keys.end(); ++at) {
        if (qobject_cast<QAbstractButton*>(at.value()))
            continue;
        // Alt with the first key of the access key must move focus to that control.
        QTest::keyClick(&dialog, at.key()[0].key(), Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), at.value()) << at.key().toString().toStdString();
    }
    // A button's key clicks it as a user sees: after a short press.
    QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
    // Waits because the click, and so the close, comes only after the press's delay, not within
    // keyClick.
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 2000));
}

// Check Disc writes in the same type as the other dialogs, not smaller.
TEST(ReportDialogFont, SameAsRepairCueSheetAndPrepareDisc)
{
    TempFolder folder;
    TestHost host;
    // A one-track sheet with its image beside it, enough for repairSheet to return a result.
    const QString sheet = folder.write("game/game.cue", "FILE \"game.iso\" BINARY\n"
                                                        "  TRACK 01 MODE1/2048\n"
                                                        "    INDEX 01 00:00:00\n");
    folder.writeSized("game/game.iso", 300 * 2048);
    const Result<SheetRepair> repair = repairSheet(sheet, host);
    ASSERT_TRUE(repair);
    RepairSheetDialog repairing(host, sheet, *repair);
    PrepareDiscDialog preparing(host, TrackList(host), folder.path("game"));
    DiscReportDialog checking{DiscReport{}};
    // Family and point size of the first label each dialog holds, as one string so a failure shows
    // both sides.
    const auto typeOf = [](const QWidget& dialog) {
        const QFontInfo info(dialog.findChild<QLabel*>()->font());
        return QStringLiteral("%1 %2 pt").arg(info.family()).arg(info.pointSizeF());
    };
    EXPECT_EQ(typeOf(checking).toStdString(), typeOf(repairing).toStdString());
    EXPECT_EQ(typeOf(checking).toStdString(), typeOf(preparing).toStdString());
}

// Two folders: game with one WAV track, and other with a 48 kHz Track02.wav and a second WAV
// track.
class CheckDiscMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFiles(folder, QStringLiteral("game"), {iso(307), wav("Track02.wav", 4)});
        writeFiles(folder, QStringLiteral("other"),
                   {iso(400), wav("Track02.wav", 4, 48000), wav("Track03.wav", 5)});
        // Given the gated host, so Check Disc runs wait on its gate.
        form = std::make_unique<Form1>(host);
        form->show();
    }

    // Points the folder list at a subfolder; Check Disc reads the folder shown there.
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
        // Looked up again after the wait, so the pointer returned is the report that is visible
        // then.
        const auto shown = [this] {
            auto* report = form->findChild<DiscReportDialog*>();
            return report && report->isVisible() ? report : nullptr;
        };
        return QTest::qWaitFor([&] { return shown() != nullptr; }, milliseconds) ? shown()
                                                                                 : nullptr;
    }
    // Null once the progress dialog is deleted, which the tests wait for.
    QProgressDialog* progress() { return form->findChild<QProgressDialog*>("checkProgress"); }
    // Opens the gate before the fixture is torn down, so no run stays blocked on the host.
    void TearDown() override { host.openGate(); }

    TempFolder folder;
    GatedHost host;
    // Declared last, so the window is destroyed before the host it was given.
    std::unique_ptr<Form1> form;
};

TEST_F(CheckDiscMenu, OpensTheReportModallyOverTheWindowAndLeavesTheSheet)
{
    goTo("game");
    // Command2 makes the sheet from the game folder; the folder is then switched to other.
    click("Command2");
    const QString sheet = shownSheet();
    const QByteArray saved = save("saved.cue");
    goTo("other");
    const QMap<QString, QByteArray> before = folder.contents();

    // Opened first, so this check runs through without waiting.
    host.openGate();
    child<QAction>(*form, "mnuCheckDisc")->trigger();
    DiscReportDialog* report = waitForReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->parentWidget(), form.get());
    EXPECT_TRUE(report->isModal());
    // The folder shown now, not the one the sheet was made from.
    EXPECT_EQ(fileColumn(*report), (QStringList{"game.iso", "Track02.wav", "Track03.wav"}));
    // value(0) gives an empty entry on an empty list, so the check fails instead of reading out of
    // range.
    const QString firstProblem = problems(*report).value(0).text;
    EXPECT_TRUE(firstProblem.contains(QStringLiteral("48 kHz"))) << firstProblem.toStdString();
    report->close();

    // The check changed neither the shown sheet, the folder's files, nor what Save writes.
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
    // Each file is 300 sectors of zero bytes.
    for (const QString& name : GetParam().files)
        folder.write(QStringLiteral("bad/") + name, QByteArray(2048 * 300, '\0'));
    goTo("bad");
    child<QAction>(*form, "mnuCheckDisc")->trigger();

    // The check stops before any progress dialog appears.
    EXPECT_EQ(progress(), nullptr);
    // Waits only 300 ms, since no report is expected.
    EXPECT_EQ(waitForReport(300), nullptr);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, GetParam().title);
    EXPECT_EQ(host.notices[0].style, 48);
    // The sheet stays empty too.
    EXPECT_TRUE(shownSheet().isEmpty());
}

// NoImage has audio but no image; the second name holds double quotes, which the quoted FILE names
// of a cue sheet, as in the font test, do not allow.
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
    // The gate is shut, so the worker waits on its first file.
    goTo("other");
    child<QAction>(*form, "mnuCheckDisc")->trigger();
    // Waits until the progress dialog has appeared.
    ASSERT_TRUE(QTest::qWaitFor([this] { return progress() && progress()->isVisible(); }, 5000));
    QProgressDialog* shown = progress();
    EXPECT_EQ(shown->parentWidget(), form.get());
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    EXPECT_EQ(child<QPushButton>(*shown, "cancelButton")->text(), QStringLiteral("Cancel"));
    // The label names Track02.wav while the gate holds it.
    EXPECT_TRUE(QTest::qWaitFor(
        [shown] { return shown->labelText() == QStringLiteral("Checking Track02.wav"); }, 5000))
        << shown->labelText().toStdString();
    // The counts show only the two WAV files going through the host: started is 1 while
    // Track02.wav waits, and finished is 2 at the end.
    EXPECT_EQ(host.started, 1);

    host.openGate();
    DiscReportDialog* report = waitForReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(fileColumn(*report), (QStringList{"game.iso", "Track02.wav", "Track03.wav"}));
    // The progress dialog is deleted once the report has opened.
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

    // Cancel is clicked while the worker still waits on Track02.wav.
    QTest::mouseClick(child<QPushButton>(*progress(), "cancelButton"), Qt::LeftButton);
    // Gone at once, while the worker still waits on its file.
    EXPECT_TRUE(progress() == nullptr || !progress()->isVisible());
    // Nothing has finished, since the gate is still shut.
    EXPECT_EQ(host.finished, 0);

    // Track02.wav now finishes and the run stops before Track03.wav: finished becomes 1 and
    // started stays 1.
    host.openGate();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return host.finished == 1 && progress() == nullptr; }, 5000));
    // A cancelled run opens no report, even once its worker ends.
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
    // Waits until the worker is reading its first file before exiting.
    ASSERT_TRUE(QTest::qWaitFor([this] { return host.started == 1; }, 5000));

    // Exit hides the window, but the fixture still owns it, so its children can be searched.
    child<QAction>(*form, "mnuExit")->trigger();
    ASSERT_FALSE(form->isVisible());
    host.openGate();
    // The run deletes itself once its worker has ended.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return form->findChildren<DiscCheckRun*>().isEmpty(); }, 5000));
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(host.started, 1);
    // The run made no report, not even a hidden one.
    EXPECT_EQ(form->findChild<DiscReportDialog*>(), nullptr);
    EXPECT_TRUE(host.notices.isEmpty());
}

} // namespace
