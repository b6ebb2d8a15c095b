#include "tools/Dialog1.h"

#include "core/CueSheet.h"
#include "core/TrackList.h"
#include "host/files/RenameJournal.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/Widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#endif
#include <memory>

namespace {

// A converter stand-in: records its arguments, takes `delay` seconds, then
// writes its output from the input it reads at the end.
QByteArray standInConverter(const char* delay = "0")
{
    // The arguments go one per line into iso2raw.args beside the script. The input is read only
    // after the sleep, so the image must still be at the name it was given when the converter
    // ends.
    return QByteArray("#!/bin/sh\n"
                      "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/iso2raw.args\"\n"
                      "sleep ") +
           delay +
           "\n"
           "{ printf 'RAW:'; cat \"$1\"; } > \"$2\"\n";
}

class ConversionDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        program = folder.makeFolder("Program Files/Pellidor");
        host.programFolderPath = program;
        input = folder.write("My Games/disc one.iso", "image bytes");
        folder.makeFolder("Out Put");
        output = folder.path("Out Put/disc one.raw");
    }

    void TearDown() override { QDir::setCurrent(m_previous); }

    // Builds a new dialog on each call; assigning the unique_ptr deletes any earlier one.
    void open()
    {
        dialog = std::make_unique<Dialog1>(host, folder.path("My Games"));
        dialog->show();
    }

    // Finds the dialog's child by object name through the childOf helper.
    template <typename Widget> Widget* child(const char* name)
    {
        return childOf<Widget>(dialog.get(), name);
    }

    void click(const char* name) { clickOn(child<QAbstractButton>(name)); }

    // Convert, then the conversion's end: the dialog closes once all is told.
    void convert()
    {
        click("OKButton");
        EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog->isVisible(); }, 60000));
    }

    void choose(const QString& in, const QString& out)
    {
        // Each answer is queued before its click, because the click is what asks the host for a
        // file.
        host.answerFileDialog(in);
        click("Command1");
        host.answerFileDialog(out);
        click("Command2");
    }

    QStringList converterArguments()
    {
        return QString::fromLocal8Bit(readWhole(program + "/iso2raw.args"))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TempFolder folder;
    TestHost host;
    QString program;
    QString input;
    QString output;
    std::unique_ptr<Dialog1> dialog;

private:
    QString m_previous;
};

// Notice fields are text, style and title, in that order, as the refusal table's rows show.
const TestHost::Notice ClickOk{"Click OK when the DOS box closes (bad things will happen if you "
                               "click OK before it finishes)",
                               0, "ISO2RAW"};

TEST_F(ConversionDialog, LoadsEmpty)
{
    open();
    EXPECT_TRUE(dialog->windowTitle().startsWith(QStringLiteral("Iso2Raw")));
    EXPECT_TRUE(child<QLabel>("Label1")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>("Label2")->text().isEmpty());
    // The captions read as ever, the leading space included; each now carries
    // its access key, whose ampersand is not drawn.
    const auto displayed = [](QString caption) {
        // Strips each ampersand not followed by another. "&Convert" becomes "Convert", and "A &&
        // B" becomes "A & B": the first of the pair is kept and the second removed.
        return caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    };
    EXPECT_EQ(displayed(child<QPushButton>("Command1")->text()),
              QStringLiteral("Input File (ISO)"));
    EXPECT_EQ(displayed(child<QPushButton>("Command2")->text()),
              QStringLiteral("Output File (RAW)"));
    EXPECT_EQ(displayed(child<QPushButton>("OKButton")->text()), QStringLiteral("Convert"));
    EXPECT_EQ(displayed(child<QCheckBox>("Check1")->text()),
              QStringLiteral("Generate MODE2 sectors (default is MODE1)"));
    EXPECT_EQ(displayed(child<QCheckBox>("Check2")->text()),
              QStringLiteral("Write 150 sector postgap to output file"));
    EXPECT_EQ(displayed(child<QCheckBox>("Check3")->text()), QStringLiteral(" Scramble sectors"));
    // A screen reader hears the caption without the form's blank.
    EXPECT_EQ(child<QCheckBox>("Check3")->accessibleName(), QStringLiteral("Scramble sectors"));
    for (const char* box : {"Check1", "Check2", "Check3"})
        EXPECT_FALSE(child<QCheckBox>(box)->isChecked()) << box;
}

