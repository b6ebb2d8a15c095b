/*
 * Exercises the library modes of pellidor-cue, --check-all and --prepare-all, as a child process.
 * The LibraryCli fixture builds one test library and makes three runs once for the whole suite: a
 * check, a first prepare with two jobs and a second prepare into the same output. Each of its
 * tests then judges those stored results, so these tests share state and must leave the folder as
 * it is. Standalone tests build folders of their own for an interrupted run, refused destinations,
 * the record and log at fixed names, names that are not text, playlists and wrong usage.
 */
#include "tests/cli/CueRun.h"
#include "tests/cli/Mounts.h"
#include "tests/support/CaseName.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestLibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One library, checked and prepared once; every test judges the runs.
class LibraryCli : public ::testing::Test
{
protected:
    // Runs once, before the suite's first test. The order matters: s_library is taken before
    // anything is prepared, s_firstTree after the first prepare, and the second prepare must find
    // the first one's output.
    static void SetUpTestSuite()
    {
        // A pointer, so the folder is made here and removed in TearDownTestSuite rather than at
        // static initialization and destruction.
        s_folder = std::make_unique<TempFolder>();
        s_discs = writeTestLibrary(*s_folder, "library");
        s_library = s_folder->contents();
        s_check = runCue({"--check-all", s_folder->path("library")});
        s_first = runCue({"--prepare-all", out(), s_folder->path("library"), "--jobs", "2"});
        s_firstTree = s_folder->contents();
        // The same destination without --jobs; the tests expect this run to find every disc
        // already done.
        s_second = runCue({"--prepare-all", out(), s_folder->path("library")});
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    // An empty name gives the output root itself, "out".
    static QString out(const QString& name = {})
    {
        return s_folder->path(name.isEmpty() ? QStringLiteral("out") : "out/" + name);
    }

    // Static, because all of the suite's tests read the same runs and snapshots.
    static std::unique_ptr<TempFolder> s_folder;
    static QStringList s_discs;
    static QMap<QString, QByteArray> s_library;
    static QMap<QString, QByteArray> s_firstTree;
    static CueRun s_check;
    static CueRun s_first;
    static CueRun s_second;
};

// Out-of-class definitions of the static members declared above.
std::unique_ptr<TempFolder> LibraryCli::s_folder;
QStringList LibraryCli::s_discs;
QMap<QString, QByteArray> LibraryCli::s_library;
QMap<QString, QByteArray> LibraryCli::s_firstTree;
CueRun LibraryCli::s_check;
CueRun LibraryCli::s_first;
CueRun LibraryCli::s_second;

TEST_F(LibraryCli, CheckAllNamesEveryDiscAndTheBrokenOne)
{
    // 3 because two of the discs have problems.
    EXPECT_EQ(s_check.exitCode, 3) << s_check.err.toStdString();
    const QStringList lines = QString::fromLocal8Bit(s_check.out).split('\n');
    // Splitting on '\n' leaves an empty last piece after the final line end. The 10 pieces are
    // therefore 8 disc lines, in s_discs order, then the summary and then that empty piece.
    ASSERT_EQ(lines.size(), 10) << s_check.out.toStdString();
    for (int k = 0; k < s_discs.size(); ++k)
        EXPECT_TRUE(lines[k].startsWith(s_discs[k] + ": ")) << lines[k].toStdString();
    EXPECT_EQ(lines[0], "Arcade/Mp3 Game: no problems");
    EXPECT_TRUE(lines[1].startsWith("Arcade/Wide Game: Error: 02 a.wav is 48 kHz"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("Broken: Error: 02 broken.wav does not decode as audio"))
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], "Sets/Per Track/Game.cue: no problems");
    EXPECT_EQ(lines[4], "Sets/Saga/Saga (Disc 1).cue: no problems");
    EXPECT_EQ(lines[6], "Two Disc Game (Disc 1): no problems");
    // 6 + 2 + 0 = 8: each disc counted once.
    EXPECT_EQ(lines[8], "8 discs: 6 sound, 2 with problems, 0 unreadable");
    EXPECT_EQ(lines[9], "");
}

