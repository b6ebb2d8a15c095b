// Archives made at test time by the programs users make them with (Python's
// zipfile, 7-Zip), some crafted the way a hostile or damaged download is.

#include "host/archive/ArchiveReader.h"

#include "tests/support/FixtureTool.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Bytes shaped like a disc image's 2,352-byte sectors: every fifth sector
// zeros, the others random bytes that do not compress; the same seed always
// gives the same bytes.
QByteArray discBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    quint32 state = seed * 2654435761u + 1;
    for (qint64 sector = 0; sector * 2352 < size; ++sector) {
        if (sector % 5 == 4)
            continue;
        const qint64 end = std::min<qint64>(size, (sector + 1) * 2352);
        for (qint64 i = sector * 2352; i < end; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes[i] = static_cast<char>(state);
        }
    }
    return bytes;
}

// The files of a small disc set, by the names they take in an archive.
QMap<QString, QByteArray> discSet()
{
    return {{"Game.cue", "FILE \"Game (Track 1).bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n"},
            {"Game (Track 1).bin", discBytes(300 * 1024 + 17, 1)},
            {"Audio/Track 02.bin", discBytes(90 * 1024, 2)},
            {"empty.txt", {}}};
}

class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!fixtureToolInstalled("python3"))
            GTEST_SKIP() << "python3 makes the archives and is not installed";
        into = folder.makeFolder("out");
    }

    // Runs `body` with `z`, a zipfile.ZipFile writing `name`, and `src`, the
    // folder of the disc set's files; `after` then runs on the finished file
    // as bytearray `b`, written back.
    QString python(const QString& name, const std::string& body, const std::string& after = {},
                   const QStringList& more = {})
    {
        const std::string script = "import sys, struct, zipfile\n"
                                   "path, src = sys.argv[1], sys.argv[2]\n"
                                   "z = zipfile.ZipFile(path, 'w')\n" +
                                   body + "\nz.close()\nb = bytearray(open(path, 'rb').read())\n" +
                                   after + "\nopen(path, 'wb').write(b)\n";
        const QString path = folder.path(name);
        const ToolRun run = runFixtureTool(
            "python3",
            QStringList{"-c", QString::fromStdString(script), path, folder.path("src")} + more);
        EXPECT_TRUE(run.ran && run.exitCode == 0) << run.output.toStdString();
        return path;
    }

    void writeSources()
    {
        const QMap<QString, QByteArray> files = discSet();
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            folder.write("src/" + file.key(), file.value());
    }

    // The disc set with each file under its own name at `compression`.
    QString discSetZip(const std::string& compression)
    {
        writeSources();
        return python("set.zip", "import os\n"
                                 "for root, _, files in sorted(os.walk(src)):\n"
                                 "  for f in sorted(files):\n"
                                 "    p = os.path.join(root, f)\n"
                                 "    z.write(p, os.path.relpath(p, src), zipfile." +
                                     compression + ")\n");
    }

    void expectNothingWritten() const { EXPECT_EQ(everything(into), QStringList{}); }

    QMap<QString, QByteArray> extracted() const
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : everything(into)) {
            if (QFileInfo(into + "/" + name).isFile())
                files.insert(name, readWhole(into + "/" + name));
        }
        return files;
    }

    TempFolder folder;
    QString into;
};

TEST(ArchiveNames, ZipSevenZipAndRarInAnyCase)
{
    for (const char* name : {"a.zip", "b.ZIP", "Game (Disc 1).7z", "c.Rar", "/x/y.rar"})
        EXPECT_TRUE(isArchiveName(name)) << name;
    for (const char* name : {"a.zip.tmp", "zip", "b.tar", "c.iso", "d.r00", "e.7z.001"})
        EXPECT_FALSE(isArchiveName(name)) << name;
}

class ArchiveRoundTrip : public ArchiveTest, public ::testing::WithParamInterface<std::string>
{
};