TEST_F(ConversionDialog, ChoicesFillTheFieldsFromTheDialogs)
{
    open();
    choose(input, output);
    EXPECT_EQ(dialog->InputPath, input);
    // Folders keep a trailing separator, as the request built from them expects.
    EXPECT_EQ(dialog->InputFolder, folder.path("My Games") + QDir::separator());
    EXPECT_EQ(dialog->OutputPath, output);
    EXPECT_EQ(dialog->OutputFolder, folder.path("Out Put") + QDir::separator());
    EXPECT_EQ(child<QLabel>("Label1")->text(), input);
    EXPECT_EQ(child<QLabel>("Label2")->text(), output);
    // A screen reader hears the paths the boxes show.
    EXPECT_EQ(child<QLabel>("Label1")->accessibleName(), QStringLiteral("Input image: ") + input);
    EXPECT_EQ(child<QLabel>("Label2")->accessibleName(), QStringLiteral("Output image: ") + output);

    // Two requests are expected: an open with the ISO filter starting in My Games, then a save
    // with an overwrite prompt. Each filter is written as description|pattern.
    ASSERT_EQ(host.fileDialogRequests.size(), 2);
    EXPECT_EQ(host.fileDialogRequests[0].kind, FileDialogRequest::Open);
    EXPECT_EQ(host.fileDialogRequests[0].Filter, QStringLiteral("Iso Files (*.iso)|*.iso"));
    EXPECT_EQ(host.fileDialogRequests[0].InitDir, folder.path("My Games"));
    EXPECT_EQ(host.fileDialogRequests[1].kind, FileDialogRequest::Save);
    EXPECT_EQ(host.fileDialogRequests[1].Flags, FileDialogRequest::OverwritePrompt);
    EXPECT_EQ(host.fileDialogRequests[1].Filter, QStringLiteral("Raw Files (*.raw)|*.raw"));
}

struct ConversionCase
{
    const char* name;
    // checks are clicked in the listed order. switches are in the order the converter receives
    // them, and the AllThree row shows that order does not follow the clicks.
    std::vector<const char*> checks;
    QStringList switches; // as the converter receives them
    const char* delay;
};

class Conversion : public ConversionDialog, public ::testing::WithParamInterface<ConversionCase>
{
};

TEST_P(Conversion, LeavesOutputUnderItsNameAndInputUnderItsOwn)
{
    folder.writeExecutable("Program Files/Pellidor/iso2raw.exe",
                           standInConverter(GetParam().delay));
    open();
    choose(input, output);
    for (const char* box : GetParam().checks)
        click(box);
    convert();

    // The notice is answered at once: with a slow converter that is early,
    // and the image must stay under its temporary name until the end.
    EXPECT_EQ(host.notices, QList<TestHost::Notice>{ClickOk});
    EXPECT_EQ(readWhole(output), QByteArray("RAW:image bytes"));
    EXPECT_EQ(readWhole(input), QByteArray("image bytes"));
    EXPECT_FALSE(QFile::exists(folder.path("My Games/z9b8d0r3.iso")));
    EXPECT_FALSE(QFile::exists(folder.path("Out Put/PLDTMPFN.RAW")));
    // The converter sees only the temporary names, followed by the switches.
    EXPECT_EQ(converterArguments(), QStringList({folder.path("My Games/z9b8d0r3.iso"),
                                                 folder.path("Out Put/PLDTMPFN.RAW")}) +
                                        GetParam().switches);
    // The batch file stays in the program folder after the run, while the lock is gone.
    EXPECT_TRUE(QFile::exists(program + "/fileren.bat"));
    EXPECT_FALSE(QFile::exists(program + "/fileren.lock"));
    const Result<QList<RenameJournal::Entry>> journal =
        RenameJournal(RenameJournal::defaultPath()).entries();
    ASSERT_TRUE(journal) << journal.reason().toStdString();
    // The journal is the user's, which other programs' conversions share.
    for (const RenameJournal::Entry& entry : *journal)
        EXPECT_NE(QFileInfo(entry.ownPath), QFileInfo(input)) << entry.ownPath.toStdString();
    // The run leaves the working directory at the program folder; TearDown puts it back. Canonical
    // paths are compared so links in the temporary path do not matter.
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(program).canonicalPath());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// AllThree clicks Check3, Check1, Check2 yet expects /MODE2, /POSTGAP, /SCRAMBLE.
// EarlyConfirmationWaits uses a one-second converter, so the notice is answered while it still
// runs.
const ConversionCase ConversionCases[] = {
    {"NoSwitches", {}, {}, "0"},
    {"ModeTwo", {"Check1"}, {"/MODE2"}, "0"},
    {"AllThree", {"Check3", "Check1", "Check2"}, {"/MODE2", "/POSTGAP", "/SCRAMBLE"}, "0"},
    {"EarlyConfirmationWaits", {"Check2"}, {"/POSTGAP"}, "1"},
};

