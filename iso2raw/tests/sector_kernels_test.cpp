// Every faster version of a sector step this program carries must give the
// portable version's bytes exactly. Versions the CPU running the tests lacks
// are skipped, so run these on the oldest and newest machines at hand.

#include "iso2raw/src/cd_sector.hpp"
#include "iso2raw/src/sector_kernels.hpp"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using iso2raw::SectorMode;
using iso2raw::detail::KernelVariant;
using iso2raw::detail::SectorKernels;
using Sector = std::array<std::uint8_t, iso2raw::kRawSectorSize>;

std::string testName(const KernelVariant& v)
{
    std::string name;
    for (const char* c = v.name; *c != '\0'; ++c) {
        name += (*c == '/') ? '_' : *c;
    }
    return name;
}

// The portable set with this one step replaced.
SectorKernels withVariant(const KernelVariant& v)
{
    SectorKernels kernels = iso2raw::detail::portableKernels();
    if (v.edc != nullptr) {
        kernels.edc = v.edc;
    } else if (v.isQ) {
        kernels.qParity = v.parity;
    } else {
        kernels.pParity = v.parity;
    }
    return kernels;
}

class KernelVariantTest : public testing::TestWithParam<KernelVariant>
{
protected:
    void SetUp() override
    {
        if (!GetParam().supported) {
            GTEST_SKIP() << GetParam().name << " needs instructions this CPU lacks";
        }
    }

    std::mt19937_64 m_rng{2352};

    std::uint8_t randomByte() { return static_cast<std::uint8_t>(m_rng()); }
};

// The step alone: an EDC over every length around the fold sizes, at every
// alignment and from any running value; a parity over sectors of random bytes.
TEST_P(KernelVariantTest, StepMatchesThePortableOne)
{
    const KernelVariant& v = GetParam();
    std::vector<std::uint8_t> buffer(2352 + 64);
    for (auto& b : buffer) {
        b = randomByte();
    }
    if (v.edc != nullptr) {
        for (std::size_t size = 0; size <= 2352; size += (size < 300 ? 1 : 61)) {
            for (std::size_t offset = 0; offset < 16; offset += 5) {
                const auto crc = static_cast<std::uint32_t>(m_rng());
                ASSERT_EQ(v.edc(crc, buffer.data() + offset, size),
                          iso2raw::detail::edcPortable(crc, buffer.data() + offset, size))
                    << "size " << size << ", offset " << offset;
            }
        }
        return;
    }
    const auto portable =
        v.isQ ? iso2raw::detail::qParityPortable : iso2raw::detail::pParityPortable;
    // P may write over Q's bytes, which Q rewrites after it.
    const std::size_t checked = v.isQ ? 2352 : 2248;
    for (int round = 0; round < 500; ++round) {
        Sector expected;
        for (auto& b : expected) {
            b = randomByte();
        }
        Sector actual = expected;
        portable(expected.data());
        v.parity(actual.data());
        ASSERT_EQ(std::memcmp(actual.data(), expected.data(), checked), 0) << "round " << round;
    }
}

struct Setting
{
    SectorMode mode;
    bool scramble;
};

// Whole sectors, with the step in place among the portable others.
TEST_P(KernelVariantTest, EncodesSectorsAsThePortableCode)
{
    const SectorKernels kernels = withVariant(GetParam());
    std::uniform_int_distribution<std::uint32_t> anyLba(0, iso2raw::kMaxLba);
    std::vector<std::uint8_t> data(iso2raw::kUserDataSize);
    for (const Setting setting :
         {Setting{SectorMode::Mode1, false}, Setting{SectorMode::Mode1, true},
          Setting{SectorMode::Mode2Form1, false}, Setting{SectorMode::Mode2Form1, true}}) {
        for (int round = 0; round < 300; ++round) {
            for (auto& b : data) {
                b = randomByte();
            }
            const std::uint32_t lba = round == 0   ? 0u
                                      : round == 1 ? iso2raw::kMaxLba
                                                   : anyLba(m_rng);
            const std::uint8_t* userData = round == 2 ? nullptr : data.data();
            Sector expected;
            Sector actual;
            iso2raw::detail::encodeSectorWith(iso2raw::detail::portableKernels(), lba, userData,
                                              setting.mode, expected.data());
            iso2raw::detail::encodeSectorWith(kernels, lba, userData, setting.mode, actual.data());
            if (setting.scramble) {
                iso2raw::scrambleSector(expected.data());
                iso2raw::scrambleSector(actual.data());
            }
            ASSERT_EQ(actual, expected) << "LBA " << lba << ", round " << round;
        }
    }
}

// The portable versions are the yardstick, not under test.
std::vector<KernelVariant> fasterVariants()
{
    std::vector<KernelVariant> variants;
    for (const KernelVariant& v : iso2raw::detail::kernelVariants()) {
        if (std::string(v.name).find("/portable") == std::string::npos) {
            variants.push_back(v);
        }
    }
    return variants;
}

INSTANTIATE_TEST_SUITE_P(Built, KernelVariantTest, testing::ValuesIn(fasterVariants()),
                         [](const auto& testCase) { return testName(testCase.param); });
// Builds with no faster versions (not x86) have nothing to instantiate.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelVariantTest);

// What the program really runs: the best set for this CPU.
TEST(BestKernels, EncodeAsThePortableCode)
{
    std::mt19937_64 rng(150);
    std::vector<std::uint8_t> data(iso2raw::kUserDataSize);
    for (SectorMode mode : {SectorMode::Mode1, SectorMode::Mode2Form1}) {
        for (int round = 0; round < 200; ++round) {
            for (auto& b : data) {
                b = static_cast<std::uint8_t>(rng());
            }
            const auto lba = static_cast<std::uint32_t>(rng() % (iso2raw::kMaxLba + 1));
            Sector expected;
            Sector actual;
            iso2raw::detail::encodeSectorWith(iso2raw::detail::portableKernels(), lba, data.data(),
                                              mode, expected.data());
            iso2raw::encodeSector(lba, data.data(), mode, actual.data());
            ASSERT_EQ(actual, expected) << "LBA " << lba;
        }
    }
}

} // namespace
