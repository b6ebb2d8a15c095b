#include "cd_sector.hpp"

#include "sector_kernels.hpp"

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace iso2raw {
namespace {

// Sector layout (byte offsets).
constexpr std::size_t kHeaderOffset = 12;
constexpr std::size_t kMode1DataOffset = 16;
constexpr std::size_t kMode1EdcOffset = 2064;
constexpr std::size_t kMode1ZeroOffset = 2068;
constexpr std::size_t kSubheaderOffset = 16;
constexpr std::size_t kMode2DataOffset = 24;
constexpr std::size_t kMode2EdcOffset = 2072;
constexpr std::size_t kPParityOffset = 2076;

constexpr std::uint8_t kSync[kSyncSize] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

constexpr std::array<std::uint8_t, kUserDataSize> kZeroData{};

// Form 1 subheader: file 0, channel 0, submode "data", no coding info.
constexpr std::uint8_t kSubmodeData = 0x08;

inline void storeLe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// ---------------------------------------------------------------------------
// Scrambler: 15-bit shift register x^15 + x + 1 preset to 1, output bit taken
// from the low end, bits applied least significant first.

constexpr std::size_t kScrambledSize = kRawSectorSize - kSyncSize;

constexpr std::array<std::uint8_t, kScrambledSize> makeScrambleTable()
{
    std::array<std::uint8_t, kScrambledSize> table{};
    unsigned reg = 1;
    for (std::size_t i = 0; i < kScrambledSize; ++i) {
        unsigned byte = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            byte |= (reg & 1u) << bit;
            const unsigned feedback = (reg ^ (reg >> 1)) & 1u;
            reg = (reg >> 1) | (feedback << 14);
        }
        table[i] = static_cast<std::uint8_t>(byte);
    }
    return table;
}

const std::array<std::uint8_t, kScrambledSize> kScrambleTable = makeScrambleTable();

std::uint8_t toBcd(std::uint32_t value)
{
    return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

} // namespace

std::uint32_t computeEdc(const std::uint8_t* data, std::size_t size)
{
    return detail::bestKernels().edc(0, data, size);
}

void encodeSector(std::uint32_t lba, const std::uint8_t* userData, SectorMode mode,
                  std::uint8_t* out)
{
    detail::encodeSectorWith(detail::bestKernels(), lba, userData, mode, out);
}

void detail::encodeSectorWith(const SectorKernels& kernels, std::uint32_t lba,
                              const std::uint8_t* userData, SectorMode mode, std::uint8_t* out)
{
    if (lba > kMaxLba) {
        throw std::out_of_range("sector " + std::to_string(lba) +
                                " lies beyond the last CD address 99:59:74");
    }
    const std::uint32_t frames = lba + kLbaToFrameOffset;
    std::memcpy(out, kSync, kSyncSize);
    std::uint8_t* header = out + kHeaderOffset;
    header[0] = toBcd(frames / (60 * kFramesPerSecond));
    header[1] = toBcd((frames / kFramesPerSecond) % 60);
    header[2] = toBcd(frames % kFramesPerSecond);

    if (mode == SectorMode::Mode1) {
        header[3] = 1;
        // The EDC reads the caller's data rather than the fresh copy, which
        // the CPU would otherwise have to wait on.
        const std::uint8_t* data = userData != nullptr ? userData : kZeroData.data();
        std::memcpy(out + kMode1DataOffset, data, kUserDataSize);
        storeLe32(out + kMode1EdcOffset,
                  kernels.edc(kernels.edc(0, out, kMode1DataOffset), data, kUserDataSize));
        std::memset(out + kMode1ZeroOffset, 0, kPParityOffset - kMode1ZeroOffset);
        kernels.pParity(out); // Q covers the P parity, so it comes second
        kernels.qParity(out);
        return;
    }

    header[3] = 2;
    const std::uint8_t subheader[8] = {0, 0, kSubmodeData, 0, 0, 0, kSubmodeData, 0};
    std::memcpy(out + kSubheaderOffset, subheader, sizeof subheader);
    const std::uint8_t* data = userData != nullptr ? userData : kZeroData.data();
    std::memcpy(out + kMode2DataOffset, data, kUserDataSize);
    storeLe32(out + kMode2EdcOffset,
              kernels.edc(kernels.edc(0, subheader, sizeof subheader), data, kUserDataSize));
    // Form 1 parity treats the header as zeros, so the sector can move
    // without its parity changing.
    std::uint8_t savedHeader[4];
    std::memcpy(savedHeader, header, sizeof savedHeader);
    std::memset(header, 0, sizeof savedHeader);
    kernels.pParity(out);
    kernels.qParity(out);
    std::memcpy(header, savedHeader, sizeof savedHeader);
}

void scrambleSector(std::uint8_t* sector)
{
    std::uint8_t* p = sector + kSyncSize;
    const std::uint8_t* key = kScrambleTable.data();
    std::size_t i = 0;
    for (; i + 8 <= kScrambledSize; i += 8) {
        const std::uint64_t v = load64(p + i) ^ load64(key + i);
        std::memcpy(p + i, &v, sizeof v);
    }
    for (; i < kScrambledSize; ++i) {
        p[i] = static_cast<std::uint8_t>(p[i] ^ key[i]);
    }
}

} // namespace iso2raw
