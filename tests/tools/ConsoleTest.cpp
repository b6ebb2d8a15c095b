#include "host/ChildProcess.h"
#include "host/ConsoleWindow.h"
#include "host/QtHost.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
    folder.write("fileren.bat", "echo converting\nsleep 1\necho 'done' >&2\n");
    QtHost host;
    const Result<std::unique_ptr<ChildProcess>> started =
        host.startBatch("fileren.bat", folder.path());
    ASSERT_TRUE(started) << started.reason().toStdString();
    const std::unique_ptr<ChildProcess>& batch = *started;

    const ConsoleWindow* console = shownConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->windowTitle(), QStringLiteral("fileren.bat"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return console->toPlainText().contains("converting"); }, 10000));
    EXPECT_TRUE(batch->isRunning());

    EXPECT_TRUE(QTest::qWaitFor([&] { return !batch->isRunning(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return shownConsole() == nullptr; }, 10000));
    EXPECT_EQ(batch->exitCode(), 0);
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
