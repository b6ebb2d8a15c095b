#include "host/PellidorVersion.h"
#include "tests/support/CaseName.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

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

} // namespace
