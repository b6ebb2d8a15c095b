/*
 * Tests the host's file and system services through TestHost on real temporary folders. The
 * services covered are folder listing by extension, its failure reasons, name encoding and
 * non-replacing rename. Also covered are length and ranged reads that refuse folders and FIFOs,
 * whole-file saving, program version and folder, and the process-wide current folder. The file
 * filters from FileFilter and joinPath are tested as free functions. Cases with platform-specific
 * behaviour are inside platform checks, and the root-sensitive ones skip under root.
 */
#include "host/SystemHost.h"

#include "host/PellidorVersion.h"
#include "host/files/FileFilter.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

TEST(FolderListing, OrdinaryFilesByExtensionInStableOrder)
{
    TempFolder folder;
    // The names mix case, a hidden file, a second extension and a non-matching file. The folder
    // named dir.wav checks that folders are left out.
    folder.touch({"b.wav", "a.wav", "A.wav", "C.WAV", ".hidden.wav", "x.Mp3", "cover.jpg"});
    folder.makeFolder("dir.wav");

    TestHost host;
    const Result<std::vector<QStringList>> result = host.listFolder(
        folder.path(), {QStringLiteral("wav"), QStringLiteral("MP3"), QStringLiteral("iso")});
    ASSERT_TRUE(result) << result.reason().toStdString();
    const std::vector<QStringList>& listed = *result;
    // Three lists even though no .iso file exists; an extension without matches gives an empty
    // list, not a missing one.
    ASSERT_EQ(listed.size(), 3u);
#ifdef Q_OS_WIN
    // Names that differ in case alone are one file here.
    EXPECT_EQ(listed[0], (QStringList{"a.wav", "b.wav", "C.WAV"}));
#else
    // Case-insensitive order, with names that differ only in case kept as distinct entries.
    EXPECT_EQ(listed[0], (QStringList{"A.wav", "a.wav", "b.wav", "C.WAV"}));
#endif
    EXPECT_EQ(listed[1], QStringList{"x.Mp3"});
    EXPECT_TRUE(listed[2].isEmpty());
}

TEST(FolderListing, RootFolderLists)
{
    TestHost host;
    // A root takes no extra separator; it must simply list without failing.
    const Result<std::vector<QStringList>> root =
        host.listFolder(QDir::rootPath(), {QStringLiteral("wav")});
    ASSERT_TRUE(root) << root.reason().toStdString();
    // One list for the one extension requested, whatever the root contains.
    EXPECT_EQ(root->size(), 1u);
}

#ifndef Q_OS_WIN
TEST(FolderListing, LinksCountAsWhatTheyPointTo)
{
    TempFolder folder;
    folder.touch({"real.wav"});
    folder.makeFolder("sub.wav");
    // Relative link targets, resolved against the folder that holds each link.
    ASSERT_EQ(symlink("real.wav", QFile::encodeName(folder.path("link.wav")).constData()), 0);
    ASSERT_EQ(symlink("sub.wav", QFile::encodeName(folder.path("dirlink.wav")).constData()), 0);
    ASSERT_EQ(symlink("gone.wav", QFile::encodeName(folder.path("dangling.wav")).constData()), 0);
    TestHost host;
    const Result<std::vector<QStringList>> listed =
        host.listFolder(folder.path(), {QStringLiteral("wav")});
    ASSERT_TRUE(listed);
    // A link to a file is listed like the file. The link to a folder and the dangling link are
    // left out.
    EXPECT_EQ((*listed)[0], (QStringList{"link.wav", "real.wav"}));
}
#endif

// How a folder that cannot be listed is told apart; each case makes its own
// real folder and gives the path to list and the words the reason must hold.
struct UnlistableCase
{
    const char* name;
    // Builds the case's path inside the given temporary folder and returns the path to list.
    QString (*make)(TempFolder& folder);
    const char* reasonHolds;
    // True where root would read the folder anyway, so the case is skipped when running as root.
    bool needsNonRoot;
};

