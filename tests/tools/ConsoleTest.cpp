/*
 * Drives a real batch file through QtHost and checks the ConsoleWindow it puts on screen while the
 * child runs. Each test finds the console by scanning the visible top-level widgets and waits on
 * the event loop for at most ten seconds per condition. A clean exit closes the console. A
 * non-zero exit leaves it open, with the failing line and the exit code, until it is closed by
 * hand. A batch that cannot start shows no console.
 */
#include "host/process/ChildProcess.h"
#include "host/widgets/ConsoleWindow.h"
#include "host/widgets/QtHost.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Returns the first visible ConsoleWindow among the top-level widgets, or nullptr. A hidden
// console counts as gone, so the tests can wait for it to close.
ConsoleWindow* shownConsole()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* console = qobject_cast<ConsoleWindow*>(window); console && console->isVisible())
            return console;
    }
    return nullptr;
}

#ifndef Q_OS_WIN
TEST(Console, ShowsTheBatchAsItRunsAndClosesWhenItEnds)
{
    TempFolder folder;
    // The one-second sleep keeps the batch running after its first line shows, so isRunning can
    // still be seen as true below.
    folder.write("fileren.bat", "echo converting\nsleep 1\necho 'done' >&2\n");
    QtHost host;
    const Result<std::unique_ptr<ChildProcess>> started =
        host.startBatch("fileren.bat", folder.path());
    ASSERT_TRUE(started) << started.reason().toStdString();
    const std::unique_ptr<ChildProcess>& batch = *started;

    const ConsoleWindow* console = shownConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->windowTitle(), QStringLiteral("fileren.bat"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return console->toPlainText().contains("converting"); }, 10000));
    EXPECT_TRUE(batch->isRunning());

    EXPECT_TRUE(QTest::qWaitFor([&] { return !batch->isRunning(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return shownConsole() == nullptr; }, 10000));
    EXPECT_EQ(batch->exitCode(), 0);
}

// A failure's reason stays on screen until the user closes the console, even
// once the batch is gone; the child keeps the last line for the notice.
TEST(Console, FailureStaysOpenUntilClosed)
{
    TempFolder folder;
    folder.write("fileren.bat", "echo converting\necho 'iso2raw.exe: cannot read' >&2\nexit 2\n");
    QtHost host;
    Result<std::unique_ptr<ChildProcess>> started = host.startBatch("fileren.bat", folder.path());
    ASSERT_TRUE(started) << started.reason().toStdString();
    std::unique_ptr<ChildProcess> batch = std::move(*started);
    ConsoleWindow* console = shownConsole();
    ASSERT_NE(console, nullptr);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !batch->isRunning(); }, 10000));
    EXPECT_EQ(batch->exitCode(), 2);
    EXPECT_EQ(batch->lastLine(), QStringLiteral("iso2raw.exe: cannot read"));
    // The child is destroyed first, which shows the console stays open without it; the 200 ms wait
    // gives any pending close time to happen.
    batch.reset();
    QTest::qWait(200);
    ASSERT_EQ(shownConsole(), console);
    EXPECT_TRUE(console->toPlainText().contains("iso2raw.exe: cannot read"));
    EXPECT_TRUE(console->toPlainText().contains("code 2")) << console->toPlainText().toStdString();

    console->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return shownConsole() == nullptr; }, 10000));
}
#endif

TEST(Console, BatchThatCannotStartIsReported)
{
    TempFolder folder;
    QtHost host;
    // The interpreter starts in a folder that does not exist.
    const Result<std::unique_ptr<ChildProcess>> started =
        host.startBatch("fileren.bat", folder.path("missing"));
    EXPECT_FALSE(started);
    EXPECT_FALSE(started.reason().isEmpty());
    EXPECT_EQ(shownConsole(), nullptr);
}

} // namespace