INSTANTIATE_TEST_SUITE_P(Runs, Conversion, ::testing::ValuesIn(ConversionCases), CaseName());

struct RefusalCase
{
    const char* name;
    bool chooseInput;
    bool chooseOutput;
    bool outputIsInput;
    bool tempTaken;
    bool rawTaken;           // PLDTMPFN.RAW left in the output folder
    TestHost::Notice notice; // text compared by its start
};

class Refusal : public ConversionDialog, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Refusal, LeavesEveryFileAsItWas)
{
    const RefusalCase& c = GetParam();
    // A working converter is installed, so each refusal comes from the dialog's own checks and not
    // from a missing program.
    folder.writeExecutable("Program Files/Pellidor/iso2raw.exe", standInConverter());
    if (c.tempTaken)
        folder.write("My Games/z9b8d0r3.iso", "left by an interrupted run");
    if (c.rawTaken)
        folder.write("Out Put/PLDTMPFN.RAW", "left by an interrupted run");
    open();
    if (c.chooseInput) {
        host.answerFileDialog(input);
        click("Command1");
    }
    if (c.chooseOutput) {
        host.answerFileDialog(c.outputIsInput ? input : output);
        click("Command2");
    }
    // The snapshot is taken after the choices, so only what the OK click does is compared.
    const QMap<QString, QByteArray> before = folder.contents();
    click("OKButton");

    EXPECT_EQ(folder.contents(), before);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, c.notice.title);
    EXPECT_EQ(host.notices[0].style, c.notice.style);
    // Texts are compared by their start because the full refusal texts go on with paths.
    EXPECT_TRUE(host.notices[0].text.startsWith(c.notice.text))
        << host.notices[0].text.toStdString();
    EXPECT_TRUE(dialog->isVisible());
}

