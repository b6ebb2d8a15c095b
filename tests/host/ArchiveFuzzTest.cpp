// Archives come from the net, damaged or crafted. Repeatable random mutations
// of small ZIP and 7-Zip archives go through the listing and the extraction,
// which must end, never crash, never write outside the folder they were given,
// and leave that folder empty whenever they fail. A fixed start for the
// generator makes a run repeatable; a time budget keeps a sanitizer build short.

#include "host/archive/ArchiveReader.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Watchdog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Mixed with each original's name bytes so every original gets its own repeatable sequence.
constexpr std::uint32_t FirstState = 0xa2c41e5d;
constexpr int CasesPerOriginal = 400;
// Total time for running cases; once it is exceeded, the remaining mutants are still made but not
// run.
constexpr auto Budget = std::chrono::seconds(3);
// The longest one listing or one extraction may take; the watchdog allows twice this for both.
constexpr auto CaseLimit = std::chrono::seconds(5);
// Far more than the originals hold: a mutant that inflates past it is a bomb.
constexpr qint64 Room = 8 * 1024 * 1024;

// name labels the archive kind and seeds the generator; bytes is the whole archive file.
struct Original
{
    std::string name;
    QByteArray bytes;
};

// A few entries, one in a folder, of bytes that compress and bytes that do not.
const std::vector<Original>& originals()
{
    // Static so the sources and the built archives are made once per process and outlive the first
    // call.
    static TempFolder folder;
    static const std::vector<Original> made = [] {
        std::vector<Original> files;
        // A generator fixed at 7 gives the same incompressible bytes on every run.
        QByteArray noise(6000, '\0');
        std::mt19937 random(7);
        for (char& c : noise)
            c = static_cast<char>(random());
        folder.write("src/Game.cue", "FILE \"Game.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n");
        folder.write("src/Game.bin", noise + QByteArray(4000, '\0'));
        folder.write("src/Audio/Track 02.bin", QByteArray(3000, 'a') + noise.left(500));
        // An archive kind is kept only if its tool is installed and wrote a non-empty file; with
        // neither tool the list is empty and the test skips.
        if (fixtureToolInstalled("python3")) {
            for (const char* compression : {"ZIP_DEFLATED", "ZIP_STORED"}) {
                const QString path = folder.path(QStringLiteral("%1.zip").arg(compression));
                runFixtureTool(
                    "python3",
                    {"-c",
                     QStringLiteral("import os, sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.%1)\n"
                                    "for n in ['Game.cue', 'Game.bin', 'Audio/Track 02.bin']:\n"
                                    "  z.write(os.path.join(sys.argv[2], n), n)\n"
                                    "z.close()\n")
                         .arg(compression),
                     path, folder.path("src")});
                if (QFileInfo(path).size() > 0)
                    files.push_back({compression, readWhole(path)});
            }
        }
        if (fixtureToolInstalled("7zz")) {
            const QString path = folder.path("set.7z");
            runFixtureTool("7zz", {"a", "-t7z", "-bd", path, "."}, folder.path("src"));
            if (QFileInfo(path).size() > 0)
                files.push_back({"7z", readWhole(path)});
        }
        return files;
    }();
    return made;
}

