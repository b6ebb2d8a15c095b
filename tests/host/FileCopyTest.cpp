/*
 * Tests two file helpers on a real temporary folder. copyFileContents must copy every byte into a
 * new, separate file, and must leave nothing behind when the copy is refused, cancelled or has no
 * source. StagedFolder is used in a fixed order: create, then write into path(), then commit. It
 * must not show the destination before commit, must leave nothing when dropped uncommitted, and
 * replaces an existing folder only when commit(true) is asked for.
 */
#include "host/files/FileCopy.h"

#include "host/files/StagedFolder.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The generator has a fixed seed of 7, so every run builds the same bytes and a failure can be
// repeated.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

TEST(FileCopy, CopiesEveryByteIntoAnIndependentFile)
{
    TempFolder folder;
    // 3 MiB plus 17 bytes, so any power-of-two chunking leaves a short last piece to copy.
    const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 17);
    const QString from = folder.write("a.iso", bytes);
    const QString to = folder.path("b.iso");
    const Result<FileCopy> result = copyFileContents(from, to);
    ASSERT_TRUE(result) << result.reason().toStdString();
    EXPECT_FALSE(result->cancelled);
    EXPECT_EQ(readWhole(to), bytes);

    // Never a link: changing the copy leaves the original as it was.
    QFile copy(to);
    // Opened without truncation, so writing "changed" overwrites only the first seven bytes of the
    // copy.
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    copy.write("changed");
    copy.close();
    EXPECT_EQ(readWhole(from), bytes);
}

TEST(FileCopy, NeverReplacesAnExistingFile)
{
    TempFolder folder;
    const QString from = folder.write("a.iso", "new");
    const QString to = folder.write("b.iso", "old");
    // The target already holds "old", so the copy must fail with a reason and leave that content
    // as it was.
    const Result<FileCopy> result = copyFileContents(from, to);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.reason().isEmpty());
    EXPECT_EQ(readWhole(to), "old");
}

TEST(FileCopy, CancelOrMissingSourceLeavesNoCopy)
{
    TempFolder folder;
    const QString from = folder.write("a.iso", randomBytes(1024 * 1024));
    // The progress callback always returns false, so the copy stops at its first report. That
    // still counts as success, with the cancelled flag set.
    const Result<FileCopy> cancelled =
        copyFileContents(from, folder.path("b.iso"), [](qint64, qint64) { return false; });
    ASSERT_TRUE(cancelled) << cancelled.reason().toStdString();
    EXPECT_TRUE(cancelled->cancelled);
    EXPECT_FALSE(QFile::exists(folder.path("b.iso")));

    const Result<FileCopy> missing =
        copyFileContents(folder.path("none.iso"), folder.path("c.iso"));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.reason().isEmpty());
    EXPECT_FALSE(QFile::exists(folder.path("c.iso")));
}

QStringList entries(const TempFolder& folder)
{
    // Hidden entries are included, so any staging or lock file left beside the result would show
    // up in the listing.
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

TEST(StagedFolder, AppearsOnlyOnCommit)
{
    TempFolder folder;
    const QString destination = folder.path("out");
    StagedFolder staged(destination);
    const Result<void> made = staged.create();
    ASSERT_TRUE(made) << made.reason().toStdString();
    // The temporary QFile creates the empty file x and closes it at the end of the statement.
    QFile(staged.path() + "/x").open(QIODevice::WriteOnly);
    EXPECT_FALSE(QFile::exists(destination));
    const Result<void> moved = staged.commit(false);
    ASSERT_TRUE(moved) << moved.reason().toStdString();
    EXPECT_TRUE(QFile::exists(destination + "/x"));
    // Only the committed folder remains: the staging folder was moved into place rather than
    // copied.
    EXPECT_EQ(entries(folder), QStringList{"out"});
}

TEST(StagedFolder, DroppedWithoutCommitLeavesNothing)
{
    TempFolder folder;
    {
        StagedFolder staged(folder.path("out"));
        ASSERT_TRUE(staged.create());
        // folder.write takes a path relative to the temp folder, so the staging path is made
        // relative first. The sub/x nesting checks that removal is recursive.
        folder.write(QDir(folder.path()).relativeFilePath(staged.path()) + "/sub/x", "bytes");
    }
    EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(' ').toStdString();
}

TEST(StagedFolder, ReplacesAnExistingFolderOnlyWhenAsked)
{
    TempFolder folder;
    folder.write("out/old", "old");
    {
        StagedFolder staged(folder.path("out"));
        ASSERT_TRUE(staged.create());
        const Result<void> refused = staged.commit(false);
        EXPECT_FALSE(refused);
        EXPECT_FALSE(refused.reason().isEmpty());
    }
    // After the refused commit and the drop, only the original file is left and nothing from the
    // staging folder.
    EXPECT_EQ(folder.contents().keys(), QStringList{"out/old"});

    StagedFolder staged(folder.path("out"));
    ASSERT_TRUE(staged.create());
    folder.write(QDir(folder.path()).relativeFilePath(staged.path()) + "/new", "new");
    const Result<void> replaced = staged.commit(true);
    ASSERT_TRUE(replaced) << replaced.reason().toStdString();
    EXPECT_EQ(folder.contents().keys(), QStringList{"out/new"});
    EXPECT_EQ(entries(folder), QStringList{"out"});
}

} // namespace