// For example, OutputIsTheInput picks the image for both fields and expects a notice titled Same
// File, style 48, whose text starts "Error: The output file".
const RefusalCase RefusalCases[] = {
    {"NoInput", false, true, false, false, false, {"Iso File Not Selected", 0, "Error"}},
    {"NoOutput", true, false, false, false, false, {"Raw File Not Selected", 0, "Error"}},
    {"OutputIsTheInput",
     true,
     true,
     true,
     false,
     false,
     {"Error: The output file", 48, "Same File"}},
    {"TemporaryNameTaken",
     true,
     true,
     false,
     true,
     false,
     {"Error: ", 48, "Temporary File Exists"}},
    {"TemporaryOutputLeftOver",
     true,
     true,
     false,
     false,
     true,
     {"Error: ", 48, "Temporary File Exists"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Refusal, ::testing::ValuesIn(RefusalCases), CaseName());

TEST_F(ConversionDialog, BatchThatCannotBeWrittenGivesTheImageBack)
{
    // A program folder that does not exist, so the batch cannot be written and the image must end
    // under its own name again.
    host.programFolderPath = folder.path("vanished");
    open();
    choose(input, output);
    click("OKButton");

    EXPECT_EQ(readWhole(input), QByteArray("image bytes"));
    EXPECT_FALSE(QFile::exists(folder.path("My Games/z9b8d0r3.iso")));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Conversion Not Started"));
    EXPECT_TRUE(dialog->isVisible());
}

// The converter's last words reach the notice, and what it left half-written
// never takes the output's name.
TEST_F(ConversionDialog, FailedConverterIsReportedWithItsReason)
{
    // The script writes a partial file to its second argument, the temporary output, then fails
    // with one line on stderr.
    folder.writeExecutable("Program Files/Pellidor/iso2raw.exe",
                           "#!/bin/sh\n"
                           "printf partial > \"$2\"\n"
                           "echo 'iso2raw.exe: cannot read the image' >&2\n"
                           "exit 1\n");
    open();
    choose(input, output);
    convert();

    EXPECT_EQ(readWhole(input), QByteArray("image bytes"));
    // No earlier output existed, so a partial result given the output's name would show up here.
    EXPECT_FALSE(QFile::exists(output));
    ASSERT_EQ(host.notices.size(), 2);
    EXPECT_EQ(host.notices[0], ClickOk);
    EXPECT_EQ(host.notices[1].title, QStringLiteral("Conversion Failed"));
    EXPECT_EQ(host.notices[1].style, 48);
    // The failure notice ends with the converter's last line and names the output path.
    EXPECT_TRUE(host.notices[1].text.endsWith("iso2raw.exe: cannot read the image"))
        << host.notices[1].text.toStdString();
    EXPECT_TRUE(host.notices[1].text.contains(output));
}

// The image gets its name back when the batch ends, while the notice still
// waits for the user's OK.
TEST_F(ConversionDialog, NameComesBackBeforeTheUserConfirms)
{
    folder.writeExecutable("Program Files/Pellidor/iso2raw.exe", standInConverter("1"));
    bool backWhileShown = false;
    // Runs while a notice is on screen. For the click-OK notice it waits up to 10 s for the image
    // to reappear under its own name, so the rename must happen without that notice being
    // dismissed.
    host.whileNoticeShows = [&](const TestHost::Notice& notice) {
        if (notice == ClickOk)
            backWhileShown = QTest::qWaitFor([&] { return QFile::exists(input); }, 10000);
    };
    open();
    choose(input, output);
    convert();

    EXPECT_TRUE(backWhileShown);
    EXPECT_EQ(readWhole(output), QByteArray("RAW:image bytes"));
    EXPECT_EQ(host.notices, QList<TestHost::Notice>{ClickOk});
}

// While the converter runs, the window goes on answering: a box says that
// it waits, and the dialog closes at the end, the output made.
TEST_F(ConversionDialog, WaitsForTheEndWhileTheWindowAnswers)
{
    folder.writeExecutable("Program Files/Pellidor/iso2raw.exe", standInConverter("1"));
    open();
    choose(input, output);
    click("OKButton");

    EXPECT_TRUE(dialog->isVisible());
    // The waiting box is looked up by object name while the one-second converter still runs.
    const auto* waiting = dialog->findChild<QProgressDialog*>("Waiting");
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_EQ(waiting->labelText(), QStringLiteral("Waiting for the conversion to finish..."));
    EXPECT_FALSE(QFile::exists(output));

    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog->isVisible(); }, 60000));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(readWhole(output), QByteArray("RAW:image bytes"));
    // After the end the box is gone from the dialog's children, not just hidden.
    EXPECT_EQ(dialog->findChild<QProgressDialog*>("Waiting"), nullptr);
    EXPECT_EQ(host.notices, QList<TestHost::Notice>{ClickOk});
}

TEST_F(ConversionDialog, NameTakenMeanwhileIsNamedInTheWarning)
{
    // Something else takes the image's name while the converter runs.
    folder.writeExecutable("Program Files/Pellidor/iso2raw.exe",
                           standInConverter() + "echo other > \"" + input.toLocal8Bit() + "\"\n");
    open();
    choose(input, output);
    convert();

    const QString temp = folder.path("My Games/z9b8d0r3.iso");
    // The image stays at its temporary name with its bytes, and the second notice names both
    // paths.
    EXPECT_EQ(readWhole(temp), QByteArray("image bytes"));
    ASSERT_EQ(host.notices.size(), 2);
    EXPECT_EQ(host.notices[1].title, QStringLiteral("Rename Failed"));
    EXPECT_TRUE(host.notices[1].text.contains(temp));
    EXPECT_TRUE(host.notices[1].text.contains(input));
}

} // namespace