TEST_F(LibraryCli, PrepareAllMakesEveryOtherDiscCheckingClean)
{
    // 3 again, because one disc failed; the summary goes to standard error and standard output
    // stays empty.
    EXPECT_EQ(s_first.exitCode, 3) << s_first.err.toStdString();
    EXPECT_TRUE(s_first.out.isEmpty());
    EXPECT_TRUE(s_first.err.contains("8 discs: 7 done, 0 done earlier, 1 failed\n"))
        << s_first.err.toStdString();
    EXPECT_TRUE(s_first.err.contains("Failed Broken: 02 broken.wav cannot be converted"))
        << s_first.err.toStdString();
    for (const QString& disc : s_discs) {
        SCOPED_TRACE(disc.toStdString());
        if (disc == "Broken") {
            EXPECT_FALSE(QFileInfo::exists(out(disc)));
            continue;
        }
        // A folder as it was; a sheet into a folder of its own, or its
        // folder's when it is that folder's only sheet, with its own name.
        QString sheet = out(disc + "/game.cue");
        // Worked example: "Sets/Saga/Saga (Disc 1).cue" goes to "out/Sets/Saga/Saga (Disc 1)/Saga
        // (Disc 1).cue", and "Sets/Per Track/Game.cue" to "out/Sets/Per Track/Game.cue". A folder
        // disc such as "Arcade/Mp3 Game" gives "out/Arcade/Mp3 Game/game.cue".
        if (disc.endsWith(".cue")) {
            const QFileInfo source(disc);
            sheet =
                disc.startsWith("Sets/Saga/")
                    ? out(source.path() + "/" + source.completeBaseName() + "/" + source.fileName())
                    : out(disc);
        }
        ASSERT_TRUE(QFileInfo::exists(sheet)) << sheet.toStdString();
        // A sheet disc is checked through its sheet, and a folder disc through the folder holding
        // its game.cue.
        const CueRun check =
            runCue({"--check", disc.endsWith(".cue") ? sheet : QFileInfo(sheet).path()});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    }
    // The image of a disc whose audio had to be converted is still copied byte for byte.
    EXPECT_EQ(readWhole(out("Arcade/Wide Game/game.iso")),
              s_library.value("library/Arcade/Wide Game/game.iso"));
    EXPECT_TRUE(QFileInfo::exists(out("Arcade/Mp3 Game/02 song.wav")));
    // Neither job may leave a partial item in the output after finishing.
    EXPECT_TRUE(partials(out()).isEmpty()) << partials(out()).join(' ').toStdString();
    // The folder a disc of a link back up would have made is not there either.
    EXPECT_FALSE(QFileInfo::exists(out("Notes")));
}

TEST_F(LibraryCli, GameOnTwoDiscsGetsOnePlaylistInDiscOrder)
{
    EXPECT_EQ(readWhole(out("Two Disc Game.m3u")),
              "Two Disc Game (Disc 1)/game.cue\nTwo Disc Game (Disc 2)/game.cue\n");
    // Sheets in one folder: the playlist beside the folders made for them.
    EXPECT_EQ(readWhole(out("Sets/Saga/Saga.m3u")),
              "Saga (Disc 1)/Saga (Disc 1).cue\nSaga (Disc 2 of 2)/Saga (Disc 2 of 2).cue\n");
    // filter keeps every path containing ".m3u", so exactly these two playlists exist and nothing
    // else.
    EXPECT_EQ(tree(out()).filter(".m3u"), (QStringList{"Sets/Saga/Saga.m3u", "Two Disc Game.m3u"}));
}

TEST_F(LibraryCli, LogNamesEachDiscWithItsResultAndTime)
{
    const QStringList log =
        QString::fromUtf8(readWhole(out("pellidor-library.log"))).split('\n', Qt::SkipEmptyParts);
    for (const QString& disc : s_discs) {
        // The spaces around the name keep a disc from matching a line about another disc whose
        // name merely contains it.
        const QStringList lines = log.filter(" " + disc + ": ");
        // Once in each of the two runs.
        ASSERT_EQ(lines.size(), 2) << disc.toStdString();
        const bool broken = disc == "Broken";
        EXPECT_TRUE(lines[0].contains(broken ? ": failed: " : ": done ("))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(broken ? ": failed: " : ": done earlier ("))
            << lines[1].toStdString();
        // Only the first run's line is checked for the time that ends it.
        EXPECT_TRUE(lines[0].endsWith(" s)")) << lines[0].toStdString();
    }
}

