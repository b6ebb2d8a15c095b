#include "host/files/StagedFolder.h"

#include "tests/support/FixtureTool.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// A process id that no process has now: one that has ended.
qint64 endedProcessId()
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {"--gtest_list_tests"});
    process.waitForStarted();
    const qint64 id = process.processId();
    process.waitForFinished();
    return id;
}

// A killed run's folder goes; another run's, in use while it works, and a
// folder that only carries the name stay.
TEST(StagedFolderLeftovers, OnlyOursWhoseProgramIsGoneAreRemoved)
{
    TempFolder folder;
    folder.write("out.partial-0badf00d/mine.txt", "the user's own");
    folder.write("out.partial-00c0ffee/track.wav", "half");
    folder.write("out.partial-00c0ffee.lock",
                 QByteArray::number(endedProcessId()) + "\npellidor-cue\n\n");
    StagedFolder working(folder.path("out"));
    ASSERT_TRUE(working.create());
    folder.write(QDir(folder.path()).relativeFilePath(working.path()) + "/track.wav", "half");

    StagedFolder next(folder.path("out"));
    ASSERT_TRUE(next.create());
    EXPECT_TRUE(QFileInfo::exists(working.path() + "/track.wav"));
    EXPECT_EQ(readWhole(folder.path("out.partial-0badf00d/mine.txt")), "the user's own");
    EXPECT_FALSE(QFileInfo::exists(folder.path("out.partial-00c0ffee")));
    EXPECT_FALSE(QFileInfo::exists(folder.path("out.partial-00c0ffee.lock")));
    EXPECT_TRUE(next.leftovers().isEmpty()) << next.leftovers().join(' ').toStdString();

    // Committed, the folder holds only what was written.
    ASSERT_TRUE(working.commit(false));
    EXPECT_EQ(entries(folder.path("out")), QStringList{"track.wav"});
}

#ifndef _WIN32
// A file system mounted below a folder being removed is not part of it.
TEST(StagedFolderRemoval, StopsAtAMountInside)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    TempFolder folder;
    folder.write("old/a.txt", "a");
    const QString media = folder.makeFolder("old/sub/media");
    const ToolRun mounted =
        runProcess("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", media}, {});
    if (!mounted.ran || mounted.exitCode != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << mounted.output.toStdString();
    folder.write("old/sub/media/photo.jpg", "the user's photo");

    const Result<void> removed = removeFolderTree(folder.path("old"));
    EXPECT_FALSE(removed);
    EXPECT_TRUE(removed.reason().contains(media)) << removed.reason().toStdString();
    EXPECT_EQ(readWhole(folder.path("old/sub/media/photo.jpg")), "the user's photo");
    runProcess("umount", {media}, {});
}
#endif

} // namespace
