/*
 * Exercises ConversionRunner against real files in a temporary tree. plan checks a request and may
 * refuse it with a Notice. start renames the image to a temporary name, records it in a rename
 * journal and runs a converter. The end, a cancel, or destroying the runner gives the image its
 * name back and empties the journal. Converters are either the shipped binary or a shell script
 * that sleeps and copies. restoreInterrupted is tested on its own against journals, locks and
 * files laid out as an interrupted or crafted run would leave them, with TestHost collecting every
 * notice shown.
 */
#include "tools/ConversionRunner.h"

#include "host/files/RenameJournal.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Entry = RenameJournal::Entry;

// Runs the event loop until the conversion has ended, a minute at most.
bool waitForEnd(ConversionRunner& runner)
{
    // Checked first because if finished was already emitted, a loop started now would miss it and
    // sit out the full minute.
    if (runner.hasEnded())
        return true;
    QEventLoop loop;
    QObject::connect(&runner, &ConversionRunner::finished, &loop, &QEventLoop::quit);
    // The single shot caps the wait at 60 s; on timeout the loop quits and the false hasEnded
    // below fails the caller's assertion.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return runner.hasEnded();
}

class ConversionRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The working directory is saved here and restored in TearDown, because a conversion may
        // change it and later tests build paths from it.
        m_previous = QDir::currentPath();
        program = folder.makeFolder("Program Files/Pellidor");
        host.programFolderPath = program;
        // The spaces in these folder names put spaces into every path the runner handles.
        input = folder.write("My Games/disc one.iso", isoImage(16));
        folder.makeFolder("Out Put");
        output = folder.path("Out Put/disc one.raw");
        // The data folder is not made here, so it comes into being only when the journal is first
        // written.
        journalPath = folder.path("data/renamed-images.json");
    }

    void TearDown() override { QDir::setCurrent(m_previous); }

    static QByteArray isoImage(int sectors)
    {
        // Each sector is 2048 bytes, so 16 sectors give 32768 bytes. The byte at i is (i*7 +
        // i/2048) cut to char, so sectors differ: at i = 2049 the sum is 14344, which is kept as
        // 8.
        QByteArray iso(sectors * 2048, '\0');
        for (qsizetype i = 0; i < iso.size(); ++i)
            iso[i] = static_cast<char>(i * 7 + i / 2048);
        return iso;
    }

    void useShippedConverter()
    {
        // ISO2RAW_EXE is a path fixed at build time. QFile::copy fails, and the test stops, if a
        // file of that name is already in the program folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ISO2RAW_EXE), program + "/iso2raw.exe"));
    }

    // Takes `seconds`, then copies its input to its output.
    void useSlowConverter(const char* seconds)
    {
        // The script uses only its first two arguments, so switches do not change what it writes.
        folder.writeExecutable("Program Files/Pellidor/iso2raw.exe",
                               QByteArray("#!/bin/sh\nsleep ") + seconds + "\ncp \"$1\" \"$2\"\n");
    }

    ConversionRequest request(const QString& in, const QString& out) const
    {
        // Both folders keep their trailing separator: ".../My Games/disc one.iso" gives ".../My
        // Games/". A path with no separator gives an empty folder, since lastIndexOf returns -1
        // and left(0) is empty.
        const QString inFolder = in.left(in.lastIndexOf(QDir::separator()) + 1);
        const QString outFolder = out.left(out.lastIndexOf(QDir::separator()) + 1);
        // The last field tells the runner whether the output already exists, so a file already at
        // the output counts as one to replace.
        return {in, inFolder, out, outFolder, {}, QFile::exists(out)};
    }

    std::unique_ptr<ConversionRunner> started(const QString& in, const QString& out)
    {
        // Plans and starts in one step, recording a non-fatal failure for a refusal at either
        // stage. The streamed text is built only when the expectation fails, so the optional is
        // dereferenced only when it holds a Notice.
        auto runner = std::make_unique<ConversionRunner>(host, journalPath);
        const std::optional<Notice> refusal = runner->plan(request(in, out));
        EXPECT_FALSE(refusal) << refusal->text.toStdString();
        runner->start();
        const std::optional<Notice> failure = runner->refusal();
        EXPECT_FALSE(failure) << failure->text.toStdString();
        return runner;
    }

    QList<Entry> journal() const
    {
        // Reads the journal afresh from disk each call. An unreadable journal fails the
        // expectation and yields an empty list, so a comparison with an empty list does not hide
        // the read failure.
        const Result<QList<Entry>> entries = RenameJournal(journalPath).entries();
        EXPECT_TRUE(entries) << entries.reason().toStdString();
        return entries ? *entries : QList<Entry>{};
    }

    Entry entryFor(const QString& in) const
    {
        // Builds the record a run is expected to write for in: the temporary name in in's own
        // folder, the own name, and the lock file in the program folder.
        return {in.left(in.lastIndexOf(QDir::separator()) + 1) + "z9b8d0r3.iso", in,
                program + "/fileren.lock"};
    }

    TempFolder folder;
    TestHost host;
    QString program;
    QString input;
    QString output;
    QString journalPath;