TEST_F(LibraryCli, SecondRunFindsTheDiscsDoneEarlierAndChangesNothing)
{
    // The failed disc is tried again and fails again, so the second run also exits 3.
    EXPECT_EQ(s_second.exitCode, 3) << s_second.err.toStdString();
    EXPECT_TRUE(s_second.err.contains("8 discs: 0 done, 7 done earlier, 1 failed\n"))
        << s_second.err.toStdString();
    QMap<QString, QByteArray> now = s_folder->contents();
    QMap<QString, QByteArray> before = s_firstTree;
    // Only the log grows.
    now.remove("out/pellidor-library.log");
    before.remove("out/pellidor-library.log");
    // The keys are compared first so that a failure shows which files were added or lost.
    EXPECT_EQ(now.keys(), before.keys());
    EXPECT_TRUE(now == before);
}

TEST_F(LibraryCli, LibraryIsOnlyRead)
{
    // Only the paths under "library/" are compared; everything else in the folder is output.
    QMap<QString, QByteArray> library;
    const QMap<QString, QByteArray> now = s_folder->contents();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (it.key().startsWith("library/"))
            library.insert(it.key(), it.value());
    }
    EXPECT_EQ(library.keys(), s_library.keys());
    EXPECT_TRUE(library == s_library);
}

TEST(LibraryCliStop, InterruptLeavesNoHalfDiscAndTheNextRunCompletes)
{
    TempFolder folder;
    // A library of three discs, "A Short", "B Long" and "C Short", as the checks below name them.
    writeStoppableLibrary(folder, "library", 5);
    const auto library = folder.contents();

    QProcess process;
    process.start(QStringLiteral(PELLIDOR_CUE),
                  {"--prepare-all", folder.path("out"), folder.path("library"), "--jobs", "1"});
    // Stopped once the long disc's temporary folder is there.
    QElapsedTimer waited;
    waited.start();
    // Waits until a partial item exists in out while "A Short" is already there, so the signal
    // lands during the long disc.
    while (partials(folder.path("out")).isEmpty() ||
           !QFileInfo::exists(folder.path("out/A Short"))) {
        // An ASSERT inside the loop ends the test after 60 s and prints what the program had said
        // so far.
        ASSERT_LT(waited.elapsed(), 60000) << process.readAllStandardError().toStdString();
        QThread::msleep(10);
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(30000));
    const QByteArray err = process.readAllStandardError();
    // The wait plus the stop must stay under 20 s, so the program must stop promptly rather than
    // finish the long disc first.
    EXPECT_LT(waited.elapsed(), 20000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // A normal exit with status 1 shows that the program caught the signal rather than being
    // killed by it.
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("interrupted")) << err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder.path("out/A Short/game.cue")));
    EXPECT_FALSE(QFileInfo::exists(folder.path("out/B Long")));
    EXPECT_FALSE(QFileInfo::exists(folder.path("out/C Short")));
    EXPECT_TRUE(partials(folder.path("out")).isEmpty())
        << partials(folder.path("out")).join(' ').toStdString();

    // Worked example: A was finished before the interrupt, so it is done earlier, while B and C
    // are done now, which gives "2 done, 1 done earlier".
    const CueRun next = runCue({"--prepare-all", folder.path("out"), folder.path("library")});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_TRUE(next.err.contains("3 discs: 2 done, 1 done earlier, 0 failed"))
        << next.err.toStdString();
    for (const char* game : {"A Short", "B Long", "C Short"})
        EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("out/%1/game.cue").arg(game))));
    QMap<QString, QByteArray> now = folder.contents();
    // Both runs must leave every library file exactly as it was.
    for (auto it = library.cbegin(); it != library.cend(); ++it)
        EXPECT_EQ(now.value(it.key()), it.value()) << it.key().toStdString();
}

TEST(LibraryCliRefusals, NothingCanBeDone)
{
    TempFolder folder;
    folder.write("library/game/game.iso", QByteArray(320 * 2048, 'd'));
    folder.write("file", "not a folder");
    struct Case
    {
        QStringList arguments;
        const char* said;
    };
    // A missing library, a destination under a plain file, and a destination inside the library
    // each refuse before anything is made.
    const QList<Case> cases = {
        {{"--check-all", folder.path("missing")}, "does not exist"},
        {{"--prepare-all", folder.path("out"), folder.path("missing")}, "does not exist"},
        {{"--prepare-all", folder.path("file/out"), folder.path("library")}, "cannot make"},
        {{"--prepare-all", folder.path("library/out"), folder.path("library")},
         "lies inside the library"},
    };
    const auto before = folder.contents();
    for (const Case& row : cases) {
        const CueRun run = runCue(row.arguments);
        EXPECT_EQ(run.exitCode, 1) << row.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(row.said)) << run.err.toStdString();
    }
    // None of the refused runs changes anything in the folder.
    EXPECT_EQ(folder.contents(), before);
}