class Unlistable : public ::testing::TestWithParam<UnlistableCase>
{
};

TEST_P(Unlistable, FailsWithAReasonSayingWhich)
{
#ifndef Q_OS_WIN
    if (GetParam().needsNonRoot && geteuid() == 0)
        GTEST_SKIP() << "root reads any folder whatever its permissions";
#endif
    TempFolder folder;
    const QString path = GetParam().make(folder);
    TestHost host;
    const Result<std::vector<QStringList>> listed = host.listFolder(path, {QStringLiteral("iso")});
    EXPECT_FALSE(listed);
    EXPECT_TRUE(listed.reason().contains(QLatin1String(GetParam().reasonHolds)))
        << listed.reason().toStdString();
    // The reason must name the path, so a message can say which folder failed.
    EXPECT_TRUE(listed.reason().contains(path)) << listed.reason().toStdString();
}

const UnlistableCase UnlistableCases[] = {
    {"Missing", [](TempFolder& f) { return f.path("gone"); }, "does not exist", false},
    {"MissingBelowAFile",
     [](TempFolder& f) {
         // The empty file means the inner path has a file, not a folder, as its parent.
         f.write("disc.iso");
         return f.path("disc.iso/inner");
     },
     "does not exist", false},
    {"FileGivenAsFolder", [](TempFolder& f) { return f.write("disc.iso"); }, "is not a folder",
     false},
#ifndef Q_OS_WIN
    // A link to itself: opendir fails for a reason other than absence, even for root.
    {"LinkLoop",
     [](TempFolder& f) {
         const QString path = f.path("loop");
         // A link that names itself makes path resolution loop, so opendir fails for a reason
         // other than absence.
         symlink("loop", QFile::encodeName(path).constData());
         return path;
     },
     "cannot be read", false},
    {"NoPermission",
     [](TempFolder& f) {
         const QString path = f.makeFolder("locked");
         // No permission bits at all, so a non-root user cannot read the folder.
         QFile::setPermissions(path, QFileDevice::Permissions());
         return path;
     },
     "cannot be read", true},
#endif
};

// Rows are named by CaseName, after their name field.
INSTANTIATE_TEST_SUITE_P(Folders, Unlistable, ::testing::ValuesIn(UnlistableCases), CaseName());

TEST(FolderListing, NonAsciiNamesRoundTrip)
{
    TempFolder folder;
    const QString name = QStringLiteral("Ch\u00f4ur \u97f3\u697d.wav");
    folder.touch({name});
    TestHost host;
    const Result<std::vector<QStringList>> listed =
        host.listFolder(folder.path(), {QStringLiteral("wav")});
    ASSERT_TRUE(listed);
    ASSERT_EQ((*listed)[0], QStringList{name});
    // The listed name must be usable as given: joining it to the folder must reach the same file.
    EXPECT_TRUE(host.fileLength(joinPath(folder.path(), (*listed)[0][0])));
#ifndef Q_OS_WIN
    // A UTF-8 locale holds every name (an ANSI code page need not).
    EXPECT_TRUE(isFaithfulName(name));
#endif
}

