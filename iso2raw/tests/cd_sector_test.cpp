/*
 * Checks the sector encoder against an independent reference checker in refcheck. It checks the
 * EDC against a catalogued check value and the scrambler's sequence against a hand-worked start,
 * and that scrambling undoes itself. It checks the BCD minutes:seconds:frames header for known
 * addresses, sectors with zero and with random user data, and single-byte corruptions the checker
 * must reject. The random data comes from randomData seeded per case, so each case gets the same
 * bytes on every run, and encode wraps encodeSector into a fresh zeroed array.
 */
#include "iso2raw/src/cd_sector.hpp"
#include "iso2raw/tests/reference_check.hpp"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using iso2raw::SectorMode;
using Sector = std::array<std::uint8_t, iso2raw::kRawSectorSize>;

// Any mode other than Mode1 maps to the checker's Mode2Form1 layout.
refcheck::Layout layoutOf(SectorMode mode)
{
    return mode == SectorMode::Mode1 ? refcheck::Layout::Mode1 : refcheck::Layout::Mode2Form1;
}

// These strings go into gtest case names, which allow only letters, digits and underscores.
std::string modeName(SectorMode mode)
{
    return mode == SectorMode::Mode1 ? "Mode1" : "Mode2Form1";
}

// Seeding mt19937 with the variant makes each case's data reproducible; each byte keeps the low
// eight bits of one 32-bit draw.
std::vector<std::uint8_t> randomData(unsigned variant)
{
    std::mt19937 rng(variant);
    std::vector<std::uint8_t> data(iso2raw::kUserDataSize);
    for (auto& b : data) {
        b = static_cast<std::uint8_t>(rng());
    }
    return data;
}

Sector encode(std::uint32_t lba, const std::uint8_t* data, SectorMode mode)
{
    // The array is value-initialised, so it starts as all zeros before encodeSector writes into
    // it.
    Sector s{};
    iso2raw::encodeSector(lba, data, mode, s.data());
    return s;
}

// The catalogued check value of this CRC over "123456789".
TEST(Edc, MatchesCataloguedCheckValue)
{
    const char* text = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    EXPECT_EQ(iso2raw::computeEdc(bytes, 9), 0x6EC2EDC4u);
    // edcBytes gives the EDC as stored in the sector, low byte first: 0x6EC2EDC4 becomes C4 ED C2
    // 6E.
    EXPECT_EQ(refcheck::edcBytes(bytes, 9), (std::vector<std::uint8_t>{0xC4, 0xED, 0xC2, 0x6E}));
}

TEST(Scrambler, SequenceStartsAsTheShiftRegisterGivesByHand)
{
    // Register 1 emits a 1 then fourteen 0s before the fed-back bit comes out.
    const auto sequence = refcheck::scramblerSequence();
    const std::vector<std::uint8_t> start(sequence.begin(), sequence.begin() + 8);
    // Bits come out least significant first. The leading 1 is bit 0 of byte 0, and fifteen bits
    // on, the first fed-back 1 is bit 7 of byte 1, which gives 0x80.
    EXPECT_EQ(start, (std::vector<std::uint8_t>{0x01, 0x80, 0x00, 0x60, 0x00, 0x28, 0x00, 0x1E}));
}

TEST(Scrambler, XorsTheSequenceAfterTheSyncAndUndoesItself)
{
    const auto data = randomData(7);
    const Sector plain = encode(300, data.data(), SectorMode::Mode1);
    Sector scrambled = plain;
    iso2raw::scrambleSector(scrambled.data());

    const auto sequence = refcheck::scramblerSequence();
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The 12-byte sync is left as it is, so byte i takes sequence[i - 12]: byte 12 takes
        // sequence[0].
        const std::uint8_t key = i < 12 ? 0 : sequence[i - 12];
        ASSERT_EQ(scrambled[i], plain[i] ^ key) << "byte " << i;
    }

    // Scrambling is an XOR with a fixed sequence, so a second pass must restore the plain sector
    // exactly.
    iso2raw::scrambleSector(scrambled.data());
    EXPECT_EQ(scrambled, plain);
}