private:
    QString m_previous;
};

// The shipped converter replaces an output the user chose to replace, and the
// temporary names are all gone afterwards.
TEST_F(ConversionRun, ShippedConverterReplacesTheChosenOutput)
{
    useShippedConverter();
    folder.write("Out Put/disc one.raw", "an earlier result");
    const auto runner = started(input, output);
    ASSERT_TRUE(waitForEnd(*runner));

    EXPECT_EQ(runner->exitCode(), 0);
    EXPECT_TRUE(runner->reason().isEmpty());
    const QByteArray raw = readWhole(output);
    // 16 ISO sectors become 16 raw sectors of 2352 bytes each, 37632 bytes in all. The 16 bytes at
    // sector 5's start are the header the converter writes there.
    ASSERT_EQ(raw.size(), 16 * 2352);
    EXPECT_EQ(raw.mid(5 * 2352, 16), QByteArray::fromHex("00ffffffffffffffffffff0000020501"));
    // The input is compared whole, so a run that left the image renamed or altered fails here.
    EXPECT_EQ(readWhole(input), isoImage(16));
    for (const char* gone :
         {"My Games/z9b8d0r3.iso", "Out Put/PLDTMPFN.RAW", "Program Files/Pellidor/fileren.lock"}) {
        EXPECT_FALSE(QFile::exists(folder.path(gone))) << gone;
    }
    EXPECT_TRUE(journal().isEmpty());
}

// A failing converter stops the batch: the earlier output keeps its bytes,
// and the converter's own words say why.
TEST_F(ConversionRun, ShippedConverterFailureKeepsTheOutputAndSaysWhy)
{
    useShippedConverter();
    // The input is 18 bytes, not a multiple of 2048, so the shipped converter rejects it and exits
    // with 1.
    folder.write("My Games/disc one.iso", "not a whole sector");
    folder.write("Out Put/disc one.raw", "an earlier result");
    const auto runner = started(input, output);
    ASSERT_TRUE(waitForEnd(*runner));

    EXPECT_EQ(runner->exitCode(), 1);
#ifdef Q_OS_WIN
    // The words are in cmd's console, which the program does not read.
    EXPECT_TRUE(runner->reason().isEmpty()) << runner->reason().toStdString();
#else
    EXPECT_TRUE(runner->reason().startsWith("iso2raw.exe: ")) << runner->reason().toStdString();
    // The converter was given the temporary name, so its message names that name and not the
    // image's own.
    EXPECT_TRUE(runner->reason().contains("z9b8d0r3.iso")) << runner->reason().toStdString();
#endif
    // The earlier output is untouched, and no temporary output remains, whatever the converter
    // managed to write.
    EXPECT_EQ(readWhole(output), QByteArray("an earlier result"));
    EXPECT_EQ(readWhole(input), QByteArray("not a whole sector"));
    EXPECT_FALSE(QFile::exists(folder.path("Out Put/PLDTMPFN.RAW")));
    EXPECT_TRUE(journal().isEmpty());
}

#ifndef Q_OS_WIN
// While the converter runs, the journal holds the image's own name; the name
// is back when the end is announced, before anyone has confirmed anything.
TEST_F(ConversionRun, JournalHoldsTheNameWhileTheConverterRuns)
{
    useSlowConverter("1");
    const auto runner = started(input, output);
    // With a one-second converter the run is still going here, so the journal record and the
    // missing own name show the mid-run state.
    ASSERT_TRUE(runner->isRunning());
    EXPECT_EQ(journal(), QList<Entry>{entryFor(input)});
    EXPECT_FALSE(QFile::exists(input));

    bool backAtTheEnd = false;
    // The check runs inside the finished handler, so it sees the files as they are when the end is
    // announced, not after waitForEnd returns.
    QObject::connect(runner.get(), &ConversionRunner::finished,
                     [&] { backAtTheEnd = QFile::exists(input) && journal().isEmpty(); });
    ASSERT_TRUE(waitForEnd(*runner));
    EXPECT_TRUE(backAtTheEnd);
    EXPECT_EQ(readWhole(output), isoImage(16));
}

