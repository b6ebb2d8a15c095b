#include "iso2raw/src/converter.hpp"
#include "iso2raw/tests/reference_check.hpp"
#include "iso2raw/tests/test_files.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

namespace {

using iso2raw::ConversionOptions;
using iso2raw::SectorMode;
using testfiles::TempFolder;

struct ImageCase
{
    const char* name;
    ConversionOptions options;
    std::size_t sectors;
};

void PrintTo(const ImageCase& c, std::ostream* os)
{
    *os << c.name << ", " << c.sectors << " sectors";
}

class ConvertedImage : public testing::TestWithParam<ImageCase>
{
};

// Every sector of the output, read back with the independent checker: address
// counting from 00:02:00, the input's data then the postgap's zeros, EDC and
// parity right, and scrambling undone by the checker's own sequence.
TEST_P(ConvertedImage, EverySectorPassesTheIndependentCheck)
{
    const ImageCase c = GetParam();
    TempFolder folder;
    const auto input = testfiles::randomBytes(c.sectors * 2048, 42);
    testfiles::writeFile(folder / "game.iso", input);

    const iso2raw::ConversionResult result =
        iso2raw::convertImage(folder / "game.iso", folder / "game.RAW", c.options);

    const std::size_t postgap = c.options.postgap ? 150 : 0;
    EXPECT_EQ(result.imageSectors, c.sectors);
    EXPECT_EQ(result.postgapSectors, postgap);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"game.iso", "game.RAW"}));

    std::vector<std::uint8_t> raw = testfiles::readFile(folder / "game.RAW");
    ASSERT_EQ(raw.size(), (c.sectors + postgap) * 2352);
    const auto sequence = refcheck::scramblerSequence();
    const auto layout = c.options.mode == SectorMode::Mode1 ? refcheck::Layout::Mode1
                                                            : refcheck::Layout::Mode2Form1;
    for (std::size_t lba = 0; lba < c.sectors + postgap; ++lba) {
        std::uint8_t* sector = raw.data() + lba * 2352;
        if (c.options.scramble) {
            for (std::size_t i = 0; i < sequence.size(); ++i) {
                sector[12 + i] ^= sequence[i];
            }
        }
        const std::uint8_t* data = lba < c.sectors ? input.data() + lba * 2048 : nullptr;
        const auto problems =
            refcheck::checkSector(sector, static_cast<std::uint32_t>(lba), layout, data);
        ASSERT_TRUE(problems.empty()) << "sector " << lba << ": " << problems.front();
    }
}

// 1100 sectors, and 900 plus the postgap, run past the converter's 256-sector
// chunks, the latter with a chunk holding both image and postgap; they also
// pin the conversion to one thread and to three, which take turns unevenly.
INSTANTIATE_TEST_SUITE_P(
    Options, ConvertedImage,
    testing::Values(ImageCase{"Mode1", {SectorMode::Mode1, false, false}, 1},
                    ImageCase{"Mode1Postgap", {SectorMode::Mode1, true, false}, 20},
                    ImageCase{"Mode1Scramble", {SectorMode::Mode1, false, true}, 20},
                    ImageCase{"Mode1AllOneThread", {SectorMode::Mode1, true, true, 1}, 900},
                    ImageCase{"Mode2ThreeThreads", {SectorMode::Mode2Form1, false, false, 3}, 1100},
                    ImageCase{"Mode2Postgap", {SectorMode::Mode2Form1, true, false}, 20},
                    ImageCase{"Mode2Scramble", {SectorMode::Mode2Form1, false, true}, 20},
                    ImageCase{"Mode2All", {SectorMode::Mode2Form1, true, true}, 20}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// FNV-1a over the whole output: enough to notice any changed byte.
std::uint64_t fingerprint(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : bytes) {
        hash = (hash ^ b) * 0x100000001b3ull;
    }
    return hash;
}

struct KnownOutput
{
    const char* name;
    ConversionOptions options;
    std::size_t sectors;
    std::uint64_t fingerprint;
};

// The bytes every switch gave before the reading and writing were reworked,
// fixed here so that no change to the I/O can alter an image. 3001 sectors
// cross several blocks of any size the converter reads in, and end inside one.
TEST(Conversion, EverySwitchGivesTheBytesItAlwaysGave)
{
    const KnownOutput cases[] = {
        {"Mode1", {SectorMode::Mode1, false, false}, 3001, 0xd202bd85d208a717ull},
        {"Mode1OneSector", {SectorMode::Mode1, false, false}, 1, 0x62810beffee8de93ull},
        {"Mode1Postgap", {SectorMode::Mode1, true, false}, 3001, 0x599626a22df8c1d7ull},
        {"Mode1Scramble", {SectorMode::Mode1, false, true}, 3001, 0x9a1412e730a0e13full},
        {"Mode2", {SectorMode::Mode2Form1, false, false}, 3001, 0xb5f1692f6bd6ccd7ull},
        {"Mode2Postgap", {SectorMode::Mode2Form1, true, false}, 3001, 0x0438bd467ec9e806ull},
        {"Mode2Scramble", {SectorMode::Mode2Form1, false, true}, 3001, 0x3aae63595eb2f68full},
        {"Mode2All", {SectorMode::Mode2Form1, true, true}, 3001, 0xf5720e07a274a512ull},
    };
    TempFolder folder;
    for (const KnownOutput& c : cases) {
        SCOPED_TRACE(c.name);
        testfiles::writeFile(folder / "game.iso", testfiles::randomBytes(c.sectors * 2048, 7));
        iso2raw::convertImage(folder / "game.iso", folder / "game.RAW", c.options);
        const std::vector<std::uint8_t> raw = testfiles::readFile(folder / "game.RAW");
        EXPECT_EQ(raw.size(), (c.sectors + (c.options.postgap ? 150 : 0)) * 2352);
        EXPECT_EQ(fingerprint(raw), c.fingerprint);
    }
}

TEST(Conversion, ReplacesAnExistingOutput)
{
    TempFolder folder;
    testfiles::writeFile(folder / "game.iso", testfiles::randomBytes(3 * 2048, 1));
    testfiles::writeFile(folder / "game.RAW", testfiles::randomBytes(5000, 2));

    iso2raw::convertImage(folder / "game.iso", folder / "game.RAW", {});

    EXPECT_EQ(testfiles::readFile(folder / "game.RAW").size(), 3u * 2352);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"game.iso", "game.RAW"}));
}