// A random change, more often in the first and last bytes, where zip and 7z
// keep their headers.
void mutate(QByteArray& bytes, std::mt19937& random)
{
    // Returns a value from 0 to n-1, and 0 for an empty range, so a modulo by zero never happens.
    const auto below = [&](qsizetype n) {
        return n <= 0 ? 0 : static_cast<qsizetype>(random() % static_cast<std::uint32_t>(n));
    };
    // Picks an index a third of the time in the first 200 bytes, a third in the last 300, and
    // otherwise anywhere; for 1000 bytes the second case gives 700 to 999.
    const auto place = [&]() {
        switch (random() % 3) {
        case 0:
            return below(std::min<qsizetype>(bytes.size(), 200));
        case 1:
            return std::max<qsizetype>(0, bytes.size() - 1 - below(300));
        default:
            return below(bytes.size());
        }
    };
    // A truncation can leave no bytes and no index for place to return, so a byte is appended
    // instead.
    if (bytes.isEmpty()) {
        bytes.append(static_cast<char>(random()));
        return;
    }
    // Six kinds of change: flip bits, overwrite with random or extreme bytes, truncate, zero a
    // run, copy a run elsewhere, remove a run.
    switch (random() % 6) {
    case 0:
        for (int i = 1 + static_cast<int>(random() % 8); i > 0; --i) {
            const qsizetype at = place();
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
        }
        break;
    case 1: {
        static const char extremes[] = {'\0', '\xff', '\x7f', '\x80'};
        for (int i = 1 + static_cast<int>(random() % 16); i > 0; --i)
            bytes[place()] = random() % 2 ? static_cast<char>(random()) : extremes[random() % 4];
        break;
    }
    case 2:
        bytes.truncate(below(bytes.size()));
        break;
    case 3: {
        const qsizetype at = place();
        // Clipped so the zeroed run stops at the end of the array.
        const qsizetype length = std::min<qsizetype>(below(512) + 1, bytes.size() - at);
        bytes.replace(at, length, QByteArray(length, '\0'));
        break;
    }
    case 4: {
        const qsizetype from = below(bytes.size());
        // A run reaching past the end is shortened by mid to what exists.
        bytes.insert(place(), bytes.mid(from, below(2048) + 1));
        break;
    }
    default: {
        const qsizetype at = place();
        bytes.remove(at, std::min<qsizetype>(below(256) + 1, bytes.size() - at));
        break;
    }
    }
}

TEST(ArchiveFuzz, StaysInsideItsFolderAndCleansUp)
{
    if (originals().empty())
        GTEST_SKIP() << "neither python3 nor 7zz is installed to make the archives";
    TempFolder folder;
    const QString archive = folder.path("case.zip");
    const QString into = folder.makeFolder("out");
    Watchdog watchdog(CaseLimit * 2);
    const Clock::time_point start = Clock::now();
    int ran = 0;
    int extracted = 0;
    for (const Original& original : originals()) {
        std::uint32_t state = FirstState;
        for (const char c : original.name)
            state = (state ^ static_cast<std::uint8_t>(c)) * 16777619u;
        std::mt19937 random(state);
        for (int i = 0; i < CasesPerOriginal; ++i) {
            QByteArray bytes = original.bytes;
            // One to three mutations stack on a fresh copy of the original.
            for (int c = 1 + static_cast<int>(random() % 3); c > 0; --c)
                mutate(bytes, random);
            // Mutation happens before this check, so mutant i is identical on fast and slow
            // machines even when cases are skipped.
            if (Clock::now() - start > Budget || ::testing::Test::HasFailure())
                continue;
            const std::string what = original.name + " mutant " + std::to_string(i);
            SCOPED_TRACE(what);
            {
                // The scope closes the file so the readers see every byte.
                QFile file(archive);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(bytes);
            }
            // Armed around both calls, so a hang in either is reported under this case's name.
            watchdog.arm(what);
            const Result<QList<ArchiveEntry>> listed = listArchive(archive);
            const Result<QStringList> names = extractArchive(archive, into, {}, Room);
            watchdog.disarm();
            ++ran;
            // The regex drops paths under out/. Outside it, only the archive and the output folder
            // itself may exist.
            EXPECT_EQ(everything(folder.path()).filter(QRegularExpression("^(?!out/)")),
                      (QStringList{"case.zip", "out"}));
            // A failed extraction must leave the output folder empty.
            if (!names) {
                EXPECT_EQ(everything(into), QStringList{});
                continue;
            }
            ++extracted;
            // What was written is what it says, and only files it announced.
            ASSERT_TRUE(listed);
            // No links may be written, and each file written must be a name the extraction
            // returned; folders made along the way are not checked.
            for (const QString& name : everything(into)) {
                const QFileInfo info(into + "/" + name);
                EXPECT_FALSE(info.isSymLink()) << name.toStdString();
                if (info.isFile()) {
                    EXPECT_TRUE(names->contains(name)) << name.toStdString();
                }
            }
            // Each size the listing announced must equal the size of the file written.
            for (const ArchiveEntry& entry : *listed) {
                if (entry.sizeKnown) {
                    EXPECT_EQ(QFileInfo(into + "/" + entry.name).size(), entry.size)
                        << entry.name.toStdString();
                }
            }
            // Emptied and remade so the next case starts with an empty folder.
            QDir(into).removeRecursively();
            QDir().mkdir(into);
        }
    }
    std::printf(
        "%d cases, %d extracted, in %lld ms\n", ran, extracted,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
}

} // namespace
