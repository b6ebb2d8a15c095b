#pragma once

// The three costly steps of encoding a sector, each in a portable version and,
// where the CPU has them, faster ones built for particular instruction sets
// and chosen at run time. Not part of the library's interface: the sector
// encoder and its tests use it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iso2raw {
// Declared here without its header, which sits above this one.
enum class SectorMode;
} // namespace iso2raw

namespace iso2raw::detail {

// Continues an EDC (see computeEdc) over `size` more bytes.
using EdcFunction = std::uint32_t (*)(std::uint32_t crc, const std::uint8_t* data,
                                      std::size_t size);
// Computes the P or Q parity of a 2352-byte sector in place. P reads bytes
// 12..2075 and writes 2076..2247; Q reads 12..2247 and writes 2248..2351. Both
// may scribble on bytes they do not own that a later step rewrites: P on up to
// ten bytes past its parity (Q's), so P must run before Q.
using ParityFunction = void (*)(std::uint8_t* sector);

struct SectorKernels
{
    EdcFunction edc;
    ParityFunction pParity;
    ParityFunction qParity;
};

std::uint32_t edcPortable(std::uint32_t crc, const std::uint8_t* data, std::size_t size);
void pParityPortable(std::uint8_t* sector);
void qParityPortable(std::uint8_t* sector);

// One implementation of one step, for tests and benchmarks to compare.
struct KernelVariant
{
    const char* name; // e.g. "edc/pclmul"
    bool supported;   // the CPU running us has the instructions it needs
    EdcFunction edc;  // exactly one of these is set
    ParityFunction parity;
    bool isQ; // which parity it computes
};

// Every variant built into this program, the portable ones first.
std::vector<KernelVariant> kernelVariants();

// The portable set, and the fastest set this CPU supports.
const SectorKernels& portableKernels();
const SectorKernels& bestKernels();

// encodeSector with the given kernels.
void encodeSectorWith(const SectorKernels& kernels, std::uint32_t lba, const std::uint8_t* userData,
                      SectorMode mode, std::uint8_t* out);

// Field and layout constants the versions share.
namespace gf {

// GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1, alpha = 2.
constexpr std::uint8_t mul(std::uint8_t a, std::uint8_t b)
{
    unsigned product = 0;
    unsigned x = a;
    for (unsigned y = b; y != 0; y >>= 1) {
        if ((y & 1u) != 0) {
            product ^= x;
        }
        x <<= 1;
        if ((x & 0x100u) != 0) {
            x ^= 0x11Du;
        }
    }
    return static_cast<std::uint8_t>(product);
}

constexpr std::uint8_t inverse(std::uint8_t a)
{
    for (unsigned y = 1; y < 256; ++y) {
        if (mul(a, static_cast<std::uint8_t>(y)) == 1) {
            return static_cast<std::uint8_t>(y);
        }
    }
    return 0;
}

// A codeword of n bytes v_0..v_{n-1}, the last two being parity, must satisfy
//   sum v_i = 0   and   sum alpha^(n-1-i) v_i = 0.
// With A = sum of the data and H the Horner sum of the data (so that the data's
// share of the second equation is alpha^2 H), the parity is
//   p0 = (A + alpha^2 H) / (1 + alpha),  p1 = A + p0.
inline constexpr std::uint8_t kDivOnePlusAlpha = inverse(3);

} // namespace gf

// The product code sees bytes 12..2351 as 16-bit words in a 26 x 43 matrix
// (rows 24 and 25 are P parity), each byte plane coded on its own. A row is
// therefore 86 contiguous bytes, and byte j of a row belongs to P codeword j.
// Q codeword d (52 of them, counting both planes) runs along a diagonal: its
// element i is the word in column i, row (d + i) mod 26.
namespace layout {
inline constexpr std::size_t kMatrixOffset = 12;
inline constexpr std::size_t kColumns = 43;
inline constexpr std::size_t kRowBytes = 2 * kColumns;
inline constexpr std::size_t kDataRows = 24;
inline constexpr std::size_t kRows = 26;
inline constexpr std::size_t kQBytes = 2 * kRows;
inline constexpr std::size_t kPParityOffset = 2076;
inline constexpr std::size_t kQParityOffset = 2248;
} // namespace layout

} // namespace iso2raw::detail

// GCC and Clang on x86 can build functions for instruction sets beyond the
// baseline one by one, so the program itself still runs on any x86 CPU.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ISO2RAW_X86_KERNELS 1
namespace iso2raw::detail {
std::uint32_t edcPclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t size);
std::uint32_t edcVpclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t size);
void pParityAvx2(std::uint8_t* sector);
void qParitySse2(std::uint8_t* sector);
void qParityAvx2(std::uint8_t* sector);
} // namespace iso2raw::detail
#endif