// The library reached through a bind mount is still the library.
TEST(LibraryCliRefusals, DestinationInsideTheLibraryByAnotherPath)
{
    if (!isRoot())
        GTEST_SKIP() << "a bind mount needs root";
    TempFolder folder;
    folder.write("library/game/game.iso", QByteArray(320 * 2048, 'd'));
    // An alias of the library made with mount --bind; when the mount cannot be made, why says so
    // and the test is skipped.
    const Mount bind(folder.path("alias"), "mount",
                     {"--bind", folder.path("library"), folder.path("alias")});
    if (!bind.why.isEmpty())
        GTEST_SKIP() << bind.why.toStdString();
    const CueRun run = runCue({"--prepare-all", folder.path("alias/out"), folder.path("library")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("lies inside the library")) << run.err.toStdString();
    // Only "game" is in the library afterwards: the refusal came before any output folder was
    // created.
    EXPECT_EQ(entries(folder.path("library")), QStringList{"game"});
}

// The record and the log sit at fixed names in DEST_ROOT: a link there is
// never written through, and a FIFO never holds the run up.
TEST(LibraryCliRefusals, RecordAndLogOnlyAsRegularFiles)
{
    struct Case
    {
        const char* name;
        const char* at;
        bool fifo;
        const char* said;
    };
    const Case cases[] = {
        {"record_link", "pellidor-library.checked", false,
         "cannot use %1: it is a symbolic link, which is never followed there"},
        {"log_link", "pellidor-library.log", false,
         "cannot write %1: it is a symbolic link, which is never followed there"},
        {"record_fifo", "pellidor-library.checked", true,
         "cannot use %1: it is not a regular file"},
        {"log_fifo", "pellidor-library.log", true, "cannot write %1: it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("library/game/game.iso", QByteArray(320 * 2048, 'd'));
        folder.write("victim.txt", "the user's own file\n");
        folder.makeFolder("out");
        const QString at = folder.path(QStringLiteral("out/") + c.at);
        // Opening a FIFO for writing blocks until a reader opens it, so writing through it would
        // hang the run; the 30 s bound below catches that.
        if (c.fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0644), 0);
        else
            ASSERT_TRUE(QFile::link(folder.path("victim.txt"), at));
        QElapsedTimer timer;
        timer.start();
        const CueRun run = runCue({"--prepare-all", folder.path("out"), folder.path("library")});
        EXPECT_LT(timer.elapsed(), 30000);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.said).arg(at).toLocal8Bit()))
            << run.err.toStdString();
        EXPECT_EQ(readWhole(folder.path("victim.txt")), "the user's own file\n");
        // Afterwards out holds only the planted entry: no record, no log and no disc was made
        // beside it.
        EXPECT_EQ(
            QDir(folder.path("out"))
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{c.at});
    }
}

// A folder whose name is not UTF-8 is named with its bytes escaped and
// counted as not read, never left out in silence.
TEST(LibraryCliNames, NameNotInTheSystemsEncodingIsReported)
{
    TempFolder folder;
    folder.write("library/Good/game.iso", QByteArray(320 * 2048, 'd'));
    // A lone byte 0xE9 is not valid UTF-8, so the folder is made through the raw byte path instead
    // of through Qt.
    const QByteArray bad = QFile::encodeName(folder.path("library")) + "/Caf\xE9";
    ASSERT_EQ(::mkdir(bad.constData(), 0755), 0);
    // Creates an empty game.iso through POSIX calls, since the path has no QString form; close
    // returns 0 only when open succeeded.
    ASSERT_EQ(::close(::open((bad + "/game.iso").constData(), O_CREAT | O_WRONLY, 0644)), 0);

    const CueRun check = runCue({"--check-all", folder.path("library")});
    EXPECT_EQ(check.exitCode, 3);
    // The expected name shows the bad byte escaped as the four characters "\xE9".
    EXPECT_TRUE(check.out.contains("Caf\\xE9: cannot be read: its name is not text in this "
                                   "system's encoding"))
        << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("2 discs: 1 sound, 0 with problems, 1 unreadable"))
        << check.out.toStdString();

    const CueRun prepare = runCue({"--prepare-all", folder.path("out"), folder.path("library")});
    EXPECT_EQ(prepare.exitCode, 3);
    EXPECT_TRUE(prepare.err.contains("2 discs: 1 done, 0 done earlier, 1 failed"))
        << prepare.err.toStdString();
    // The unreadable disc gets no folder of its own in out; only Good, the record and the log are
    // there.
    EXPECT_EQ(entries(folder.path("out")),
              (QStringList{"Good", "pellidor-library.checked", "pellidor-library.log"}));
}