#ifndef Q_OS_WIN
TEST(FolderListing, NameNotValidInTheEncodingIsMarkedUnfaithful)
{
    TempFolder folder;
    // A lone 0xff byte is no UTF-8; the name cannot come back to its bytes.
    const QByteArray bytes = QFile::encodeName(folder.path()) + "/\xff.wav";
    // POSIX open with O_CREAT creates the file under exactly these bytes.
    const int fd = ::open(bytes.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    TestHost host;
    const Result<std::vector<QStringList>> listed =
        host.listFolder(folder.path(), {QStringLiteral("wav")});
    ASSERT_TRUE(listed);
    ASSERT_EQ((*listed)[0].size(), 1);
    const QString name = (*listed)[0][0];
    EXPECT_FALSE(isFaithfulName(name));
    // The decoded name no longer encodes back to the file's bytes, so it cannot be used to reach
    // the file.
    EXPECT_FALSE(host.fileLength(joinPath(folder.path(), name)));
}
#endif

TEST(Rename, NeverReplacesAnExistingFile)
{
    TempFolder folder;
    const QString from = folder.write("disc.iso", "mine");
    const QString taken = folder.write("z9b8d0r3.iso", "older");
    TestHost host;

    // The target already exists, so the rename must fail and leave both files' contents as they
    // were.
    const Result<void> refused = host.renameFile(from, taken);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.reason().isEmpty());
    EXPECT_EQ(readWhole(from), QByteArray("mine"));
    EXPECT_EQ(readWhole(taken), QByteArray("older"));

    const QString free = folder.path("free.iso");
    EXPECT_TRUE(host.renameFile(from, free));
    EXPECT_EQ(readWhole(free), QByteArray("mine"));
    EXPECT_FALSE(QFile::exists(from));
}

TEST(FileLength, OnlyReadableFiles)
{
    TempFolder folder;
    TestHost host;
    EXPECT_EQ(host.fileLength(folder.write("a.iso", QByteArray(4096, 'x'))).value(), 4096);
    EXPECT_EQ(host.fileLength(folder.write("empty.iso")).value(), 0);
    EXPECT_FALSE(host.fileLength(folder.makeFolder("dir.iso")));
    EXPECT_FALSE(host.fileLength(folder.path("missing.iso")));
    // readFileStart returns at most the count asked for, the whole file if it is shorter, and an
    // empty array for a missing path or a folder.
    EXPECT_EQ(host.readFileStart(folder.write("b", "abcdef"), 4), QByteArray("abcd"));
    EXPECT_TRUE(host.readFileStart(folder.path("missing"), 4).isEmpty());
    EXPECT_TRUE(host.readFileStart(folder.path("dir.iso"), 4).isEmpty());
    EXPECT_EQ(host.readFileStart(folder.path("b"), 100), QByteArray("abcdef"));
    // readFileAt takes an offset and a count: 2 and 3 give "cde", a count past the end stops at
    // the end, and an offset at the end gives nothing.
    EXPECT_EQ(host.readFileAt(folder.path("b"), 2, 3), QByteArray("cde"));
    EXPECT_EQ(host.readFileAt(folder.path("b"), 4, 100), QByteArray("ef"));
    EXPECT_TRUE(host.readFileAt(folder.path("b"), 6, 1).isEmpty());
    EXPECT_TRUE(host.readFileAt(folder.path("dir.iso"), 0, 4).isEmpty());
}

#ifndef _WIN32
// A FIFO named like an image or a track: every read refuses it at once instead
// of waiting for a writer that never comes.
TEST(FileLength, NeverWaitsOnAFifo)
{
    TempFolder folder;
    const QString image = folder.path("game.iso");
    const QString track = folder.path("Track02.wav");
    // Both paths become FIFOs with no writer, so a plain blocking open or read would wait for
    // ever.
    for (const QString& path : {image, track})
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    struct Seen
    {
        Result<qint64> length;
        QByteArray start;
        AudioFileInfo audio;
    };
    // The reads run on another thread, so the test can tell a hang apart from a refusal.
    auto reading = std::async(std::launch::async, [&] {
        const TestHost host;
        return Seen{host.fileLength(image), host.readFileStart(image, 16),
                    host.audioFileInfo(track)};
    });
    // Ten seconds is far longer than refusing a FIFO should take.
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Lets each reader stuck in a FIFO see its end, so the test fails
        // instead of hanging.
        while (reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            for (const QString& path : {image, track}) {
                // A non-blocking write-only open succeeds only while a reader has the FIFO open.
                // Closing it at once gives that reader end-of-file, which frees it.
                const int writer =
                    ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
        }
        FAIL() << "a read waited on a FIFO";
    }
    const Seen seen = reading.get();
    EXPECT_FALSE(seen.length);
    EXPECT_TRUE(seen.start.isEmpty());
    // The audio reader reports the FIFO as unreadable, with the fixed reason that it is not a
    // regular file.
    EXPECT_EQ(seen.audio.container, AudioFileInfo::Unreadable);
    EXPECT_EQ(seen.audio.reason, QStringLiteral("not a regular file"));
}
#endif

