#include "host/FileCopy.h"

#include "host/StagedFolder.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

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
    const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 17);
    const QString from = folder.write("a.iso", bytes);
    const QString to = folder.path("b.iso");
    const FileCopyResult result = copyFileContents(from, to);
    ASSERT_TRUE(result.copied) << result.failure.toStdString();
    EXPECT_EQ(readWhole(to), bytes);

    // Never a link: changing the copy leaves the original as it was.
    QFile copy(to);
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
    const FileCopyResult result = copyFileContents(from, to);
    EXPECT_FALSE(result.copied);
    EXPECT_FALSE(result.failure.isEmpty());
    EXPECT_EQ(readWhole(to), "old");
}

TEST(FileCopy, CancelOrMissingSourceLeavesNoCopy)
{
    TempFolder folder;
    const QString from = folder.write("a.iso", randomBytes(1024 * 1024));
    const FileCopyResult cancelled =
        copyFileContents(from, folder.path("b.iso"), [](qint64, qint64) { return false; });
    EXPECT_FALSE(cancelled.copied);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(QFile::exists(folder.path("b.iso")));

    const FileCopyResult missing = copyFileContents(folder.path("none.iso"), folder.path("c.iso"));
    EXPECT_FALSE(missing.copied);
    EXPECT_FALSE(QFile::exists(folder.path("c.iso")));
}

QStringList entries(const TempFolder& folder)
{
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

TEST(StagedFolder, AppearsOnlyOnCommit)
{
    TempFolder folder;
    const QString destination = folder.path("out");
    StagedFolder staged(destination);
    QString failure;
    ASSERT_TRUE(staged.create(&failure)) << failure.toStdString();
    QFile(staged.path() + "/x").open(QIODevice::WriteOnly);
    EXPECT_FALSE(QFile::exists(destination));
    ASSERT_TRUE(staged.commit(false, &failure)) << failure.toStdString();
    EXPECT_TRUE(QFile::exists(destination + "/x"));
    EXPECT_EQ(entries(folder), QStringList{"out"});
}

TEST(StagedFolder, DroppedWithoutCommitLeavesNothing)
{
    TempFolder folder;
    {
        StagedFolder staged(folder.path("out"));
        QString failure;
        ASSERT_TRUE(staged.create(&failure));
        folder.write(QDir(folder.path()).relativeFilePath(staged.path()) + "/sub/x", "bytes");
    }
    EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(' ').toStdString();
}

TEST(StagedFolder, ReplacesAnExistingFolderOnlyWhenAsked)
{
    TempFolder folder;
    folder.write("out/old", "old");
    QString failure;
    {
        StagedFolder staged(folder.path("out"));
        ASSERT_TRUE(staged.create(&failure));
        EXPECT_FALSE(staged.commit(false, &failure));
    }
    EXPECT_EQ(folder.contents().keys(), QStringList{"out/old"});

    StagedFolder staged(folder.path("out"));
    ASSERT_TRUE(staged.create(&failure));
    folder.write(QDir(folder.path()).relativeFilePath(staged.path()) + "/new", "new");
    ASSERT_TRUE(staged.commit(true, &failure)) << failure.toStdString();
    EXPECT_EQ(folder.contents().keys(), QStringList{"out/new"});
    EXPECT_EQ(entries(folder), QStringList{"out"});
}

} // namespace