TEST_F(ConversionRun, EndedEarlyTheImageGetsItsNameBack)
{
    useSlowConverter("3");
    auto runner = started(input, output);
    ASSERT_TRUE(runner->isRunning());
    // The runner is destroyed while its three-second converter still runs. The checks below run
    // with no event loop turning, so the restore must be done by the time reset returns.
    runner.reset();

    EXPECT_EQ(readWhole(input), isoImage(16));
    EXPECT_FALSE(QFile::exists(folder.path("My Games/z9b8d0r3.iso")));
    EXPECT_TRUE(journal().isEmpty());
}

// Cancelled halfway, the conversion ends as any other: announced once, the
// image under its own name, and neither the output nor a temporary name left.
TEST_F(ConversionRun, CancelEndsTheBatchAndGivesTheNameBack)
{
    useSlowConverter("3");
    ConversionRunner runner(host, journalPath);
    QStringList doing;
    QObject::connect(&runner, &ConversionRunner::progressed,
                     [&](double fraction, const QString& text) {
                         // doing is compared right after start, before any event loop runs, so the
                         // single "Converting" report is made within start itself.
                         EXPECT_LT(fraction, 0);
                         doing.append(text);
                     });
    int finished = 0;
    QObject::connect(&runner, &ConversionRunner::finished, [&] { ++finished; });
    ASSERT_FALSE(runner.plan(request(input, output)));
    runner.start();
    ASSERT_FALSE(runner.refusal());
    ASSERT_TRUE(runner.isRunning());
    EXPECT_EQ(doing, QStringList{"Converting " + input});

    runner.cancel();
    ASSERT_TRUE(waitForEnd(runner));
    EXPECT_EQ(finished, 1);
    EXPECT_NE(runner.exitCode(), 0);
    EXPECT_EQ(readWhole(input), isoImage(16));
    // No earlier output was written in this test, so a cancel must leave nothing at the output
    // path.
    EXPECT_FALSE(QFile::exists(output));
    for (const char* gone :
         {"My Games/z9b8d0r3.iso", "Out Put/PLDTMPFN.RAW", "Program Files/Pellidor/fileren.lock"}) {
        EXPECT_FALSE(QFile::exists(folder.path(gone))) << gone;
    }
    EXPECT_TRUE(journal().isEmpty());
}

// fileren.bat is shared: a second conversion from the same program folder
// waits for the first, whatever images it names.
TEST_F(ConversionRun, OneConversionAtATimePerProgramFolder)
{
    useSlowConverter("1");
    const auto first = started(input, output);
    ASSERT_TRUE(first->isRunning());

    const QString other = folder.write("Other/second.iso", "second image");
    // The whole tree is snapshotted, so the comparison shows the refused plan wrote nothing, not
    // even a journal record.
    const QMap<QString, QByteArray> before = folder.contents();
    ConversionRunner second(host, journalPath);
    const std::optional<Notice> refusal =
        second.plan(request(other, folder.path("Other/second.raw")));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->title, QStringLiteral("Conversion Running"));
    EXPECT_EQ(refusal->style, NoticeWarning);
    EXPECT_TRUE(refusal->text.contains(program)) << refusal->text.toStdString();
    EXPECT_EQ(folder.contents(), before);

    ASSERT_TRUE(waitForEnd(*first));
    ConversionRunner third(host, journalPath);
    // Once the first run has ended, the same request plans without refusal.
    EXPECT_FALSE(third.plan(request(other, folder.path("Other/second.raw"))));
}
#endif