TEST(Conversion, CancelledMidwayLeavesNothingBehind)
{
    TempFolder folder;
    testfiles::writeFile(folder / "game.iso", testfiles::randomBytes(3000 * 2048, 3));
    std::uint64_t lastReport = 0;

    EXPECT_THROW(iso2raw::convertImage(folder / "game.iso", folder / "game.RAW", {},
                                       [&](std::uint64_t done, std::uint64_t) {
                                           lastReport = done;
                                           return false;
                                       }),
                 iso2raw::ConversionCancelled);

    EXPECT_GT(lastReport, 0u);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"game.iso"});
}

// The chunks are read on several threads: an image cut short while it is read
// still stops the conversion with the reason, and nothing is left.
TEST(Conversion, AnImageCutShortWhileReadIsReported)
{
    TempFolder folder;
    testfiles::writeFile(folder / "game.iso", testfiles::randomBytes(6000 * 2048, 5));
    bool cut = false;

    try {
        iso2raw::convertImage(folder / "game.iso", folder / "game.RAW", {},
                              [&](std::uint64_t, std::uint64_t) {
                                  if (!cut) {
                                      std::filesystem::resize_file(folder / "game.iso", 2048);
                                      cut = true;
                                  }
                                  return true;
                              });
        ADD_FAILURE() << "the conversion went on";
    } catch (const iso2raw::ConversionError& error) {
        EXPECT_NE(std::string(error.what()).find("it ended early"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(folder.entries(), std::set<std::string>{"game.iso"});
}

#ifdef __linux__
// The chunks are written on several threads: a full disk stops the
// conversion with the system's reason, and the temporary goes.
TEST(Conversion, AFullDiskIsReported)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    TempFolder folder;
    testfiles::writeFile(folder / "game.iso", testfiles::randomBytes(3000 * 2048, 6));
    std::filesystem::create_directory(folder / "small");
    const std::string small = (folder / "small").string();
    if (std::system(("mount -t tmpfs -o size=2m tmpfs '" + small + "'").c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs";
    }

    try {
        iso2raw::convertImage(folder / "game.iso", folder / "small" / "game.RAW", {});
        ADD_FAILURE() << "the conversion filled more than the disk holds";
    } catch (const iso2raw::ConversionError& error) {
        EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder / "small"));
    std::system(("umount '" + small + "'").c_str());
}
#endif

TEST(Conversion, ReportsProgressUpToTheWholeOutput)
{
    TempFolder folder;
    testfiles::writeFile(folder / "game.iso", testfiles::randomBytes(2500 * 2048, 4));
    std::vector<std::uint64_t> reports;

    iso2raw::convertImage(folder / "game.iso", folder / "game.RAW",
                          {SectorMode::Mode1, true, false},
                          [&](std::uint64_t done, std::uint64_t total) {
                              EXPECT_EQ(total, 2650u);
                              reports.push_back(done);
                              return true;
                          });

    ASSERT_GE(reports.size(), 2u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 2650u);
}

// Names near the 255-byte limit: the temporary beside the output must not be
// longer than the file system allows, nor cut a UTF-8 character in two.
struct LongNameCase
{
    const char* name;
    std::string fileName;
};

void PrintTo(const LongNameCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.fileName.size() << " bytes)";
}

class LongOutputName : public testing::TestWithParam<LongNameCase>
{
};

TEST_P(LongOutputName, Converts)
{
    const LongNameCase& c = GetParam();
    TempFolder folder;
    testfiles::writeFile(folder / "game.iso", testfiles::randomBytes(2 * 2048, 12));

    iso2raw::convertImage(folder / "game.iso", folder.path() / std::filesystem::u8path(c.fileName),
                          {});

    EXPECT_EQ(folder.entries(), (std::set<std::string>{"game.iso", c.fileName}));
    EXPECT_EQ(testfiles::readFile(folder.path() / std::filesystem::u8path(c.fileName)).size(),
              2u * 2352);
}

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    NearTheLimit, LongOutputName,
    testing::Values(LongNameCase{"Ascii250", std::string(246, 'g') + ".RAW"},
                    LongNameCase{"Ascii255", std::string(251, 'g') + ".RAW"},
                    // Two-byte characters put the cut inside one of them.
                    LongNameCase{"TwoByteUtf8", repeated("\xC3\xA9", 125) + ".RAW"},
                    LongNameCase{"ThreeByteUtf8", repeated("\xE2\x82\xAC", 82) + ".RAW"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
