/*
 * Tests the reading of DAT catalogues, which are XML files listing games with the name, size and
 * digests of each rom, and the hashing of files to compare against them. parseDat takes bytes and
 * a file name and readDat takes a path; both answer with a Result whose failure carries a kind and
 * a reason that opens with the file name. Refusal cases cover entity declarations and references,
 * a wrong or missing root, text that is not XML, and input cut short, each within a time bound. A
 * fuzz test mutates a small DAT thousands of times under a watchdog. A hashing test checks the
 * digests of stretches of one file against the test support's own digest functions.
 */
#include "core/DatFile.h"

#include "host/hash/FileHashes.h"
#include "tests/support/DatMaker.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Watchdog.h"

#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

TEST(DatFile, KeepsGamesAndRomsWithDigestsInLowerCase)
{
    const QByteArray track = "track bytes";
    const QByteArray sheet = "FILE \"A & B (Track 1).bin\" BINARY\r\n";
    // makeDat builds the XML from games and from the names and bytes of their roms; the ampersands
    // must come back unescaped in every name.
    const Result<DatFile> dat = parseDat(
        makeDat({{"A & B (Europe)", {{"A & B (Track 1).bin", track}, {"A & B.cue", sheet}}},
                 {"Other", {{"Other.bin", "x"}}}}),
        "test.dat");
    ASSERT_TRUE(dat) << dat.reason().toStdString();
    // The header values are read back with the ampersand decoded.
    EXPECT_EQ(dat->name, "Test & Co - Console");
    EXPECT_EQ(dat->version, "2024-01-01");
    // Games keep their order from the file, and so do the roms of each game.
    ASSERT_EQ(dat->games.size(), 2);
    const DatGame& game = dat->games[0];
    EXPECT_EQ(game.name, "A & B (Europe)");
    EXPECT_EQ(game.description, "A & B (Europe)");
    ASSERT_EQ(game.roms.size(), 2);
    EXPECT_EQ(game.roms[0].name, "A & B (Track 1).bin");
    EXPECT_EQ(game.roms[0].size, track.size());
    // The test helpers give the expected digests of the rom's bytes, so each digest must match
    // them exactly, case included.
    EXPECT_EQ(game.roms[0].crc, testCrc32(track));
    EXPECT_EQ(game.roms[0].md5, testMd5(track));
    EXPECT_EQ(game.roms[0].sha1, testSha1(track));
    // isSheet tells the .cue rom apart from the track: the .bin is not a sheet, and A & B.cue is.
    EXPECT_FALSE(game.roms[0].isSheet());
    EXPECT_TRUE(game.roms[1].isSheet());
}

// One input parseDat must refuse, with a fragment its reason must hold.
struct Refused
{
    const char* name;
    QByteArray xml;
    const char* says; // in the reason
};

// Nine entities, each after the first made of ten copies of the one before. Fully expanded, the
// game name would be 10^8 copies of the 30-character first entity, three billion characters, so
// the declarations must be refused rather than expanded.
const QByteArray Laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n"
                          " <!ENTITY a \"lollollollollollollollollollol\">\n"
                          " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                          " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                          " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
                          " <!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
                          " <!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
                          " <!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
                          " <!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n"
                          " <!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">\n"
                          "]>\n<datafile><game name=\"&i;\"><rom name=\"x\" size=\"1\" "
                          "crc=\"00000000\"/></game></datafile>\n";