// A result left by an interrupted conversion would be taken for the new one.
TEST_F(ConversionRun, LeftoverTemporaryOutputIsRefused)
{
    // No converter is installed, because the refusal comes at plan time, before anything would
    // run.
    folder.write("Out Put/PLDTMPFN.RAW", "left by an interrupted run");
    const QMap<QString, QByteArray> before = folder.contents();
    ConversionRunner runner(host, journalPath);
    const std::optional<Notice> refusal = runner.plan(request(input, output));

    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->title, QStringLiteral("Temporary File Exists"));
    EXPECT_TRUE(refusal->text.contains(folder.path("Out Put/PLDTMPFN.RAW")));
    EXPECT_TRUE(refusal->text.contains("temporary output")) << refusal->text.toStdString();
    EXPECT_EQ(folder.contents(), before);
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(ConversionRun, UnwritableJournalRenamesNothing)
{
    // A plain file named data blocks the journal's folder. plan is expected to accept, so the
    // failure shows up only at start.
    folder.write("data", "a file where the journal's folder should be");
    journalPath = folder.path("data/renamed-images.json");
    const QMap<QString, QByteArray> before = folder.contents();
    ConversionRunner runner(host, journalPath);
    ASSERT_FALSE(runner.plan(request(input, output)));
    runner.start();
    const std::optional<Notice> failure = runner.refusal();

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->title, QStringLiteral("Conversion Not Started"));
    // Unchanged contents show the image was not renamed when the journal could not be written.
    EXPECT_EQ(folder.contents(), before);
}

// What the program does at its start with what an interrupted conversion left.
struct InterruptedCase
{
    const char* name;
    // temporaryThere and ownThere say which names hold a file before the restore; conversionAlive
    // holds the lock as a live run would.
    bool temporaryThere;
    bool ownThere;
    bool conversionAlive;
    const char* expectedOwn;       // the own name's bytes afterwards, nullptr: missing
    const char* expectedTemporary; // likewise for the temporary name
    // recordKept means the journal still holds the record afterwards; told means exactly one
    // Rename Failed notice was shown.
    bool recordKept;
    bool told;
};

class Interrupted : public ConversionRun, public ::testing::WithParamInterface<InterruptedCase>
{
};

TEST_P(Interrupted, RestoresWhatItSafelyCan)
{
    const InterruptedCase& c = GetParam();
    // SetUp wrote the image under its own name. It is removed here so each case alone decides what
    // stands at each name.
    QFile::remove(input);
    const Entry entry = entryFor(input);
    if (c.temporaryThere)
        folder.write("My Games/z9b8d0r3.iso", "the image");
    if (c.ownThere)
        folder.write("My Games/disc one.iso", "another file");
    ASSERT_TRUE(RenameJournal(journalPath).add(entry).ok());
    // Declared outside the if, so a lock taken here lasts through the restore and is released only
    // when the test returns. tryLock(0) gives up at once instead of waiting.
    QLockFile running(entry.lockPath);
    if (c.conversionAlive) {
        ASSERT_TRUE(running.tryLock(0));
    }

    ConversionRunner::restoreInterrupted(host, journalPath);

    // A missing file maps to nullopt, so one comparison checks both existence and bytes.
    const auto bytes = [](const QString& path) {
        return QFile::exists(path) ? std::optional<QByteArray>(readWhole(path)) : std::nullopt;
    };
    const auto expected = [](const char* text) {
        return text ? std::optional<QByteArray>(text) : std::nullopt;
    };
    EXPECT_EQ(bytes(input), expected(c.expectedOwn));
    EXPECT_EQ(bytes(entry.temporaryPath), expected(c.expectedTemporary));
    EXPECT_EQ(journal(), c.recordKept ? QList<Entry>{entry} : QList<Entry>{});
    ASSERT_EQ(host.notices.size(), c.told ? 1 : 0);
    if (c.told) {
        EXPECT_EQ(host.notices[0].title, QStringLiteral("Rename Failed"));
        EXPECT_EQ(host.notices[0].style, NoticeWarning);
        EXPECT_TRUE(host.notices[0].text.contains(entry.temporaryPath));
        EXPECT_TRUE(host.notices[0].text.contains(input));
    }
}

