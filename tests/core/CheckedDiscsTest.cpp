// A run over a finished library trusts the record of what checked clean only
// while the files it names are untouched; any change sends the disc back to a
// full check.

#include "core/Library.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"
#include "tests/support/Watchdog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <random>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

class Outcomes : public LibraryObserver
{
public:
    void discEnded(int, const DiscOutcome& outcome) override { ended.append(outcome); }
    QList<DiscOutcome> ended;
};

DiscOutcome runOnce(TempFolder& folder)
{
    const Result<QList<LibraryDisc>> discs = findDiscs(folder.path("lib"));
    EXPECT_TRUE(discs && discs->size() == 1);
    if (!discs || discs->size() != 1)
        return {};
    LibraryOptions options;
    options.destinationRoot = folder.path("out");
    options.jobs = 1;
    TestHost host;
    Outcomes outcomes;
    EXPECT_TRUE(
        runLibrary(folder.path("lib"), *discs, options, host, outcomes, [] { return false; }));
    EXPECT_EQ(outcomes.ended.size(), 1);
    return outcomes.ended.value(0);
}

const QString Record = QStringLiteral("out/pellidor-library.checked");
const QString Track = QStringLiteral("out/Game/02 a.wav");

struct RecordCase
{
    const char* name;
    std::function<void(TempFolder&)> change;
    DiscOutcome::Status status;
    bool fromRecord; // done earlier without reading the disc again
};

// The first bytes of a file written over, its size and modification time
// put back as they were: only the status-change time tells.
void rewriteKeepingTimes(const QString& path)
{
#ifndef _WIN32
    struct stat before
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write("JUNK");
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
#else
    Q_UNUSED(path);
#endif
}

const RecordCase RecordCases[] = {
    {"Unchanged", [](TempFolder&) {}, DiscOutcome::DoneEarlier, true},
    {"TrackRewrittenWithItsTimesKept",
     [](TempFolder& folder) { rewriteKeepingTimes(folder.path(Track)); }, DiscOutcome::Failed,
     false},
    {"TrackRemoved", [](TempFolder& folder) { QFile::remove(folder.path(Track)); },
     DiscOutcome::Failed, false},
    // A record line naming the sheet but not its track, the track then deleted.
    {"RecordLeavesTheTrackOut",
     [](TempFolder& folder) {
         QByteArray lines;
         for (const QByteArray& line : readWhole(folder.path(Record)).split('\n')) {
             QJsonObject disc = QJsonDocument::fromJson(line).object();
             if (disc.isEmpty())
                 continue;
             QJsonArray kept;
             for (const QJsonValue file : disc.value("files").toArray()) {
                 if (file.toArray().at(0).toString() != QStringLiteral("02 a.wav"))
                     kept.append(file);
             }
             disc.insert("files", kept);
             lines += QJsonDocument(disc).toJson(QJsonDocument::Compact) + '\n';
         }
         folder.write(Record, lines);
         QFile::remove(folder.path(Track));
     },
     DiscOutcome::Failed, false},
    {"RecordMissing", [](TempFolder& folder) { QFile::remove(folder.path(Record)); },
     DiscOutcome::DoneEarlier, false},
    {"RecordCutShort",
     [](TempFolder& folder) {
         const QByteArray whole = readWhole(folder.path(Record));
         folder.write(Record, whole.left(whole.size() / 2));
     },
     DiscOutcome::DoneEarlier, false},
    {"RecordOfAnotherShape",
     [](TempFolder& folder) { folder.write(Record, "[1, 2]\n{\"disc\": 3}\nnot JSON\n"); },
     DiscOutcome::DoneEarlier, false},
};

class CheckedDiscsRecord : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P(CheckedDiscsRecord, TrustedOnlyWhileTheFilesAreUntouched)
{
#ifdef _WIN32
    if (QByteArray(GetParam().name) == "TrackRewrittenWithItsTimesKept")
        GTEST_SKIP() << "Windows keeps no time a program cannot set back";
#endif
    TempFolder folder;
    folder.writeSized("lib/Game/game.iso", 300 * 2048);
    writeAudio(folder, "lib/Game/02 a.wav", {TestAudio::WavPcm16, 44100, 2, 4 * 44100});
    const DiscOutcome first = runOnce(folder);
    ASSERT_EQ(first.status, DiscOutcome::Done) << first.reason.toStdString();
    ASSERT_FALSE(readWhole(folder.path(Record)).isEmpty());

    GetParam().change(folder);
    const DiscOutcome next = runOnce(folder);
    EXPECT_EQ(next.status, GetParam().status) << next.reason.toStdString();
    EXPECT_EQ(!next.report.has_value(), GetParam().fromRecord);
    if (next.status != DiscOutcome::DoneEarlier)
        return;
    EXPECT_EQ(next.lengthText(), first.lengthText());
    EXPECT_EQ(next.sheetPath, first.sheetPath);
    // Checked in full again, it is recorded again: the run after trusts it.
    const DiscOutcome after = runOnce(folder);
    EXPECT_EQ(after.status, DiscOutcome::DoneEarlier);
    EXPECT_FALSE(after.report.has_value());
    EXPECT_EQ(after.lengthText(), first.lengthText());
}