// Every file comes out byte for byte under its own relative name, in the
// archive's order, and the listing announces what is written.
TEST_P(ArchiveRoundTrip, ExtractsEveryFileByteForByte)
{
    QString archive;
    if (GetParam() == "7z") {
        if (!fixtureToolInstalled("7zz"))
            GTEST_SKIP() << "7zz makes the archive and is not installed";
        writeSources();
        archive = folder.path("set.7z");
        const ToolRun run =
            runFixtureTool("7zz", {"a", "-t7z", "-bd", archive, "."}, folder.path("src"));
        ASSERT_TRUE(run.ran && run.exitCode == 0) << run.output.toStdString();
    } else {
        archive = discSetZip(GetParam());
    }
    const QMap<QString, QByteArray> expected = discSet();

    const Result<QList<ArchiveEntry>> listed = listArchive(archive);
    ASSERT_TRUE(listed) << listed.reason().toStdString();
    QMap<QString, qint64> sizes;
    for (const ArchiveEntry& entry : *listed) {
        EXPECT_TRUE(entry.sizeKnown) << entry.name.toStdString();
        sizes.insert(entry.name, entry.size);
    }
    EXPECT_EQ(sizes.keys(), expected.keys());
    EXPECT_EQ(sizes.value("Game (Track 1).bin"), 300 * 1024 + 17);

    qint64 lastDone = -1;
    qint64 lastTotal = 0;
    const Result<QStringList> names = extractArchive(archive, into, [&](qint64 done, qint64 total) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        return true;
    });
    ASSERT_TRUE(names) << names.reason().toStdString();
    QStringList listedNames;
    for (const ArchiveEntry& entry : *listed)
        listedNames.append(entry.name);
    EXPECT_EQ(*names, listedNames);
    EXPECT_EQ(extracted(), expected);
    qint64 sum = 0;
    for (const QByteArray& bytes : expected)
        sum += bytes.size();
    EXPECT_EQ(lastDone, sum);
    EXPECT_EQ(lastTotal, sum);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveRoundTrip,
                         ::testing::Values("ZIP_DEFLATED", "ZIP_STORED", "7z"),
                         [](const auto& param) { return param.param; });

struct UnsafeCase
{
    const char* what;
    std::string body; // adds the unsafe entry after a good one
    const char* entry;
};

class ArchiveRefusal : public ArchiveTest, public ::testing::WithParamInterface<UnsafeCase>
{
};

// An unsafe entry anywhere refuses the whole archive, naming it, before the
// good entries ahead of it are written.
TEST_P(ArchiveRefusal, NamesTheEntryAndWritesNothing)
{
    const std::string unixEntry = "def unixEntry(name, mode):\n"
                                  "  i = zipfile.ZipInfo(name)\n"
                                  "  i.create_system = 3\n"
                                  "  i.external_attr = mode << 16\n"
                                  "  z.writestr(i, b'target.bin')\n";
    const QString archive =
        python("bad.zip", unixEntry + "z.writestr('good.bin', b'x' * 5000)\n" + GetParam().body);

    const Result<QList<ArchiveEntry>> listed = listArchive(archive);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.why().kind, Failure::Refused);
    EXPECT_TRUE(listed.reason().contains(GetParam().entry)) << listed.reason().toStdString();

    const Result<QStringList> names = extractArchive(archive, into);
    ASSERT_FALSE(names);
    EXPECT_EQ(names.why().kind, Failure::Refused);
    EXPECT_TRUE(names.reason().contains(GetParam().entry)) << names.reason().toStdString();
    expectNothingWritten();
    EXPECT_EQ(everything(folder.path()), (QStringList{"bad.zip", "out"}));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ArchiveRefusal,
    ::testing::Values(UnsafeCase{"ClimbsOut", "z.writestr('../x.bin', b'x')", "../x.bin"},
                      UnsafeCase{"ClimbsOutDeeper", "z.writestr('Audio/../../x.bin', b'x')",
                                 "Audio/../../x.bin"},
                      UnsafeCase{"ClimbsOutWithBackslashes",
                                 "z.writestr('Audio\\\\..\\\\..\\\\x.bin', b'x')", "x.bin"},
                      UnsafeCase{"Absolute", "z.writestr('/abs.bin', b'x')", "/abs.bin"},
                      UnsafeCase{"DriveLetter", "z.writestr('C:\\\\Games\\\\x.bin', b'x')", "C:"},
                      UnsafeCase{"NetworkShare",
                                 "z.writestr('\\\\\\\\server\\\\share\\\\x.bin', b'x')", "server"},
                      UnsafeCase{"SymbolicLink", "unixEntry('link.bin', 0o120777)", "link.bin"},
                      UnsafeCase{"Device", "unixEntry('dev.bin', 0o020644)", "dev.bin"},
                      UnsafeCase{"Twice", "z.writestr('good.bin', b'y')", "good.bin"},
                      UnsafeCase{"FileWhereAFolderIs", "z.writestr('good.bin/inner.bin', b'y')",
                                 "good.bin/inner.bin"}),
    [](const auto& param) { return std::string(param.param.what); });

struct DamageCase
{
    const char* what;
    const char* compression;
    std::string after; // changes the finished archive's bytes `b`
};

class ArchiveDamage : public ArchiveTest, public ::testing::WithParamInterface<DamageCase>
{
};