// Read a row like this. NameTakenIsTold has both files: the image stays at the temporary name, the
// other file keeps the own name, the record stays, and the user is told. RunningConversionKeepsIt
// has a held lock, so nothing moves and nothing is said.
const InterruptedCase InterruptedCases[] = {
    {"NameFreeGetsItBack", true, false, false, "the image", nullptr, false, false},
    {"NameTakenIsTold", true, true, false, "another file", "the image", true, true},
    {"AlreadyBackIsForgotten", false, true, false, "another file", nullptr, false, false},
    {"BothGoneIsTold", false, false, false, nullptr, nullptr, false, true},
    {"RunningConversionKeepsIt", true, false, true, nullptr, "the image", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Interrupted, ::testing::ValuesIn(InterruptedCases), CaseName());

#ifndef Q_OS_WIN
// What QLockFile leaves behind when its holder died: a boot of this machine
// that is long over. (How Windows names the machine is left to the Windows
// QLockFile; these cases run on POSIX hosts.)
QByteArray staleLock()
{
    // The host name and machine id come from QSysInfo at run time, so the lock names whichever
    // machine runs the test.
    return "4194303\npellidor\n" + QSysInfo::machineHostName().toUtf8() + "\n" +
           QSysInfo::machineUniqueId() + "\nan earlier boot\n";
}

TEST_F(ConversionRun, StaleLockOfAConversionIsRemovedAndTheNameGivenBack)
{
    QFile::remove(input);
    const Entry entry = entryFor(input);
    folder.write("My Games/z9b8d0r3.iso", "the image");
    // The stale lock sits where a live run's lock would, so the restore must judge it dead before
    // it may move the image.
    folder.write("Program Files/Pellidor/fileren.lock", staleLock());
    ASSERT_TRUE(RenameJournal(journalPath).add(entry).ok());

    ConversionRunner::restoreInterrupted(host, journalPath);

    EXPECT_EQ(readWhole(input), QByteArray("the image"));
    EXPECT_FALSE(QFile::exists(entry.lockPath));
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_TRUE(host.notices.isEmpty());
}

// The journal is read as every other file is: a FIFO in its place is a
// failure said once, never a wait for a writer.
TEST_F(ConversionRun, FifoAsTheJournalIsReportedAtOnce)
{
    folder.makeFolder("data");
    // mkfifo makes a named pipe at the journal path. A blocking open of it for reading would wait
    // until a writer appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(journalPath).constData(), 0600), 0);
    std::atomic<bool> done{false};
    // The restore runs on its own thread, so a blocked read cannot hang the test. done is atomic
    // because both threads touch it.
    std::thread restoring([&] {
        ConversionRunner::restoreInterrupted(host, journalPath);
        done = true;
    });
    // Polls for at most 100 × 50 ms, five seconds, before judging the restore stuck.
    for (int i = 0; i < 100 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool prompt = done;
    if (!prompt) {
        // Lets a reader that waits for a writer go, so the test can end.
        const int writer =
            ::open(QFile::encodeName(journalPath).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    // Joined before any assertion, because an ASSERT returning early would destroy a joinable
    // std::thread, and that terminates the program.
    restoring.join();
    ASSERT_TRUE(prompt) << "the restore waited on the FIFO";
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Rename Failed"));
    EXPECT_TRUE(host.notices[0].text.contains(journalPath)) << host.notices[0].text.toStdString();
    EXPECT_TRUE(host.notices[0].text.contains("not a regular file"))
        << host.notices[0].text.toStdString();
}

// A symbolic link at the image's own name takes that name, even dangling: the
// image keeps its temporary name and nothing is written where the link points.
TEST_F(ConversionRun, DanglingLinkAtTheOwnNameKeepsTheImageWhereItIs)
{
    QFile::remove(input);
    const Entry entry = entryFor(input);
    folder.write("My Games/z9b8d0r3.iso", "the image");
    const QString pointedAt = folder.path("Documents/new.iso");
    // Makes a symbolic link at the own name that points to a file that does not exist.
    ASSERT_TRUE(QFile::link(pointedAt, input));
    ASSERT_TRUE(RenameJournal(journalPath).add(entry).ok());

    ConversionRunner::restoreInterrupted(host, journalPath);

    EXPECT_EQ(readWhole(entry.temporaryPath), QByteArray("the image"));
    EXPECT_EQ(QFileInfo(input).symLinkTarget(), pointedAt);
    // Nothing was created at the link's target, which following the link on a rename or write
    // would have done.
    EXPECT_FALSE(QFile::exists(pointedAt));
    EXPECT_EQ(journal(), QList<Entry>{entry});
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Rename Failed"));
    EXPECT_TRUE(host.notices[0].text.contains(entry.temporaryPath));
    EXPECT_TRUE(host.notices[0].text.contains(input));
}

// A journal written by someone else: a record that is not of the kind the
// program writes moves nothing and removes nothing, and is dropped with one
// notice naming the journal.
struct CraftedCase
{
    const char* name;
    const char* temporary; // relative to the test folder
    const char* own;
    const char* lock;
};

class CraftedJournal : public ConversionRun, public ::testing::WithParamInterface<CraftedCase>
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first for the tree and paths. Then the decoys are laid out: an
        // unrelated image, a user file, stale locks under wrong names or folders, a non-lock at
        // the lock's name, and links to the user file.
        ConversionRun::SetUp();
        QFile::remove(input);
        folder.write("My Games/z9b8d0r3.iso", "the image");
        folder.write("My Games/other.iso", "another image");
        folder.write("Documents/letter.txt", "precious");
        folder.write("Documents/fileren.lock", staleLock());
        folder.write("Program Files/Pellidor/notes.lock", staleLock());
        folder.write("data/fileren.lock", "my notes, not a lock");
        folder.makeFolder("Elsewhere");
        const QString letter = folder.path("Documents/letter.txt");
        ASSERT_TRUE(QFile::link(letter, folder.path("My Games/link.iso")));
        folder.makeFolder("Linked");
        ASSERT_TRUE(QFile::link(letter, folder.path("Linked/z9b8d0r3.iso")));
    }
};

TEST_P(CraftedJournal, MovesAndRemovesNothing)
{
    const CraftedCase& c = GetParam();
    // Turns a case's relative path into one inside the test folder.
    const auto at = [&](const char* name) { return folder.path(QString::fromLatin1(name)); };
    const Entry crafted{at(c.temporary), at(c.own), at(c.lock)};
    ASSERT_TRUE(RenameJournal(journalPath).add(crafted).ok());
    // A record of the program's own beside it is still served.
    folder.write("Other/z9b8d0r3.iso", "a real one");
    const Entry real{folder.path("Other/z9b8d0r3.iso"), folder.path("Other/real.iso"),
                     program + "/fileren.lock"};
    ASSERT_TRUE(RenameJournal(journalPath).add(real).ok());
    // expected is the tree as it should end: the real record's image moved to its own name and
    // every other file where it was. The journal file is left out of both sides because its bytes
    // change.
    QMap<QString, QByteArray> expected = folder.contents();
    expected.remove("Other/z9b8d0r3.iso");
    expected.insert("Other/real.iso", "a real one");
    expected.remove("data/renamed-images.json");

    ConversionRunner::restoreInterrupted(host, journalPath);

    QMap<QString, QByteArray> after = folder.contents();
    after.remove("data/renamed-images.json");
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(QFileInfo(folder.path("My Games/link.iso")).isSymLink());
    EXPECT_TRUE(QFileInfo(folder.path("Linked/z9b8d0r3.iso")).isSymLink());
    // Both records leave the journal: the crafted one is dropped and the real one is served.
    EXPECT_TRUE(journal().isEmpty());
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Rename Failed"));
    EXPECT_EQ(host.notices[0].style, NoticeWarning);
    EXPECT_TRUE(host.notices[0].text.contains(journalPath)) << host.notices[0].text.toStdString();
    EXPECT_TRUE(host.notices[0].text.contains("dropped")) << host.notices[0].text.toStdString();
}

// Each row bends one part of an otherwise valid record. OwnNameThroughDotDot names the image's
// folder but resolves to Elsewhere; LinkAtTheTemporaryName has a link to the user's letter at the
// temporary name.
const CraftedCase CraftedCases[] = {
    {"OtherTemporaryName", "My Games/other.iso", "My Games/disc one.iso",
     "Program Files/Pellidor/fileren.lock"},
    {"OwnNameInAnotherFolder", "My Games/z9b8d0r3.iso", "Elsewhere/disc one.iso",
     "Program Files/Pellidor/fileren.lock"},
    {"OwnNameThroughDotDot", "My Games/z9b8d0r3.iso", "My Games/../Elsewhere/disc one.iso",
     "Program Files/Pellidor/fileren.lock"},
    {"OwnNameIsTheTemporaryName", "My Games/z9b8d0r3.iso", "My Games/z9b8d0r3.iso",
     "Program Files/Pellidor/fileren.lock"},
    {"LockWithAnotherName", "My Games/z9b8d0r3.iso", "My Games/disc one.iso",
     "Program Files/Pellidor/notes.lock"},
    {"LockElsewhere", "My Games/z9b8d0r3.iso", "My Games/disc one.iso", "Documents/fileren.lock"},
    {"UserFileAsTheLock", "My Games/z9b8d0r3.iso", "My Games/disc one.iso", "Documents/letter.txt"},
    {"NoLockAtTheLocksName", "My Games/z9b8d0r3.iso", "My Games/disc one.iso", "data/fileren.lock"},
    {"LinkAtTheTemporaryName", "Linked/z9b8d0r3.iso", "Linked/disc one.iso",
     "Program Files/Pellidor/fileren.lock"},
};

INSTANTIATE_TEST_SUITE_P(Records, CraftedJournal, ::testing::ValuesIn(CraftedCases), CaseName());
#endif

} // namespace