INSTANTIATE_TEST_SUITE_P(Changes, CheckedDiscsRecord, ::testing::ValuesIn(RecordCases), CaseName());

// Record files edited by hand or damaged on the drive: seeded mutations of a
// real record. None may vouch for a disc whose track is gone, and an intact
// disc is done earlier whatever the record says.
TEST(CheckedDiscsFuzz, NoMutantVouchesForAChangedDisc)
{
    using Clock = std::chrono::steady_clock;
    const auto budget = std::chrono::seconds(10);
    Watchdog watchdog(std::chrono::seconds(20));
    TempFolder folder;
    folder.writeSized("lib/Game/game.iso", 300 * 2048);
    writeAudio(folder, "lib/Game/02 a.wav", {TestAudio::WavPcm16, 44100, 2, 4 * 44100});
    ASSERT_EQ(runOnce(folder).status, DiscOutcome::Done);
    const QByteArray record = readWhole(folder.path(Record));
    const QByteArray track = readWhole(folder.path(Track));
    std::mt19937 random(0x5eed1e55u);
    const auto pick = [&](qsizetype size) {
        return static_cast<qsizetype>(random() %
                                      static_cast<std::uint32_t>(std::max<qsizetype>(size, 1)));
    };
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 400 && Clock::now() - start < budget; ++i) {
        QByteArray bytes = record;
        switch (random() % 6) {
        case 0: // a byte changed
            bytes[pick(bytes.size())] = static_cast<char>(random());
            break;
        case 1: // NUL bytes put in
            bytes.insert(pick(bytes.size()), QByteArray(1 + pick(4), '\0'));
            break;
        case 2: // cut short
            bytes.truncate(pick(bytes.size()));
            break;
        case 3: // a file name that leads out of the disc's folder
            bytes.replace("\"02 a.wav\"", random() % 2 ? "\"../02 a.wav\"" : "\"/etc/passwd\"");
            break;
        case 4: { // the track left out of the files it names
            static const QRegularExpression entry(QStringLiteral(
                ",\\[\"02 a\\.wav\",\"[^\"]*\"\\]|\\[\"02 a\\.wav\",\"[^\"]*\"\\],"));
            bytes = QString::fromUtf8(bytes).remove(entry).toUtf8();
            break;
        }
        default: // a line twice, and one of another disc
            bytes += bytes + "{\"disc\":\"Other\",\"files\":[]}\n";
            break;
        }
        const bool removed = random() % 2 == 0;
        const std::string what = "mutant " + std::to_string(i) + (removed ? ", track removed" : "");
        SCOPED_TRACE(what);
        watchdog.arm(what);
        folder.write(Record, bytes);
        if (removed)
            QFile::remove(folder.path(Track));
        const DiscOutcome outcome = runOnce(folder);
        watchdog.disarm();
        if (removed) {
            EXPECT_NE(outcome.status, DiscOutcome::DoneEarlier);
            folder.write(Track, track);
        } else {
            EXPECT_EQ(outcome.status, DiscOutcome::DoneEarlier) << outcome.reason.toStdString();
        }
        if (::testing::Test::HasFailure())
            break;
    }
}

#ifndef _WIN32
// A link or a FIFO at the record's or the log's name: the run refuses at once
// and writes nothing through it.
TEST(CheckedDiscsFuzz, LinksAndFifosAtTheFixedNamesAreRefused)
{
    for (const QString& name :
         {QStringLiteral("pellidor-library.checked"), QStringLiteral("pellidor-library.log")}) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(name.toStdString() + (fifo ? " FIFO" : " link"));
            TempFolder folder;
            folder.writeSized("lib/Game/game.iso", 300 * 2048);
            folder.write("elsewhere", "kept");
            folder.makeFolder("out");
            const QByteArray at = QFile::encodeName(folder.path("out/" + name));
            ASSERT_EQ(fifo ? ::mkfifo(at.constData(), 0644)
                           : ::symlink(QFile::encodeName(folder.path("elsewhere")).constData(),
                                       at.constData()),
                      0);
            Watchdog watchdog(std::chrono::seconds(20));
            watchdog.arm("a run over a fixed name");
            const Result<QList<LibraryDisc>> discs = findDiscs(folder.path("lib"));
            ASSERT_TRUE(discs);
            LibraryOptions options;
            options.destinationRoot = folder.path("out");
            TestHost host;
            Outcomes outcomes;
            const Result<LibrarySummary> summary = runLibrary(folder.path("lib"), *discs, options,
                                                              host, outcomes, [] { return false; });
            watchdog.disarm();
            EXPECT_FALSE(summary);
            EXPECT_TRUE(outcomes.ended.isEmpty());
            EXPECT_EQ(readWhole(folder.path("elsewhere")), "kept");
        }
    }
}
#endif

} // namespace
