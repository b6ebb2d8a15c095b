#pragma once

// Raw CD-ROM sectors as ECMA-130 lays them out: 2048 bytes of user data become
// 2352 bytes with sync, address, EDC and the P/Q Reed-Solomon product code.
//
// The library iso2raw_sectors (plain C++17, no Qt): link it and include this
// header as "iso2raw/src/cd_sector.hpp". Every function is reentrant and may
// run on several threads at once; the fastest code the CPU supports is picked
// once, on first use, and gives the same bytes as the portable code.

#include <cstddef>
#include <cstdint>

namespace iso2raw {

inline constexpr std::size_t kUserDataSize = 2048;
inline constexpr std::size_t kRawSectorSize = 2352;
inline constexpr std::size_t kSyncSize = 12;

// LBA 0 sits two seconds into the disc, at 00:02:00.
inline constexpr std::uint32_t kLbaToFrameOffset = 150;
inline constexpr std::uint32_t kFramesPerSecond = 75;

// Minutes are two BCD digits, so 99:59:74 is the last address a sector can carry.
inline constexpr std::uint32_t kMaxLba = 100 * 60 * kFramesPerSecond - 1 - kLbaToFrameOffset;

enum class SectorMode
{
    Mode1,
    Mode2Form1,
};

// Writes the whole 2352-byte sector for `lba` (0 is the first sector of the
// track, at 00:02:00) into `out`: sync, BCD address, mode byte, then for Mode1
// the 2048 bytes of user data, EDC, eight zeros and P/Q parity; for Mode2Form1
// the subheader (data, submode 0x08, twice), user data, EDC and parity, the
// parity computed as if the header were zero. `userData` points at 2048 bytes,
// or is null for a sector of zeros; it may not overlap `out`, which must hold
// 2352 bytes. Throws std::out_of_range when `lba` is beyond kMaxLba.
void encodeSector(std::uint32_t lba, const std::uint8_t* userData, SectorMode mode,
                  std::uint8_t* out);

// XORs everything after the sync pattern with the scrambler sequence; applying
// it twice gives the sector back.
void scrambleSector(std::uint8_t* sector);

// The EDC over `size` bytes (CRC with P(x) = (x^16+x^15+x^2+1)(x^16+x^2+x+1),
// least significant bit first), stored little-endian in the sector.
std::uint32_t computeEdc(const std::uint8_t* data, std::size_t size);

} // namespace iso2raw