// A playlist line is a name to its end, or a comment where it opens with
// '#': a name with a line break is refused by name, one opening with '#'
// written so that it stays a name. The log keeps one line a disc.
TEST(LibraryCliNames, PlaylistsAndLogHoldOnlyWhatTheyCan)
{
    TempFolder folder;
    for (const char* name : {"#EXTINF Game (Disc 1)", "#EXTINF Game (Disc 2)",
                             "Two\nLines (Disc 1)", "Two\nLines (Disc 2)"})
        folder.write(QStringLiteral("library/%1/game.iso").arg(QString::fromUtf8(name)),
                     QByteArray(320 * 2048, 'd'));
    const CueRun run = runCue({"--prepare-all", folder.path("out"), folder.path("library")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The "./" prefix keeps each line from opening with '#', so a player reads it as a name and
    // not as a comment.
    EXPECT_EQ(readWhole(folder.path("out/#EXTINF Game.m3u")), "./#EXTINF Game (Disc 1)/game.cue\n"
                                                              "./#EXTINF Game (Disc 2)/game.cue\n");
    // A name with a line break would split into two playlist lines, so that playlist is not
    // written at all; its discs are still prepared, and the exit stays 0.
    EXPECT_FALSE(QFileInfo::exists(folder.path("out/Two Lines.m3u")));
    EXPECT_TRUE(run.err.contains("is not written: Two\\nLines (Disc 1)/game.cue "
                                 "holds a line break, which a playlist cannot hold"))
        << run.err.toStdString();
    const QList<QByteArray> log = readWhole(folder.path("out/pellidor-library.log")).split('\n');
    int discLines = 0;
    for (const QByteArray& line : log)
        discLines += line.contains(": done (") ? 1 : 0;
    // Each of the four discs gets exactly one "done" line, including the two whose names hold a
    // line break.
    EXPECT_EQ(discLines, 4) << readWhole(folder.path("out/pellidor-library.log")).toStdString();
    // In the log the line break is written as "\x0A", while the standard error message above shows
    // it as "\n".
    EXPECT_TRUE(readWhole(folder.path("out/pellidor-library.log")).contains("Two\\x0ALines"));
}

// This repeats the name of the CueCliTest.cpp struct, but each one lies in its own file's
// anonymous namespace, so they do not clash.
struct UsageCase
{
    const char* name;
    QStringList arguments;
};

class LibraryCliUsage : public ::testing::TestWithParam<UsageCase>
{
};

// The usage text for the library modes differs from the single-folder one, so these refusals are
// told apart by it.
TEST_P(LibraryCliUsage, WrongUsageExitsWithTwo)
{
    const CueRun run = runCue(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Usage: pellidor-cue --check-all LIBRARY"))
        << run.err.toStdString();
}

// "Force" and "CheckWithForms" pair options that the library modes refuse, so each row is a usage
// error rather than an unknown one.
const UsageCase UsageCases[] = {
    {"NoLibrary", {"--check-all"}},
    {"TwoLibraries", {"--check-all", "a", "b"}},
    {"PrepareWithoutLibrary", {"--prepare-all", "out"}},
    {"BothModes", {"--check-all", "--prepare-all", "out", "a"}},
    {"NoJobs", {"--prepare-all", "out", "a", "--jobs", "0"}},
    {"JobsNotANumber", {"--prepare-all", "out", "a", "--jobs", "many"}},
    {"Force", {"--prepare-all", "out", "a", "--force"}},
    {"CheckWithForms", {"--check-all", "a", "--single-bin"}},
    {"UnknownOption", {"--check-all", "a", "--fast"}},
};

INSTANTIATE_TEST_SUITE_P(Arguments, LibraryCliUsage, ::testing::ValuesIn(UsageCases), CaseName());

} // namespace