namespace {

// An installation the user cannot write to (a system-wide one) converts
// through the user's data folder, where the journal is.
TEST_F(ConversionDialog, ReadOnlyProgramFolderConvertsThroughTheDataFolder)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "the read-only folder is a bind mount, made on Linux only";
#else
    folder.writeExecutable("Program Files/Pellidor/iso2raw.exe", standInConverter());
    const QByteArray path = QFile::encodeName(program);
    // Binding the folder onto itself makes a mount point that can then be remounted read-only;
    // without root the test is skipped.
    if (mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a bind mount needs root: " << std::strerror(errno);
    // Detaches the bind mount when the test's scope ends, including after a skip or a failed
    // assertion.
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { umount2(path.constData(), MNT_DETACH); }
    } unmount{path};
    if (mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "the bind mount cannot be made read-only: " << std::strerror(errno);
    // The probe write must fail, which shows the folder is read-only before the dialog runs.
    ASSERT_FALSE(QFile(program + "/probe").open(QIODevice::WriteOnly));
    const QString data = QFileInfo(RenameJournal::defaultPath()).absolutePath();
    // Any earlier batch in the data folder is removed, so finding one afterwards shows this run
    // wrote it there.
    QFile::remove(data + "/fileren.bat");

    open();
    choose(input, output);
    convert();

    EXPECT_EQ(host.notices, QList<TestHost::Notice>{ClickOk});
    EXPECT_EQ(readWhole(output), QByteArray("RAW:image bytes"));
    EXPECT_EQ(readWhole(input), QByteArray("image bytes"));
    EXPECT_TRUE(QFile::exists(data + "/fileren.bat"));
    EXPECT_FALSE(QFile::exists(data + "/fileren.lock"));
    // Nothing may be written into the read-only folder.
    EXPECT_FALSE(QFile::exists(program + "/fileren.bat"));
#endif
}

// The converter the program ships, run by the dialog's own batch file; its
// result is a sheet's data track, read back as raw sectors.
TEST_F(ConversionDialog, ShippedConverterEndToEnd)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(ISO2RAW_EXE), program + "/iso2raw.exe"));
    // 384 sectors: over the 4 s a track must last, and the RAW image is then
    // also a whole number of 2048-byte sectors, so only its sync pattern tells
    // the sheet what it is.
    QByteArray iso(384 * 2048, '\0');
    // The same fill as the runner tests: byte i is (i*7 + i/2048) cut to char.
    for (qsizetype i = 0; i < iso.size(); ++i)
        iso[i] = static_cast<char>(i * 7 + i / 2048);
    folder.write("My Games/disc one.iso", iso);
    open();
    choose(input, output);
    convert();

    EXPECT_EQ(host.notices, QList<TestHost::Notice>{ClickOk});
    EXPECT_EQ(readWhole(input), iso);
    const QByteArray raw = readWhole(output);
    // 384 × 2352 = 903168 bytes, which is exactly 441 × 2048, so the size alone cannot tell RAW
    // from ISO.
    ASSERT_EQ(raw.size(), 384 * 2352);
    // Sector 5: sync, address 00:02:05, mode 1, then its user data.
    const QByteArray sector = raw.mid(5 * 2352, 2352);
    EXPECT_EQ(sector.left(16), QByteArray::fromHex("00ffffffffffffffffffff0000020501"));
    EXPECT_EQ(sector.mid(16, 2048), iso.mid(5 * 2048, 2048));

    // composeFolder reads the output folder as a disc and builds a cue sheet, which must declare
    // one MODE1/2352 track for the RAW file.
    const std::optional<ComposedFolder> composed = composeFolder(folder.path("Out Put"), host).disc;
    ASSERT_TRUE(composed);
    const QString& sheet = composed->sheet;
    EXPECT_TRUE(sheet.startsWith(
        QStringLiteral("FILE \"disc one.raw\" BINARY\r\n  TRACK 01 MODE1/2352\r\n")))
        << sheet.toStdString();

    // A burning program takes the sheet and reads every sector it names.
    const QString cue = folder.path("Out Put/disc one.cue");
    ASSERT_TRUE(writeCueFile(host, cue, sheet));
    // show-toc lists the sheet and must report raw MODE1 sectors; read-test reads every sector the
    // sheet names. A non-zero exit fails with the tool's output.
    for (const char* command : {"show-toc", "read-test"}) {
        QProcess cdrdao;
        cdrdao.setWorkingDirectory(folder.path("Out Put"));
        cdrdao.start(QStringLiteral("cdrdao"), {QString::fromLatin1(command), cue});
        // A tool that is not installed fails to start, so waitForFinished returns false and the
        // test stops here.
        ASSERT_TRUE(cdrdao.waitForFinished(60000))
            << "cdrdao (scripts/install-deps.sh) did not run";
        const QByteArray said = cdrdao.readAllStandardOutput() + cdrdao.readAllStandardError();
        EXPECT_EQ(cdrdao.exitCode(), 0) << command << ": " << said.toStdString();
        if (QByteArray(command) == "show-toc") {
            EXPECT_TRUE(said.contains("Mode MODE1_RAW")) << said.toStdString();
        }
    }
}

} // namespace