// The damaged entry comes second: the first, written whole, goes again.
TEST_P(ArchiveDamage, FailsNamingTheEntryAndLeavesNothing)
{
    // The second entry's local header, its data's start and its central record.
    const std::string find = "h = b.find(b'PK\\x03\\x04', 1)\n"
                             "data = h + 30 + struct.unpack('<H', b[h+26:h+28])[0]"
                             " + struct.unpack('<H', b[h+28:h+30])[0]\n"
                             "c = b.find(b'PK\\x01\\x02', b.find(b'PK\\x01\\x02') + 1)\n";
    const QString track = folder.write("track.raw", discBytes(100000, 3));
    const QString archive =
        python("damaged.zip",
               std::string("z.writestr('first.bin', bytes(range(256)) * 64, zipfile.") +
                   GetParam().compression + ")\n" +
                   "z.writestr('Track 02.bin', open(sys.argv[3], 'rb').read(), zipfile." +
                   GetParam().compression + ")\n",
               find + GetParam().after, {track});

    const Result<QStringList> names = extractArchive(archive, into);
    ASSERT_FALSE(names);
    EXPECT_EQ(names.why().kind, Failure::Refused);
    EXPECT_TRUE(names.reason().contains("Track 02.bin")) << names.reason().toStdString();
    expectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(
    Zip, ArchiveDamage,
    ::testing::Values(DamageCase{"StoredByteFlipped", "ZIP_STORED", "b[data + 5000] ^= 0x20"},
                      DamageCase{"DeflatedByteFlipped", "ZIP_DEFLATED", "b[data + 3000] ^= 0x01"},
                      // A header that lies about the size, in both places it is given.
                      DamageCase{"StoredLongerThanAnnounced", "ZIP_STORED",
                                 "b[h+22:h+26] = struct.pack('<I', 1000)\n"
                                 "b[c+24:c+28] = struct.pack('<I', 1000)"},
                      DamageCase{"DeflatedLongerThanAnnounced", "ZIP_DEFLATED",
                                 "b[h+22:h+26] = struct.pack('<I', 1000)\n"
                                 "b[c+24:c+28] = struct.pack('<I', 1000)"},
                      DamageCase{"DeflatedShorterThanAnnounced", "ZIP_DEFLATED",
                                 "b[h+22:h+26] = struct.pack('<I', 150000)\n"
                                 "b[c+24:c+28] = struct.pack('<I', 150000)"}),
    [](const auto& param) { return std::string(param.param.what); });

// 50 MB of zeros that announce 1,000 bytes: not a byte past those is written.
TEST_F(ArchiveTest, ABombStopsAtItsAnnouncedSize)
{
    const QString archive =
        python("bomb.zip", "z.writestr('bomb.bin', bytes(50000000), zipfile.ZIP_DEFLATED)",
               "h = 0\nc = b.find(b'PK\\x01\\x02')\n"
               "b[h+22:h+26] = struct.pack('<I', 1000)\n"
               "b[c+24:c+28] = struct.pack('<I', 1000)");
    qint64 most = 0;
    const Result<QStringList> names = extractArchive(archive, into, [&](qint64 done, qint64) {
        most = std::max(most, done);
        return true;
    });
    ASSERT_FALSE(names);
    EXPECT_EQ(names.why().kind, Failure::Refused);
    EXPECT_TRUE(names.reason().contains("bomb.bin")) << names.reason().toStdString();
    EXPECT_LE(most, 1000);
    expectNothingWritten();
}

// What the archive announces is weighed against the room before anything is
// written; the figures and the folder are in the words.
TEST_F(ArchiveTest, MoreThanTheRoomIsRefusedBeforeWriting)
{
    const QString archive = discSetZip("ZIP_DEFLATED");
    const Result<QStringList> names = extractArchive(archive, into, {}, 100000);
    ASSERT_FALSE(names);
    EXPECT_EQ(names.why().kind, Failure::NoSpace);
    EXPECT_TRUE(names.reason().contains(QRegularExpression(
        "needs [0-9]+\\.[0-9] kB, 100\\.0 kB free on " +
        QRegularExpression::escape(QDir::toNativeSeparators(QDir::cleanPath(into))))))
        << names.reason().toStdString();
    expectNothingWritten();

    // Exactly the room is enough.
    qint64 announced = 0;
    for (const QByteArray& bytes : discSet())
        announced += bytes.size();
    const Result<QStringList> fits = extractArchive(archive, into, {}, announced);
    EXPECT_TRUE(fits) << fits.reason().toStdString();
}

// A zip streamed without its central directory announces no sizes: the room
// is then held while writing, and with room enough every byte still arrives.
TEST_F(ArchiveTest, UnannouncedSizesAreHeldToTheRoomWhileWriting)
{
    writeSources();
    const std::string streamed =
        "class Stream:\n"
        "  def __init__(s, f): s.f = f\n"
        "  def write(s, d): return s.f.write(d)\n"
        "  def flush(s): pass\n"
        "z.close()\n"
        "z = zipfile.ZipFile(Stream(open(path, 'wb')), 'w', zipfile.ZIP_DEFLATED)\n"
        "z.write(src + '/Game (Track 1).bin', 'Game (Track 1).bin')\n"
        "z.write(src + '/Audio/Track 02.bin', 'Audio/Track 02.bin')\n"
        "z.close(); z.fp = None\n";
    // Without its end record the central directory is not found, as in a
    // download cut short.
    const QString archive =
        python("streamed.zip", streamed, "e = b.rfind(b'PK\\x05\\x06')\nb[e:e+4] = b'\\0' * 4");
    const Result<QList<ArchiveEntry>> listed = listArchive(archive);
    ASSERT_TRUE(listed) << listed.reason().toStdString();
    ASSERT_EQ(listed->size(), 2);
    EXPECT_FALSE(listed->at(0).sizeKnown);

    const Result<QStringList> refused = extractArchive(archive, into, {}, 200000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.why().kind, Failure::NoSpace);
    expectNothingWritten();

    qint64 lastTotal = 0;
    const Result<QStringList> names = extractArchive(archive, into, [&](qint64, qint64 total) {
        lastTotal = total;
        return true;
    });
    ASSERT_TRUE(names) << names.reason().toStdString();
    EXPECT_EQ(lastTotal, -1);
    const QMap<QString, QByteArray> set = discSet();
    EXPECT_EQ(extracted(),
              (QMap<QString, QByteArray>{{"Game (Track 1).bin", set.value("Game (Track 1).bin")},
                                         {"Audio/Track 02.bin", set.value("Audio/Track 02.bin")}}));
}

// A cancel midway removes what was written, folders made on the way too.
TEST_F(ArchiveTest, CancelLeavesNothing)
{
    const QString archive = discSetZip("ZIP_STORED");
    int calls = 0;
    const Result<QStringList> names = extractArchive(archive, into, [&](qint64 done, qint64) {
        ++calls;
        return done < 350000;
    });
    ASSERT_FALSE(names);
    EXPECT_EQ(names.why().kind, Failure::Cancelled);
    EXPECT_GT(calls, 2);
    expectNothingWritten();
}

// Names already taken in the folder are never written over or through: a
// file stays as it is, a link leads nowhere the archive writes.
TEST_F(ArchiveTest, TakenNamesAreNeitherReplacedNorFollowed)
{
    const QString archive = discSetZip("ZIP_STORED");
    const QString outside = folder.makeFolder("outside");
    struct Taken
    {
        const char* what;
        std::function<void()> make;
        QStringList left; // what remains in `into`
    };
    const std::vector<Taken> cases = {
        {"a file", [&] { folder.write("out/Game.cue", "mine"); }, {"Game.cue"}},
        {"a link to a file",
         [&] { QFile::link(outside + "/Game.cue", into + "/Game.cue"); },
         {"Game.cue"}},
        {"a link to a folder", [&] { QFile::link(outside, into + "/Audio"); }, {"Audio"}},
    };
    for (const Taken& taken : cases) {
        SCOPED_TRACE(taken.what);
        taken.make();
        const Result<QStringList> names = extractArchive(archive, into);
        ASSERT_FALSE(names);
        EXPECT_EQ(names.why().kind, Failure::Exists);
        EXPECT_EQ(everything(into), taken.left);
        EXPECT_EQ(everything(outside), QStringList{});
        if (QFileInfo(into + "/Game.cue").isFile()) {
            EXPECT_EQ(readWhole(into + "/Game.cue"), "mine");
        }
        QFile::remove(into + "/" + taken.left.first());
    }
}

// What is not an archive, or not a file, is said so; a FIFO is never waited on.
TEST_F(ArchiveTest, WhatIsNoArchiveIsRefused)
{
    EXPECT_EQ(listArchive(folder.path("missing.zip")).why().kind, Failure::NotFound);
    folder.write("text.zip", "FILE \"x.bin\" BINARY\n");
    EXPECT_EQ(listArchive(folder.path("text.zip")).why().kind, Failure::Refused);
    folder.write("empty.7z");
    EXPECT_EQ(listArchive(folder.path("empty.7z")).why().kind, Failure::Refused);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path("pipe.rar")).constData(), 0644), 0);
    EXPECT_EQ(listArchive(folder.path("pipe.rar")).why().kind, Failure::Refused);
    EXPECT_EQ(extractArchive(folder.path("pipe.rar"), into).why().kind, Failure::Refused);
    expectNothingWritten();
}

} // namespace
