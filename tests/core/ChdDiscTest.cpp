/*
 * Tests the conversion of a CD CHD back into track files and a cue sheet, using chdman to build
 * the fixtures. writeDumpSet writes per-track BINs and their sheet, the matching single-BIN form,
 * and a CHD made from them. The parameterised and plain tests call prepareChd or extractChd on
 * that CHD or on broken variants of it. They then compare what was written, or check that the
 * folder tree is unchanged after a refusal, an existing destination or a cancel. A seeded fuzz
 * test mutates sample chdman output and an extracted sheet and checks what the parsers guarantee.
 * Every test that needs chdman skips when it is absent.
 */
#include "core/ChdDisc.h"

#include "core/SheetReader.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/Watchdog.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <chrono>
#include <gtest/gtest.h>
#include <random>

namespace {

// A disc as the groups keep it: a BIN a track (each audio track's INDEX 00
// pregap inside its own file), their names, and their sheet in their form.
struct DumpSet
{
    QString stem;
    int tracks = 0;
    QString sheetPath;
    QString chdPath;
    // The per-track sheet: each FILE names one track's BIN, and an audio track's INDEX 00 sits at
    // 00:00:00 of its own file.
    QByteArray sheet;
    QMap<QString, QByteArray> files; // by name, in the groups' naming
    QByteArray singleBin;            // every file in order
    QByteArray singleBinSheet;       // the sheet of that one BIN
};

// Turns a sector count into MM:SS:FF at 75 sectors a second and 4500 a minute; for example 4650
// gives 01:02:00 (4650/4500 = 1, 4650/75 = 62 and 62 % 60 = 2, 4650 % 75 = 0).
QString time(qint64 sectors)
{
    return QString::asprintf("%02lld:%02lld:%02lld", sectors / 4500, sectors / 75 % 60,
                             sectors % 75);
}

// Track 1 is 300 MODE1 sectors; every other track is audio, 75 or 150
// sectors of INDEX 00 pregap and then 320 of sound.
DumpSet writeDumpSet(TempFolder& folder, const QString& stem, int tracks)
{
    DumpSet set;
    set.stem = stem;
    set.tracks = tracks;
    QString sheet;
    // The single-BIN sheet has one FILE line, and every track after it is placed by absolute
    // offsets into stem.bin.
    QString single = QStringLiteral("FILE \"%1.bin\" BINARY\r\n").arg(stem);
    // Sector offset of the current track's first sector within the single BIN.
    qint64 at = 0;
    for (int n = 1; n <= tracks; ++n) {
        // A lone track is plain stem.bin. Under ten tracks the numbers are unpadded; from ten up
        // they are padded to two digits, so eleven tracks give "(Track 01)" through "(Track 11)".
        const QString name =
            tracks == 1 ? stem + ".bin"
            : tracks < 10
                ? QStringLiteral("%1 (Track %2).bin").arg(stem).arg(n)
                : QStringLiteral("%1 (Track %2).bin").arg(stem).arg(n, 2, 10, QLatin1Char('0'));
        // Track 1 has no pregap; even tracks get 150 sectors and odd ones 75, so track 2 gets 150
        // and track 3 gets 75.
        const qint64 pregap = n == 1 ? 0 : n % 2 ? 75 : 150;
        const QByteArray bytes = n == 1 ? noiseDataSectors(300, 1)
                                        : noiseAudioSectors(static_cast<int>(pregap) + 320, n);
        const QString mode = n == 1 ? QStringLiteral("MODE1/2352") : QStringLiteral("AUDIO");
        sheet += QStringLiteral("FILE \"%1\" BINARY\r\n  TRACK %2 %3\r\n")
                     .arg(name)
                     .arg(n, 2, 10, QLatin1Char('0'))
                     .arg(mode);
        single += QStringLiteral("  TRACK %1 %2\r\n").arg(n, 2, 10, QLatin1Char('0')).arg(mode);
        // The per-track sheet puts INDEX 00 at its file's start, while the single sheet puts it at
        // the track's absolute offset.
        if (pregap > 0) {
            sheet += "    INDEX 00 00:00:00\r\n";
            single += "    INDEX 00 " + time(at) + "\r\n";
        }
        sheet += "    INDEX 01 " + time(pregap) + "\r\n";
        // With three tracks, track 2 starts at sector 300, so its INDEX 00 is 00:04:00 and its
        // INDEX 01 (300 + 150) is 00:06:00. Track 3 starts at 300 + 470 = 770, giving 00:10:20 and
        // then 00:11:20.
        single += "    INDEX 01 " + time(at + pregap) + "\r\n";
        // Advances by the file's whole 2352-byte sectors.
        at += bytes.size() / 2352;
        set.files.insert(name, bytes);
        set.singleBin += bytes;
        folder.write("src/" + name, bytes);
    }
    set.sheet = sheet.toUtf8();
    set.singleBinSheet = single.toUtf8();
    set.sheetPath = folder.write("src/" + stem + ".cue", set.sheet);
    set.chdPath = folder.path("src/" + stem + ".chd");
    // A failed chdman run is only recorded as a test failure; the set is still returned with a
    // chdPath that may not exist.
    const ToolRun made =
        runProcess("chdman", {"createcd", "-i", set.sheetPath, "-o", set.chdPath}, {});
    EXPECT_TRUE(made.ran && made.exitCode == 0) << made.output.toStdString();
    return set;
}

QString chdSha1(const QString& chd)
{
    // The SHA-1 that chdman info reports for the CHD, used to compare discs.
    return parseChdInfo(runProcess("chdman", {"info", "-i", chd}, {}).output).sha1;
}

// The tracks cdrdao reads in the sheet, run in its folder; -1 when it fails.
int cdrdaoTracks(const QString& folder, const QString& sheetName)
{
    const ToolRun run = runProcess("cdrdao", {"show-toc", sheetName}, folder);
    if (!run.ran || run.exitCode != 0)
        return -1;
    // Counts the lines that begin with TRACK; MultilineOption makes ^ match at every line start.
    static const QRegularExpression track(QStringLiteral("^TRACK\\s+\\d+"),
                                          QRegularExpression::MultilineOption);
    int tracks = 0;
    for (auto it = track.globalMatch(QString::fromLocal8Bit(run.output)); it.hasNext(); it.next())
        ++tracks;
    return tracks;
}

// One disc layout to test: a name for the test, a track count, and whether prepareChd is asked for
// a single BIN.
struct Shape
{
    const char* name;
    int tracks;
    bool singleBin;
};

// Lets gtest print a parameter by its name.
void PrintTo(const Shape& shape, std::ostream* os)
{
    *os << shape.name;
}

// One, three and eleven tracks cover each naming branch of writeDumpSet, each with and without a
// single BIN.
const Shape Shapes[] = {
    {"OneTrack", 1, false},      {"ThreeTracks", 3, false},      {"ElevenTracks", 11, false},
    {"OneTrackSingle", 1, true}, {"ThreeTracksSingle", 3, true}, {"ElevenTracksSingle", 11, true},
};

class ChdDump : public ::testing::TestWithParam<Shape>
{
};

// The CHD gives back the dump it was made of: every track file byte for
// byte under the groups' name, their sheet byte for byte, and chdman makes
// the same disc of it.
TEST_P(ChdDump, GivesTheDumpBack)
{
    if (!chdmanInstalled())
        GTEST_SKIP() << "chdman is not installed (package mame-tools)";
    const Shape shape = GetParam();
    TempFolder folder;
    const DumpSet set = writeDumpSet(folder, "Game (Europe)", shape.tracks);
    // Snapshot of src, so the test can check that preparing neither changes nor adds to it.
    const QStringList before = tree(folder.path("src"));
    PrepareOptions options;
    options.singleBin = shape.singleBin;
    TestHost host;
    const PrepareResult prepared = prepareChd(set.chdPath, folder.path("cd"), options, host);
    const PrepareResult& result = prepared;
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_EQ(result.disc->sheetPath, folder.path("cd/Game (Europe).cue"));
    EXPECT_TRUE(result.disc->report.nothingWrong()) << result.disc->report.toText().toStdString();
    // Only cd and src at the top level shows that no staging folder was left behind.
    EXPECT_EQ(entries(folder.path()), (QStringList{"cd", "src"}));
    EXPECT_EQ(tree(folder.path("src")), before);

    // The files written under cd, keyed by their name relative to cd.
    QMap<QString, QByteArray> written;
    const auto contents = folder.contents();
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        if (it.key().startsWith("cd/"))
            written.insert(it.key().mid(3), it.value());
    }
    QMap<QString, QByteArray> expected;
    // In single-BIN form the one BIN must equal every track file joined in order, with the single
    // sheet beside it.
    if (shape.singleBin) {
        expected.insert("Game (Europe).bin", set.singleBin);
        expected.insert("Game (Europe).cue", set.singleBinSheet);
    } else {
        expected = set.files;
        expected.insert("Game (Europe).cue", set.sheet);
    }
    // Comparing the keys first catches extra or missing files that the loop below would not see.
    EXPECT_EQ(written.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(written.value(it.key()) == it.value()) << it.key().toStdString();
    // The eleven-track case checks the two-digit padding by name as well.
    if (shape.tracks == 11 && !shape.singleBin) {
        EXPECT_TRUE(written.contains("Game (Europe) (Track 01).bin"));
        EXPECT_TRUE(written.contains("Game (Europe) (Track 11).bin"));
    }
    // Exactly one notice is expected, and it must mention CD-TEXT.
    ASSERT_EQ(result.notices.size(), 1);
    EXPECT_TRUE(result.notices.constFirst().text.contains("CD-TEXT"));

    QString why;
    // The sheet that was written is handed to chdman, and its SHA-1 must equal the source CHD's;
    // why collects chdman's reason if it cannot.
    EXPECT_EQ(chdmanSha1(result.disc->sheetPath, &why), chdSha1(set.chdPath)) << why.toStdString();
    // cdrdao is optional, and the skip comes after the chdman checks so their results still count.
    if (QStandardPaths::findExecutable("cdrdao").isEmpty())
        GTEST_SKIP() << "cdrdao is not installed (scripts/install-deps.sh); chdman judged alone";
    EXPECT_EQ(cdrdaoTracks(folder.path("cd"), "Game (Europe).cue"), shape.tracks);
}

// Names each instance by Shape::name, for example ElevenTracksSingle.
INSTANTIATE_TEST_SUITE_P(Shapes, ChdDump, ::testing::ValuesIn(Shapes),
                         [](const ::testing::TestParamInfo<Shape>& row) {
                             return std::string(row.param.name);
                         });

// A CHD that is not a whole CD's is refused, in chdman's words where it
// has them, and nothing is left of the destination or of its staging.
struct Refusal
{
    const char* name;
    // Makes the CHD in `folder`'s src from the good one; returns its path.
    QString (*make)(TempFolder& folder, const DumpSet& good);
    const char* words; // in the failure
};

void PrintTo(const Refusal& refusal, std::ostream* os)
{
    *os << refusal.name;
}

// Keeps only the first half of the good CHD's bytes.
QString cutChd(TempFolder& folder, const DumpSet& good)
{
    const QByteArray bytes = readWhole(good.chdPath);
    return folder.write("src/cut.chd", bytes.left(bytes.size() / 2));
}

QString damagedChd(TempFolder& folder, const DumpSet& good)
{
    QByteArray bytes = readWhole(good.chdPath);
    // Overwrites 2000 bytes at the midpoint with a fixed byte, keeping the file size.
    bytes.replace(bytes.size() / 2, 2000, QByteArray(2000, '\xAA'));
    return folder.write("src/damaged.chd", bytes);
}

// Writes three track files and a GDI sheet, then has chdman make a CD CHD from it; the good set is
// not used.
QString gdRomChd(TempFolder& folder, const DumpSet&)
{
    folder.write("gd/t01.bin", noiseDataSectors(300, 1));
    folder.write("gd/t02.raw", noiseAudioSectors(300, 2));
    folder.write("gd/t03.bin", noiseDataSectors(400, 3));
    const QString gdi = folder.write("gd/disc.gdi", "3\n"
                                                    "1 0 4 2352 t01.bin 0\n"
                                                    "2 450 0 2352 t02.raw 0\n"
                                                    "3 45000 4 2352 t03.bin 0\n");
    const QString chd = folder.path("src/gd.chd");
    const ToolRun made = runProcess("chdman", {"createcd", "-i", gdi, "-o", chd}, {});
    EXPECT_TRUE(made.ran && made.exitCode == 0) << made.output.toStdString();
    return chd;
}

QString hardDiskChd(TempFolder& folder, const DumpSet&)
{
    // A 1 MiB raw image made into a hard-disk CHD with createhd.
    const QString raw = folder.writeSized("hd/disk.img", 1024 * 1024);
    const QString chd = folder.path("src/hd.chd");
    const ToolRun made = runProcess("chdman", {"createhd", "-i", raw, "-o", chd}, {});
    EXPECT_TRUE(made.ran && made.exitCode == 0) << made.output.toStdString();
    return chd;
}

// A short text file that only carries the .chd name.
QString notAChd(TempFolder& folder, const DumpSet&)
{
    return folder.write("src/text.chd", "FILE \"x.bin\" BINARY\r\n");
}

// Each words entry must appear in the refusal reason; for Damaged and NotAChd only the file's name
// is required.
const Refusal Refusals[] = {
    // chdman's own reason for a file cut short.
    {"Cut", cutChd, "Error opening CHD file"}, {"Damaged", damagedChd, "damaged.chd"},
    {"GdRom", gdRomChd, "a GD-ROM disc"},      {"HardDisk", hardDiskChd, "a hard disk"},
    {"NotAChd", notAChd, "text.chd"},
};

class ChdRefusal : public ::testing::TestWithParam<Refusal>
{
};

TEST_P(ChdRefusal, LeavesNothing)
{
    if (!chdmanInstalled())
        GTEST_SKIP() << "chdman is not installed (package mame-tools)";
    TempFolder folder;
    // The three-track good set shares the folder, and the snapshot is taken after make, so any cd
    // or staging left behind shows.
    const DumpSet good = writeDumpSet(folder, "Game", 3);
    const QString chd = GetParam().make(folder, good);
    const QStringList before = tree(folder.path());
    TestHost host;
    ChdExtractOptions quick;
    // The extract options passed to prepareChd set stallMilliseconds to 2000; prepareChd's other
    // arguments are left at their defaults.
    quick.stallMilliseconds = 2000;
    const PrepareResult prepared = prepareChd(chd, folder.path("cd"), {}, host, {}, quick);
    EXPECT_EQ(prepared.outcome(), PrepareResult::Failed);
    EXPECT_EQ(prepared.disc.why().kind, Failure::Refused);
    EXPECT_TRUE(prepared.disc.reason().contains(GetParam().words))
        << prepared.disc.reason().toStdString();
    EXPECT_EQ(tree(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChdRefusal, ::testing::ValuesIn(Refusals),
                         [](const ::testing::TestParamInfo<Refusal>& row) {
                             return std::string(row.param.name);
                         });

// extractChd alone cleans its staging folder as prepareChd does its own.
TEST(ChdExtract, RefusedLeavesTheStagingEmpty)
{
    if (!chdmanInstalled())
        GTEST_SKIP() << "chdman is not installed (package mame-tools)";
    TempFolder folder;
    const DumpSet good = writeDumpSet(folder, "Game", 2);
    const QString staging = folder.makeFolder("staging");
    // ChdExtractOptions{2000} sets its first member, as the quick options do above.
    const Result<ExtractedChd> extracted =
        extractChd(damagedChd(folder, good), staging, {}, ChdExtractOptions{2000});
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.why().kind, Failure::Refused);
    EXPECT_EQ(entries(staging), QStringList{});

    // The staging folder left by the refusal is reused. A whole two-track CHD extracts there as
    // just Game.bin and Game.cue, with the SHA-1 chdman info reports.
    const Result<ExtractedChd> whole = extractChd(good.chdPath, staging);
    ASSERT_TRUE(whole) << whole.reason().toStdString();
    EXPECT_EQ(entries(staging), (QStringList{"Game.bin", "Game.cue"}));
    EXPECT_EQ(whole->sha1, chdSha1(good.chdPath));
}

TEST(ChdDestination, ExistingIsRefusedAsItIs)
{
    if (!chdmanInstalled())
        GTEST_SKIP() << "chdman is not installed (package mame-tools)";
    TempFolder folder;
    const DumpSet set = writeDumpSet(folder, "Game", 2);
    // A file already in cd makes the destination exist and not be empty.
    folder.write("cd/keep.txt", "mine");
    const QStringList before = tree(folder.path());
    TestHost host;
    const PrepareResult prepared = prepareChd(set.chdPath, folder.path("cd"), {}, host);
    EXPECT_EQ(prepared.outcome(), PrepareResult::Failed);
    EXPECT_EQ(prepared.disc.why().kind, Failure::Exists);
    EXPECT_EQ(tree(folder.path()), before);
    // Beyond the tree check, the kept file's contents must be untouched.
    EXPECT_EQ(readWhole(folder.path("cd/keep.txt")), "mine");

    // Replaced only when asked, and only by a whole disc.
    PrepareOptions force;
    force.force = true;
    const PrepareResult replaced = prepareChd(set.chdPath, folder.path("cd"), force, host);
    ASSERT_TRUE(replaced.disc) << replaced.disc.reason().toStdString();
    // After a forced run, cd holds only the disc's files, so keep.txt is gone.
    EXPECT_EQ(entries(folder.path("cd")),
              (QStringList{"Game (Track 1).bin", "Game (Track 2).bin", "Game.cue"}));
}

// A stop while chdman extracts, and while the tracks are cut, leaves nothing.
TEST(ChdCancel, AtEveryStepLeavesNothing)
{
    if (!chdmanInstalled())
        GTEST_SKIP() << "chdman is not installed (package mame-tools)";
    TempFolder folder;
    const DumpSet set = writeDumpSet(folder, "Game", 3);
    const QStringList before = tree(folder.path());
    // The callback returns false at the first progress report whose step reaches the loop's step,
    // and each such stop must end as Cancelled with the tree unchanged.
    for (const int step : {1, 2}) {
        TestHost host;
        const PrepareResult prepared =
            prepareChd(set.chdPath, folder.path("cd"), {}, host,
                       [step](const Progress& at) { return at.step < step; });
        EXPECT_EQ(prepared.outcome(), PrepareResult::Cancelled) << step;
        EXPECT_EQ(prepared.disc.why().kind, Failure::Cancelled) << step;
        EXPECT_EQ(tree(folder.path()), before) << step;
    }
}

// What chdman prints of a CHD from the net, and the sheet it writes, meet
// repeatable random mutations: the readers end, never crash, and keep to
// what they promise; a sheet the cut takes is one the dump's shape can write.
using Clock = std::chrono::steady_clock;

// A fixed seed makes every run mutate the same way.
constexpr std::uint32_t FirstState = 0xc4d0f00d;
// The loop stops after Rounds rounds or after Budget of wall time, whichever comes first.
constexpr int Rounds = 20000;
constexpr auto Budget = std::chrono::seconds(10);

const QByteArray InfoOutput =
    "chdman - MAME Compressed Hunks of Data (CHD) manager 0.251 (unknown)\n"
    "Input file:   g.chd\nFile Version: 5\nLogical size: 2,212,992 bytes\n"
    "Hunk Size:    19,584 bytes\nTotal Hunks:  113\nUnit Size:    2,448 bytes\n"
    "Total Units:  904\nSHA1:         62e9b1b9256644f600cdcfe65d8d5cc6286bf18a\n"
    "Data SHA1:    bfaa246cd943945bf146ed353e38bd99378a4580\n"
    "Metadata:     Tag='CHT2'  Index=0  Length=90 bytes\n"
    "              TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:300 PREGAP:0 PGTY\n"
    "Metadata:     Tag='CHGD'  Index=1  Length=89 bytes\n";
// Progress lines separated by carriage returns and then the error line, as chdman prints them
// while extracting.
const QByteArray ErrorOutput =
    "chdman - MAME Compressed Hunks of Data (CHD) manager 0.251 (unknown)\n"
    "Output TOC:   out/x.cue\rExtracting, 0.0% complete... \rError opening CHD file "
    "(cut.chd): Input/output error\nFatal error occurred: 1\n";
// Holds INDEX 00, PREGAP and POSTGAP lines so that the mutations reach each of those forms.
const QByteArray ExtractedSheet = "FILE \"x.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                                  "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                                  "    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n"
                                  "  TRACK 03 AUDIO\n    PREGAP 00:02:00\n"
                                  "    INDEX 01 00:08:50\n    POSTGAP 00:01:00\n";
// Pieces to insert: separators, field labels, a number too large for 64 bits, a NUL, an escape
// sequence and sheet keywords.
const char* const Pieces[] = {"\n",
                              "\r",
                              "'",
                              ":",
                              " ",
                              ",",
                              "Metadata:     Tag='",
                              "SHA1:",
                              "Total Units:",
                              "99999999999999999999",
                              "-1",
                              "\x00",
                              "...",
                              "% complete",
                              "\x1b[2J",
                              "INDEX 01 ",
                              "TRACK 99 ",
                              "99:59:74",
                              "MODE2/2336",
                              "FILE \"y.bin\" BINARY\n"};

void mutate(QByteArray& bytes, std::mt19937& random)
{
    // A value in [0, n), or 0 when n is zero or negative, so empty arrays never cause a modulo by
    // zero.
    const auto below = [&](qsizetype n) {
        return n <= 0 ? 0 : static_cast<qsizetype>(random() % static_cast<std::uint32_t>(n));
    };
    // One to three edits per call: overwrite a byte, insert a piece, truncate, remove up to 30
    // bytes, or duplicate a slice of up to 120 bytes.
    for (int times = 1 + static_cast<int>(random() % 3); times > 0; --times) {
        switch (random() % 5) {
        case 0:
            if (!bytes.isEmpty())
                bytes[below(bytes.size())] = static_cast<char>(random());
            break;
        case 1: {
            const char* piece = Pieces[random() % std::size(Pieces)];
            // The NUL piece has strlen 0, so its length is forced to 1 to insert the byte itself.
            const qsizetype length = piece[0] == '\0' ? 1 : static_cast<qsizetype>(qstrlen(piece));
            bytes.insert(below(bytes.size() + 1), QByteArray(piece, length));
            break;
        }
        case 2:
            // The new length is in [0, size], so sometimes nothing is cut.
            bytes.truncate(below(bytes.size() + 1));
            break;
        case 3:
            // On an empty array the position is 0 and nothing is removed.
            bytes.remove(below(bytes.size()), below(30) + 1);
            break;
        default:
            bytes.insert(below(bytes.size() + 1), bytes.mid(below(bytes.size()), below(120) + 1));
            break;
        }
    }
}

TEST(ChdFuzz, ReadersKeepTheirPromises)
{
    static const QRegularExpression hex40(QStringLiteral("^[0-9a-f]{40}$"));
    std::mt19937 random(FirstState);
    // Re-armed each round with its number, so a round that hangs for two seconds is named.
    Watchdog watchdog(std::chrono::seconds(2));
    const auto start = Clock::now();
    int taken = 0;
    for (int round = 0; round < Rounds && Clock::now() - start < Budget; ++round) {
        watchdog.arm("round " + std::to_string(round));
        QByteArray info = InfoOutput;
        mutate(info, random);
        const ChdInfo parsed = parseChdInfo(info);
        // The SHA-1 must be empty or exactly 40 lowercase hex digits.
        EXPECT_TRUE(parsed.sha1.isEmpty() || hex40.match(parsed.sha1).hasMatch()) << round;
        EXPECT_GE(parsed.units, 0);
        EXPECT_LE(parsed.tags.size(), 256);

        QByteArray error = ErrorOutput;
        mutate(error, random);
        const QString reason = chdmanReason(error);
        // The reason must stay within 301 characters and hold no control characters.
        EXPECT_LE(reason.size(), 301);
        for (const QChar c : reason)
            EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x7f) << round;

        QByteArray sheetBytes = ExtractedSheet;
        mutate(sheetBytes, random);
        const DiscSheet sheet = readSheet(sheetBytes).sheet;
        // One round in four passes a random size below 5,000,000 bytes; the others pass 905
        // sectors of 2352 bytes.
        const qint64 binBytes =
            random() % 4 == 0 ? static_cast<qint64>(random() % 5000000) : qint64{905} * 2352;
        const Result<DiscSheet> shaped = dumpShapeSheet(sheet, binBytes, "x", random() % 2);
        // Refused is the only failure kind allowed; a refused sheet skips the shape checks.
        if (!shaped) {
            EXPECT_EQ(shaped.why().kind, Failure::Refused) << round;
            continue;
        }
        ++taken;
        for (const SheetFile& file : shaped->files) {
            // ASSERT ends the whole test at the first file with no tracks.
            ASSERT_FALSE(file.tracks.isEmpty());
            for (const SheetTrack& track : file.tracks) {
                EXPECT_GT(track.sectorSize, 0);
                for (const SheetIndex& index : track.indexes)
                    EXPECT_GE(index.position, 0) << round;
            }
        }
    }
    watchdog.disarm();
    // Guards against mutations so harsh that every sheet is refused, leaving the shape checks
    // never run.
    EXPECT_GT(taken, 0) << "no mutation left a sheet the cut takes: the loop tests nothing";
}

} // namespace