// One known address: the LBA and the three BCD bytes expected at offsets 12 to 14.
struct AddressCase
{
    std::uint32_t lba;
    std::array<std::uint8_t, 3> msf;
};

// gtest calls this to show a failing parameter; only the LBA is printed, since the LBA also names
// the case.
void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << "LBA " << c.lba;
}

class SectorAddress : public testing::TestWithParam<AddressCase>
{
};

TEST_P(SectorAddress, IsBcdMinutesSecondsFramesOfLbaPlus150)
{
    const AddressCase c = GetParam();
    for (SectorMode mode : {SectorMode::Mode1, SectorMode::Mode2Form1}) {
        // The header depends only on the LBA and the mode, so no user data is passed.
        const Sector s = encode(c.lba, nullptr, mode);
        EXPECT_EQ(s[12], c.msf[0]);
        EXPECT_EQ(s[13], c.msf[1]);
        EXPECT_EQ(s[14], c.msf[2]);
        // Byte 15 holds the mode number, 1 or 2.
        EXPECT_EQ(s[15], mode == SectorMode::Mode1 ? 1 : 2);
    }
}

// Each address is LBA + 150 frames at 75 frames a second. For example, 75 + 150 = 225 frames =
// 00:03:00, and 4350 + 150 = 4500 = 01:00:00. For 449849, 449999 = 99 * 4500 + 59 * 75 + 74, which
// is 99:59:74, the highest address two BCD minute digits can hold.
INSTANTIATE_TEST_SUITE_P(
    KnownAddresses, SectorAddress,
    testing::Values(AddressCase{0, {0x00, 0x02, 0x00}}, AddressCase{1, {0x00, 0x02, 0x01}},
                    AddressCase{16, {0x00, 0x02, 0x16}}, AddressCase{74, {0x00, 0x02, 0x74}},
                    AddressCase{75, {0x00, 0x03, 0x00}}, AddressCase{4350, {0x01, 0x00, 0x00}},
                    AddressCase{123456, {0x27, 0x28, 0x06}},
                    AddressCase{333000, {0x74, 0x02, 0x00}},
                    AddressCase{449849, {0x99, 0x59, 0x74}}),
    [](const auto& testCase) { return "Lba" + std::to_string(testCase.param.lba); });

// One past kMaxLba must be refused with out_of_range.
TEST(SectorAddress, BeyondNinetyNineMinutesIsRefused)
{
    Sector s{};
    EXPECT_THROW(iso2raw::encodeSector(iso2raw::kMaxLba + 1, nullptr, SectorMode::Mode1, s.data()),
                 std::out_of_range);
}

TEST(ZeroSector, Mode1AtLba0FollowsTheDefinitions)
{
    // With null data, the user area comes out as zeros.
    const Sector s = encode(0, nullptr, SectorMode::Mode1);
    // The sync pattern is 00, ten FF bytes and 00, followed by header 00 02 00 with mode 1.
    const std::uint8_t start[16] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(s.data(), start, sizeof start), 0);
    // Bytes 16 to 2063 are the user data; the EDC at 2064 to 2067 covers every byte before it.
    for (std::size_t i = 16; i < 2064; ++i) {
        ASSERT_EQ(s[i], 0) << "byte " << i;
    }
    EXPECT_EQ(std::vector<std::uint8_t>(s.begin() + 2064, s.begin() + 2068),
              refcheck::edcBytes(s.data(), 2064));
    // checkSector returns a list of problems, and an empty list means the sector passed.
    EXPECT_EQ(refcheck::checkSector(s.data(), 0, refcheck::Layout::Mode1, nullptr),
              std::vector<std::string>{});
}

TEST(ZeroSector, Mode2Form1AtLba0FollowsTheDefinitions)
{
    const Sector s = encode(0, nullptr, SectorMode::Mode2Form1);
    // After the mode-2 header comes an 8-byte subheader: 00 00 08 00, written twice.
    const std::uint8_t start[24] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x02,
                                    0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00};
    EXPECT_EQ(std::memcmp(s.data(), start, sizeof start), 0);
    EXPECT_EQ(refcheck::checkSector(s.data(), 0, refcheck::Layout::Mode2Form1, nullptr),
              std::vector<std::string>{});
}