TEST(SaveFile, ReplacesWholeContentOrReportsWhy)
{
    TempFolder folder;
    TestHost host;
    const QString target = folder.write("sheet.cue", "an older and longer sheet");
    // The new content is shorter than the old, so leftover tail bytes would show in the
    // comparison.
    EXPECT_TRUE(host.saveFile(target, "new"));
    EXPECT_EQ(readWhole(target), QByteArray("new"));

    // Both failures carry a reason. The later listing shows that no temporary or partial file was
    // left in the folder.
    EXPECT_FALSE(host.saveFile(folder.path("missing/sheet.cue"), "x").reason().isEmpty());
    EXPECT_FALSE(host.saveFile(folder.makeFolder("taken.cue"), "x").reason().isEmpty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"sheet.cue"});
}

TEST(Program, VersionAndFolder)
{
    TestHost host;
    const ProgramVersion version = host.programVersion();
    // The three version fields joined with dots must equal the version text from
    // PellidorVersion.h.
    EXPECT_EQ(
        QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision),
        QStringLiteral(PELLIDOR_VERSION_TEXT));
    EXPECT_TRUE(QDir(host.programFolder()).exists());
    // The program folder is given without a trailing separator, so joining a name adds exactly
    // one.
    EXPECT_FALSE(host.programFolder().endsWith(QDir::separator()));
}

TEST(CurrentFolder, FollowsSetCurrentFolder)
{
    TempFolder folder;
    TestHost host;
    // The current folder belongs to the whole process, so it is saved here and restored at the end
    // for the tests that follow.
    const QString before = host.currentFolder();
    ASSERT_TRUE(host.setCurrentFolder(folder.path()));
    // Both sides are canonicalised, since the temporary folder may sit behind a symbolic link.
    EXPECT_EQ(QDir(host.currentFolder()).canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_FALSE(host.setCurrentFolder(folder.path("missing")));
    EXPECT_TRUE(host.setCurrentFolder(before));
}

struct FilterCase
{
    const char* name;
    QString filter;
    QStringList expected;
};

class Filter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(Filter, BecomesQtNameFilters)
{
    // The filter is a description|pattern sequence, and each pair becomes one Qt filter entry.
    EXPECT_EQ(qtNameFilters(GetParam().filter), GetParam().expected);
}

// The pattern is added in parentheses only when the description does not already show it.
// Semicolon-separated patterns become space-separated, and an empty filter gives no entries.
const FilterCase FilterCases[] = {
    {"PatternShownInDescription", "Cue Sheets (*.cue)|*.cue", {"Cue Sheets (*.cue)"}},
    {"PatternAdded", "Raw Files|*.raw", {"Raw Files (*.raw)"}},
    {"SeveralPairs",
     "Iso Files (*.iso)|*.iso|All Files|*.*",
     {"Iso Files (*.iso)", "All Files (*.*)"}},
    {"SemicolonPatterns", "Images|*.iso;*.raw", {"Images (*.iso *.raw)"}},
    {"Empty", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Filters, Filter, ::testing::ValuesIn(FilterCases), CaseName());

TEST(JoinPath, AddsOneSeparator)
{
    const QString sep = QDir::separator();
    EXPECT_EQ(joinPath(QStringLiteral("games"), QStringLiteral("a.iso")),
              QStringLiteral("games") + sep + QStringLiteral("a.iso"));
    // A path that is just the separator gets no second one.
    EXPECT_EQ(joinPath(sep, QStringLiteral("a.iso")), sep + QStringLiteral("a.iso"));
}

} // namespace
