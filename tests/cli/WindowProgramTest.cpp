#include "host/PellidorVersion.h"
#include "host/files/RenameJournal.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <csignal>
#endif

namespace {

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

struct InfoCase
{
    const char* name;
    QStringList arguments;
    int status;
    const char* out; // how standard output starts
    const char* err; // how standard error starts
};

class WindowProgramInfo : public ::testing::TestWithParam<InfoCase>
{
};

// Help and version need no display, and a wrong command line is refused
// before one is looked for.
TEST_P(WindowProgramInfo, AnswersWithoutADisplay)
{
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(PELLIDOR), GetParam().arguments);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), GetParam().status);
    const QByteArray out = program.readAllStandardOutput();
    const QByteArray err = program.readAllStandardError();
    EXPECT_TRUE(out.startsWith(GetParam().out)) << out.toStdString();
    EXPECT_TRUE(err.startsWith(GetParam().err)) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, WindowProgramInfo,
    ::testing::Values(
        InfoCase{"Help", {"--help"}, 0, "Usage: pellidor [FOLDER]\n", ""},
        InfoCase{"ShortHelp", {"-h"}, 0, "Usage: pellidor [FOLDER]\n", ""},
        InfoCase{"HelpAfterAFolder", {"/tmp", "--help"}, 0, "Usage: pellidor", ""},
        InfoCase{"Version", {"--version"}, 0, "pellidor " PELLIDOR_VERSION_TEXT "\n", ""},
        InfoCase{"UnknownOption",
                 {"--frobnicate"},
                 2,
                 "",
                 "pellidor: unknown option --frobnicate\nUsage: pellidor [FOLDER]"},
        InfoCase{"TwoFolders", {"/tmp", "/"}, 2, "", "pellidor: one folder at most\n"},
        // After "--" a name is a folder, even one that looks like an option.
        InfoCase{"FolderNamedLikeAnOption", {"--", "--help"}, 1, "", "pellidor: no display"}),
    CaseName());

// Without a display the window program says so in one line, and how to get one.
TEST(WindowProgram, NoDisplayIsOneClearLine)
{
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(PELLIDOR), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 1);
    const QByteArray said = program.readAllStandardError();
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.startsWith("pellidor: no display")) << said.toStdString();
    EXPECT_TRUE(said.contains("xvfb-run")) << said.toStdString();
}

#ifndef Q_OS_WIN
bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// A conversion killed halfway leaves the image under its temporary name; the
// window program's next start, from the same folder, gives it its own name
// back. The journal lives in the test's own data folder, never in the user's.
TEST(WindowProgram, ImageOfAKilledConversionGetsItsNameBackAtTheNextStart)
{
    TempFolder folder;
    const QString program = folder.makeFolder("Program");
    const QString helper = program + "/pellidor_conversion_helper";
    ASSERT_TRUE(QFile::copy(QStringLiteral(CONVERSION_HELPER), helper));
    ASSERT_TRUE(QFile::setPermissions(helper, QFile::permissions(helper) | QFile::ExeOwner));
    const QString pellidor = program + "/pellidor";
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELLIDOR), pellidor));
    // A converter that runs until it is killed, saying who it is.
    folder.writeExecutable("Program/iso2raw.exe", "#!/bin/sh\n"
                                                  "echo $$ > \"$(dirname \"$0\")/converter.pid\"\n"
                                                  "exec sleep 60\n");
    const QString input = folder.write("Games/disc one.iso", "the image");
    const QString temporary = folder.path("Games/z9b8d0r3.iso");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", folder.path("data"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const RenameJournal journal(folder.path("data/Pellidor/renamed-images.json"));

    QProcess converting;
    converting.setProcessEnvironment(environment);
    converting.start(helper, {input, folder.path("Games/disc one.raw")});
    ASSERT_TRUE(waitUntil(
        [&] {
            converting.waitForReadyRead(100);
            return converting.peek(64).startsWith("converting") ||
                   converting.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_TRUE(converting.readAllStandardOutput().startsWith("converting"))
        << converting.readAllStandardError().toStdString();
    // The shell makes the file before it writes the number.
    ASSERT_TRUE(
        waitUntil([&] { return readWhole(program + "/converter.pid").endsWith('\n'); }, 30000));
    EXPECT_FALSE(QFile::exists(input));
    const Result<QList<RenameJournal::Entry>> during = journal.entries();
    ASSERT_TRUE(during) << during.reason().toStdString();
    EXPECT_EQ(during->size(), 1);

    converting.kill(); // SIGKILL: nothing of the program runs any more
    ASSERT_TRUE(converting.waitForFinished(30000));
    const pid_t converter = readWhole(program + "/converter.pid").trimmed().toInt();
    ASSERT_GT(converter, 0);
    ::kill(converter, SIGKILL);
    EXPECT_EQ(readWhole(temporary), QByteArray("the image"));

    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(pellidor, {});
    ASSERT_TRUE(window.waitForStarted(30000));
    // The record goes only after the rename: wait for both.
    const bool back = waitUntil(
        [&] { return QFile::exists(input) && journal.entries() && journal.entries()->isEmpty(); },
        30000);
    window.kill();
    window.waitForFinished(30000);
    ASSERT_TRUE(back) << window.readAllStandardError().toStdString();
    EXPECT_EQ(readWhole(input), QByteArray("the image"));
    EXPECT_FALSE(QFile::exists(temporary));
    const Result<QList<RenameJournal::Entry>> after = journal.entries();
    ASSERT_TRUE(after) << after.reason().toStdString();
    EXPECT_TRUE(after->isEmpty());
}
#endif

} // namespace