struct SectorCase
{
    SectorMode mode;
    std::uint32_t lba;
    // Seeds randomData, so each case has its own data.
    unsigned variant;
};

void PrintTo(const SectorCase& c, std::ostream* os)
{
    *os << modeName(c.mode) << " LBA " << c.lba;
}

class EncodedSector : public testing::TestWithParam<SectorCase>
{
};

TEST_P(EncodedSector, PassesTheIndependentCheck)
{
    const SectorCase c = GetParam();
    const auto data = randomData(c.variant);
    const Sector s = encode(c.lba, data.data(), c.mode);
    // Passing the data as well lets the checker compare the user area, not just the codes derived
    // from it.
    EXPECT_EQ(refcheck::checkSector(s.data(), c.lba, layoutOf(c.mode), data.data()),
              std::vector<std::string>{});
}

// Each mode is tried at LBA 0, 16, a middle address and kMaxLba, each with a different seed.
INSTANTIATE_TEST_SUITE_P(RandomData, EncodedSector,
                         testing::Values(SectorCase{SectorMode::Mode1, 0, 1},
                                         SectorCase{SectorMode::Mode1, 16, 2},
                                         SectorCase{SectorMode::Mode1, 271234, 3},
                                         SectorCase{SectorMode::Mode1, iso2raw::kMaxLba, 4},
                                         SectorCase{SectorMode::Mode2Form1, 0, 5},
                                         SectorCase{SectorMode::Mode2Form1, 16, 6},
                                         SectorCase{SectorMode::Mode2Form1, 271234, 7},
                                         SectorCase{SectorMode::Mode2Form1, iso2raw::kMaxLba, 8}),
                         [](const auto& testCase) {
                             return modeName(testCase.param.mode) + "Lba" +
                                    std::to_string(testCase.param.lba);
                         });

// The checker must notice a single wrong byte anywhere it looks, or a passing
// check above would mean nothing.
struct CorruptionCase
{
    SectorMode mode;
    // The byte of the encoded sector that gets flipped.
    std::size_t offset;
};

void PrintTo(const CorruptionCase& c, std::ostream* os)
{
    *os << modeName(c.mode) << " byte " << c.offset;
}

class CorruptedSector : public testing::TestWithParam<CorruptionCase>
{
};

TEST_P(CorruptedSector, IsRejectedByTheIndependentCheck)
{
    const CorruptionCase c = GetParam();
    const auto data = randomData(11);
    Sector s = encode(500, data.data(), c.mode);
    // XOR with 0x10 flips exactly one bit, so the byte always differs from what was encoded.
    s[c.offset] ^= 0x10;
    EXPECT_FALSE(refcheck::checkSector(s.data(), 500, layoutOf(c.mode), data.data()).empty());
}

// The Mode1 offsets reach the sync, the header, the user data, the EDC, the parity area and the
// last byte. The Mode2Form1 offsets reach the subheader, the EDC and the parity area.
INSTANTIATE_TEST_SUITE_P(
    OneByteFlipped, CorruptedSector,
    testing::Values(
        CorruptionCase{SectorMode::Mode1, 3}, CorruptionCase{SectorMode::Mode1, 13},
        CorruptionCase{SectorMode::Mode1, 1000}, CorruptionCase{SectorMode::Mode1, 2066},
        CorruptionCase{SectorMode::Mode1, 2100}, CorruptionCase{SectorMode::Mode1, 2351},
        CorruptionCase{SectorMode::Mode2Form1, 18}, CorruptionCase{SectorMode::Mode2Form1, 2073},
        CorruptionCase{SectorMode::Mode2Form1, 2200}, CorruptionCase{SectorMode::Mode2Form1, 2300}),
    [](const auto& testCase) {
        return modeName(testCase.param.mode) + "Byte" + std::to_string(testCase.param.offset);
    });

} // namespace