// Declarations are refused whether the entities are internal, outside or parameter entities. A
// reference to an entity that is never declared is refused with its name in the reason, whether it
// appears in text or in an attribute. The fragment "entit" matches both "entity" and "entities".
const Refused RefusedDats[] = {
    {"billion_laughs", Laughs, "declares entities"},
    {"outside_entity",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
     "<datafile><game name=\"g\"><description>&x;</description></game></datafile>",
     "declares entities"},
    {"parameter_entity",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [<!ENTITY % p SYSTEM "
     "\"file:///etc/passwd\"> %p;]>\n<datafile><game name=\"g\"/></datafile>",
     "entit"},
    {"undeclared_entity_in_outside_subset",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile SYSTEM \"file:///etc/passwd\">\n"
     "<datafile><game name=\"g\"><description>&passwd;</description></game></datafile>",
     "passwd"},
    {"undeclared_entity_in_attribute",
     "<datafile><game name=\"&passwd;\"><rom name=\"x\"/></game></datafile>", "passwd"},
    {"other_root", "<?xml version=\"1.0\"?><html><body/></html>", "not <datafile>"},
    {"no_game", "<datafile><header><name>n</name></header></datafile>", "no game"},
    {"not_xml", "FILE \"x.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n", "not a DAT"},
    {"empty", "", "not a DAT"},
    {"cut_short", "<datafile><game name=\"g\"><rom name=\"x\" size=\"1\"", "not a DAT"},
};

class DatRefusal : public ::testing::TestWithParam<Refused>
{
};

TEST_P(DatRefusal, NamesTheFileAndWhyAtOnce)
{
    const Clock::time_point start = Clock::now();
    const Result<DatFile> dat = parseDat(GetParam().xml, "net.dat");
    // A refusal that expanded the entities first would take far longer than half a second.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_FALSE(dat);
    EXPECT_EQ(dat.why().kind, Failure::Refused);
    // The reason opens with the file name and a space, naming the file before saying why.
    EXPECT_TRUE(dat.reason().startsWith("net.dat ")) << dat.reason().toStdString();
    EXPECT_TRUE(dat.reason().contains(GetParam().says)) << dat.reason().toStdString();
}

// Each case's test is named after its name field, which uses underscores so that it forms a valid
// test name.
INSTANTIATE_TEST_SUITE_P(Dats, DatRefusal, ::testing::ValuesIn(RefusedDats),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DatFile, ReadsOnlyRegularFilesAndSaysWhichIsMissing)
{
    TempFolder folder;
    // A file that is not there fails as NotFound.
    const Result<DatFile> missing = readDat(folder.path("none.dat"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.why().kind, Failure::NotFound);
    // A folder named like a DAT exists but is not a regular file, so it must fail some other way
    // than NotFound.
    folder.makeFolder("folder.dat");
    const Result<DatFile> notFile = readDat(folder.path("folder.dat"));
    ASSERT_FALSE(notFile);
    EXPECT_NE(notFile.why().kind, Failure::NotFound);
    const Result<DatFile> read =
        readDat(folder.write("good.dat", makeDat({{"G", {{"G.bin", "abc"}}}})));
    ASSERT_TRUE(read) << read.reason().toStdString();
    EXPECT_EQ(read->games.constFirst().roms.constFirst().sha1, testSha1("abc"));
}

// The digests against Qt's and a bitwise CRC, over stretches that cross the
// reader's blocks and one that is empty.
TEST(FileHashes, EachStretchFromOneRead)
{
    TempFolder folder;
    // 3 MiB and 12,345 bytes, filled from a fixed seed so every run hashes the same bytes.
    QByteArray bytes(3 * 1024 * 1024 + 12345, '\0');
    std::mt19937 random(7);
    for (char& c : bytes)
        c = static_cast<char>(random());
    const QString path = folder.write("merged.bin", bytes);
    // Four stretches laid end to end: the first 1000 bytes, then 1 MiB and one byte, then an empty
    // stretch at the next offset, then the rest, which starts at 1,049,577 and runs exactly to the
    // end.
    const QList<ByteStretch> stretches{{0, 1000},
                                       {1000, 1024 * 1024 + 1},
                                       {1000 + 1024 * 1024 + 1, 0},
                                       {1000 + 1024 * 1024 + 1, bytes.size() - 1001 - 1024 * 1024}};
    const Result<QList<FileHashes>> hashes = hashFileStretches(path, stretches);
    ASSERT_TRUE(hashes) << hashes.reason().toStdString();
    ASSERT_EQ(hashes->size(), stretches.size());
    for (int k = 0; k < stretches.size(); ++k) {
        // mid takes the same bytes from memory, and the test helpers give each stretch's expected
        // size and digests.
        const QByteArray part = bytes.mid(stretches[k].byte, stretches[k].bytes);
        SCOPED_TRACE(k);
        EXPECT_EQ(hashes->at(k).size, part.size());
        EXPECT_EQ(hashes->at(k).crc, testCrc32(part));
        EXPECT_EQ(hashes->at(k).md5, testMd5(part));
        EXPECT_EQ(hashes->at(k).sha1, testSha1(part));
    }
    const Result<FileHashes> whole = hashFile(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->sha1, testSha1(bytes));
    // The CRC is written as eight lower-case hex digits.
    EXPECT_EQ(hashBytes("abc").crc, "352441c2");

    const Result<QList<FileHashes>> past =
        hashFileStretches(path, {ByteStretch{bytes.size() - 10, 11}});
    ASSERT_FALSE(past);
    EXPECT_EQ(past.why().kind, Failure::Refused);
    // A missing file fails as NotFound here too, as it does for readDat.
    const Result<FileHashes> missing = hashFile(folder.path("none.bin"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.why().kind, Failure::NotFound);
}

// DATs come from the net: repeatable random mutations of a small one must
// end quickly, without a crash, and give a DAT or a Refused failure.
TEST(DatFuzz, ReadsEveryMutantWithinBounds)
{
    // Fragments an XML reader may trip on: markup characters, entities including a null and a
    // character reference beyond the Unicode range, an entity declaration and its use, CDATA and
    // comment marks, a negative size, and invalid UTF-8 bytes.
    const char* const pieces[] = {"<",
                                  ">",
                                  "/>",
                                  "\"",
                                  "&",
                                  "&amp;",
                                  "&#0;",
                                  "&#x110000;",
                                  "<!DOCTYPE datafile [<!ENTITY a \"b\">]>",
                                  "&a;",
                                  "<![CDATA[",
                                  "]]>",
                                  "<game name=\"",
                                  "<rom size=\"-1\" ",
                                  "sha1=\"",
                                  "\x00",
                                  "\xC3",
                                  "\xFF\xFE",
                                  "<?xml ",
                                  "-->",
                                  "<!--"};
    const QByteArray original =
        makeDat({{"A (Europe)", {{"A (Track 1).bin", "one"}, {"A (Track 2).bin", "two"}}},
                 {"B", {{"B.cue", "FILE"}}}});
    // The watchdog is set to four seconds and is armed with each case's description around every
    // parse.
    Watchdog watchdog(std::chrono::seconds(4));
    // A fixed seed makes every run try the same mutants, so a failing case can be found again from
    // its number.
    std::mt19937 random(0xDA7F11E5u);
    const Clock::time_point start = Clock::now();
    int ran = 0;
    int read = 0;
    // At most 6000 cases run, and no new case starts after 15 seconds, so a slow machine simply
    // runs fewer.
    for (int i = 0; i < 6000 && Clock::now() - start < std::chrono::seconds(15); ++i) {
        QByteArray bytes = original;
        std::string what = "random " + std::to_string(i) + ":";
        // One to four mutations pile up on each fresh copy of the original.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            // A random index in [0, n), or 0 when n is zero or less, so an empty array never
            // divides by zero.
            const auto below = [&](qsizetype n) {
                return n <= 0 ? 0 : static_cast<qsizetype>(random() % static_cast<quint32>(n));
            };
            switch (random() % 5) {
            case 0:
                // Flips one bit of one byte; the flip is skipped on an empty array but still
                // recorded in the trace.
                if (!bytes.isEmpty())
                    bytes[below(bytes.size())] ^= static_cast<char>(1 << (random() % 8));
                what += " bit flipped";
                break;
            case 1: {
                const char* piece = pieces[random() % std::size(pieces)];
                bytes.insert(
                    below(bytes.size() + 1),
                    QByteArray(piece, piece[0] ? static_cast<qsizetype>(qstrlen(piece)) : 1));
                what += " piece inserted";
                break;
            }
            case 2:
                // Cuts the array to any length, from empty up to the whole.
                bytes.truncate(below(bytes.size() + 1));
                what += " cut";
                break;
            case 3:
                // Copies up to 299 bytes from a random offset to a random place; mid clips the
                // copy at the end of the array.
                bytes.insert(below(bytes.size() + 1), bytes.mid(below(bytes.size()), below(300)));
                what += " piece repeated";
                break;
            default:
                // Removes 1 to 40 bytes; remove stops at the end when fewer bytes follow.
                bytes.remove(below(bytes.size()), below(40) + 1);
                what += " piece removed";
                break;
            }
        }
        // The trace names the case number and its mutations, so a failure tells which mutant
        // caused it.
        SCOPED_TRACE(what);
        watchdog.arm(what);
        const Result<DatFile> dat = parseDat(bytes, "fuzz.dat");
        watchdog.disarm();
        if (dat) {
            ++read;
            // A mutant that does read must still keep what a good DAT keeps: at least one game,
            // and no rom size below -1.
            EXPECT_FALSE(dat->games.isEmpty());
            for (const DatGame& game : dat->games) {
                for (const DatRom& rom : game.roms)
                    EXPECT_GE(rom.size, -1);
            }
        } else {
            // Every failure must be a refusal of the content that names the file, never some other
            // kind.
            EXPECT_EQ(dat.why().kind, Failure::Refused) << dat.reason().toStdString();
            EXPECT_TRUE(dat.reason().startsWith("fuzz.dat ")) << dat.reason().toStdString();
        }
        ++ran;
    }
    // Enough cases must run in the time allowed, and at least one mutant must still read, so the
    // test cannot pass by refusing everything.
    EXPECT_GT(ran, 1000);
    EXPECT_GT(read, 0);
    std::printf("%d cases, %d read as DATs\n", ran, read);
}

} // namespace
